#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Well-formed UTF-8 XML texts that JUCE's parser never returns from, crashes on, or that hold
    the markup behind those (processing instructions after the declaration, document types). The
    root element's name is given, so that each reader gets a document it would otherwise take.

    JUCE skips an instruction as white space, then rolls back to read the text behind it as text
    and stops at the same instruction again, for ever; a document type's entities expand into
    markup, or into themselves until the stack overflows.
*/
struct HostileXml
{
    const char* what;
    juce::String text;

    /** JUCE's binary form of a host state around these bytes as they are, which
        AudioProcessor::copyXmlToBinary, writing an element, could not carry. */
    static juce::MemoryBlock asHostState (const juce::MemoryBlock& text)
    {
        juce::MemoryOutputStream blob;
        blob.writeInt ((int) 0x21324356);
        blob.writeInt ((int) text.getSize()); // as JUCE writes it: without the final zero
        blob << text;
        blob.writeByte (0);
        return blob.getMemoryBlock();
    }

    static juce::MemoryBlock asHostState (const juce::String& text)
    {
        return asHostState (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    static std::vector<HostileXml> family (const juce::String& root)
    {
        const auto open = "<" + root + ">", close = "</" + root + ">";

        return {
            { "an instruction before text", open + "<?\?>i" + close },
            { "an instruction between texts", open + "x<?p d?>y" + close },
            { "an instruction after white space", open + " <?p?> i" + close },
            { "an instruction before an entity", open + "<?\?>&amp;" + close },
            { "a comment and an instruction before text", open + "<!--c--><?\?>i" + close },
            { "an instruction after a child", "<?xml version=\"1.0\"?>" + open + "<b/><?\?>i" + close },
            { "an instruction in an unknown entity", open + "&<b><?\?>i;" + close },
            { "an instruction in an unclosed element", "<" + root + " e=\"\"><?\?>i" },
            { "an instruction after text", open + "i<?x?>" + close },
            { "an instruction among attributes", "<" + root + " a=\"1\" <?\?> b=\"2\"/>" },
            { "an instruction before the root", "<?\?>" + open + close },
            { "an instruction after the root", open + close + "<?\?>" },
            { "an instruction in a section", open + "<![CDATA[<?\?>]]>i" + close },
            { "an instruction in a comment", open + "<!-- <?\?> -->i" + close },
            { "an unended instruction", open + "<?" },
            { "a second declaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>" + open + close },
            { "an entity that names itself", "<!DOCTYPE " + root + " [<!ENTITY e \"&&e;\">]>" + open + "&e;" + close },
            { "an entity of markup", "<!DOCTYPE " + root + " [<!ENTITY e \"<b>&#60;?\?>i</b>\">]>" + open + "&e;" + close },
            { "a document type", "<!DOCTYPE " + root + ">" + open + close },
            { "a declaration in content", open + "<!x>i" + close },
        };
    }
};

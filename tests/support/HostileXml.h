#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** UTF-8 XML texts that JUCE's parser never returns from, takes quadratic time on, crashes on or
    reads past, or that hold the markup behind those (processing instructions, document types,
    deep nesting, references beyond Unicode). The root element's name is given, so that each
    reader gets a document it would otherwise take.

    JUCE skips an instruction as white space, then rolls back to read the text behind it as text
    and stops at the same instruction again, for ever; a document type's entities expand into
    markup, or into themselves until the stack overflows.
*/
struct HostileXml
{
    const char* what;
    juce::String text;

    /** Well-formed content that only a scan of the text took for markup: a real parser reads it
        (CheckedXml's tests check what it reads). */
    bool isContent = false;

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

    static juce::String nested (int levels)
    {
        return juce::String::repeatedString ("<b>", levels) + juce::String::repeatedString ("</b>", levels);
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
            { "an instruction in a section", open + "<![CDATA[<?\?>]]>i" + close, true },
            { "an instruction in a comment", open + "<!-- <?\?> -->i" + close, true },
            { "an unended instruction", open + "<?" },
            { "a second declaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>" + open + close },
            { "an entity that names itself", "<!DOCTYPE " + root + " [<!ENTITY e \"&&e;\">]>" + open + "&e;" + close },
            { "an entity of markup", "<!DOCTYPE " + root + " [<!ENTITY e \"<b>&#60;?\?>i</b>\">]>" + open + "&e;" + close },
            { "a document type", "<!DOCTYPE " + root + ">" + open + close },
            { "a declaration in content", open + "<!x>i" + close },

            // JUCE's parser recurses per level, rescans the text for every "&", reads past a
            // reference the text ends in and turns references beyond Unicode into bytes that are
            // no UTF-8.
            { "a reference the text ends in", open + "&#x" },
            { "a reference the attribute ends in", "<" + root + " a=\"&#x" },
            { "nesting at 200", open + nested (200) + close },
            { "nesting at 50,000", open + nested (50'000) + close },
            { "nesting at 200,000", open + nested (200'000) + close },
            { "400k ampersands without a semicolon", open + juce::String::repeatedString ("&", 400'000) + close },
            { "a reference beyond Unicode", open + "&#x110000;" + close },
            { "a reference beyond Unicode in an attribute", "<" + root + " name=\"&#x110000;\"/>" },
            { "a lone surrogate reference", open + "&#xD800;" + close },
            { "a lone surrogate reference in an attribute", "<" + root + " name=\"&#55296;\"/>" },
        };
    }
};

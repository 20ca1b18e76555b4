#pragma once

#include <juce_core/juce_core.h>

/** Turns a file name that comes from outside (a web reply, a URL, a preset's attributes, a zip
    entry, typed text) into a file that is sure to lie inside its folder.

    A name is decoded when asked, cut to its last path component, made legal with
    juce::File::createLegalFileName, and refused when that leaves "", "." or "..", a hidden
    name that the given one was not, or a name that begins with "~" (JUCE takes it for a user's
    home folder). A name with a control character (C0, DEL, C1, a line or paragraph separator, or
    a direction embedding, override or isolate) is refused; direction marks are kept. A name
    whose bytes (before or after decoding) are no UTF-8 is refused. A refused name yields
    juce::File(): callers then write and delete nothing.
    Pure functions: any thread.
*/
struct SafeFileName
{
    enum class Encoding
    {
        plain,     // the text is the name itself
        urlEncoded // URL escapes ("+", "%41") are decoded first
    };

    /** The file named by one outside name directly inside folder, or juce::File() when refused. */
    static juce::File inside (const juce::File& folder, const juce::String& name, Encoding encoding = Encoding::plain);

    /** The file at a relative path below folder ("/" and "\" both separate folders, empty
        components are skipped), or juce::File() when any component is refused. */
    static juce::File pathInside (const juce::File& folder,
                                  const juce::String& relativePath,
                                  Encoding encoding = Encoding::plain);

    /** One legal path component made from a name, or an empty text when the name is refused. */
    static juce::String legalComponent (const juce::String& name);
};

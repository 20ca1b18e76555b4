#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The value-tree stream bytes of a tree of the type with n whole-number properties, each of a
    name of its own ("p0", "p1", ...), and no children: at 200,000 about 2.2 MB. Written straight
    in the stream format, because building such a tree costs what reading it does. */
inline juce::MemoryBlock wideTreeBytes (const juce::String& type, int n)
{
    juce::MemoryOutputStream out;
    out.writeString (type);
    out.writeCompressedInt (n);

    for (int i = 0; i < n; ++i)
    {
        out.writeString ("p" + juce::String (i));
        juce::var (i).writeToStream (out);
    }

    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

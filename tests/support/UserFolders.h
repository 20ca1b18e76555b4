#pragma once

#include "platform/SpecialFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstdlib>

/** Whether HOME is a temporary home that tests/support/run-test made ("padmira-home." and a
    suffix, directly its own folder) and the application-data folder lies inside it.
*/
inline bool inTemporaryHome()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return home.getFileName().startsWith ("padmira-home.") && SpecialFolders::roamingApplicationData().isAChildOf (home);
}

/** Empties the temporary HOME's application-data folder, so that each test starts as a first
    start of the program. A program that is not isolated in a temporary HOME stops here, loudly:
    its tests would read what earlier runs left, and a wipe would delete a user's files.
*/
inline void wipeUserFolders()
{
    if (! inTemporaryHome())
    {
        std::fprintf (stderr, "HOME (%s) is not a temporary test home: run the test through tests/support/run-test. Nothing was wiped.\n",
                      juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toRawUTF8());
        std::abort();
    }

    SpecialFolders::roamingApplicationData().deleteRecursively();
}

/** Writes exactly these bytes (none makes an empty file) to a file, making its folder. */
inline void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    file.create();
    file.appendData (bytes.getData(), bytes.getSize());
}

inline juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock randomBytes (juce::Random& random, int size)
{
    juce::MemoryBlock bytes ((size_t) size);

    for (int i = 0; i < size; ++i)
        bytes[(size_t) i] = (char) random.nextInt (256);

    return bytes;
}

#pragma once

#include "platform/SpecialFolders.h"

#include <juce_core/juce_core.h>

/** Whether the application-data folder lies in the temporary HOME that tests/support/run-test
    gives a program.
*/
inline bool inTemporaryHome()
{
    return SpecialFolders::roamingApplicationData().getFullPathName().contains ("padmira-home");
}

/** Empties the temporary HOME's application-data folder, so that each test starts as a first
    start of the program.
*/
inline void wipeUserFolders()
{
    auto config = SpecialFolders::roamingApplicationData();

    if (config.getFullPathName().contains ("padmira-home"))
        config.deleteRecursively();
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

#pragma once

#include <juce_core/juce_core.h>

/** The tests' own data files, kept in tests/fixtures. The build names the folder. */
inline juce::File fixtureFile (const juce::String& relativePath)
{
    return juce::File (PADMIRA_TEST_FIXTURES).getChildFile (relativePath);
}

/** A fixture's bytes; the test fails at once when the file is missing. */
inline juce::MemoryBlock fixtureBytes (const juce::String& relativePath)
{
    juce::MemoryBlock bytes;

    if (! fixtureFile (relativePath).loadFileAsData (bytes) || bytes.isEmpty())
        throw std::runtime_error ("missing fixture " + relativePath.toStdString());

    return bytes;
}

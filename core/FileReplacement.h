#pragma once

#include <juce_core/juce_core.h>

/** Replaces a file's contents safely: the bytes go to a hidden temporary sibling, which is
    renamed over the file only once every byte has been written and flushed. A failed write
    leaves the old file as it was; the file is never deleted first.

    Parent folders are created. Returns false when anything fails. Any thread.
*/
bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes);

/** As replaceFileContents, for text written as UTF-8 without a byte-order mark. */
bool replaceFileText (const juce::File& file, const juce::String& text);

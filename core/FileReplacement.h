#pragma once

#include "core/StagedReplacement.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Replaces a file's contents safely, through a StagedReplacement: the bytes go to a hidden
    temporary sibling, which is renamed over the file only once every byte has reached the
    disk. A failed write leaves the old file as it was and no temporary sibling; the file is
    never deleted first.

    Parent folders are created. Returns false when anything fails. Any thread.

    The new file may be read as usual, or by the user alone from the moment it is made. A
    scratch file (a staged copy) is written and checked alike, but not synced to the disk.
*/
bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes,
                          StagedReplacement::Readers readers = StagedReplacement::Readers::asUsual,
                          StagedReplacement::Durability durability = StagedReplacement::Durability::lasting);

/** As replaceFileContents, for text written as UTF-8 without a byte-order mark. */
bool replaceFileText (const juce::File& file, const juce::String& text,
                      StagedReplacement::Readers readers = StagedReplacement::Readers::asUsual);

/** As replaceFileText, for an XML file: a text that CheckedXml would not read back within
    maxBytes is not written, the old file stays, and the user is told with notReadBackNotice and
    the file's name, once until the file is written again. */
bool replaceXmlFileText (const juce::File& file, const juce::String& text, juce::int64 maxBytes);

/** replaceXmlFileText's check of a text before it is written to the file: whether CheckedXml reads
    it back within maxBytes; when it does not, the user is told, once until a text for the file
    reads back again. */
bool isXmlTextForFile (const juce::File& file, const juce::String& text, juce::int64 maxBytes);

/** Comes before the name of an XML file that was not written, as its reader would refuse it. */
inline constexpr const char* notReadBackNotice = "Not saved, as its reader would refuse it; the file saved before is kept: ";

/** As replaceFileContents, with the bytes that write puts into the stream it is given (written
    in order; the stream cannot seek back). write returns false to give up, which, like a
    stream that failed, leaves the old file. */
bool replaceFileWith (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write,
                      StagedReplacement::Readers readers = StagedReplacement::Readers::asUsual,
                      StagedReplacement::Durability durability = StagedReplacement::Durability::lasting);

/** As replaceFileContents, with a whole copy of the source file's bytes; false also when the
    source cannot be read to its end. */
bool replaceFileWithCopyOf (const juce::File& file, const juce::File& source);

/*
 * Wraps StagedReplacement in whole-file writes. Every variant builds a write callback for
 * replaceFileWith, which opens the staged file, writes to it, and commits only when both steps
 * succeed. The XML variant first checks that the text reads back, and through FilesToldOnce tells
 * the user of a refusal once per file until a text for that file passes.
 */
#include "core/FileReplacement.h"

#include "core/FilesToldOnce.h"
#include "core/StagedReplacement.h"
#include "platform/CheckedXml.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"


bool replaceFileWith (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write, StagedReplacement::Readers readers,
                      StagedReplacement::Durability durability)
{
    StagedReplacement replacement (file, readers, durability);
    return replacement.open() && write (replacement.getStream()) && replacement.commit();
}

bool replaceFileContents (const juce::File& file, const void* data, size_t numBytes, StagedReplacement::Readers readers,
                          StagedReplacement::Durability durability)
{
    // Zero bytes succeed without a write, so an empty file is committed.
    const auto write = [data, numBytes] (juce::OutputStream& out) { return numBytes == 0 || out.write (data, numBytes); };
    return replaceFileWith (file, write, readers, durability);
}

bool replaceFileText (const juce::File& file, const juce::String& text, StagedReplacement::Readers readers)
{
    const auto* utf8 = text.toRawUTF8();
    return replaceFileContents (file, utf8, text.getNumBytesAsUTF8(), readers);
}

namespace
{
    // Files not written for their reader's sake.
    FilesToldOnce refusedFiles;
} // namespace

bool replaceXmlFileText (const juce::File& file, const juce::String& text, juce::int64 maxBytes)
{
    return isXmlTextForFile (file, text, maxBytes) && replaceFileText (file, text);
}

bool isXmlTextForFile (const juce::File& file, const juce::String& text, juce::int64 maxBytes)
{
    if (CheckedXml::readsBack (text, maxBytes))
    {
        // A passing text clears the file's record, so a later refusal is reported again.
        refusedFiles.isNews (file, false);
        return true;
    }

    if (refusedFiles.isNews (file, true))
        MessageThread::run ([message = notReadBackNotice + file.getFileName()] { showMessage (message); });

    return false;
}

bool replaceFileWithCopyOf (const juce::File& file, const juce::File& source)
{
    juce::FileInputStream in (source);
    const auto size = source.getSize();

    // The source's size is read before copying, and a read that yields any other byte count fails
    // the copy.
    return in.openedOk() && replaceFileWith (file, [&] (juce::OutputStream& out) { return out.writeFromInputStream (in, -1) == size; });
}

/*
 * Keeps a text record, one entry a line: read takes it within maxBytes and only as UTF-8, and keep
 * and forget each read it afresh, change the list in memory and write it back whole. A record that
 * cannot be read is set aside, reported and treated as empty.
 */
#include "library/PluginCrashRecord.h"

#include "core/FileReplacement.h"
#include "core/UnreadFile.h"
#include "platform/BoundedFileRead.h"
#include "platform/Utf8Text.h"

juce::StringArray PluginCrashRecord::read (const juce::File& record)
{
    juce::StringArray lines;

    if (! record.existsAsFile())
        return lines;

    // A file past the cap or one that cannot be read gives no bytes, and bytes that are not UTF-8
    // give no text; both take the branch below.
    const auto bytes = BoundedFileRead::read (record, maxBytes);
    const auto text = bytes.has_value() ? Utf8Text::decode (bytes->getData(), bytes->getSize()) : std::nullopt;

    if (! text.has_value())
    {
        if (const auto aside = UnreadFile::keepAside (record); aside != juce::File())
            UnreadFile::tell (unreadNotice, aside);

        return lines;
    }

    lines.addLines (*text);
    lines.removeEmptyStrings();
    return lines;
}

bool PluginCrashRecord::keep (const juce::File& record, const juce::StringArray& entries)
{
    auto lines = read (record);
    const auto before = lines.size();

    for (const auto& entry : entries)
        lines.addIfNotAlreadyThere (entry);

    // addIfNotAlreadyThere only grows the list, so an unchanged count means nothing was new and
    // nothing is written.
    return lines.size() == before || write (record, lines);
}

bool PluginCrashRecord::forget (const juce::File& record, const juce::String& entry)
{
    auto lines = read (record);

    // An entry the record does not hold counts as forgotten, with no write.
    if (! lines.contains (entry))
        return true;

    lines.removeString (entry);
    return write (record, lines);
}

juce::String PluginCrashRecord::describeNotWritten (const juce::File& record)
{
    return juce::String (notWrittenNotice) + ": " + record.getFullPathName();
}

bool PluginCrashRecord::write (const juce::File& record, const juce::StringArray& lines)
{
    // A panel without a record file keeps no record: nothing fails.
    if (record.getFullPathName().isEmpty())
        return true;

    // A record cut short by a full disk would let a crashing plug-in be scanned again.
    return replaceFileText (record, lines.joinIntoString ("\n"));
}

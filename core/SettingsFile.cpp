#include "core/SettingsFile.h"

#include "core/FileReplacement.h"
#include "core/FilesToldOnce.h"
#include "core/LeftOutToFit.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

namespace
{
    // As PropertiesFile keeps a value that is XML, and gives it back.
    const auto valueXmlFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    // Files saved without values their reader would refuse.
    FilesToldOnce filesWithValuesLeftOut;

    juce::String fileTextOf (const juce::StringPairArray& values)
    {
        return CheckedXmlWriter::toString (SettingsFile::documentOf (values), {});
    }

    bool readsBack (const juce::StringPairArray& values)
    {
        return CheckedXml::readsBack (fileTextOf (values), SettingsFile::maxBytes);
    }

    juce::StringPairArray without (const juce::StringPairArray& values, const juce::StringArray& keys)
    {
        auto kept = values;

        for (const auto& key : keys)
            kept.remove (juce::StringRef (key));

        return kept;
    }

    /** The keys of the values to leave out so that the rest reads back: each value its reader
        refuses in a file of its own (too deep, too large), then the fewest, largest of those
        that only together pass a bound. None when the rest would not read back even so. */
    std::optional<juce::StringArray> keysThatDoNotFit (const juce::StringPairArray& values)
    {
        juce::StringArray leftOut;
        juce::StringPairArray alone (false);

        for (int i = 0; i < values.size(); ++i)
        {
            alone.clear();
            alone.set (values.getAllKeys()[i], values.getAllValues()[i]);

            if (! readsBack (alone))
                leftOut.add (values.getAllKeys()[i]);
        }

        const auto rest = without (values, leftOut);

        if (readsBack (rest))
            return leftOut;

        juce::Array<size_t> sizes;

        for (const auto& value : rest.getAllValues())
            sizes.add (value.getNumBytesAsUTF8());

        const auto keysOf = [&rest] (const juce::Array<int>& parts) {
            juce::StringArray keys;

            for (const auto part : parts)
                keys.add (rest.getAllKeys()[part]);

            return keys;
        };

        const auto largest = LeftOutToFit::largestFirst (sizes, [&] (const juce::Array<int>& parts) { return readsBack (without (rest, keysOf (parts))); });

        if (! largest.has_value())
            return std::nullopt;

        leftOut.addArray (keysOf (*largest));
        return leftOut;
    }
}

SettingsFile::SettingsFile (const juce::File& fileToUse, int millisecondsBeforeSave)
    : juce::PropertySet (false),
      file (fileToUse),
      millisecondsBeforeSaving (millisecondsBeforeSave)
{
    if (! file.exists())
        return;

    const auto document = CheckedXml::read (file, maxBytes);
    const auto values = document != nullptr ? valuesOf (*document) : std::nullopt;
    readable = values.has_value();

    if (readable)
        getAllProperties() = *values;
}

SettingsFile::~SettingsFile()
{
    // After this no delayed save of ours starts, and none is running.
    messageThreadCalls.cancel();
    saveTimer.end();

    saveIfNeeded();
}

std::optional<juce::StringPairArray> SettingsFile::valuesOf (const juce::XmlElement& document)
{
    if (! document.hasTagName (fileTag))
        return std::nullopt;

    juce::StringPairArray values (false);

    for (auto* e : document.getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        if (auto* child = e->getFirstChildElement())
            values.set (name, CheckedXmlWriter::toString (*child, valueXmlFormat));
        else
            values.set (name, e->getStringAttribute (valueAttribute));
    }

    return values;
}

juce::XmlElement SettingsFile::documentOf (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);

        // A value that is XML is kept as XML, as PropertiesFile keeps it.
        if (auto child = CheckedXml::parse (values.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return document;
}

bool SettingsFile::save()
{
    if (file == juce::File() || file.isDirectory())
        return false;

    // Keys differ by case, as in the settings themselves.
    juce::StringPairArray values (false);
    juce::uint64 changesInCopy = 0;

    {
        const juce::ScopedLock sl (getLock());
        values = getAllProperties();
        changesInCopy = changes;
    }

    if (! writeCopy (values, changesInCopy))
        return false;

    const juce::ScopedLock sl (getLock());
    changesOnDisk = juce::jmax (changesOnDisk, changesInCopy);
    readable = true;
    return true;
}

bool SettingsFile::writeCopy (const juce::StringPairArray& values, juce::uint64 changesInCopy)
{
    const juce::ScopedLock sl (writeLock);

    // What it holds is on the disk already, with later changes.
    if (changesInCopy < newestCopyWritten)
        return true;

    auto text = fileTextOf (values);
    juce::StringArray leftOut;

    // One value the reader refuses must not keep every other setting from the disk, for the rest
    // of the session: that value is left out, and the user is told once.
    if (! CheckedXml::readsBack (text, maxBytes))
    {
        if (const auto keys = keysThatDoNotFit (values); keys.has_value())
        {
            leftOut = *keys;
            text = fileTextOf (without (values, leftOut));
        }
    }

    // A file the reader refuses would lose every setting at the next start: the older file stays.
    if (! replaceXmlFileText (file, text, maxBytes))
        return false;

    if (filesWithValuesLeftOut.isNews (file, ! leftOut.isEmpty()))
        MessageThread::run ([message = juce::String (valuesLeftOutNotice).replace ("%FILE%", file.getFileName()) + leftOut.joinIntoString (", ")] { showMessage (message); });

    newestCopyWritten = changesInCopy;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    return ! needsToBeSaved() || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return changes != changesOnDisk;
}

void SettingsFile::setValue (juce::StringRef keyName, const juce::XmlElement* xml)
{
    setValue (keyName, xml == nullptr ? juce::var() : juce::var (CheckedXmlWriter::toString (*xml, valueXmlFormat)));
}

std::unique_ptr<juce::XmlElement> SettingsFile::getXmlValue (juce::StringRef keyName) const
{
    return CheckedXml::parse (getValue (keyName));
}

void SettingsFile::propertyChanged()
{
    ++changes;

    if (millisecondsBeforeSaving == 0)
    {
        saveIfNeeded();
    }
    else if (millisecondsBeforeSaving > 0 && ! restartPosted)
    {
        // Posted even on the message thread: the property set's lock is held here, and the
        // guard's lock is taken before it.
        restartPosted = true;
        messageThreadCalls.post ([this] { restartSaveTimer(); });
    }
}

void SettingsFile::restartSaveTimer()
{
    {
        const juce::ScopedLock sl (getLock());
        restartPosted = false;
    }

    saveTimer.start (millisecondsBeforeSaving);
}

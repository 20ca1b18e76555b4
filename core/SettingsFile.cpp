#include "core/SettingsFile.h"

#include "core/FileReplacement.h"
#include "core/FilesToldOnce.h"
#include "core/LeftOutToFit.h"
#include "core/SavingLock.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"
#include "platform/MessageThread.h"
#include "ui/DisplayWindow.h"

#include <map>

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
    if (file == juce::File())
        return;

    sharedFile = std::make_unique<SharedFile> (file);
    sharedFile->noteVersionBeforeReading();

    if (! file.exists())
        return;

    const auto values = valuesIn (file);
    readable = values.has_value();

    if (readable)
        getAllProperties() = onDisk = ownWhenSaved = *values;
}

SettingsFile::~SettingsFile()
{
    // After this no delayed save of ours starts, and none is running.
    messageThreadCalls.cancel();
    saveTimer.end();

    saveIfNeeded (SharedFile::Wait::lastSave());
}

SharedFile::Wait SettingsFile::duringSession()
{
    return SharedFile::Wait::atMostThenGoOn (SavingLock::messageThreadWaitMilliseconds);
}

std::optional<juce::StringPairArray> SettingsFile::valuesIn (const juce::File& version)
{
    const auto document = CheckedXml::read (version, maxBytes);
    return document != nullptr ? valuesOf (*document) : std::nullopt;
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

bool SettingsFile::save (SharedFile::Wait wait)
{
    if (sharedFile == nullptr || file.isDirectory())
        return false;

    // Keys differ by case, as in the settings themselves.
    juce::StringPairArray values (false);
    juce::uint64 changesInCopy = 0;

    {
        const juce::ScopedLock sl (getLock());
        values = getAllProperties();
        changesInCopy = changes;
    }

    if (! writeCopy (values, changesInCopy, wait))
        return false;

    const juce::ScopedLock sl (getLock());
    changesOnDisk = juce::jmax (changesOnDisk, changesInCopy);
    readable = true;
    return true;
}

/** The values a save writes: this program's where it changed them since its last save, the
    file's elsewhere; without those the file's reader would refuse. */
class SettingsFile::MergedValues : public SharedFile::Copy
{
public:
    MergedValues (SettingsFile& owner, const juce::StringPairArray& ownNow) : settings (owner),
                                                                              own (ownNow) {}

    bool write (juce::OutputStream& out) override
    {
        const auto merged = mergedWithFile();
        auto text = fileTextOf (merged);
        leftOut.clear();

        // One value the reader refuses must not keep every other setting from the disk, for the
        // rest of the session: that value is left out, and the user is told once.
        if (! CheckedXml::readsBack (text, maxBytes))
        {
            if (const auto keys = keysThatDoNotFit (merged); keys.has_value())
            {
                leftOut = *keys;
                text = fileTextOf (without (merged, leftOut));
            }
        }

        // A file the reader refuses would lose every setting at the next start: the older file
        // stays.
        if (! isXmlTextForFile (settings.file, text, maxBytes))
            return false;

        writtenValues = without (merged, leftOut);
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void merge (const juce::File& version) override
    {
        if (auto values = valuesIn (version))
            settings.onDisk = std::move (*values);
    }

    void written (const juce::File* displaced) override
    {
        const auto values = displaced != nullptr ? valuesIn (*displaced) : std::nullopt;
        settings.onDisk = values.has_value() ? *values : writtenValues;
    }

    juce::StringArray leftOut;

private:
    /** In the file's order, with what was added here after it. */
    juce::StringPairArray mergedWithFile() const
    {
        const auto mapOf = [] (const juce::StringPairArray& values) {
            std::map<juce::String, juce::String> map;

            for (int i = 0; i < values.size(); ++i)
                map[values.getAllKeys()[i]] = values.getAllValues()[i];

            return map;
        };

        const auto before = mapOf (settings.ownWhenSaved), now = mapOf (own), inFile = mapOf (settings.onDisk);
        const auto changedHere = [&] (const juce::String& key) {
            const auto was = before.find (key), is = now.find (key);
            return (was == before.end()) != (is == now.end()) || (was != before.end() && was->second != is->second);
        };

        juce::StringArray keys, values;

        for (int i = 0; i < settings.onDisk.size(); ++i)
        {
            const auto& key = settings.onDisk.getAllKeys()[i];

            if (! changedHere (key))
            {
                keys.add (key);
                values.add (settings.onDisk.getAllValues()[i]);
            }
            else if (const auto is = now.find (key); is != now.end())
            {
                keys.add (key);
                values.add (is->second);
            }
        }

        for (int i = 0; i < own.size(); ++i)
        {
            const auto& key = own.getAllKeys()[i];

            if (inFile.count (key) == 0 && changedHere (key))
            {
                keys.add (key);
                values.add (own.getAllValues()[i]);
            }
        }

        juce::StringPairArray merged (false);

        for (int i = 0; i < keys.size(); ++i)
            merged.set (keys[i], values[i]);

        return merged;
    }

    SettingsFile& settings;
    const juce::StringPairArray& own;
    juce::StringPairArray writtenValues { false };
};

bool SettingsFile::writeCopy (const juce::StringPairArray& values, juce::uint64 changesInCopy, SharedFile::Wait wait)
{
    const juce::ScopedLock sl (writeLock);

    // What it holds is on the disk already, with later changes.
    if (changesInCopy < newestCopyWritten)
        return true;

    MergedValues copy (*this, values);

    if (sharedFile->replace (copy, wait) != SharedFile::Outcome::written)
        return false;

    ownWhenSaved = values;

    if (filesWithValuesLeftOut.isNews (file, ! copy.leftOut.isEmpty()))
        MessageThread::run ([message = juce::String (valuesLeftOutNotice).replace ("%FILE%", file.getFileName()) + copy.leftOut.joinIntoString (", ")] { showMessage (message); });

    newestCopyWritten = changesInCopy;
    return true;
}

bool SettingsFile::saveIfNeeded (SharedFile::Wait wait)
{
    return ! needsToBeSaved() || save (wait);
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

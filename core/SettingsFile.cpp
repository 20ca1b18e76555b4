#include "core/SettingsFile.h"

#include "core/FileReplacement.h"
#include "platform/CheckedXml.h"
#include "platform/CheckedXmlWriter.h"

namespace
{
    // As PropertiesFile keeps a value that is XML, and gives it back.
    const auto valueXmlFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();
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

    juce::StringPairArray values;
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

    // A file the reader refuses would lose every setting at the next start: the older file stays.
    if (! replaceXmlFileText (file, CheckedXmlWriter::toString (documentOf (values), {}), maxBytes))
        return false;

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

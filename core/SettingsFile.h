#pragma once

#include "core/GuardedTimer.h"
#include "core/PostedCallGuard.h"
#include "core/SharedFile.h"

#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

/** The program's settings file, in the XML form JUCE's PropertiesFile writes and reads: a root
    "PROPERTIES" holding one "VALUE" element per setting, with the setting's "name" and its text
    as "val", or, for a text that is XML, as the element's child. Files an earlier version wrote
    through PropertiesFile read back as they were.

    PropertiesFile parses its file, and every value again whenever it saves, with JUCE's parser;
    here the file and each value are read only through CheckedXml, so a file or a value from
    outside never reaches JUCE's parser. A file larger than maxBytes, or one CheckedXml refuses,
    is not read: the settings start empty and the file stays as it is until the next save.

    Values and the file are written by CheckedXmlWriter, so that what is saved reads back: a value
    that CheckedXml would refuse in the file (nested too deep, or past another of its bounds, alone
    or with others: the largest then) is left out of it, the user told once, and every other
    value saved; a file that would be refused even so is not written, and the user is told.

    A change is saved after millisecondsBeforeSaving, at saveIfNeeded() and when the object ends.
    Other programs on the HOME (the standalone program and a plug-in in a host) save the same file,
    so a save merges, setting by setting, what the file holds at that moment (SharedFile): a
    setting this program changed or removed since its last save (or the read) is written as it is
    here, any other as the file has it, so that a change of either program is kept, and one made
    by both keeps the last save's. What the other program changed is not taken into this one's
    values. A save waits a moment for another program's saving lock, at the end what the last
    saves may still wait (SavingLock::LastSaves), then goes on without it. Values are read and set
    on any thread under the property set's lock. save() holds it only to copy the values: the copy
    is written outside it, so that no reader waits for the disk, one write at a time under
    writeLock, and a copy older than one already written is left out, so that the later change
    wins on the disk. Only a change with no delay (0) is saved within the change and so under the
    lock, which the framework holds around propertyChanged.

    Hosts make and delete the shared settings on threads of their own. The delayed save's timer
    is therefore made, started, stopped and deleted on the message thread only, and reaches this
    object through a PostedCallGuard that the destructor cancels first: once the destructor has
    begun, no delayed save starts, and one that is running is waited for.
*/
class SettingsFile : public juce::PropertySet
{
public:
    /** The largest settings file read: the program writes a few kilobytes, and a plug-in list
        of a thousand plug-ins about one megabyte. */
    static constexpr juce::int64 maxBytes = 4 * 1024 * 1024;

    // Held as identifiers, so that reading the file back never counts as new names from
    // outside (OutsideNames).
    static inline const juce::Identifier fileTag { "PROPERTIES" };
    static inline const juce::Identifier valueTag { "VALUE" };
    static inline const juce::Identifier nameAttribute { "name" };
    static inline const juce::Identifier valueAttribute { "val" };

    /** Comes before the keys of the values a save left out, as the file's reader would refuse
        them; %FILE% stands for the file's name. */
    static constexpr const char* valuesLeftOutNotice = "Not saved, as the reader of %FILE% would refuse it; every other setting is saved: ";

    /** Reads the file; juce::File() gives settings that are never saved. */
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** Saves what has changed, as a last save. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** False when the file was there and could not be read. */
    bool loadedOk() const noexcept { return readable; }

    /** Writes the values, merged with what the file holds, over the file; false (and the file as
        it was) when that fails. */
    bool save (SharedFile::Wait wait = duringSession());

    /** Saves when anything has changed since the last save; true when nothing needed it. */
    bool saveIfNeeded (SharedFile::Wait wait = duringSession());

    /** How a save made while the program runs waits for another program's saving lock. */
    static SharedFile::Wait duringSession();

    bool needsToBeSaved() const;

    using juce::PropertySet::setValue;

    /** Stores the XML as a value, written by CheckedXmlWriter. This hides
        PropertySet::setValue for XML, which would hand it to the framework's writer. */
    void setValue (juce::StringRef keyName, const juce::XmlElement* xml);

    /** A value's XML, read through CheckedXml; none when it is no XML it reads. This hides
        PropertySet::getXmlValue, which would hand the text to JUCE's parser. */
    std::unique_ptr<juce::XmlElement> getXmlValue (juce::StringRef keyName) const;

    /** The values of a settings file's XML, or none when it is not one. */
    static std::optional<juce::StringPairArray> valuesOf (const juce::XmlElement& document);

    /** The values a settings file holds, or none when it cannot be read as one. */
    static std::optional<juce::StringPairArray> valuesIn (const juce::File& file);

    /** The settings file's XML for these values. */
    static juce::XmlElement documentOf (const juce::StringPairArray& values);

protected:
    void propertyChanged() override;

private:
    // First, so that it is cancelled before anything else of this object goes.
    PostedCallGuard messageThreadCalls;

    const juce::File file;
    const int millisecondsBeforeSaving;

    // Under the property set's lock: changes counts every change, changesOnDisk those the newest
    // copy written holds.
    bool readable = true, restartPosted = false;
    juce::uint64 changes = 0, changesOnDisk = 0;

    // Held across a write, and never while waiting for the property set's lock. It guards the
    // file's version and values below, and this program's values as it last saved them.
    juce::CriticalSection writeLock;
    juce::uint64 newestCopyWritten = 0;
    std::unique_ptr<SharedFile> sharedFile;
    juce::StringPairArray onDisk { false }, ownWhenSaved { false };

    class MergedValues;

    void restartSaveTimer();

    // The delayed save, one-shot: started on the message thread; the destructor waits for a
    // save it is running.
    GuardedTimer saveTimer { [this] {
        saveTimer.stop();
        saveIfNeeded();
    } };

    /** Writes a copy of the values that holds this many changes, unless a newer one is written
        already; false when the write failed. */
    bool writeCopy (const juce::StringPairArray& values, juce::uint64 changesInCopy, SharedFile::Wait wait);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

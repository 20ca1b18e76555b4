/*
 * Binds MIDI notes and controllers to a control: after startLearning the next note or controller
 * becomes a mapping, and later matching messages are passed to setFromMidi with their value. The
 * mapping list is shared by the audio and message threads under a spin lock, and its storage is
 * reserved ahead so that audio-thread appends within capacity never allocate. Mappings learned on
 * the audio thread wait in a small queue until finishLearnedMappings completes them, and
 * notifications raise relays instead of calling sendChangeMessage there. Mappings are written as
 * entries under identifier/midiMap in a bound settings tree, and loadMappings reads them back.
 * Feedback echoes go into a fixed ring buffer that processMidi empties into its output buffer.
 */
#include "core/MidiLearner.h"
#include "core/ShortMidiMessage.h"
#include "core/LegalIdentifier.h"
#include "platform/MessageThread.h"
#include "platform/WholeNumber.h"
#include "ui/DisplayWindow.h"

const char* const MidiLearner::waitingForMidiNotice = " Waiting for Midi ";

namespace
{
    // Initial capacities: when the list is full, an audio-thread learn leaves the append to the
    // message thread, and a learn that finds the waiting queue full is dropped.
    constexpr int reservedMappings = 8;
    constexpr int reservedLearned = 4;

    const juce::Identifier midiMapType ("midiMap"), mapEntryType ("mapEntry"), deviceKey ("device"),
        typeKey ("type"), channelKey ("channel"), numberKey ("number"),
        normalizedValueKey ("midiValueNormalized"), deviceModeKey ("deviceMode"), controllerValueKey ("controllerValue");

    // Accepts a wider character set than toLegalIdentifier produces; loadMappings binds no
    // settings for an identifier that fails this check.
    bool isStorableIdentifier (const juce::String& id)
    {
        return id.isNotEmpty() && id.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
    }

    // For example, 0.5 gives 63.5, which goes to 64, and -1 is limited to 0.
    juce::uint8 toMidiByte (float normalised)
    {
        // Halves go to the even neighbour, as the stored velocities always did; limited before
        // the conversion, which a stored huge value would overflow.
        return (juce::uint8) juce::jlimit (0.0f, 127.0f, std::nearbyint (normalised * 127.0f));
    }

    /** A name from a stored entry: only a text is one. juce::var turns a stored NaN or huge
        double into text through an int, which is undefined. */
    juce::String storedText (const juce::var& value)
    {
        return value.isString() ? value.toString() : juce::String();
    }

    /** A stored "mapEntry" as a mapping; nothing when the entry is unknown or one of the fields
        its type uses is missing or out of range. A "device" that is no text is no device.
    */
    std::optional<MidiMapping> readEntry (const juce::ValueTree& entry)
    {
        // Only these four type names are read back; an entry with any other type is skipped.
        const auto type = storedText (entry[typeKey]);
        const auto isNote = type == "NoteOn", isControl = type == "Control";

        if (! isNote && ! isControl && type != "Program" && type != "PitchWheel")
            return {};

        // A channel outside 1 to 16 or a number outside 0 to 127 makes the entry unreadable, so
        // the entry is skipped.
        const auto channel = WholeNumber::read (entry[channelKey], WholeNumber::refuse, 1, 16);
        const auto number = WholeNumber::read (entry[numberKey], WholeNumber::refuse, 0, 127);
        // Only controllers need a controller value, which is 0 when it is absent; the other types
        // get a present 0 so that the check below passes.
        const auto controllerValue = isControl ? WholeNumber::read (entry.getProperty (controllerValueKey, 0), WholeNumber::refuse, 0, 127)
                                               : std::optional<int> (0);
        auto value = (double) entry.getProperty (normalizedValueKey, 0.0);

        if (! channel.has_value() || ! number.has_value() || ! controllerValue.has_value())
            return {};

        // Notes and the pitch wheel make a data byte of the value; the other types only keep it.
        if (! std::isfinite (value))
        {
            if (isNote || type == "PitchWheel")
                return {};

            // Controller and program entries keep a non-finite stored value as 0.
            value = 0.0;
        }

        // Limited to the float range, so the float conversions below stay defined: 1e300 becomes
        // the largest float, which toMidiByte then limits to 127.
        value = juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), value);

        // Stored channels count from 1, while the status byte's low nibble counts from 0, so
        // channel 16 gives 0x9f for a note.
        const auto c = *channel - 1;
        const auto n = (juce::uint8) *number;
        const auto velocity = toMidiByte ((float) value);

        juce::MidiMessage message;

        // The pitch wheel keeps the stored number as its first data byte and takes the value's
        // byte as its second.
        if (isNote)
            message = juce::MidiMessage (0x90 + c, n, velocity);
        else if (isControl)
            message = juce::MidiMessage (0xb0 + c, n, *controllerValue);
        else if (type == "Program")
            message = juce::MidiMessage (0xc0 + c, n);
        else
            message = juce::MidiMessage (0xe0 + c, n, velocity);

        MidiMapping mapping;
        mapping.message = message;
        mapping.device = storedText (entry[deviceKey]);
        // A missing or unreadable device mode becomes 0.
        mapping.deviceMode = WholeNumber::read (entry[deviceModeKey], WholeNumber::refuse).value_or (0);
        // Keeps the limited value itself, not its rounded byte.
        mapping.midiValueNormalized = (float) value;
        return mapping;
    }
}

MidiLearner::MidiLearner()
{
    // Reserved here so that appends from the audio thread, up to these capacities, find room
    // without allocating.
    mappings.reserve (reservedMappings);
    learnedWaiting.reserve (reservedLearned);
}

MidiLearner::~MidiLearner()
{
    // Invalidates weak references now, so that a learn menu still open after destruction calls
    // nothing.
    masterReference.clear();
}

void MidiLearner::setFromMidi (float, double) {}
int MidiLearner::getMidiValue() { return 0; }
void MidiLearner::increment() {}
void MidiLearner::decrement() {}

void MidiLearner::startLearning()
{
    learning = true;
    showMessage (waitingForMidiNotice);
    broadcastChange();
}

void MidiLearner::broadcastChange()
{
    // Off the message thread, only the relay's atomic flag is set; the change message follows from
    // the relay on the message thread.
    if (MessageThread::isCurrent())
        sendChangeMessage();
    else
        changeRelay.raise();
}

int MidiLearner::getNumMappings() const
{
    // Atomic, so the count can be read without taking mappingLock.
    return numMappings.load();
}

juce::Array<MidiMapping> MidiLearner::getMappings() const
{
    juce::Array<MidiMapping> copy;
    // Allocated before the spin lock is taken, with room for reservedMappings more, so that
    // appends made meanwhile need not allocate under the lock.
    copy.ensureStorageAllocated (getNumMappings() + reservedMappings);

    const juce::SpinLock::ScopedLockType sl (mappingLock);

    for (auto& m : mappings)
        copy.add (m);

    return copy;
}

void MidiLearner::clearMappings()
{
    {
        const juce::SpinLock::ScopedLockType sl (mappingLock);
        mappings.clear();
        numMappings = 0;
        // Every change to the list bumps mappingRevision under the lock.
        ++mappingRevision;
    }

    learning = false;

    // Written through to the bound settings, or the stored entries would come back the next
    // time the MIDI-map file is read.
    if (auto map = boundTree.getChildWithName (identifier).getChildWithName (midiMapType); map.isValid())
        map.removeAllChildren (nullptr);

    broadcastChange();
}

void MidiLearner::appendToList (const MidiMapping& mapping)
{
    {
        const juce::SpinLock::ScopedLockType sl (mappingLock);

        // Within capacity the append needs no allocation and is done here under the lock.
        if (mappings.size() < mappings.capacity())
        {
            mappings.push_back (mapping);
            numMappings = (int) mappings.size();
            ++mappingRevision;
            return;
        }
    }

    // Grow outside the lock, so that the audio thread never waits for an allocation.
    std::vector<MidiMapping> larger;
    // Doubles and adds one: a capacity of 8 grows to 17, and never below reservedMappings.
    larger.reserve (juce::jmax ((size_t) reservedMappings, mappings.capacity() * 2 + 1));

    {
        const juce::SpinLock::ScopedLockType sl (mappingLock);
        // Copied under the second lock, because mappings appended by the audio thread between the
        // two locks must carry over; the old storage, now in larger, is freed at return, after the
        // lock is released.
        larger.insert (larger.end(), mappings.begin(), mappings.end());
        larger.push_back (mapping);
        mappings.swap (larger);
        numMappings = (int) mappings.size();
        ++mappingRevision;
    }
}

void MidiLearner::addMapping (const MidiMapping& mapping)
{
    // The list is updated before learning stops and before the entry is stored, so a change
    // listener sees the new mapping.
    appendToList (mapping);
    learning = false;
    storeMapping (mapping);
    broadcastChange();
}

void MidiLearner::storeMapping (const MidiMapping& mapping)
{
    auto map = boundTree.getOrCreateChildWithName (identifier, nullptr)
                   .getOrCreateChildWithName (midiMapType, nullptr);

    juce::ValueTree entry (mapEntryType);
    const auto& message = mapping.message;
    entry.setProperty (deviceKey, mapping.device, nullptr);
    entry.setProperty (typeKey, mapping.getTypeName(), nullptr);
    entry.setProperty (channelKey, message.getChannel(), nullptr);
    // The first data byte, or 0 for a message with only a status byte.
    entry.setProperty (numberKey, message.getRawDataSize() > 1 ? (int) message.getRawData()[1] : 0, nullptr);
    entry.setProperty (normalizedValueKey, (double) mapping.midiValueNormalized, nullptr);
    entry.setProperty (deviceModeKey, mapping.deviceMode, nullptr);

    if (message.isController())
        entry.setProperty (controllerValueKey, (int) message.getRawData()[2], nullptr);

    // Inserted first, so the newest entry is stored first and loadMappings reads it first.
    map.addChild (entry, 0, nullptr);
}

// Called with mappingLock held. An empty device name matches every mapping, and the first match
// wins.
int MidiLearner::findMapping (const juce::MidiMessage& message, const juce::String& deviceName) const
{
    for (size_t i = 0; i < mappings.size(); ++i)
    {
        auto& m = mappings[i];

        if (deviceName.isNotEmpty() && deviceName != m.device)
            continue;

        if (m.matches (message))
            return (int) i;
    }

    return -1;
}

// True when a mapping other than the one now being delivered last received a full value of 1.0.
bool MidiLearner::anotherMappingHeld() const
{
    const juce::SpinLock::ScopedLockType sl (mappingLock);

    for (size_t i = 0; i < mappings.size(); ++i)
        if ((int) i != deliveringMapping && mappings[i].lastIncomingValue == 1.0f)
            return true;

    return false;
}

void MidiLearner::processMidi (const juce::MidiBuffer& incoming, juce::MidiBuffer& output, const juce::String& deviceName)
{
    // Returns before reading the buffer when there is nothing to learn or match; queued echoes
    // then wait for a later call.
    if (! learning.load() && numMappings.load() == 0)
        return;

    if (incoming.isEmpty())
        return;

    for (const auto metadata : incoming)
    {
        // Notes and controllers are at most three bytes: a longer message (a sysex) is skipped
        // before it is copied, as copying it would allocate, and so is a malformed one.
        if (isShortMidiMessage (metadata.data, metadata.numBytes))
            handleMessage (metadata.getMessage(), deviceName);
    }

    flushEchoes (output);
}

void MidiLearner::handleMessage (const juce::MidiMessage& message, const juce::String& deviceName)
{
    // Program changes, pitch wheel and other messages neither teach nor trigger a mapping.
    if (! message.isNoteOnOrOff() && ! message.isController())
        return;

    // exchange clears the flag atomically, so only one message is learned, even when two arrive on
    // different threads.
    if (learning.exchange (false))
    {
        if (MessageThread::isCurrent())
        {
            addMapping (MidiMapping (message, deviceName));
            showMessage ("Mapped " + deviceName + message.getDescription());
        }
        else
        {
            learnFromAudioThread (message, deviceName);
        }

        return;
    }

    // Computed before the lock is taken, to keep the locked section short.
    const auto value = MidiMapping::getMessageValue (message);

    {
        const juce::SpinLock::ScopedLockType sl (mappingLock);
        // Set under the lock, so that anotherMappingHeld skips the mapping being delivered.
        deliveringMapping = findMapping (message, deviceName);

        if (deliveringMapping >= 0)
            mappings[(size_t) deliveringMapping].lastIncomingValue = value;
    }

    if (deliveringMapping >= 0)
        setFromMidi (value, message.getTimeStamp());

    // Reset, so that anotherMappingHeld called outside a delivery compares every mapping.
    deliveringMapping = -1;
}

void MidiLearner::learnFromAudioThread (const juce::MidiMessage& message, const juce::String& deviceName)
{
    const MidiMapping mapping (message, deviceName);
    auto inList = false;

    {
        const juce::SpinLock::ScopedLockType sl (mappingLock);

        // With the list full, inList stays false and finishLearnedMappings appends the mapping on
        // the message thread, where it may allocate.
        if (mappings.size() < mappings.capacity())
        {
            mappings.push_back (mapping);
            numMappings = (int) mappings.size();
            ++mappingRevision;
            inList = true;
        }
    }

    {
        const juce::SpinLock::ScopedLockType sl (learnedLock);

        // When the queue is already full, this learned mapping is dropped.
        if (learnedWaiting.size() < learnedWaiting.capacity())
            learnedWaiting.push_back ({ mapping, inList });
    }

    learnedRelay.raise();
}

void MidiLearner::finishLearnedMappings()
{
    std::vector<LearnedMapping> learned;
    learned.reserve (reservedLearned);

    {
        // The swap leaves learnedWaiting with the storage reserved above.
        const juce::SpinLock::ScopedLockType sl (learnedLock);
        // The swap also hands over the waiting mappings without copying them under the lock.
        learned.swap (learnedWaiting);
    }

    for (auto& [mapping, inList] : learned)
    {
        // Only mappings that found no room on the audio thread are appended here; the rest are
        // already in the list.
        if (! inList)
            appendToList (mapping);

        storeMapping (mapping);
        showMessage ("Mapped " + mapping.device + mapping.message.getDescription());
    }

    // A change message is sent only when at least one mapping was finished.
    if (! learned.empty())
        sendChangeMessage();
}

void MidiLearner::queueFeedback (float value)
{
    const juce::SpinLock::ScopedLockType sl (mappingLock);

    for (auto& m : mappings)
    {
        // Every mapping takes the new value and queues one echo.
        m.midiValueNormalized = value;

        if (m.message.isNoteOnOrOff())
        {
            const auto* raw = m.message.getRawData();
            // The stored note is rebuilt with the new velocity, so later echoes and stored entries
            // carry it.
            m.message = juce::MidiMessage (raw[0], raw[1], toMidiByte (value), m.message.getTimeStamp());
            queueEcho (m.message);
        }
        else if (m.message.isController())
        {
            // Truncated rather than rounded: 0.5 gives 63 here, but 64 for a note.
            const auto controllerValue = ((int) (value * 127.0f)) & 0x7f;
            queueEcho (juce::MidiMessage::controllerEvent (m.message.getChannel(),
                                                           m.message.getRawData()[1], controllerValue));
        }
        else
        {
            queueEcho (juce::MidiMessage());
        }
    }
}

void MidiLearner::queueEcho (const juce::MidiMessage& message)
{
    const juce::SpinLock::ScopedLockType sl (echoLock);

    // A full queue drops its oldest echo: only the latest state matters to a controller.
    if (numEchoes == maxQueuedEchoes)
    {
        // The oldest echo is dropped to make room: with a full queue and firstEcho at 2, the new
        // echo goes into slot 2 and firstEcho moves to 3.
        firstEcho = (firstEcho + 1) % maxQueuedEchoes;
        --numEchoes;
    }

    auto& echo = echoes[(size_t) ((firstEcho + numEchoes) % maxQueuedEchoes)];
    // At most three bytes are kept for each echo.
    echo.size = juce::jmin (3, message.getRawDataSize());
    std::copy (message.getRawData(), message.getRawData() + echo.size, echo.bytes);
    ++numEchoes;
}

void MidiLearner::flushEchoes (juce::MidiBuffer& output)
{
    const juce::SpinLock::ScopedLockType sl (echoLock);

    for (int i = 0; i < numEchoes; ++i)
    {
        auto& echo = echoes[(size_t) ((firstEcho + i) % maxQueuedEchoes)];
        // Every echo goes out at sample position 1 of the output buffer.
        output.addEvent (echo.bytes, echo.size, 1);
    }

    // Emptied after the flush, so each echo is sent once.
    firstEcho = 0;
    numEchoes = 0;
}

void MidiLearner::discardQueuedEchoes() noexcept
{
    const juce::SpinLock::ScopedLockType sl (echoLock);
    firstEcho = 0;
    numEchoes = 0;
}

void MidiLearner::loadMappings (juce::ValueTree settings)
{
    // With an identifier that fails the check, no settings are bound and nothing is read.
    if (! isStorableIdentifier (identifier.toString()))
        return;

    boundTree = settings;
    auto map = boundTree.getOrCreateChildWithName (identifier, nullptr)
                   .getOrCreateChildWithName (midiMapType, nullptr);

    auto added = false;

    // Read in stored order, so the newest stored entry comes first.
    for (const auto& entry : map)
    {
        auto mapping = readEntry (entry);

        if (! mapping.has_value())
            continue;

        auto duplicate = false;

        {
            const juce::SpinLock::ScopedLockType sl (mappingLock);

            // An existing mapping with no device covers every device, so an entry that it matches
            // is a duplicate whatever device the entry names.
            for (auto& existing : mappings)
                if (existing.matches (mapping->message) && (existing.device.isEmpty() || existing.device == mapping->device))
                    duplicate = true;
        }

        // A duplicate entry is skipped; the entries stored after it are still read.
        if (! duplicate)
        {
            appendToList (*mapping);
            added = true;
        }
    }

    if (added)
        broadcastChange();
}

juce::PopupMenu MidiLearner::buildLearnMenu (bool colourMappings) const
{
    juce::PopupMenu menu;
    menu.addItem (addTriggerItemId, "Add Midi Trigger");
    menu.addItem (clearShortcutsItemId, "Clear Shortcuts");

    const auto current = getMappings();

    if (! current.isEmpty())
    {
        menu.addSectionHeader ("Mapped:");

        // Listed in reverse, so the last mapping appears first; each item's ID is its index plus
        // firstMappingItemId.
        for (int i = current.size(); --i >= 0;)
        {
            const auto text = current.getReference (i).message.getDescription();

            if (colourMappings)
                menu.addColouredItem (i + firstMappingItemId, text, juce::Colour (mappedItemColour));
            else
                menu.addItem (i + firstMappingItemId, text);
        }
    }

    return menu;
}

juce::PopupMenu MidiLearner::getLearnMenu() const
{
    return buildLearnMenu (false);
}

bool MidiLearner::showLearnMenu (juce::Component& control)
{
    // Only a right click opens the menu; false lets the caller handle any other click.
    if (! juce::ModifierKeys::getCurrentModifiers().isRightButtonDown())
        return false;

    // The menu is shown asynchronously and may outlive this learner, so the callback checks the
    // weak reference first.
    juce::WeakReference<MidiLearner> weakThis (this);
    buildLearnMenu (true).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control),
                                         [weakThis] (int itemId) {
                                             if (weakThis != nullptr)
                                                 weakThis->learnMenuCallback (itemId);
                                         });
    return true;
}

void MidiLearner::learnMenuCallback (int itemId)
{
    if (itemId == addTriggerItemId)
        startLearning();
    else if (itemId == clearShortcutsItemId)
        clearMappings();
}

void MidiLearner::setName (const juce::String& newName)
{
    name = newName;

    // The identifier is replaced only while it is still "none": the first legal name sets it, for
    // example "Gain 1" gives "Gain1", and later renames leave the stored key unchanged.
    if (const auto id = toLegalIdentifier (newName); id.isValid() && identifier == juce::Identifier ("none"))
        identifier = id;
}

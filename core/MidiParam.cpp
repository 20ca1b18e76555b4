/*
 * Implements a host-visible float parameter that is also a MIDI learner, keeping its value in a
 * ParameterValueObject that linkTo lets several parameters share. Values arrive from the host
 * (setValue), from mapped MIDI (setFromMidi, then setNormalisedValue) or from steps, and are
 * written into the shared object. Host notification happens directly on the message thread, while
 * other threads store the value and raise hostRelay for the message thread to finish. The object's
 * value listener (valueChanged) echoes changes back to mapped controllers and broadcasts.
 */
#include "core/MidiParam.h"
#include "core/LegalIdentifier.h"
#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"
#include "platform/MessageThread.h"

namespace
{
    const juce::Identifier invertedKey ("inverted");
    constexpr float midiStep = 1.0f / 127.0f;
}

MidiParam::MidiParam (const juce::String& parameterName)
    : juce::AudioParameterFloat (juce::ParameterID (parameterName, 1), parameterName,
                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f)
{
    // The identifier stays "none" unless the name converts to a valid one.
    if (const auto id = toLegalIdentifier (parameterName); id.isValid())
        identifier = id;

    // getName answers "none" for an empty name as well, so this also fills in an empty name.
    if (getName (10) == "none")
        setName (parameterName);

    setValueObject (new ParameterValueObject());
}

MidiParam::~MidiParam()
{
    // exchange clears the flag, so a gesture opened by openGesture is closed at most once.
    if (std::exchange (gestureOpen, false) && isRegistered())
        endChangeGesture();

    if (auto* object = getValueObject())
        object->value.removeListener (this);
}

// The listener follows the object: it leaves the old one first, so a linked parameter stops
// hearing changes it no longer owns.
void MidiParam::setValueObject (ParameterValueObject* newValueObject)
{
    if (auto* old = getValueObject(); newValueObject != old)
    {
        if (old != nullptr)
            old->value.removeListener (this);

        // Held before it is published, and never released before the parameter goes: another
        // thread may still be using the old object.
        if (newValueObject != nullptr)
            usedValueObjects.addIfNotAlreadyThere (newValueObject);

        valueObject.store (newValueObject, std::memory_order_release);

        if (newValueObject != nullptr)
            newValueObject->value.addListener (this);
    }

    // Broadcasts even when the object did not change.
    broadcastChange();
}

void MidiParam::linkTo (MidiParam* other, bool takeName)
{
    if (other != nullptr)
    {
        if (takeName)
            setName (other->getName (10));

        // Both parameters now read and write one object, and each hears its changes through its
        // own listener.
        setValueObject (other->getValueObject());
    }
    else
    {
        // Unlinking gives this parameter a fresh private object.
        setValueObject (new ParameterValueObject());
    }
}

void MidiParam::setNormalisedValue (double normalised, double)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    const auto onMessageThread = MessageThread::isCurrent();

    if (onMessageThread)
        openGesture();

    // With inversion, a normalised 0.2 becomes 0.8 before it is compared and stored.
    const auto e = MidiLearner::inverted.load() ? 1.0 - normalised : normalised;

    if (e == object->getNormalisedValue())
        return;

    // With an automator running, the new value becomes its base value instead of replacing the
    // current one.
    if (object->isAutomatorEnabled())
        object->getAutomator()->setBaseValue (e);
    else
        object->setNormalisedValue (e);

    if (onMessageThread)
        tellHost ((float) e);
    else
        tellHostLater ((float) e);

    broadcastChange();
}

// Broadcasts only when the target actually changes.
void MidiParam::setGlideTarget (float normalisedTarget)
{
    if (glideTarget.exchange (normalisedTarget) != normalisedTarget)
        broadcastChange();
}

// Opens at most one gesture; tellHost closes it after reporting the value.
void MidiParam::openGesture()
{
    if (! gestureOpen && isRegistered())
    {
        gestureOpen = true;
        beginChangeGesture();
    }
}

void MidiParam::tellHost (float normalised)
{
    sendValueChangedMessageToListeners (normalised);

    if (gestureOpen && isRegistered())
    {
        gestureOpen = false;
        endChangeGesture();
    }
}

// Each call overwrites valueForHost, so several changes before the message thread runs reach the
// host as the last value only.
void MidiParam::tellHostLater (float normalised)
{
    // JUCE's listener calls lock, and an attached control posts a message from them: the audio
    // thread leaves both to the message thread, which tells the host the latest value.
    valueForHost = normalised;
    hostRelay.raise();
}

// Opens a gesture and reports the latest stored value, so the host sees a begin, a value and an
// end on the message thread.
void MidiParam::tellHostOnMessageThread()
{
    openGesture();
    tellHost (valueForHost.load());
}

void MidiParam::setValue (float newValue)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    // Hosts that write outside 0..1 mean a plain value.
    if (newValue > 1.0f || newValue < 0.0f)
    {
        // For example, with a range of 20..200, a written 110 becomes (110 - 20) / 180 = 0.5.
        const auto lo = object->getMinimum(), hi = object->getMaximum();
        newValue = (float) (((double) newValue - lo) / (hi - lo));
    }

    object->setNormalisedValue (newValue);
    broadcastChange();
}

void MidiParam::valueChanged (juce::Value& changed)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    // Echoes go out only when some mapping exists to receive them.
    if (getNumMappings() > 0)
        queueFeedback ((float) object->getNormalisedValue());

    const auto v = (float) changed.getValue();
    // Uses this parameter's own range (set in setRange), snapping the plain value before
    // converting it to 0..1.
    sendValueChangedMessageToListeners (range.convertTo0to1 (range.snapToLegalValue (v)));
    broadcastChange();
}

void MidiParam::setFromMidi (float midiValue, double timeStamp)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    // A momentary parameter that two controllers drive stays on until both are released.
    if (midiValue == 0.0f && object->momentary.load() && anotherMappingHeld())
        return;

    // Skew is removed before setNormalisedValue, which then applies inversion, gesture handling
    // and host notification.
    setNormalisedValue (object->removeSkew (midiValue), timeStamp);
}

int MidiParam::getMidiValue()
{
    const auto* object = getValueObject();
    // Truncates: 0.5 gives 63, not 64.
    return object != nullptr ? (int) (object->getNormalisedValue() * 127.0) : 0;
}

void MidiParam::step (float amount)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    // Writes the object directly, bypassing inversion and the automator; at 1.0 an increment stays
    // 1.0 but still echoes.
    const auto x = juce::jlimit (0.0f, 1.0f, (float) object->getNormalisedValue() + amount);
    object->setNormalisedValue (x);
    queueFeedback ((float) object->getNormalisedValue());
}

// One step is one of the 127 MIDI value steps.
void MidiParam::increment() { step (midiStep); }
void MidiParam::decrement() { step (-midiStep); }

float MidiParam::getDefaultValue() const
{
    const auto* object = getValueObject();
    return object != nullptr ? (float) object->defaultNormalised.load() : 0.0f;
}

juce::String MidiParam::getName (int) const
{
    return MidiLearner::name.isEmpty() ? juce::String ("none") : MidiLearner::name;
}

juce::String MidiParam::getLabel() const
{
    const auto* object = getValueObject();
    return object != nullptr ? object->getUnits() : juce::String();
}

bool MidiParam::isBoolean() const
{
    const auto* object = getValueObject();
    // Boolean means the object's continuous flag is 0.
    return object != nullptr && object->continuous.load() == 0;
}

float MidiParam::getValueForText (const juce::String& text) const
{
    return ParameterUnits::textToValue (text);
}

juce::String MidiParam::getCurrentValueAsText() const
{
    const auto* object = getValueObject();
    return ParameterUnits::valueToText (object != nullptr ? (double) object->getValue() : 0.0);
}

void MidiParam::setRange (double minimum, double maximum)
{
    // These fields feed the conversion in valueChanged; the object keeps its own copy.
    range.start = (float) minimum;
    range.end = (float) maximum;

    if (auto* object = getValueObject())
        object->setRange (minimum, maximum);
}

void MidiParam::writeState (juce::ValueTree& tree)
{
    auto child = tree.getOrCreateChildWithName (identifier, nullptr);

    if (auto* object = getValueObject())
        object->writeState (child);
}

void MidiParam::readState (juce::ValueTree& tree)
{
    auto* object = getValueObject();

    if (object == nullptr)
        return;

    // stateChild is kept even when invalid; without it the value resets to the default in plain
    // units, for example 0..10 with default 0.25 gives 2.5.
    stateChild = tree.getChildWithName (identifier);

    if (stateChild.isValid())
    {
        object->readState (stateChild);
        broadcastChange();
        return;
    }

    const auto lo = object->getMinimum(), hi = object->getMaximum();
    object->setValue ((double) (float) (lo + (hi - lo) * object->defaultNormalised.load()));
    object->disableAutomator();
}

void MidiParam::saveSettings (juce::ValueTree& settings)
{
    settings.getOrCreateChildWithName (identifier, nullptr).setProperty (invertedKey, MidiLearner::inverted.load(), nullptr);
}

void MidiParam::loadSettings (juce::ValueTree& settings)
{
    loadMappings (settings);
    // A missing property reads as false, so settings without it clear inversion.
    MidiLearner::inverted = (bool) settings.getOrCreateChildWithName (identifier, nullptr).getProperty (invertedKey, false);
}

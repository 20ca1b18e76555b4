#include "core/MidiParam.h"
#include "core/LegalIdentifier.h"
#include "core/ParameterAutomator.h"
#include "core/ParameterUnits.h"

namespace
{
    const juce::Identifier invertedKey ("inverted");
    constexpr float midiStep = 1.0f / 127.0f;
}

MidiParam::MidiParam (const juce::String& parameterName)
    : juce::AudioParameterFloat (juce::ParameterID (parameterName, 1), parameterName,
                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f)
{
    if (const auto id = toLegalIdentifier (parameterName); id.isValid())
        identifier = id;

    if (getName (10) == "none")
        setName (parameterName);

    setValueObject (new ParameterValueObject());
}

MidiParam::~MidiParam()
{
    if (std::exchange (gestureOpen, false) && isRegistered())
        endChangeGesture();

    if (valueObject != nullptr)
        valueObject->value.removeListener (this);
}

void MidiParam::setValueObject (ParameterValueObject* newValueObject)
{
    if (newValueObject != valueObject.get())
    {
        if (valueObject != nullptr)
            valueObject->value.removeListener (this);

        valueObject = newValueObject;

        if (valueObject != nullptr)
            valueObject->value.addListener (this);
    }

    broadcastChange();
}

void MidiParam::linkTo (MidiParam* other, bool takeName)
{
    if (other != nullptr)
    {
        if (takeName)
            setName (other->getName (10));

        setValueObject (other->getValueObject());
    }
    else
    {
        setValueObject (new ParameterValueObject());
    }
}

void MidiParam::setNormalisedValue (double normalised, double)
{
    if (valueObject == nullptr)
        return;

    const auto onMessageThread = MessageThreadRelay::isMessageThread();

    if (onMessageThread)
        openGesture();

    const auto e = MidiLearner::inverted.load() ? 1.0 - normalised : normalised;

    if (e == valueObject->getNormalisedValue())
        return;

    if (valueObject->isAutomatorEnabled())
        valueObject->getAutomator()->setBaseValue (e);
    else
        valueObject->setNormalisedValue (e);

    if (onMessageThread)
        tellHost ((float) e);
    else
        tellHostLater ((float) e);

    broadcastChange();
}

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

void MidiParam::tellHostLater (float normalised)
{
    // JUCE's listener calls lock, and an attached control posts a message from them: the audio
    // thread leaves both to the message thread, which tells the host the latest value.
    valueForHost = normalised;
    hostRelay.raise();
}

void MidiParam::tellHostOnMessageThread()
{
    openGesture();
    tellHost (valueForHost.load());
}

void MidiParam::setValue (float newValue)
{
    if (valueObject == nullptr)
        return;

    // Hosts that write outside 0..1 mean a plain value.
    if (newValue > 1.0f || newValue < 0.0f)
    {
        const auto lo = valueObject->getMinimum(), hi = valueObject->getMaximum();
        newValue = (float) (((double) newValue - lo) / (hi - lo));
    }

    valueObject->setNormalisedValue (newValue);
    broadcastChange();
}

void MidiParam::valueChanged (juce::Value& changed)
{
    if (valueObject == nullptr)
        return;

    if (getNumMappings() > 0)
        queueFeedback ((float) valueObject->getNormalisedValue());

    const auto v = (float) changed.getValue();
    sendValueChangedMessageToListeners (range.convertTo0to1 (range.snapToLegalValue (v)));
    broadcastChange();
}

void MidiParam::setFromMidi (float midiValue, double timeStamp)
{
    if (valueObject == nullptr)
        return;

    // A momentary parameter that two controllers drive stays on until both are released.
    if (midiValue == 0.0f && valueObject->momentary.load() && anotherMappingHeld())
        return;

    setNormalisedValue (valueObject->removeSkew (midiValue), timeStamp);
}

int MidiParam::getMidiValue()
{
    return valueObject != nullptr ? (int) (valueObject->getNormalisedValue() * 127.0) : 0;
}

void MidiParam::step (float amount)
{
    if (valueObject == nullptr)
        return;

    const auto x = juce::jlimit (0.0f, 1.0f, (float) valueObject->getNormalisedValue() + amount);
    valueObject->setNormalisedValue (x);
    queueFeedback ((float) valueObject->getNormalisedValue());
}

void MidiParam::increment() { step (midiStep); }
void MidiParam::decrement() { step (-midiStep); }

float MidiParam::getValue() const
{
    return valueObject != nullptr ? (float) valueObject->getNormalisedValue() : 0.0f;
}

float MidiParam::getDefaultValue() const
{
    return valueObject != nullptr ? (float) valueObject->defaultNormalised.load() : 0.0f;
}

juce::String MidiParam::getName (int) const
{
    return MidiLearner::name.isEmpty() ? juce::String ("none") : MidiLearner::name;
}

juce::String MidiParam::getLabel() const
{
    return valueObject != nullptr ? valueObject->getUnits() : juce::String();
}

bool MidiParam::isBoolean() const
{
    return valueObject != nullptr && valueObject->continuous.load() == 0;
}

float MidiParam::getValueForText (const juce::String& text) const
{
    return ParameterUnits::textToValue (text);
}

juce::String MidiParam::getCurrentValueAsText() const
{
    return ParameterUnits::valueToText (valueObject != nullptr ? (double) valueObject->getValue() : 0.0);
}

void MidiParam::setRange (double minimum, double maximum)
{
    range.start = (float) minimum;
    range.end = (float) maximum;

    if (valueObject != nullptr)
        valueObject->setRange (minimum, maximum);
}

void MidiParam::writeState (juce::ValueTree& tree)
{
    auto child = tree.getOrCreateChildWithName (identifier, nullptr);

    if (valueObject != nullptr)
        valueObject->writeState (child);
}

void MidiParam::readState (juce::ValueTree& tree)
{
    if (valueObject == nullptr)
        return;

    stateChild = tree.getChildWithName (identifier);

    if (stateChild.isValid())
    {
        valueObject->readState (stateChild);
        broadcastChange();
        return;
    }

    const auto lo = valueObject->getMinimum(), hi = valueObject->getMaximum();
    valueObject->setValue ((double) (float) (lo + (hi - lo) * valueObject->defaultNormalised.load()));
    valueObject->disableAutomator();
}

void MidiParam::saveSettings (juce::ValueTree& settings)
{
    settings.getOrCreateChildWithName (identifier, nullptr).setProperty (invertedKey, MidiLearner::inverted.load(), nullptr);
}

void MidiParam::loadSettings (juce::ValueTree& settings)
{
    loadMappings (settings);
    MidiLearner::inverted = (bool) settings.getOrCreateChildWithName (identifier, nullptr).getProperty (invertedKey, false);
}

#include "core/CustomPlayHead.h"

namespace
{
    constexpr int beatsPerBar = 4, beatUnit = 4;
}

CustomPlayHead::CustomPlayHead()
{
    resetPosition();

    beatParam = std::make_unique<MidiParam> (beatParamName);
    beatParam->setRange (0.0, 100.0);

    lastPpqPosition = 0.0;
    sharedData->position.setBpm ((double) startTempo);

    tempoParam = std::make_unique<MidiParam> (tempoParamName);
    tempoParam->setName (tempoDisplayName);
    tempoParam->setRange ((double) minimumTempo, (double) maximumTempo);
    setSnapped (*tempoParam, startTempo);
    tempoParam->getValueObject()->value.addListener (this);

    auto& position = sharedData->position;
    position.setPlaying (true);
    position.setTimeSigNumerator (beatsPerBar);
    position.setTimeSigDenominator (beatUnit);
}

CustomPlayHead::~CustomPlayHead()
{
    tempoParam->getValueObject()->value.removeListener (this);
}

void CustomPlayHead::resetPosition()
{
    juce::AudioPlayHead::CurrentPositionInfo start;
    start.bpm = (double) startTempo;
    start.timeSigNumerator = beatsPerBar;
    start.timeSigDenominator = beatUnit;
    start.frameRate = juce::AudioPlayHead::fps30;
    sharedData->position.set (start);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    const auto current = sharedData->position.get();

    PositionInfo info;
    info.setBpm (current.bpm);
    info.setTimeSignature (TimeSignature { current.timeSigNumerator, current.timeSigDenominator });
    info.setTimeInSamples (current.timeInSamples);
    info.setTimeInSeconds (current.timeInSeconds);
    info.setEditOriginTime (current.editOriginTime);
    info.setPpqPosition (current.ppqPosition);
    info.setPpqPositionOfLastBarStart (current.ppqPositionOfLastBarStart);
    info.setFrameRate (current.frameRate);
    info.setIsPlaying (current.isPlaying);
    info.setIsRecording (current.isRecording);
    info.setLoopPoints (LoopPoints { current.ppqLoopStart, current.ppqLoopEnd });
    info.setIsLooping (current.isLooping);
    return info;
}

void CustomPlayHead::advance (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    tempoParam->processMidi (midi, midi, {});
    advance (audio.getNumSamples());
}

void CustomPlayHead::advance (int numSamples)
{
    auto& position = sharedData->position;
    position.setPlaying (true);

    const auto samples = position.getTimeInSamples() + numSamples;
    position.setTimeInSamples (samples);

    // A block has no length in time without a rate: the position waits for one instead of
    // turning infinite for good.
    const auto sampleRate = sharedData->audioSetup.getSampleRate();

    if (! (sampleRate > 0.0))
        return;

    lastPpqPosition = position.getPpqPosition();
    const auto ppq = numSamples * ((1.0 / sampleRate) * (position.getBpm() * minutesPerSecond)) + lastPpqPosition;
    position.setPpqPosition (ppq);

    // The bar start moves to a whole quarter note once the bar is exceeded, not to a bar line.
    const auto numerator = (double) position.getTimeSigNumerator();

    if (ppq - position.getPpqPositionOfLastBarStart() > numerator)
        position.setPpqPositionOfLastBarStart (std::trunc (ppq));

    if (const auto wholeRate = std::trunc (sampleRate); wholeRate > 0.0)
        position.setTimeInSeconds ((double) samples / wholeRate);

    // Whole numbers kept as doubles: exact here, and no conversion to an integer can overflow.
    const auto beat = std::fmod (std::trunc (ppq), numerator);

    if (beat != std::fmod (std::trunc (lastPpqPosition), numerator))
        setSnapped (*beatParam, (float) beat);
}

void CustomPlayHead::setTempo (float beatsPerMinute)
{
    sharedData->position.setBpm ((double) setSnapped (*tempoParam, beatsPerMinute));
}

void CustomPlayHead::valueChanged (juce::Value&)
{
    // The value object's latest value, not the juce::Value's: a notification still on its way
    // carries an older value, and writing that back would undo a tempo just set from MIDI.
    const auto tempo = (float) tempoParam->getValueObject()->getValue();

    // The shared tempo takes the snapped value at once: when the parameter already sits at the
    // snapped value, no further change comes to correct it.
    sharedData->position.setBpm ((double) setSnapped (*tempoParam, tempo));
}

float CustomPlayHead::setSnapped (MidiParam& param, float value)
{
    const auto& range = param.getNormalisableRange();
    const auto snapped = range.snapToLegalValue (value);
    param.setNormalisedValue ((double) range.convertTo0to1 (snapped), 0.0);
    return snapped;
}

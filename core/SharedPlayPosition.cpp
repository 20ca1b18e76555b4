/*
 * Copies a play-head position into one relaxed atomic per field and back, so the audio thread
 * writes and other threads read without a lock; the PositionInfo overload first turns the host's
 * optional fields into a full CurrentPositionInfo.
 */
#include "core/SharedPlayPosition.h"

SharedPlayPosition::SharedPlayPosition() noexcept
{
    // Fills every atomic from a default CurrentPositionInfo, which gives the start the header
    // describes (120 bpm, 4/4, stopped), since the members have no initial values of their own.
    set (juce::AudioPlayHead::CurrentPositionInfo {});
}

juce::AudioPlayHead::CurrentPositionInfo SharedPlayPosition::get() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // No load is ordered against another, so the result may mix fields of two successive set()
    // calls.
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.bpm = bpm.load (relaxed);
    info.timeSigNumerator = timeSigNumerator.load (relaxed);
    info.timeSigDenominator = timeSigDenominator.load (relaxed);
    info.timeInSamples = timeInSamples.load (relaxed);
    info.timeInSeconds = timeInSeconds.load (relaxed);
    info.editOriginTime = editOriginTime.load (relaxed);
    info.ppqPosition = ppqPosition.load (relaxed);
    info.ppqPositionOfLastBarStart = ppqPositionOfLastBarStart.load (relaxed);
    info.frameRate = frameRate.load (relaxed);
    info.isPlaying = playing.load (relaxed);
    info.isRecording = recording.load (relaxed);
    info.ppqLoopStart = ppqLoopStart.load (relaxed);
    info.ppqLoopEnd = ppqLoopEnd.load (relaxed);
    info.isLooping = looping.load (relaxed);
    return info;
}

void SharedPlayPosition::set (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    bpm.store (info.bpm, relaxed);
    timeSigNumerator.store (info.timeSigNumerator, relaxed);
    timeSigDenominator.store (info.timeSigDenominator, relaxed);
    timeInSamples.store (info.timeInSamples, relaxed);
    timeInSeconds.store (info.timeInSeconds, relaxed);
    editOriginTime.store (info.editOriginTime, relaxed);
    ppqPosition.store (info.ppqPosition, relaxed);
    ppqPositionOfLastBarStart.store (info.ppqPositionOfLastBarStart, relaxed);
    // Only the frame-rate type is stored; get() builds the FrameRate back from that type alone.
    frameRate.store (info.frameRate.getType(), relaxed);
    playing.store (info.isPlaying, relaxed);
    recording.store (info.isRecording, relaxed);
    ppqLoopStart.store (info.ppqLoopStart, relaxed);
    ppqLoopEnd.store (info.ppqLoopEnd, relaxed);
    looping.store (info.isLooping, relaxed);
}

void SharedPlayPosition::set (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    juce::AudioPlayHead::CurrentPositionInfo info;

    // A field the host leaves out keeps the CurrentPositionInfo default: a host that reports no
    // time signature yields 4/4.
    if (const auto signature = position.getTimeSignature())
    {
        info.timeSigNumerator = signature->numerator;
        info.timeSigDenominator = signature->denominator;
    }

    if (const auto loop = position.getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }

    // Frame rate and tempo fall back to info's defaults, while times and ppq positions fall back
    // to zero; a host with no tempo thus gives 120 bpm.
    info.frameRate = position.getFrameRate().orFallback (info.frameRate);
    info.timeInSeconds = position.getTimeInSeconds().orFallback (0.0);
    info.ppqPositionOfLastBarStart = position.getPpqPositionOfLastBarStart().orFallback (0.0);
    info.ppqPosition = position.getPpqPosition().orFallback (0.0);
    info.editOriginTime = position.getEditOriginTime().orFallback (0.0);
    info.bpm = position.getBpm().orFallback (info.bpm);
    info.timeInSamples = position.getTimeInSamples().orFallback (0);
    // These are plain flags in PositionInfo, not optionals, so they are copied as they are.
    info.isPlaying = position.getIsPlaying();
    info.isRecording = position.getIsRecording();
    info.isLooping = position.getIsLooping();
    // Stores field by field, so a reader may see some fields of this block beside others of the
    // previous one.
    set (info);
}

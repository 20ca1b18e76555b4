#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

/** The module's current transport position and tempo.

    The processor's block (audio thread) writes the whole position; the automators, the tempo
    strip and the standalone transport read it on the message thread and the audio thread.
    Every field is its own atomic, so no reader ever sees a torn value and nobody waits for a
    lock; a reader of the whole position may see fields of two neighbouring blocks, which is
    all the readers need ("a recent block").
*/
class SharedPlayPosition
{
public:
    /** 120 beats per minute in 4/4 at the start, stopped. */
    SharedPlayPosition() noexcept;

    double getBpm() const noexcept { return bpm.load (std::memory_order_relaxed); }
    void setBpm (double newBpm) noexcept { bpm.store (newBpm, std::memory_order_relaxed); }

    int getTimeSigNumerator() const noexcept { return timeSigNumerator.load (std::memory_order_relaxed); }
    void setTimeSigNumerator (int newNumerator) noexcept { timeSigNumerator.store (newNumerator, std::memory_order_relaxed); }

    int getTimeSigDenominator() const noexcept { return timeSigDenominator.load (std::memory_order_relaxed); }
    void setTimeSigDenominator (int newDenominator) noexcept { timeSigDenominator.store (newDenominator, std::memory_order_relaxed); }

    juce::int64 getTimeInSamples() const noexcept { return timeInSamples.load (std::memory_order_relaxed); }
    void setTimeInSamples (juce::int64 newTime) noexcept { timeInSamples.store (newTime, std::memory_order_relaxed); }

    double getTimeInSeconds() const noexcept { return timeInSeconds.load (std::memory_order_relaxed); }
    void setTimeInSeconds (double newTime) noexcept { timeInSeconds.store (newTime, std::memory_order_relaxed); }

    double getPpqPosition() const noexcept { return ppqPosition.load (std::memory_order_relaxed); }
    void setPpqPosition (double newPosition) noexcept { ppqPosition.store (newPosition, std::memory_order_relaxed); }

    double getPpqPositionOfLastBarStart() const noexcept { return ppqPositionOfLastBarStart.load (std::memory_order_relaxed); }
    void setPpqPositionOfLastBarStart (double newPosition) noexcept { ppqPositionOfLastBarStart.store (newPosition, std::memory_order_relaxed); }

    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
    void setPlaying (bool shouldBePlaying) noexcept { playing.store (shouldBePlaying, std::memory_order_relaxed); }

    /** The whole position, field by field. */
    juce::AudioPlayHead::CurrentPositionInfo get() const noexcept;

    /** Replaces every field. */
    void set (const juce::AudioPlayHead::CurrentPositionInfo& info) noexcept;

    /** Replaces every field with what a play head reports; what it leaves out takes its default. */
    void set (const juce::AudioPlayHead::PositionInfo& info) noexcept;

private:
    std::atomic<double> bpm, timeInSeconds, editOriginTime, ppqPosition, ppqPositionOfLastBarStart,
        ppqLoopStart, ppqLoopEnd;
    std::atomic<int> timeSigNumerator, timeSigDenominator;
    std::atomic<juce::int64> timeInSamples;
    std::atomic<juce::AudioPlayHead::FrameRateType> frameRate;
    std::atomic<bool> playing, recording, looping;

    static_assert (std::atomic<double>::is_always_lock_free && std::atomic<juce::int64>::is_always_lock_free,
                   "the audio thread must never wait on this object");

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedPlayPosition)
};

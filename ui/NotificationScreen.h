#pragma once

#include "core/InternalPlugin.h"
#include "ui/ColorShiftingComponent.h"

/** The busy overlay: while the processor loads a preset or its web client downloads a file, it
    dims the whole editor and shows an animated " Loading " or " Downloading " with a progress
    bar; when the work is done it hides itself again. Every mouse event passes through it.

    Message thread only. The loading and download states are written by other threads and read
    here without a lock; a stale value only affects one frame. A processor that has gone is read
    no more, and the overlay shows nothing.
*/
class NotificationScreen : public ColorShiftingComponent,
                           public juce::Timer
{
public:
    explicit NotificationScreen (InternalPlugin& processorToWatch);
    ~NotificationScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    int getDotCount() const noexcept { return dotCount; }

    /** The animated message for an animation step 0..3: one to four dots on each side. */
    static juce::String messageFor (bool downloading, int dotCount);

    /** The filled part of the progress bar of a w x h overlay; progress outside 0..1 is held
        inside it.
    */
    static juce::Rectangle<float> progressBar (int w, int h, double progress);

    static constexpr int refreshMilliseconds = 100;

private:
    bool isDownloading() const;
    void coverParent();

    InternalPlugin& processor;
    const ProcessorLifetime processorLifetime;
    int dotCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};

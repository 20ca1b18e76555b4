#pragma once

#include "core/MessageThreadRelay.h"
#include "core/MySharedData.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ParameterAutomator;

/** The shared value behind every parameter and its controls: the plain value with its range,
    skew, units, quantise mode, scale mask, colour, icon and optional automator.

    Threads: every thread reads the published cachedValue, and no reader takes valueLock (the
    units and the label prefix have their own textLock, never taken on the audio thread), so a
    reader can never make a write fail. Plain writes from any thread only try valueLock: besides
    the automator's one-time creation it is held only by the unit, scale and range changes and
    the state reader, which reshape or replace the value themselves; other writes hold it only
    for their own store. A write made off the message thread stores cachedValue and hands the
    juce::Value update (and with it the listeners) to the message thread, so the audio thread
    never allocates or waits here.
*/
class ParameterValueObject : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterValueObject>;

    struct Range
    {
        double minimum, maximum, skew;
        const char* units;
    };

    static constexpr Range semitoneRange { -24.0, 24.0, 1.0, "semis" };
    static constexpr Range frequencyRange { 20.0, 20000.0, 0.3, "Hz" };

    ParameterValueObject();
    ~ParameterValueObject() override;

    juce::var getValue() const;
    void setValue (const juce::var& plainValue);
    void setNormalisedValue (const juce::var& normalisedValue);
    void setFromAutomator (const juce::var& normalisedValue);

    /** The value's place in its range, 0..1. Inline, and without a division for a span of 1 (the
        same result, as x / 1 is x): the render step and the light frame read every pad's value
        in every block, and the pads keep the range 0..1. */
    double getNormalisedValue() const noexcept
    {
        const auto lo = minimum.load();
        const auto span = maximum.load() - lo;

        if (span == 0.0)
            return 0.0;

        const auto offset = cachedValue.load() - lo;
        return juce::jlimit (0.0, 1.0, span == 1.0 ? offset : offset / span);
    }

    double getDisplayValue() const;

    double applySkew (double proportion) const;
    double removeSkew (double position) const;

    double getMinimum() const { return minimum.load(); }
    double getMaximum() const { return maximum.load(); }
    double getSkew() const { return skew.load(); }
    void setSkew (double newSkew) { skew = newSkew; }

    /** Changes the range when minimum < maximum and clamps the value into it. */
    void setRange (double newMinimum, double newMaximum);

    ParameterAutomator& getOrCreateAutomator();
    ParameterAutomator* getAutomator() const noexcept { return publishedAutomator.load(); }
    bool isAutomatorEnabled() const;
    void disableAutomator();

    void setColour (juce::Colour);
    juce::Colour getColour() const { return juce::Colour (getColourArgb()); }
    juce::uint32 getColourArgb() const noexcept { return colourArgb.load (std::memory_order_relaxed); }
    void setIcon (const juce::Path&);

    void writeState (juce::ValueTree& child);
    void readState (juce::ValueTree& child);

    void setUnits (const juce::String& newUnits);
    juce::String getUnits() const;
    void setQuantiseAndUnits (int mode, const juce::String& newUnits, float lowHint, float highHint);
    void setScaleMask (int mask);
    void setLabelPrefix (const juce::String& prefix);
    juce::String getLabelPrefix() const;

    int getQuantiseMode() const { return quantiseMode.load(); }
    int getScaleMask() const { return scaleMask.load(); }
    int getQuantiseMenus() const { return quantiseMenus.load(); }

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::Value value;
    juce::CriticalSection valueLock;
    std::atomic<bool> momentary { true };

    /** Whether the controls that show the value take input; they read it after each change
        message of their parameter.
    */
    std::atomic<bool> enabled { true };

    juce::DrawablePath icon;
    std::atomic<double> defaultNormalised { 0.0 };
    std::atomic<int> continuous { 1 };

private:
    double tempo() const;
    double beatsPerBar() const;
    /** The plain write (normalised: x is a position 0..1); dropped when the lock is busy. */
    void tryWrite (double x, bool normalised);
    double shapeForWrite (double x) const;
    double raiseBySkew (double x, bool inverse) const;
    void storeLocked (double x);
    void publish();
    void publishCachedValue();
    void readStateLocked (juce::ValueTree& child);
    void storeUnits (const juce::String& newUnits);

    // What the audio thread reads of every pad in every block, side by side in one cache line:
    // the value, its range and the colour (which the message thread sets) of the light frames.
    alignas (64) std::atomic<double> cachedValue { 0.0 };
    std::atomic<double> minimum { 0.0 }, maximum { 1.0 };
    std::atomic<juce::uint32> colourArgb { 0x00000000 };

    std::unique_ptr<ParameterAutomator> automator;

    // What other threads read: the automator is made on first need while the audio thread may
    // be asking whether one is enabled.
    std::atomic<ParameterAutomator*> publishedAutomator { nullptr };
    juce::String labelPrefix;
    juce::String units;
    std::atomic<int> quantiseMode { 0 };
    std::atomic<int> scaleMask { 1 };
    std::atomic<double> skew { 1.0 };
    std::atomic<int> quantiseMenus { 0 };

    // Guards units and labelPrefix. Units are written under valueLock as well, so the unit
    // changes, which hold valueLock, read them without this lock.
    juce::CriticalSection textLock;

    MessageThreadRelay publishRelay { [this] { publishCachedValue(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterValueObject)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueObject)
};

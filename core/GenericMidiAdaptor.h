#pragma once

#include "core/MidiParam.h"
#include "core/MySharedData.h"
#include "core/RealtimeMidiCollector.h"

#include <array>
#include <atomic>

/** Lights a Launchpad: turns the colours and values of the pad and edge-button parameters into
    one system-exclusive frame for the controller's model and queues it into the processor's
    light collector, which the render step sends on to the controller.

    The lookup table holds a parameter (or nothing) for every controller number 0..99
    (10 x row from the bottom + column); the processor gives it at construction and it never
    changes, so every thread reads it freely.

    Threads: queueProFrame runs on the audio thread every block, so the frame builders neither
    allocate nor lock: a frame is built on the stack and queued as raw bytes, and the parameters'
    values and colours are read without a lock (a value may be a block old). The other builders
    run where the processor is prepared or on the message thread (detection). The model and the
    collector are atomics: the message thread and the preparing thread set them, every thread
    reads them. The listener, broadcaster and timer roles are unused.
*/
class GenericMidiAdaptor : public juce::ChangeListener,
                           public juce::ChangeBroadcaster,
                           public juce::Value::Listener,
                           public juce::Timer
{
public:
    using Lookup = std::array<MidiParam*, 100>;

    enum Model
    {
        notLaunchpad = 0,
        launchpadProLivePort = 1,
        launchpadMk2 = 2,
        launchpadPro = 3,
        launchpadX = 4,
        launchpadProMk3 = 5
    };

    /** The four frames' lengths in bytes. */
    static constexpr int proFrameSize = 309, mk2FrameSize = 312, xFrameSize = 388, proMk3FrameSize = 503;

    /** The colour of a number without a parameter. */
    static constexpr juce::uint32 emptyEntryColour = 0xFF808080;

    explicit GenericMidiAdaptor (const Lookup& controllerLookup = {});
    ~GenericMidiAdaptor() override;

    /** The model a MIDI output port of that name belongs to (0 when it is no Launchpad). */
    static int getModelForPortName (const juce::String& portName);

    /** The controller's status text for the pad-grid panel; notFoundText unless a known model
        is open.
    */
    static juce::String getStatusText (bool outputOpen, int model);
    static constexpr const char* notFoundText = "not found";

    int getModel() const noexcept { return model.load(); }
    void setModel (int newModel) noexcept { model = newModel; }

    /** Queues the frame of the current model, when there is a collector and a lookup. */
    void sendLights() noexcept;

    /** When a collector is given and the shared sample rate is known: resets the collector to
        that rate, keeps it and queues the current model's frame; otherwise changes nothing.
    */
    void setCollector (RealtimeMidiCollector* newCollector);

    void queueProFrame() noexcept;
    void queueMk2Frame() noexcept;
    void queueXFrame() noexcept;
    void queueProMk3Frame() noexcept;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}
    void valueChanged (juce::Value&) override {}
    void timerCallback() override {}

private:
    /** An entry's six-bit red, green and blue, packed into one word from the lowest bits up. A
        struct of three bytes returned from a call is put together in memory and read back whole,
        which stalls the processor on every entry of every block.
    */
    struct Rgb
    {
        juce::uint32 bits;

        static constexpr Rgb of (juce::uint8 r, juce::uint8 g, juce::uint8 b) noexcept
        {
            return { (juce::uint32) (r & 63) | (juce::uint32) (g & 63) << 6 | (juce::uint32) (b & 63) << 12 };
        }

        constexpr juce::uint8 red() const noexcept { return (juce::uint8) (bits & 63); }
        constexpr juce::uint8 green() const noexcept { return (juce::uint8) ((bits >> 6) & 63); }
        constexpr juce::uint8 blue() const noexcept { return (juce::uint8) ((bits >> 12) & 63); }
    };

    Rgb entryColour (int number) const noexcept;
    juce::uint64 cacheColours (int number, juce::uint32 argb) const noexcept;
    static Rgb onOffColour (juce::Colour colour, bool on) noexcept;
    Rgb unchangedColour (int number) const noexcept;
    static Rgb toSixBits (juce::Colour colour) noexcept;
    void queue (const juce::uint8* frame, int size) const noexcept;

    std::atomic<int> model { launchpadProLivePort };
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::atomic<RealtimeMidiCollector*> collector { nullptr };
    const Lookup lookup;
    const bool hasLookup;
    const Rgb emptyEntry;

    // Per number, the on and off colours last worked out for a parameter colour, so that a frame
    // converts colours only when one has changed. One word each (valid bit, the colour's RGB, the
    // two six-bit triples), so every thread that builds frames may share it without a lock.
    mutable std::array<std::atomic<juce::uint64>, 100> colourCache {};
    static constexpr juce::uint64 validCacheEntry = (juce::uint64) 1 << 63;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericMidiAdaptor)
};

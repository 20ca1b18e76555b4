#include "core/FolderLayout.h"
#include "core/PresetFile.h"
#include "core/ProcessorTesting.h"
#include "core/RealtimeTesting.h"
#include "support/AutomatedInstrument.h"

#include <array>
#include <thread>

namespace
{
    /** A host that listens to the processor and to every pad and edge button. */
    struct ListeningHost : public juce::AudioProcessorParameter::Listener,
                           public juce::AudioProcessorListener
    {
        void parameterValueChanged (int, float) override { ++values; }
        void parameterGestureChanged (int, bool) override {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::atomic<int> values { 0 };
    };

    juce::Array<MidiParam*> allButtons (Padmira_AP& p)
    {
        juce::Array<MidiParam*> all;

        for (auto* list : { &p.padParams, &p.topParams, &p.bottomParams, &p.leftParams, &p.rightParams })
            for (auto* param : *list)
                all.add (param);

        return all;
    }
}

class ProcessorRealtimeTest : public ProcessorTest
{
protected:
    void setUpDevices() override
    {
        midiDevices.setOutputs ({ juce::MidiDeviceInfo ("Launchpad Pro Standalone Port", "pro") });
    }
};

/** The steady state of a live set: a controller open, eight pad events a block, every pad and
    button with its ready-made mapping and a learned one, and a host listening.
*/
TEST_F (ProcessorRealtimeTest, ProcessBlockNeitherAllocatesNorLocksInSteadyState)
{
    ListeningHost host;
    processor->addListener (&host);
    const auto buttons = allButtons (*processor);

    for (int i = 0; i < buttons.size(); ++i)
    {
        buttons[i]->addMapping (MidiMapping (juce::MidiMessage::controllerEvent (2, i % 128, 0), {}));
        buttons[i]->addListener (&host);
    }

    ASSERT_TRUE (processor->isControllerOutputOpen());
    pumpMessagesFor (50);

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    int step = 0, notesOut = 0;

    const auto runBlocks = [&] (int count) {
        for (int block = 0; block < count; ++block, ++step)
        {
            midi.clear();

            for (int e = 0; e < 8; ++e)
            {
                const auto pad = (step * 3 + e * 7) % Padmira_AP::numPads;
                midi.addEvent (e % 2 == 0 ? pressPad (pad) : releasePad (pad), e * 60);
            }

            midi.addEvent (juce::MidiMessage::controllerEvent (2, step % 96, 100), 500);
            processor->processBlock (audio, midi);
            notesOut += midi.getNumEvents();
        }
    };

    std::thread warmUp ([&] { runBlocks (64); });
    warmUp.join();

    const auto counts = countedOnAudioThread ([&] { runBlocks (256); });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);
    EXPECT_GT (notesOut, 0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return midiDevices.getMessagesSentTo ("pro").size() > 100; }))
        << "the light frames reached the controller";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.values > 0; })) << "the host heard the pads";

    for (auto* b : buttons)
        b->removeListener (&host);

    processor->removeListener (&host);
    pumpMessagesFor (50);
}

/** Eight automators of every shape next to the instrument's own work, on a transport that plays,
    stops and changes tempo: the blocks still neither allocate nor wait.
*/
TEST_F (ProcessorRealtimeTest, AutomatorsInTheBlockNeitherAllocateNorLock)
{
    AutomatedInstrument automated;
    struct Head : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm.load());
            info.setIsPlaying (playing.load());
            info.setPpqPosition (ppq.load());
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        std::atomic<double> bpm { 120.0 }, ppq { 0.0 };
        std::atomic<bool> playing { false };
    } head;

    automated.setPlayHead (&head);
    automated.prepareToPlay (44100.0, 512);
    automated.startAutomators();

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    std::array<float, AutomatedInstrument::numAutomated> lowest, highest;
    lowest.fill (100.0f);
    highest.fill (-100.0f);

    const auto runBlocks = [&] (int count) {
        for (int block = 0; block < count; ++block)
        {
            head.playing = (block / 50) % 2 == 1;
            head.bpm = block % 100 < 80 ? 120.0 : 97.0;
            head.ppq = head.ppq + 512.0 / 44100.0 * head.bpm / 60.0;
            midi.clear();
            midi.addEvent (pressPad (block % Padmira_AP::numPads), 10);
            automated.processBlock (audio, midi);

            for (size_t i = 0; i < lowest.size(); ++i)
            {
                lowest[i] = juce::jmin (lowest[i], automated.getParamValue ((int) i));
                highest[i] = juce::jmax (highest[i], automated.getParamValue ((int) i));
            }
        }
    };

    std::thread warmUp ([&] { runBlocks (64); });
    warmUp.join();

    const auto counts = countedOnAudioThread ([&] { runBlocks (400); });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);

    for (int i = 0; i < AutomatedInstrument::numAutomated; ++i)
    {
        EXPECT_TRUE (automated.getParamValueObject (i)->isAutomatorEnabled()) << i;
        EXPECT_GT (highest[(size_t) i] - lowest[(size_t) i], 0.0f) << "automator " << i << " moved its parameter";
    }

    pumpMessagesFor (50);
}

/** A burst of device messages between two blocks, beside the host's own events, in the buffer
    that JUCE's plug-in clients hand over (2048 bytes reserved): the blocks take what fits and
    leave the rest for the next ones, so none allocates, and every message still plays, in order.
*/
TEST_F (ProcessorRealtimeTest, MidiBurstFromDevicesNeitherAllocatesNorLosesAMessage)
{
    constexpr int hostReservedBytes = 2048;

    struct Case
    {
        int burst, hostEventsPerBlock;
    };

    for (const auto c : { Case { 100, 0 }, Case { 1000, 0 }, Case { 2000, 0 }, Case { 1000, 40 } })
    {
        SCOPED_TRACE (testing::Message() << c.burst << " messages, " << c.hostEventsPerBlock << " host events a block");
        std::vector<MidiEvent> expected;

        for (int i = 0; i < c.burst / 2; ++i)
        {
            const auto pad = (i * 5) % Padmira_AP::numPads;
            processor->handleIncomingMidiMessage (nullptr, pressPad (pad));
            processor->handleIncomingMidiMessage (nullptr, releasePad (pad));
            expected.push_back (noteOnEvent (processor->getNoteForPad (pad)));
            expected.push_back (noteOffEvent (processor->getNoteForPad (pad)));
        }

        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (hostReservedBytes);
        std::vector<MidiEvent> played;
        played.reserve (2 * expected.size()); // the audio thread's pushes must not allocate

        const auto counts = countedOnAudioThread ([&] {
            for (int block = 0; block < 1000 && played.size() < expected.size(); ++block)
            {
                midi.clear();

                // Controller messages that no pad or button answers.
                for (int e = 0; e < c.hostEventsPerBlock; ++e)
                    midi.addEvent (juce::MidiMessage::controllerEvent (3, 20, e), e * 10);

                processor->processBlock (audio, midi);

                for (const auto metadata : midi)
                    played.push_back ({ metadata.data[0], metadata.data[1], metadata.data[2] });
            }
        });

        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.locks, 0u);
        EXPECT_EQ (played, expected);
    }
}

/** A controller's release waits in the device queue while the host re-prepares the processor, or
    arrives after more messages than the queue holds while the host runs no blocks. Whatever else
    is dropped, the release is not: the pad's note ends, and the blocks that end it neither
    allocate nor wait for a lock.
*/
TEST_F (ProcessorRealtimeTest, ADeviceReleaseIsNeverDropped)
{
    constexpr int hostReservedBytes = 2048;

    struct Case
    {
        const char* name;
        int pressuresBeforeRelease;
        bool releaseByVelocity;
        bool reprepareAfterRelease;
    };

    const Case cases[] { { "re-prepared with the release queued", 0, false, true },
                         { "re-prepared with a velocity-0 release queued", 0, true, true },
                         { "2,500 pressures, then the release", 2500, false, false },
                         { "2,500 pressures, then a velocity-0 release", 2500, true, false },
                         { "2,500 pressures and the release, then re-prepared", 2500, false, true } };

    // Each case its own pad, on the one processor: a stuck note of one does not hide another's.
    for (int pad = 0; pad < (int) std::size (cases); ++pad)
    {
        const auto& c = cases[pad];
        SCOPED_TRACE (c.name);
        const auto note = processor->getNoteForPad (pad);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (hostReservedBytes);
        std::vector<MidiEvent> played;
        played.reserve (64);

        const auto runBlocksUntilQuiet = [&] {
            return countedOnAudioThread ([&] {
                for (int block = 0; block < 400; ++block)
                {
                    midi.clear();
                    processor->processBlock (audio, midi);

                    for (const auto metadata : midi)
                        if (played.size() < played.capacity())
                            played.push_back ({ metadata.data[0], metadata.data[1], metadata.data[2] });
                }
            });
        };

        processor->handleIncomingMidiMessage (nullptr, pressPad (pad));
        auto counts = runBlocksUntilQuiet();

        for (int i = 0; i < c.pressuresBeforeRelease; ++i)
            processor->handleIncomingMidiMessage (nullptr, juce::MidiMessage::channelPressureChange (1, 1 + i % 126));

        const auto controllerNumber = Padmira_AP::getControllerNumberForPad (pad);
        processor->handleIncomingMidiMessage (nullptr, c.releaseByVelocity ? juce::MidiMessage (0x90, controllerNumber, 0) : releasePad (pad));

        if (c.reprepareAfterRelease)
            processor->prepareToPlay (44100.0, 512);

        const auto moreCounts = runBlocksUntilQuiet();

        EXPECT_EQ (played, (std::vector<MidiEvent> { noteOnEvent (note), noteOffEvent (note) }));
        EXPECT_EQ (counts.allocations + moreCounts.allocations, 0u);
        EXPECT_EQ (counts.locks + moreCounts.locks, 0u);
    }
}

/** A host may automate its program parameter, so a program change may come on the audio
    thread: it is handed to the message thread without allocating or waiting, and the program
    chosen last is loaded there.
*/
TEST_F (ProcessorRealtimeTest, AProgramChangeOnTheAudioThreadNeitherAllocatesNorLocks)
{
    const juce::File folder = presetsFolder.getChildFile (processor->getName());

    for (const auto& [name, base] : { std::pair<const char*, int> { "Bass", 50 }, { "Keys", 40 } })
    {
        Padmira_AP source;
        source.setScale (4095, base);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        juce::ValueTree meta ("meta");
        meta.setProperty (PresetFile::nameKey, name, nullptr);
        ASSERT_TRUE (PresetFile::write (PresetFile::fileFor (folder, name), PresetFile::build (meta, PresetFile::stateToText (state))));
    }

    processor->scanPresets();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getProgramNames() == juce::StringArray ("Bass", "Keys"); }));

    struct Case
    {
        std::vector<int> chosen;
        int expectedProgram, expectedBase;
    };

    for (const auto& c : { Case { { 1 }, 1, 40 }, Case { { 1, 0 }, 0, 50 }, Case { { 0, 1, 0, 1 }, 1, 40 } })
    {
        SCOPED_TRACE (testing::Message() << c.chosen.size() << " changes");
        const auto counts = countedOnAudioThread ([&] {
            for (auto program : c.chosen)
                processor->setCurrentProgram (program);
        });

        EXPECT_EQ (counts.allocations, 0u);
        EXPECT_EQ (counts.locks, 0u);
        EXPECT_TRUE (pumpMessagesUntil ([&] {
            return ! processor->isLoading() && processor->getCurrentPresetIndex() == c.expectedProgram
                   && processor->baseNote.load() == c.expectedBase;
        })) << processor->getCurrentPresetIndex() << " " << processor->baseNote.load();
    }
}

/** A host bypasses the instrument mid-note and lets it play again, with blocks of no samples and
    a re-prepare in between, and deactivates it mid-note: going into bypass, and the first block
    after a deactivation, end every sounding note, what the pads do while bypassed sounds
    nothing, no note ends twice, the pads' own messages never leave, and no block allocates or
    waits for a lock.
*/
TEST_F (ProcessorRealtimeTest, BypassAndDeactivationEndTheSoundingNotesWithoutAllocatingOrLocking)
{
    constexpr int hostReservedBytes = 2048;
    juce::MidiBuffer midi;
    midi.ensureSize (hostReservedBytes);
    std::vector<MidiEvent> played;
    played.reserve (256);
    auto anyAudio = false;

    const auto runBlock = [&] (bool bypassed, int numSamples, const std::vector<juce::MidiMessage>& messages) {
        // Made before the audio thread's work, as a host's buffers are.
        juce::AudioBuffer<float> audio (2, numSamples);

        return countedOnAudioThread ([&, bypassed, numSamples] {
            midi.clear();
            int position = 0;

            for (const auto& message : messages)
                midi.addEvent (message, juce::jmin (position++, juce::jmax (0, numSamples - 1)));

            for (int c = 0; c < audio.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, numSamples);

            if (bypassed)
                processor->processBlockBypassed (audio, midi);
            else
                processor->processBlock (audio, midi);

            anyAudio = anyAudio || (numSamples > 0 && audio.getMagnitude (0, numSamples) > 0.0f);

            for (const auto metadata : midi)
                if (played.size() < played.capacity())
                    played.push_back ({ metadata.data[0], metadata.data[1], metadata.data[2] });
        });
    };

    const auto note = [this] (int pad) { return processor->getNoteForPad (pad); };
    AudioThreadCounts total;
    const auto count = [&total] (AudioThreadCounts counts) {
        total.allocations += counts.allocations;
        total.locks += counts.locks;
    };

    struct Step
    {
        const char* name;
        bool bypassed;
        int numSamples;
        std::vector<juce::MidiMessage> incoming;
        std::vector<MidiEvent> expected;
        bool reprepareFirst = false, deactivateFirst = false;
    };

    const std::vector<Step> steps {
        { "two pads pressed", false, 512, { pressPad (0), pressPad (1) }, { noteOnEvent (note (0)), noteOnEvent (note (1)) } },
        { "bypass on mid-note", true, 512, {}, { noteOffEvent (note (0)), noteOffEvent (note (1)) } },
        { "a pad let go while bypassed", true, 512, { releasePad (0) }, {} },
        { "a pad pressed in a bypassed block of no samples", true, 0, { pressPad (2) }, {} },
        { "let go and another pressed in a bypassed block of no samples", true, 0, { releasePad (2), pressPad (3) }, {} },
        { "re-prepared while bypassed", true, 512, {}, {}, true },
        { "bypass off, the held pads let go", false, 512, { releasePad (1), releasePad (3) }, {} },
        { "a pad plays again", false, 512, { pressPad (0) }, { noteOnEvent (note (0)) } },
        { "bypass on again mid-note, in a block of no samples", true, 0, {}, { noteOffEvent (note (0)) } },
        { "bypass off, the pad let go", false, 256, { releasePad (0) }, {} },
        { "a pad pressed", false, 512, { pressPad (4) }, { noteOnEvent (note (4)) } },
        { "deactivated and reactivated mid-note", false, 512, {}, { noteOffEvent (note (4)) }, false, true },
        { "the pad let go after", false, 512, { releasePad (4) }, {} },
        { "the pad plays again", false, 512, { pressPad (4) }, { noteOnEvent (note (4)) } },
        { "deactivated mid-note, bypassed after, in a block of no samples", true, 0, {}, { noteOffEvent (note (4)) }, false, true },
        { "bypass off, the pad pressed again", false, 512, { pressPad (4) }, { noteOnEvent (note (4)) } },
        { "the pad let go", false, 512, { releasePad (4) }, { noteOffEvent (note (4)) } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (step.deactivateFirst)
            processor->releaseResources();

        if (step.reprepareFirst || step.deactivateFirst)
            processor->prepareToPlay (44100.0, 512);

        played.clear();
        count (runBlock (step.bypassed, step.numSamples, step.incoming));
        EXPECT_EQ (played, step.expected);
    }

    EXPECT_FALSE (anyAudio);
    EXPECT_EQ (total.allocations, 0u);
    EXPECT_EQ (total.locks, 0u);
}

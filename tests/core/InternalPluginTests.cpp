/*
 * Checks the processor's MIDI metering and its host-facing behaviour through the ProcessorTest
 * fixture, whose runBlock feeds MIDI through one processing block and returns the events that came
 * out. The level tests pin how single messages map to a level, and how the input and output meters
 * rise and decay block by block. Later tests cover the recent-output list, blocks without a play
 * head, load measurement, MIDI from a device, the reported description and bus layouts, and hosts
 * that call things out of order or send malformed bytes.
 */
#include "core/ProcessorTesting.h"

namespace
{
    using juce::MidiMessage;

    // Gives each message its own sample position (0, 1, 2 and so on), so the buffer keeps the
    // list's order and the last message in the list is the last in the block.
    juce::MidiBuffer bufferOf (std::initializer_list<MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;

        for (const auto& m : messages)
            midi.addEvent (m, position++);

        return midi;
    }
}

//==============================================================================
TEST (MidiMetering, LevelOfEachKindOfMessage)
{
    struct Case
    {
        const char* what;
        MidiMessage message;
        float level; // negative: no level
    };

    // Velocities and controller values are expected to be divided by 127, so 64 gives about 0.504.
    // The pitch wheel's 14-bit value is divided by 16129, which is 127 times 127, so the top value
    // 16383 comes out above 1. Velocity-0 note-ons, note-offs, channel pressure, program changes
    // and clock are expected to have no level.
    const Case cases[] {
        { "note-on", MidiMessage::noteOn (1, 60, (juce::uint8) 127), 1.0f },
        { "soft note-on", MidiMessage::noteOn (3, 60, (juce::uint8) 64), 64.0f / 127.0f },
        { "note-on of velocity 0", MidiMessage (0x90, 60, 0), -1.0f },
        { "note-off", MidiMessage::noteOff (1, 60, (juce::uint8) 100), -1.0f },
        { "controller", MidiMessage::controllerEvent (1, 7, 127), 1.0f },
        { "controller at 0", MidiMessage::controllerEvent (1, 7, 0), 0.0f },
        { "pitch wheel at the top", MidiMessage::pitchWheel (1, 16383), 16383.0f / 16129.0f },
        { "pitch wheel centre", MidiMessage::pitchWheel (1, 8192), 8192.0f / 16129.0f },
        { "polyphonic aftertouch", MidiMessage::aftertouchChange (1, 60, 127), 1.0f },
        { "channel pressure", MidiMessage::channelPressureChange (1, 127), -1.0f },
        { "program change", MidiMessage::programChange (1, 5), -1.0f },
        { "clock", MidiMessage::midiClock(), -1.0f },
    };

    for (const auto& c : cases)
    {
        // A negative expected level only asks that the result be below zero, so the exact no-level
        // value is left free.
        if (c.level < 0.0f)
            EXPECT_LT (InternalPlugin::getMidiLevel (c.message), 0.0f) << c.what;
        else
            EXPECT_FLOAT_EQ (InternalPlugin::getMidiLevel (c.message), c.level) << c.what;
    }

    // Pins the pitch wheel's top value as a number: 16383 / 16129 is about 1.0157, the one case
    // here that exceeds 1.
    EXPECT_NEAR (InternalPlugin::getMidiLevel (MidiMessage::pitchWheel (1, 16383)), 1.0157, 0.0001);
}

TEST_F (ProcessorTest, OutputLevelRisesAtOnceAndDecaysByTenthsToZero)
{
    // A single pad press sets the output meter straight to 1.0 within that same block.
    runBlock ({ pressPad (0) });
    EXPECT_DOUBLE_EQ (processor->getOutputMidiLevel(), 1.0);

    // Each empty block multiplies the level by 0.9, so after n blocks it is 0.9 to the power n.
    // After 21 blocks it is about 0.109, and the 22nd step, which would give about 0.098, is
    // expected to read exactly 0.
    const double expected[] { 0.9, 0.81, 0.729, 0.6561, 0.59049, 0.531441, 0.4782969, 0.43046721, 0.387420489,
                              0.3486784401, 0.31381059609, 0.282429536481, 0.2541865828329, 0.22876792454961,
                              0.205891132094649, 0.185302018885184, 0.166771816996666, 0.150094635296999,
                              0.135085171767299, 0.121576654590569, 0.109418989131512, 0.0 };

    for (const auto level : expected)
    {
        runBlock();
        EXPECT_NEAR (processor->getOutputMidiLevel(), level, 1e-9);
    }
}

TEST_F (ProcessorTest, InputLevelIsThatOfTheLastMessageWithALevelAndBlendsDownwards)
{
    // Only the last message with a level counts, not the loudest: the 127 note is followed by a 64
    // note, so the level is 64 / 127, about 0.504.
    auto loudThenSoft = bufferOf ({ MidiMessage::noteOn (1, 60, (juce::uint8) 127), MidiMessage::noteOn (1, 61, (juce::uint8) 64) });
    processor->processControlInput (512, loudThenSoft);
    EXPECT_NEAR (processor->getInputMidiLevel(), 64.0 / 127.0, 1e-6);

    // Lower than before: 0.9 of the old level plus 0.1 of the block's.
    auto quiet = bufferOf ({ MidiMessage::controllerEvent (1, 1, 0), MidiMessage::noteOff (1, 60) });
    processor->processControlInput (512, quiet);
    // The controller at 0 gives the block a level of 0 and the note-off gives none, so the blend
    // is 0.9 × 0.504 + 0.1 × 0, about 0.454.
    EXPECT_NEAR (processor->getInputMidiLevel(), 0.9 * 64.0 / 127.0, 1e-6);

    // Below 0.05 becomes 0.
    for (int i = 0; i < 30; ++i)
        processor->processControlInput (512, quiet);

    // After 31 quiet blocks in all, the blended level would be 0.504 × 0.9^31, about 0.019, which
    // is under the cut-off and so reads exactly 0.
    EXPECT_EQ (processor->getInputMidiLevel(), 0.0);
}

TEST_F (ProcessorTest, RecentOutputKeepsTheLastTwentyNotesNewestFirst)
{
    auto& recent = processor->getSharedData().recentMidiOutput;
    // The list is shared and may still hold notes from earlier blocks, so it is emptied first.
    recent.clear();

    juce::MidiBuffer presses;

    // Twenty-five pad presses at positions 0 to 24 in one block, five more than the list keeps.
    for (int pad = 0; pad < 25; ++pad)
        presses.addEvent (pressPad (pad), pad);

    runBlock (presses);
    const auto messages = recent.getMessages();
    ASSERT_EQ (messages.size(), 20);
    // Newest first: index 0 is the last press, pad 24, and index 19 is pad 5, so pads 0 to 4 were
    // pushed out.
    EXPECT_EQ (messages[0].getNoteNumber(), processor->getNoteForPad (24));
    EXPECT_EQ (messages[19].getNoteNumber(), processor->getNoteForPad (5));

    // Note-offs carry no level and are not kept.
    juce::MidiBuffer releases;

    for (int pad = 0; pad < 25; ++pad)
        releases.addEvent (releasePad (pad), pad);

    runBlock (releases);
    // After 25 releases the newest entry is still pad 24's note-on, so none of the note-offs
    // entered the list.
    EXPECT_EQ (recent.getMessages()[0].getNoteNumber(), processor->getNoteForPad (24));
    EXPECT_TRUE (recent.getMessages()[0].isNoteOn());
}

TEST_F (ProcessorTest, WithoutAPlayHeadTheBlockIsSilentAndNothingIsMeasured)
{
    // A first block with a play head leaves meter, load and list values to compare against once
    // the play head is gone.
    runBlock ({ pressPad (0) });
    const auto level = processor->getOutputMidiLevel();
    const auto load = processor->getCpuLoad();
    const auto recent = processor->getSharedData().recentMidiOutput.size();

    // With the play head removed the block returns no events and the fixture records it as silent.
    // The meters, the load and the recent list stay as they were, and pad 1's parameter stays at
    // 0, so the press was never applied.
    processor->setPlayHead (nullptr);
    EXPECT_TRUE (runBlock ({ pressPad (1), MidiMessage::controllerEvent (1, 7, 100) }).empty());
    EXPECT_TRUE (lastBlockSilent);
    EXPECT_EQ (processor->getOutputMidiLevel(), level);
    EXPECT_EQ (processor->getCpuLoad(), load);
    EXPECT_EQ (processor->getSharedData().recentMidiOutput.size(), recent);
    EXPECT_FLOAT_EQ (processor->padParams[1]->getValue(), 0.0f);
}

TEST_F (ProcessorTest, OnlyBlocksLongerThanSixtyFourSamplesAreMeasured)
{
    const auto initial = processor->getCpuLoad();
    // A block of exactly 64 samples leaves the load as it was; 65 samples is the first size that
    // updates it to a value above 0.
    runBlock ({}, 64);
    EXPECT_EQ (processor->getCpuLoad(), initial);

    runBlock ({}, 65);
    EXPECT_GT (processor->getCpuLoad(), 0.0f);
}

TEST_F (ProcessorTest, DeviceMidiReachesTheNextBlock)
{
    // The message is handed in outside any block with no source, as a device callback would do it.
    // It comes out in the next runBlock, and the release comes out in the block after that.
    processor->handleIncomingMidiMessage (nullptr, pressPad (56));
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOnEvent (48) });

    processor->handleIncomingMidiMessage (nullptr, releasePad (56));
    EXPECT_EQ (runBlock(), std::vector<MidiEvent> { noteOffEvent (48) });
}

//==============================================================================
TEST_F (ProcessorTest, DescriptionAndIdentity)
{
    // Checks the fixed identity strings and numbers reported to hosts, then the MIDI, editor,
    // tail, program and channel-name answers. One program is reported while the current program
    // reads -1.
    juce::PluginDescription description;
    processor->fillInPluginDescription (description);

    EXPECT_EQ (description.name, "VW Padmira");
    EXPECT_EQ (description.descriptiveName, "VW Padmira");
    EXPECT_EQ (description.fileOrIdentifier, "VW Padmira");
    EXPECT_EQ (description.pluginFormatName, "custom");
    EXPECT_EQ (description.category, "Native");
    EXPECT_EQ (description.manufacturerName, "Varnwell Software");
    EXPECT_EQ (description.version, "6.8.5");
    EXPECT_EQ (description.uniqueId, 25);
    EXPECT_EQ (description.lastFileModTime, juce::Time (0));
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);

    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_TRUE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 1.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), -1);
    EXPECT_EQ (processor->getInputChannelName (0), "1");
    EXPECT_EQ (processor->getOutputChannelName (1), "2");
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "In");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Out");
}

TEST_F (ProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* what;
        Set input, output;
        bool supported;
    };

    // Of these layouts, only matching mono or stereo input and output are expected to pass. Mixed
    // widths, a disabled bus, surround and three channels are refused.
    const Case cases[] {
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "mono", Set::mono(), Set::mono(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "no input", Set::disabled(), Set::stereo(), false },
        { "nothing", Set::disabled(), Set::disabled(), false },
        { "surround", Set::create5point1(), Set::create5point1(), false },
        { "three channels", Set::createLCR(), Set::createLCR(), false },
    };

    for (const auto& c : cases)
    {
        // Each case builds a layout of one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported) << c.what;
    }
}

TEST_F (ProcessorTest, HostCallsOutOfOrderNeverSendAnythingButNotes)
{
    // A processor of its own rather than the fixture's, so it starts with no play head and has
    // never been prepared.
    Padmira_AP fresh;
    juce::MidiBuffer midi = bufferOf ({ MidiMessage::controllerEvent (1, 7, 100), MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
    juce::AudioBuffer<float> audio (2, 256);

    // No play head, then a play head but never prepared.
    fresh.processBlock (audio, midi);
    // With no play head every event, the note-on included, is dropped from the buffer.
    EXPECT_TRUE (midi.isEmpty());

    fresh.setPlayHead (&playHead);
    midi = bufferOf ({ MidiMessage::controllerEvent (1, 7, 100), pressPad (0) });
    fresh.processBlock (audio, midi);

    // With a play head but no prepareToPlay, anything that comes out must be the pad's note-on,
    // never the controller or the raw note-on. An empty buffer also passes.
    for (const auto& e : eventsOf (midi))
        EXPECT_TRUE (e == noteOnEvent (71)) << e;

    // Prepared twice, then blocks of no samples and odd channel counts.
    fresh.prepareToPlay (48000.0, 64);
    fresh.prepareToPlay (44100.0, 2048);

    for (const auto channels : { 0, 1, 2, 8 })
    {
        for (const auto samples : { 0, 1, 4096 })
        {
            juce::AudioBuffer<float> odd (channels, samples);
            midi = bufferOf ({ MidiMessage::controllerEvent (1, 7, 100), releasePad (0), MidiMessage::noteOn (5, 81, (juce::uint8) 1) });
            fresh.processBlock (odd, midi);

            for (const auto& e : eventsOf (midi))
                EXPECT_TRUE (e == noteOffEvent (71)) << e << " channels " << channels << " samples " << samples;
        }
    }
}

namespace
{
    /** Appends an event as the buffer stores it, whatever its bytes: hosts and drivers can hand
        over what juce::MidiMessage would refuse to make.
    */
    void appendRawEvent (juce::MidiBuffer& midi, int samplePosition, std::initializer_list<juce::uint8> bytes)
    {
        // Writes the header the buffer reads back: a 32-bit sample position, then a 16-bit byte
        // count, both in the machine's byte order, followed by the bytes. An empty list writes a
        // header with a count of 0 and no data.
        const auto position = (juce::int32) samplePosition;
        const auto size = (juce::uint16) bytes.size();
        midi.data.addArray (reinterpret_cast<const juce::uint8*> (&position), (int) sizeof (position));
        midi.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));

        for (auto b : bytes)
            midi.data.add (b);
    }
}

TEST_F (ProcessorTest, ControllerMessagesOfEveryStatusAndLengthGiveOnlyPadNotes)
{
    // Every status byte from 0x80 to 0xff gets its own block, all fed to the same processor one
    // after another.
    const juce::uint8 dataBytes[] { 0x00, 0x0b, 0x51, 0x7f, 0x80, 0xc8, 0xff };
    int blocks = 0;

    for (int status = 0x80; status <= 0xff; ++status)
    {
        juce::MidiBuffer midi;
        int position = 0;

        // For each of the seven data bytes the block gets the bare status, the status with one
        // byte, the status with two bytes for all seven second bytes, and two running-status
        // events. That is 11 events per data byte and 77 in all, plus the two below, at positions
        // 0 to 78.
        for (auto a : dataBytes)
        {
            appendRawEvent (midi, position++, { (juce::uint8) status });
            appendRawEvent (midi, position++, { (juce::uint8) status, a });

            for (auto b : dataBytes)
                appendRawEvent (midi, position++, { (juce::uint8) status, a, b });

            // Running status: data bytes without their status byte.
            appendRawEvent (midi, position++, { a });
            // Masking with 0x7f clears the top bit, so this event always starts with a data byte.
            appendRawEvent (midi, position++, { (juce::uint8) (a & 0x7f), 0x7f });
        }

        // A system-exclusive frame without its end, and an empty event.
        appendRawEvent (midi, position++, { 0xf0, 0x00, 0x20, 0x29, 0x02 });
        appendRawEvent (midi, position++, {});

        // Whatever goes in, every event that comes out must have a note-on or note-off status and
        // a note number from 0 to 127.
        for (const auto& e : runBlock (midi, 512))
        {
            EXPECT_TRUE (e.status == 0x90 || e.status == 0x80) << e << " after status " << status;
            EXPECT_TRUE (juce::isPositiveAndBelow (e.data1, 128)) << e;
        }

        ++blocks;
    }

    juce::MidiBuffer empty;
    // An empty block after the last malformed one, before the pads are checked.
    runBlock (empty, 512);

    // Whatever arrived before, every pad still plays and releases its own note.
    for (int pad = 0; pad < Padmira_AP::numPads; ++pad)
    {
        // Resetting the pad's parameter to 0 and running a block first means the press below
        // starts from a released pad, whatever the malformed blocks left.
        processor->padParams[pad]->setNormalisedValue (0.0, 0.0);
        runBlock();
        EXPECT_EQ (runBlock ({ pressPad (pad) }), std::vector<MidiEvent> { noteOnEvent (processor->getNoteForPad (pad)) }) << pad;
        EXPECT_EQ (runBlock ({ releasePad (pad) }), std::vector<MidiEvent> { noteOffEvent (processor->getNoteForPad (pad)) }) << pad;
    }

    // One block ran for each status value from 0x80 to 0xff.
    EXPECT_EQ (blocks, 128);
}

/*
 * Exercises the adaptor that turns per-number pad colours into one lighting frame for each of
 * several controller models, delivered through a RealtimeMidiCollector. The fixture builds 96
 * parameters at fixed controller numbers, colours and switches them by a simple rule, and hands
 * the adaptor their lookup. frameOfModel sets a model and then attaches the collector, which
 * queues one frame, and drain pulls whatever the collector holds. The tests compare frame lengths
 * and per-entry bytes against colours worked out by hand. Order matters: the shared audio setup
 * must have a sample rate before setCollector, or nothing is queued.
 */
#include "core/GenericMidiAdaptor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
    using Bytes = std::vector<juce::uint8>;
    using Rgb = std::array<int, 3>;

    /** The processor's 96 pad and edge-button parameters at their controller numbers. */
    struct ControllerParams
    {
        // The 64 pads fill rows 11–18 up to 81–88 (i = 0 gives 81, i = 7 gives 88, i = 56 gives
        // 11). The edge loop adds 91–98, 1–8, 80 down to 10 and 89 down to 19, so 96 numbers in
        // all, while 0, 9, 90 and 99 stay null.
        ControllerParams()
        {
            lookup.fill (nullptr);

            for (int i = 0; i < 64; ++i)
                add (81 - 10 * (i / 8) + i % 8);

            for (int k = 0; k < 8; ++k)
            {
                add (91 + k);
                add (1 + k);
                add (80 - 10 * k);
                add (89 - 10 * k);
            }
        }

        // params owns each parameter and lookup keeps only a raw pointer at its number, so lookup
        // entries are valid only while this struct lives.
        void add (int number)
        {
            params.push_back (std::make_unique<MidiParam> ("N" + juce::String (number)));
            lookup[(size_t) number] = params.back().get();
        }

        /** Colours are applied on the message thread, so wait for them. */
        void setColour (int number, juce::Colour colour)
        {
            lookup[(size_t) number]->getValueObject()->setColour (colour);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return lookup[(size_t) number]->getValueObject()->getColour() == colour; }));
        }

        std::vector<std::unique_ptr<MidiParam>> params;
        GenericMidiAdaptor::Lookup lookup;
    };

    // Colours and the components the controller gets for them, worked out by hand from the
    // HSB definition: off is brightness 0.3 (0.3 x 255 = 76.5, which juce::Colour rounds half to
    // even, 76; 76 / 255 x 63 = 18.8 truncates to 18); on is brightness 1.0 with the hue turned
    // 36 degrees, so red becomes (255, 153, 0), green (0, 255, 153) and blue (153, 0, 255);
    // 153 / 255 x 63 = 37.8 truncates to 37.
    struct ColourCase
    {
        juce::uint32 argb;
        Rgb off, on;
    };

    // Indexed by number % 4, so 12 is red, 13 green, 14 blue and 11 white.
    const ColourCase colourCases[] = {
        { 0xFFFF0000, { 18, 0, 0 }, { 63, 37, 0 } },
        { 0xFF00FF00, { 0, 18, 0 }, { 0, 63, 37 } },
        { 0xFF0000FF, { 0, 0, 18 }, { 37, 0, 63 } },
        { 0xFFFFFFFF, { 18, 18, 18 }, { 63, 63, 63 } },
    };

    constexpr juce::uint8 grey = 0x1F; // 128 / 255 x 63 = 31.6

    struct AdaptorFixture : public ::testing::Test
    {
        AdaptorFixture()
        {
            // A known rate is needed before setCollector queues anything. The destructor sets it
            // back to zero because SharedResourcePointer shares one MySharedData among all
            // holders, which may outlive this fixture.
            sharedData->audioSetup.setSampleRateAndBufferSize (44100.0, 512);

            // Number n gets colour n % 4 and is on when n % 3 == 0.
            for (int n = 0; n < 100; ++n)
            {
                if (params.lookup[(size_t) n] == nullptr)
                    continue;

                // For example, 13 gets green and stays off, while 93 gets green and is on (93 = 3
                // × 31).
                params.setColour (n, juce::Colour (colourCases[n % 4].argb));
                params.lookup[(size_t) n]->setValue (isOn (n) ? 1.0f : 0.0f);
            }
        }

        ~AdaptorFixture() override { sharedData->audioSetup.setSampleRateAndBufferSize (0.0, 0); }

        static bool isOn (int number) { return number % 3 == 0; }

        // Numbers without a parameter (0, 9, 90, 99) are expected as grey; every other number
        // takes the on or off column of its colour case.
        Rgb expected (int number) const
        {
            if (params.lookup[(size_t) number] == nullptr)
                return { grey, grey, grey };

            const auto& c = colourCases[number % 4];
            return isOn (number) ? c.on : c.off;
        }

        // Pulls one 512-sample block, matching the buffer size set in the constructor, and returns
        // each message as its own byte vector.
        std::vector<Bytes> drain()
        {
            juce::MidiBuffer block;
            block.ensureSize (16 * 1024);
            collector.removeNextBlockOfMessages (block, 512);

            std::vector<Bytes> frames;
            for (const auto metadata : block)
                frames.emplace_back (metadata.data, metadata.data + metadata.numBytes);
            return frames;
        }

        /** The one frame that the model's detection queues. */
        Bytes frameOfModel (int model)
        {
            adaptor.setModel (model);
            adaptor.setCollector (&collector);
            auto frames = drain();
            // Anything other than exactly one frame becomes an empty vector, so the callers' size
            // assertions fail instead of indexing the wrong frame.
            return frames.size() == 1 ? frames[0] : Bytes();
        }

        static Rgb at (const Bytes& frame, size_t index)
        {
            // Reads three bytes from index on; callers assert the frame size first so index + 2 is
            // in range.
            return { frame[index], frame[index + 1], frame[index + 2] };
        }

        juce::SharedResourcePointer<MySharedData> sharedData;
        ControllerParams params;
        GenericMidiAdaptor adaptor { params.lookup };
        RealtimeMidiCollector collector;
    };

    // The 72 numbers from 11 to 89 without multiples of ten, in rising order: eight rows of nine,
    // 11–19 through 81–89.
    std::vector<int> gridNumbers()
    {
        std::vector<int> numbers;
        for (int n = 11; n <= 89; ++n)
            if (n % 10 != 0)
                numbers.push_back (n);
        return numbers;
    }
}

TEST (GenericMidiAdaptor, ModelFromPortName)
{
    // Matching ignores case and searches within the name; a family name without the distinguishing
    // suffix, or with the words in another order, gives model 0.
    const std::pair<const char*, int> cases[] = {
        { "Launchpad Pro Live Port", 1 },
        { "Launchpad Pro MIDI Port", 1 },
        { "launchpad pro live", 1 },
        { "Launchpad Pro Standalone Port", 3 },
        { "LAUNCHPAD PRO STANDALONE", 3 },
        { "Launchpad Pro MK3 MIDIOUT2", 5 },
        { "Launchpad Pro MK3 Standalone Port", 5 },
        { "Novation Launchpad pro mk3 midiout2 (USB)", 5 },
        { "Launchpad MK2", 2 },
        { "Launchpad MK2 MIDI 1 20:0", 2 },
        { "launchpad mk2", 2 },
        { "Launchpad X", 4 },
        { "LAUNCHPAD x", 4 },
        { "Launchpad X LPX MIDI In", 4 },
        { "Launchpad Mini", 0 },
        { "Launchpad Pro", 0 },
        { "Launchpad", 0 },
        { "MK2 X Pro Standalone", 0 },
        { "", 0 },
        { "Midi Through Port-0", 0 },
    };

    for (const auto& [name, model] : cases)
        EXPECT_EQ (GenericMidiAdaptor::getModelForPortName (name), model) << name;
}

TEST (GenericMidiAdaptor, StatusTexts)
{
    // A closed port reads "not found" whatever the model, and so do models 0, 1 and 6 when the
    // port is open.
    const std::tuple<bool, int, const char*> cases[] = {
        { false, 3, "not found" },
        { true, 0, "not found" },
        { true, 1, "not found" },
        { true, 2, "LaunchPad MK2 Found" },
        { true, 3, "LaunchPad Pro Found" },
        { true, 4, "LaunchPad X Found" },
        { true, 5, "LaunchPad Pro MK3 Found" },
        { true, 6, "not found" },
    };

    for (const auto& [open, model, text] : cases)
        EXPECT_EQ (GenericMidiAdaptor::getStatusText (open, model), text) << open << " " << model;
}

TEST (GenericMidiAdaptor, AdaptorStartsAsTheLivePortModel)
{
    GenericMidiAdaptor adaptor;
    // Model 1 is the one the live and MIDI port names map to above.
    EXPECT_EQ (adaptor.getModel(), 1);
}

TEST_F (AdaptorFixture, EachModelGetsOneFrameWithItsHeaderAndLength)
{
    // Each length is header + entries + one closing byte: model 3 is 8 + 100 × 3 + 1 = 309, model
    // 2 is 7 + 76 × 4 + 1 = 312, model 4 is 7 + 76 × 5 + 1 = 388, and model 5 is 7 + 99 × 5 + 1 =
    // 503.
    const std::tuple<int, Bytes, size_t> cases[] = {
        { 2, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x18, 0x0B }, 312 },
        { 3, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x0F, 0x00 }, 309 },
        { 4, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x03 }, 388 },
        { 5, { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x0E, 0x03 }, 503 },
    };

    for (const auto& [model, header, length] : cases)
    {
        const auto frame = frameOfModel (model);
        ASSERT_EQ (frame.size(), length) << "model " << model;
        EXPECT_TRUE (std::equal (header.begin(), header.end(), frame.begin())) << "model " << model;
        EXPECT_EQ (frame.back(), 0xF7);
    }
}

TEST_F (AdaptorFixture, ProFrameCarriesEveryNumberWithTheOnOffRule)
{
    const auto frame = frameOfModel (3);
    ASSERT_EQ (frame.size(), 309u);

    // Model 3 lists three colour bytes for every number from 0 to 99 in order after the 8-byte
    // header, so number n sits at 8 + 3n.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ (at (frame, 8 + 3 * (size_t) n), expected (n)) << "number " << n;

    EXPECT_EQ (at (frame, 8), (Rgb { grey, grey, grey })) << "corner 0 has no button";
    EXPECT_EQ (at (frame, 8 + 3 * 99), (Rgb { grey, grey, grey }));
}

TEST_F (AdaptorFixture, Mk2FrameCarriesTheGridThenTheFirstTopButtonsUnchanged)
{
    const auto frame = frameOfModel (2);
    ASSERT_EQ (frame.size(), 312u);
    // Each model 2 entry is the number followed by three colour bytes, starting right after the
    // 7-byte header.
    size_t i = 7;

    for (auto n : gridNumbers())
    {
        EXPECT_EQ (frame[i], n);
        EXPECT_EQ (at (frame, i + 1), expected (n)) << "number " << n;
        i += 4;
    }

    // White, red, green and blue, only 93 on: all four keep their colour as it is.
    const Rgb unchanged[] = { { 63, 63, 63 }, { 63, 0, 0 }, { 0, 63, 0 }, { 0, 0, 63 } };

    // The entries after the grid address 104 to 107, and by n % 4 the numbers 91 to 94 have
    // exactly these four colours.
    for (int c = 0; c < 4; ++c, i += 4)
    {
        EXPECT_EQ (frame[i], 104 + c);
        EXPECT_EQ (at (frame, i + 1), unchanged[c]) << "top button " << c;
    }

    // 7 + 76 entries × 4 = 311, the index of the closing byte.
    EXPECT_EQ (i, 311u);
}

TEST_F (AdaptorFixture, XAndProMk3FramesAddressEachNumberWithTheColourType)
{
    const auto x = frameOfModel (4);
    ASSERT_EQ (x.size(), 388u);
    size_t i = 7;

    for (auto n : gridNumbers())
    {
        // Model 4 entries are five bytes: 0x03, the number, then three colour bytes.
        EXPECT_EQ (x[i], 0x03);
        EXPECT_EQ (x[i + 1], n);
        EXPECT_EQ (at (x, i + 2), expected (n)) << "number " << n;
        i += 5;
    }

    const Rgb unchanged[] = { { 63, 63, 63 }, { 63, 0, 0 }, { 0, 63, 0 }, { 0, 0, 63 } };

    for (int c = 0; c < 4; ++c, i += 5)
    {
        EXPECT_EQ (x[i], 0x03);
        // Model 4 addresses the top row by the numbers 91 to 94 rather than 104 onward.
        EXPECT_EQ (x[i + 1], 91 + c);
        EXPECT_EQ (at (x, i + 2), unchanged[c]) << "top button " << c;
    }

    const auto proMk3 = frameOfModel (5);
    ASSERT_EQ (proMk3.size(), 503u);

    for (int n = 1; n < 100; ++n)
    {
        // Model 5 has entries for numbers 1 to 99 only, so number n starts at 7 + 5 × (n − 1) and
        // number 0 has no entry.
        const auto entry = 7 + 5 * (size_t) (n - 1);
        EXPECT_EQ (proMk3[entry], 0x03);
        EXPECT_EQ (proMk3[entry + 1], n);
        EXPECT_EQ (at (proMk3, entry + 2), expected (n)) << "number " << n;
    }
}

TEST_F (AdaptorFixture, EveryBlocksProFrameFollowsThePads)
{
    adaptor.setModel (2);
    adaptor.setCollector (&collector);
    // Discards the frame queued on attaching the collector, so the next drain holds only what
    // queueProFrame adds.
    drain();

    params.lookup[13]->setValue (1.0f); // green, off until now
    adaptor.queueProFrame();

    const auto frames = drain();
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].size(), 309u) << "the Pro frame whatever the model";
    // 13 % 4 = 1 picks green; switched on, it turns 36 degrees to (0, 63, 37) at offset 8 + 3 × 13
    // = 47.
    EXPECT_EQ (at (frames[0], 8 + 3 * 13), (Rgb { 0, 63, 37 }));
}

TEST_F (AdaptorFixture, NothingIsQueuedWithoutACollectorARateOrALaunchpadModel)
{
    // No collector yet: frames are dropped, and none wait for a later collector.
    adaptor.setModel (3);
    adaptor.sendLights();
    adaptor.queueProFrame();
    adaptor.queueMk2Frame();

    sharedData->audioSetup.setSampleRateAndBufferSize (0.0, 0);
    adaptor.setCollector (&collector);
    adaptor.queueProFrame();
    EXPECT_TRUE (drain().empty()) << "an unknown sample rate keeps the collector away";

    adaptor.setCollector (nullptr);
    sharedData->audioSetup.setSampleRateAndBufferSize (48000.0, 256);

    // Models 0, 1 and 6 get no frame, yet after each setCollector the collector is expected to run
    // at the 48000 rate set above.
    for (int model : { 0, 1, 6 })
    {
        adaptor.setModel (model);
        adaptor.setCollector (&collector);
        EXPECT_TRUE (drain().empty()) << "model " << model;
        EXPECT_EQ (collector.getSampleRate(), 48000.0);
    }

    // The collector is still attached from the last pass, so switching back to model 3 lets
    // sendLights queue exactly one frame.
    adaptor.setModel (3);
    adaptor.sendLights();
    EXPECT_EQ (drain().size(), 1u);

    // A default-constructed adaptor has no lookup; even with model 3 and a collector it queues
    // nothing.
    GenericMidiAdaptor withoutLookup;
    withoutLookup.setModel (3);
    withoutLookup.setCollector (&collector);
    EXPECT_TRUE (drain().empty()) << "an empty lookup lights nothing";
}

// The default scale's pads are all off when the instrument starts; the first entry is the
// empty corner.
TEST_F (AdaptorFixture, DefaultProFrameStart)
{
    for (auto& p : params.params)
        p->setValue (0.0f);

    const auto frame = frameOfModel (3);
    // After the 8-byte header comes number 0, which has no parameter and so reads grey 0x1F three
    // times.
    const Bytes start { 0xF0, 0x00, 0x20, 0x29, 0x02, 0x10, 0x0F, 0x00, 0x1F, 0x1F, 0x1F };
    ASSERT_GE (frame.size(), start.size());
    EXPECT_TRUE (std::equal (start.begin(), start.end(), frame.begin()));
}

// The render step builds a frame every block while the message thread recolours the pads (a
// new scale or key); under ThreadSanitizer a colour read that races the write fails here.
TEST_F (AdaptorFixture, FramesBuiltOnTheAudioThreadWhileThePadsAreRecoloured)
{
    adaptor.setModel (3);
    adaptor.setCollector (&collector);
    // stop ends the audio loop, and blocks counts its passes so the wait below can also require
    // real overlap.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::MidiBuffer block;
        block.ensureSize (16 * 1024);

        while (! stop)
        {
            // Each pass builds and queues a frame and then empties the collector, reusing one
            // buffer reserved before the loop.
            adaptor.queueProFrame();
            collector.removeNextBlockOfMessages (block, 512);
            block.clear();
            ++blocks;
            std::this_thread::yield();
        }
    });

    // Twenty rounds recolour pads 11 to 18, each round shifting the colour index by one, while the
    // audio loop keeps building frames.
    for (int round = 0; round < 20; ++round)
        for (int n = 11; n <= 18; ++n)
            params.lookup[(size_t) n]->getValueObject()->setColour (juce::Colour (colourCases[(n + round) % 4].argb));

    // The last round gives 18 the colour (18 + 19) % 4 = 1, green; waiting for it and for more
    // than 100 blocks means the final recolour landed while frames were still being built.
    const auto ran = pumpMessagesUntil ([&] { return params.lookup[18]->getValueObject()->getColour() == juce::Colour (colourCases[(18 + 19) % 4].argb) && blocks > 100; });
    // The thread is stopped and joined before the assertion, so a failed wait still ends it
    // cleanly.
    stop = true;
    audio.join();

    EXPECT_TRUE (ran);
}

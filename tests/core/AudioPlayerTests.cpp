/*
 * Tests AudioPlayer by pulling blocks from it as the audio thread does, with WAV files written
 * into a folder under the home directory and web previews served by a local test service whose
 * scripts delay, trickle, garble or cut their replies. Each generated WAV holds one constant level
 * per channel, so every rendered sample shows the gain applied to it, and followsTheFade compares
 * each one with a linear fade from that level to silence. Before each test the fixture prepares
 * the player for 512-sample blocks at 48000 Hz. copyPreview and pullWhileCopying pump the message
 * loop while a web copy runs, optionally pulling blocks meanwhile. Later tests count allocations
 * and locks on the audio thread, and check that refused files are left byte for byte as they were.
 */
#include "core/AudioPlayer.h"
#include "core/PreviewOutput.h"
#include "core/RealtimeTesting.h"
#include "core/SharedDataTesting.h"
#include "support/DesktopNotices.h"
#include "support/FakeAudioDeviceType.h"
#include "support/HostileAudio.h"
#include "support/LocalTestService.h"
#include "support/MemoryLimit.h"
#include "ui/support/PixelTesting.h"

#include <gtest/gtest.h>

namespace
{
    // Channel 0 is written at +level and any other channel at -level, so a swapped or duplicated
    // channel shows up in the sign.
    constexpr float level = 0.5f;
    // One 16-bit step is about 3e-5, well inside this tolerance.
    constexpr float tolerance = 1.0e-3f;

    /** A 16-bit WAV of a constant level, so that every rendered sample shows its gain. */
    juce::MemoryBlock wavBytes (int numSamples, int numChannels = 1, double rate = 48000.0)
    {
        juce::MemoryBlock bytes;
        {
            // Allocated with new because the writer takes over the stream once it is created. The
            // inner scope matters: the block holds the complete file only after the writer and its
            // stream are destroyed.
            auto* out = new juce::MemoryOutputStream (bytes, false);
            // 16 bits per sample, no metadata, default quality.
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, rate, (unsigned int) numChannels, 16, {}, 0));
            juce::AudioBuffer<float> samples (numChannels, numSamples);

            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::fill (samples.getWritePointer (ch), ch == 0 ? level : -level, numSamples);

            writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
        }
        return bytes;
    }

    // Copies every byte, zeros included, into a string for the service's reply bodies.
    std::string asText (const juce::MemoryBlock& bytes) { return { static_cast<const char*> (bytes.getData()), bytes.getSize() }; }

    /** A WAV whose "iXML" chunk after its samples holds a text that JUCE's parser never returns from. */
    juce::MemoryBlock wavWithEndlessXml()
    {
        auto bytes = wavBytes (20000);
        const juce::String xml ("<BWFXML><?\?>i</BWFXML>");
        {
            // Opened with append set to true, so the chunk lands after the sample data.
            juce::MemoryOutputStream out (bytes, true);
            out.write ("iXML", 4);
            // The chunk's length field, written little-endian, followed by the text.
            out.writeInt ((int) xml.getNumBytesAsUTF8());
            out << xml;
        }
        // The RIFF size at byte offset 4 counts everything after the first 8 bytes. Rewriting it
        // after the append makes the new chunk part of the file, and the swap keeps the field
        // little-endian on any host.
        const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) bytes.getSize() - 8);
        bytes.copyFrom (&riffSize, 4, 4);
        return bytes;
    }

    /** The expected level of sample k of a preview faded over limit samples. */
    float faded (int k, int limit) { return k < limit ? level * (1.0f - (float) k / (float) limit) : 0.0f; }

    /** Pulls one block as the audio thread does; returns the left channel. */
    std::vector<float> pullBlock (AudioPlayer& player, int blockSize)
    {
        // Cleared first because the player works on whatever the buffer already holds in its
        // region, as RendersOnlyInsideItsRegionOfTheBuffer shows.
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize };
    }

    /** Pulls blocks until the player stops by itself (at most maxBlocks); the left channel. */
    std::vector<float> renderToTheEnd (AudioPlayer& player, int blockSize, int maxBlocks = 1000)
    {
        std::vector<float> out;

        // Only whole blocks are appended, so the length is the played sample count rounded up to a
        // multiple of blockSize.
        for (int i = 0; i < maxBlocks && player.isPlaying(); ++i)
        {
            const auto block = pullBlock (player, blockSize);
            out.insert (out.end(), block.begin(), block.end());
        }

        return out;
    }

    bool isSilent (const std::vector<float>& samples)
    {
        // Exact comparison: a fade that has ended must leave true zeros.
        return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
    }

    /** Checks every sample against the fade; reports the first one that differs. */
    testing::AssertionResult followsTheFade (const std::vector<float>& samples, int limit)
    {
        // Past the limit, faded expects 0, so the padding after the end of the last block is
        // checked as well.
        for (size_t k = 0; k < samples.size(); ++k)
            if (std::abs (samples[k] - faded ((int) k, limit)) > tolerance)
                return testing::AssertionFailure() << "sample " << k << " is " << samples[k] << ", expected " << faded ((int) k, limit);

        return testing::AssertionSuccess();
    }
}

// The player's notices paint with the product's look-and-feel.
class AudioPlayerTest : public StyleSheetTest
{
protected:
    // The 3-second cap of the first test depends on this rate: 3 × 48000 = 144000 samples.
    void SetUp() override
    {
        StyleSheetTest::SetUp();
        folder.createDirectory();
        player.prepareToPlay (512, 48000.0);
    }

    void TearDown() override
    {
        // Notices are closed so that a later test does not see them, and the folder goes with
        // every file the test wrote.
        closeNoticesOnDesktop();
        folder.deleteRecursively();
    }

    juce::File writeFile (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::String previewAddress (const std::string& path) { return service.getAddress() + path; }

    /** Starts playing a web preview. */
    std::function<void()> playing (const std::string& path)
    {
        // A closure rather than a call, so that copyPreview can start the same preview again on a
        // retry.
        return [this, path] { player.playURL (juce::URL (previewAddress (path))); };
    }

    /** Starts a copy and pumps (calling eachPump) until wantedBytes of it have arrived or it has
        ended. The copy has a second for the first reply and for every pause between pieces; a
        machine loaded many times over can miss that, so a copy that ended short after a second
        or more is started again, at most three times. One that ended short sooner is a fault. */
    testing::AssertionResult copyPreview (const std::function<void()>& startCopy, size_t wantedBytes, const std::function<void()>& eachPump = {})
    {
        // At most three attempts; each one starts the copy afresh.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto started = juce::Time::getMillisecondCounter();
            startCopy();
            pumpMessagesUntil ([&] {
                if (eachPump != nullptr)
                    eachPump();

                // Pumping stops once enough bytes have arrived or the copy has ended, whichever
                // happens first.
                return player.getCopiedBytes() >= wantedBytes || ! player.isCopying();
            });

            if (player.getCopiedBytes() >= wantedBytes)
                return testing::AssertionSuccess();

            // A copy still running when pumping gave up, or one that ended short before
            // connectionTimeoutMs had passed, is taken as a real failure and not retried. Only a
            // short copy that outlived the timeout is started again.
            if (player.isCopying() || juce::Time::getMillisecondCounter() - started < (juce::uint32) AudioStreamer::connectionTimeoutMs)
                break;
        }

        return testing::AssertionFailure() << player.getCopiedBytes() << " of " << wantedBytes << " bytes arrived, "
                                           << (player.isCopying() ? "still copying" : "the copy ended");
    }

    /** Waits for the streamer to end, pulling blocks meanwhile; returns everything pulled. */
    std::vector<float> pullWhileCopying (int blockSize = 512)
    {
        std::vector<float> pulled;
        // Each pump pulls one block, as the device would while the copy runs. The result is false
        // if pumpMessagesUntil gave up before the copy ended.
        const auto ended = pumpMessagesUntil ([&] {
            const auto block = pullBlock (player, blockSize);
            pulled.insert (pulled.end(), block.begin(), block.end());
            return ! player.isCopying();
        });
        EXPECT_TRUE (ended) << "the copy never ended";
        return pulled;
    }

    // Created in SetUp and deleted with its contents in TearDown.
    juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("previews");
    LocalTestService service;
    AudioPlayer player;
};

// A constant-level file makes the whole rendered output predictable from two numbers: the length
// played and the fade over it.
TEST_F (AudioPlayerTest, LocalFilesPlayAtMostThreeSecondsFadingLinearlyToSilence)
{
    struct Case
    {
        int fileSamples, played;
    };

    // A long file stops after 3 s (144000 samples at 48000 Hz); a short one plays whole.
    for (const auto& c : { Case { 200000, 144000 }, Case { 30000, 30000 } })
    {
        player.playFile (writeFile ("clip.wav", wavBytes (c.fileSamples)).getFullPathName());
        ASSERT_TRUE (player.isPlaying()) << c.fileSamples;
        EXPECT_EQ (player.getDisplayName(), "clip");

        const auto out = renderToTheEnd (player, 512);

        EXPECT_FALSE (player.isPlaying()) << c.fileSamples;
        // For the long file, 144000 / 512 = 281.25, so 282 blocks or 144384 samples are rendered.
        // For the short one, 30000 needs 59 blocks, or 30208 samples.
        EXPECT_EQ (out.size(), (size_t) (c.played + 511) / 512 * 512) << c.fileSamples;
        EXPECT_TRUE (followsTheFade (out, c.played)) << c.fileSamples;
    }
}

// A mono file sounds at +level on both channels; a stereo one keeps +level on the left and -level
// on the right.
TEST_F (AudioPlayerTest, MonoFilesSoundOnBothChannelsAndStereoFilesKeepTheirs)
{
    for (const auto channels : { 1, 2 })
    {
        player.playFile (writeFile ("clip.wav", wavBytes (30000, channels)).getFullPathName());

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

        EXPECT_NEAR (buffer.getSample (0, 0), level, tolerance) << channels;
        EXPECT_NEAR (buffer.getSample (1, 0), channels == 1 ? level : -level, tolerance) << channels;
        player.stopPlaying();
    }
}

// The region starts at sample 256 and is 512 long, so samples 256 to 767 are written and the rest
// keep their prefilled value.
TEST_F (AudioPlayerTest, RendersOnlyInsideItsRegionOfTheBuffer)
{
    player.playFile (writeFile ("clip.wav", wavBytes (30000)).getFullPathName());

    constexpr float other = 0.25f;
    juce::AudioBuffer<float> buffer (2, 1024);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), other, 1024);

    player.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 256, 512));

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 1024; ++i)
        {
            const auto inside = i >= 256 && i < 768;
            // Inside the region, the fade gain scales the buffer's content plus the clip's sample.
            // At i = 256 that gives (0.25 + 0.5) × 1 = 0.75; at i = 767 it gives 0.75 × (1 −
            // 511/30000).
            const auto expected = inside ? (other + level) * (1.0f - (float) (i - 256) / 30000.0f) : other;
            ASSERT_NEAR (buffer.getSample (ch, i), expected, tolerance) << "channel " << ch << " sample " << i;
        }
    }

    // The next block continues the fade where this one ended.
    EXPECT_NEAR (pullBlock (player, 512)[0], faded (512, 30000), tolerance);
}

// A web address given to playFile is remembered as the current path but neither it nor playCurrent
// starts playback. Stopping is two-step: the first stop clears the source and keeps the name; the
// second forgets the name, path and file.
TEST_F (AudioPlayerTest, PathsFilesAndStopsFollowTheirRules)
{
    const auto clip = writeFile ("clip.wav", wavBytes (30000));

    player.playFile ("https://media.varnwell.example/clip_p.mp3");
    EXPECT_EQ (player.getCurrentPath(), "https://media.varnwell.example/clip_p.mp3");
    EXPECT_FALSE (player.isPlaying());
    player.playCurrent();
    EXPECT_FALSE (player.isPlaying());

    player.playFile (clip.getFullPathName());
    EXPECT_EQ (player.getCurrentSource(), clip.getFullPathName());
    EXPECT_EQ (player.getCurrentFile(), clip);

    player.stop();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.getCurrentSource(), "");
    EXPECT_EQ (player.getDisplayName(), "clip") << "the first stop only stops";

    player.stop();
    EXPECT_EQ (player.getDisplayName(), "");
    EXPECT_EQ (player.getCurrentPath(), "");
    EXPECT_EQ (player.getCurrentFile(), juce::File());

    // A folder or a missing file stops and forgets.
    for (const auto& path : { folder.getFullPathName(), folder.getChildFile ("missing.wav").getFullPathName() })
    {
        player.playFile (path);
        EXPECT_FALSE (player.isPlaying()) << path;
        EXPECT_EQ (player.getCurrentPath(), "") << path;
    }
}

TEST_F (AudioPlayerTest, FilesThatAreNotAudioOrAreCutOffNeverCrashTheAudioThread)
{
    // Derived from one valid file: half of it, and only its first 44 bytes.
    const auto whole = wavBytes (30000);
    juce::MemoryBlock cut (whole.getData(), whole.getSize() / 2);
    juce::MemoryBlock headerOnly (whole.getData(), 44);
    const juce::String text ("RIFF\x01\x02 not audio at all");
    juce::MemoryBlock random (50000);

    // A fixed seed gives the same random bytes on every run.
    juce::Random rng (7);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) rng.nextInt (256);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool readable;
    };

    // readable marks files expected to play whatever samples they hold. The others must be refused
    // at once, with no name shown.
    const Case cases[] = {
        { "empty.wav", {}, false },
        { "text.wav", { text.toRawUTF8(), text.getNumBytesAsUTF8() }, false },
        { "text.mp3", { text.toRawUTF8(), text.getNumBytesAsUTF8() }, false },
        { "random.flac", random, false },
        { "random.ogg", random, false },
        { "headerOnly.wav", headerOnly, true },
        { "cut.wav", cut, true },
        { "endlessXml.wav", wavWithEndlessXml(), true }, // its sound; the chunk is never parsed
    };

    for (const auto& c : cases)
    {
        player.playFile (writeFile (c.name, c.bytes).getFullPathName());

        if (! c.readable)
        {
            EXPECT_FALSE (player.isPlaying()) << c.name;
            EXPECT_EQ (player.getDisplayName(), "") << c.name;
        }

        // Whatever a reader makes of it, rendering ends or stays silent, and nothing crashes.
        const auto out = renderToTheEnd (player, 512, 100);
        // Any output, even from a partly read file, must stay within full scale.
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return std::abs (s) <= 1.0f; })) << c.name;
        player.stopPlaying();
    }
}

// HostileAudio::family supplies the cases, each file carrying a name and its bytes.
TEST_F (AudioPlayerTest, AudioFilesThatStateWhatTheyDoNotHoldDecodeWithinBoundsOrNotAtAll)
{
    // The preview decodes on the message thread: each file is refused or decoded as far as its
    // bytes go, in bounded memory, and left as it was.
    for (const auto& c : HostileAudio::family())
    {
        SCOPED_TRACE (c.name.toStdString());
        const auto file = writeFile (c.name, c.bytes);

        {
            // The memory limit covers only the decode inside playFile and ends before rendering
            // starts.
            const MemoryLimit limit (MemoryLimit::oneGigabyte);
            player.playFile (file.getFullPathName());
        }

        // Refused: told once, at once (the message thread loads it); played: nothing to tell.
        const auto notices = noticesShownSinceMark();

        // An empty display name means the file was refused, and exactly one notice is expected:
        // the unplayable text, a space and the file's name.
        if (player.getDisplayName().isEmpty())
            EXPECT_EQ (notices.joinIntoString (" | "), juce::String (AudioPlayer::unplayableNotice) + " " + c.name);
        else
            EXPECT_TRUE (notices.isEmpty()) << notices.joinIntoString (" | ");

        // Closed before rendering, so no notice from this file stays open for the next one.
        closeNoticesOnDesktop();
        const auto out = renderToTheEnd (player, 512, 20);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return std::abs (s) <= 1.0f; }));
        player.stopPlaying();
        player.stop();

        // The file is read back and must equal the bytes written, and is then deleted before the
        // next case.
        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, c.bytes);
        file.deleteFile();
    }

    // The whole files the family grew from play.
    for (const auto& [name, bytes] : { std::pair<const char*, juce::MemoryBlock> { "whole.wav", HostileAudio::wav (30000) },
                                       { "whole.aiff", HostileAudio::aiff (30000) } })
    {
        // The display name drops the extension, so both files show as "whole".
        player.playFile (writeFile (name, bytes).getFullPathName());
        EXPECT_TRUE (player.isPlaying()) << name;
        EXPECT_EQ (player.getDisplayName(), "whole") << name;
        renderToTheEnd (player, 512);
        player.stop();
    }
}

TEST_F (AudioPlayerTest, AWebPreviewStaysSilentUntilItsCopyIsCompleteThenPlaysFromTheStart)
{
    // About 40000 bytes of samples arrive 2000 bytes every 20 ms, so the copy takes around 20
    // pieces.
    LocalTestService::Script trickle;
    trickle.failure = LocalTestService::Failure::trickle;
    trickle.body = asText (wavBytes (20000));
    trickle.contentType = "audio/wav";
    trickle.trickleChunkBytes = 2000;
    trickle.trickleIntervalMs = 20;
    service.script ("/previews/clip_p.wav", trickle);

    // Silent blocks while the preview arrives, then the whole fade from its first sample.
    std::vector<float> out;
    const auto pull = [&] {
        const auto block = pullBlock (player, 512);
        out.insert (out.end(), block.begin(), block.end());
    };

    // pull runs on every pump, so blocks are rendered while the bytes arrive, and they must all be
    // silent.
    ASSERT_TRUE (copyPreview (playing ("/previews/clip_p.wav?id=7"), trickle.body.size(), pull));
    EXPECT_TRUE (player.isPlaying());
    // The reported source is the full address, query included.
    EXPECT_EQ (player.getCurrentSource(), juce::URL (previewAddress ("/previews/clip_p.wav?id=7")).toString (true));

    const auto copied = pullWhileCopying();
    out.insert (out.end(), copied.begin(), copied.end());
    const auto rest = renderToTheEnd (player, 512);
    out.insert (out.end(), rest.begin(), rest.end());

    // firstSound is the index of the first non-zero sample. It must fall on a block boundary,
    // since sound starts with a new block, and the fade over 20000 samples must begin there.
    const auto firstSound = (size_t) (std::find_if (out.begin(), out.end(), [] (float s) { return s != 0.0f; }) - out.begin());
    EXPECT_GT (firstSound, 0u) << "nothing sounds while the preview arrives";
    EXPECT_EQ (firstSound % 512, 0u);
    // jmin keeps the start inside the vector if no sample sounded at all.
    EXPECT_TRUE (followsTheFade ({ out.begin() + (long) juce::jmin (firstSound, out.size()), out.end() }, 20000));

    player.stopPlaying();
    EXPECT_EQ (player.getCurrentSource(), "");
}

TEST_F (AudioPlayerTest, ALocalFileStartedWhileAWebPreviewIsCopiedIsWhatPlaysAndWhatIsReported)
{
    // The 200 ms delay leaves the web copy running while the local file starts.
    LocalTestService::Script slow;
    slow.delayMs = 200;
    slow.body = asText (wavBytes (20000));
    slow.contentType = "audio/wav";
    service.script ("/previews/web_p.wav", slow);

    player.playURL (juce::URL (previewAddress ("/previews/web_p.wav")));
    const auto local = writeFile ("local.wav", wavBytes (200000));
    player.playFile (local.getFullPathName());

    // Whatever the web copy does meanwhile, the local file plays from its start to its end.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! player.isCopying(); }));
    // Pumping for two lock retry periods gives any work still pending from the web copy time to
    // happen before the check.
    pumpMessagesFor (2 * AudioPlayer::lockRetryMs);
    EXPECT_EQ (player.getCurrentSource(), local.getFullPathName());

    const auto out = renderToTheEnd (player, 512);
    // The local file, not the 20000-sample preview, must render: 200000 samples capped at 144000,
    // padded to 144384.
    EXPECT_EQ (out.size(), (size_t) (144000 + 511) / 512 * 512);
    EXPECT_TRUE (followsTheFade (out, 144000));
}

TEST_F (AudioPlayerTest, WebPreviewsThatAreShortBrokenOrCutOffStaySilentUntilStopped)
{
    const auto body = asText (wavBytes (20000));
    using Failure = LocalTestService::Failure;

    struct Case
    {
        const char* path;
        int status;
        Failure failure;
        std::string body;
    };

    // short stays under 10000 bytes. tiny has a header for 1500 samples followed by 20000 zero
    // bytes, so its size passes while its sample count does not. The rest are garbled, dropped,
    // 404 and 500 replies.
    const Case cases[] = {
        { "/previews/short.wav", 200, Failure::none, asText (wavBytes (3000)) },                     // under 10000 bytes
        { "/previews/tiny.wav", 200, Failure::none, asText (wavBytes (1500)).append (20000, '\0') }, // 1500 samples
        { "/previews/garbage.wav", 200, Failure::garbage, {} },
        { "/previews/cut.wav", 200, Failure::dropConnection, body },
        { "/previews/missing.wav", 404, Failure::htmlPage, {} },
        { "/previews/error.wav", 500, Failure::none, body },
    };

    for (const auto& c : cases)
    {
        LocalTestService::Script script;
        script.status = c.status;
        script.failure = c.failure;
        script.body = c.body;
        script.contentType = "audio/wav";
        service.script (c.path, script);

        player.playURL (juce::URL (previewAddress (c.path)));
        auto out = pullWhileCopying();

        // Twenty more blocks after the copy ended must stay silent too.
        for (int i = 0; i < 20; ++i)
        {
            const auto block = pullBlock (player, 512);
            out.insert (out.end(), block.begin(), block.end());
        }

        EXPECT_TRUE (isSilent (out)) << c.path;
        // A failed preview still counts as playing until it is stopped.
        EXPECT_TRUE (player.isPlaying()) << c.path;
    }

    // An address nothing listens on must fail the same way.
    player.playURL (juce::URL (LocalTestService::deadAddress() + "/previews/clip_p.wav"));
    EXPECT_TRUE (isSilent (pullWhileCopying()));
    EXPECT_TRUE (player.isPlaying());
    player.stopPlaying();
    EXPECT_FALSE (player.isPlaying());

    // A chunk of XML that the framework's parser never returned from is never parsed: the
    // preview plays its sound.
    LocalTestService::Script endlessXml;
    endlessXml.body = asText (wavWithEndlessXml());
    endlessXml.contentType = "audio/wav";
    service.script ("/previews/endlessXml.wav", endlessXml);
    ASSERT_TRUE (copyPreview (playing ("/previews/endlessXml.wav"), endlessXml.body.size()));
    // Waits for the copy to finish before rendering, so the sound comes from the complete file.
    pumpMessagesUntil ([&] { return ! player.isCopying(); });
    EXPECT_FALSE (isSilent (renderToTheEnd (player, 512)));
}

TEST_F (AudioPlayerTest, StoppingACopyThatHangsLetsTheNextPreviewPlay)
{
    // A server that sends 200 bytes every 300 ms keeps the copy waiting for seconds in a read.
    LocalTestService::Script stalled;
    // The body is about 80000 bytes, so at 200 bytes every 300 ms the copy would take minutes.
    stalled.failure = LocalTestService::Failure::trickle;
    stalled.body = asText (wavBytes (40000));
    stalled.trickleChunkBytes = 200;
    stalled.trickleIntervalMs = 300;
    service.script ("/previews/stalled.wav", stalled);
    const auto next = asText (wavBytes (20000));
    service.serveFile ("/previews/next.wav", next, "audio/wav");

    // 400 bytes means two pieces have arrived and the copy is now waiting for the next.
    ASSERT_TRUE (copyPreview (playing ("/previews/stalled.wav"), 400));
    ASSERT_TRUE (player.isCopying()) << "the copy is waiting inside a read";

    // Stopping must end the copy at once, even though it is blocked in a read.
    player.stopPlaying();
    EXPECT_FALSE (player.isCopying());

    // The next preview has to start within 10 seconds of the stop.
    const auto playNext = [&] { finishesWithin (10000, playing ("/previews/next.wav"), "the next preview"); };
    ASSERT_TRUE (copyPreview (playNext, next.size()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! player.isCopying(); }));
    EXPECT_TRUE (followsTheFade (renderToTheEnd (player, 512), 20000));
}

TEST_F (AudioPlayerTest, TheAudioThreadNeitherAllocatesNorWaits)
{
    // Blocks of another size than the device announced, as hosts send them.
    constexpr int blockSize = 300;
    // 300 differs from the 512 the player was prepared with.
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto renderBlocks = [&] {
        for (int i = 0; i < 40; ++i)
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    };

    player.playFile (writeFile ("clip.wav", wavBytes (30000)).getFullPathName());
    // 40 blocks of 300 samples cover 12000 of the clip's 30000, so it is still sounding at the
    // end.
    auto counts = countedOnAudioThread (renderBlocks);
    EXPECT_EQ (counts.allocations, 0u) << "local file";
    EXPECT_EQ (counts.locks, 0u) << "local file";

    const auto web = asText (wavBytes (30000));
    service.serveFile ("/previews/clip_p.wav", web, "audio/wav");
    ASSERT_TRUE (copyPreview (playing ("/previews/clip_p.wav"), web.size()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! player.isCopying(); }));

    counts = countedOnAudioThread (renderBlocks);
    EXPECT_EQ (counts.allocations, 0u) << "web preview";
    EXPECT_EQ (counts.locks, 0u) << "web preview";
    // The buffer holds the last of the 40 blocks, which must carry sound.
    EXPECT_FALSE (isSilent ({ buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize }));
}

TEST_F (AudioPlayerTest, TheDeviceCallbackPlaysThePreviewAloneWithoutAllocating)
{
    player.playFile (writeFile ("clip.wav", wavBytes (30000)).getFullPathName());
    PreviewOutput output (player);

    constexpr int blockSize = 256;
    // The input is at 0.9 and the outputs are prefilled with 7.0, so any input leaking through or
    // unwritten output is visible.
    std::vector<float> microphone ((size_t) blockSize, 0.9f);
    std::vector<std::vector<float>> speakers (3, std::vector<float> ((size_t) blockSize, 7.0f));
    const float* inputs[] = { microphone.data(), microphone.data() };
    float* outputs[] = { speakers[0].data(), speakers[1].data(), speakers[2].data() };

    const auto counts = countedOnAudioThread ([&] {
        // Three output channels: the preview goes to the first two, and the third must come out
        // zeroed.
        output.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, blockSize, {});
    });

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.locks, 0u);

    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_NEAR (speakers[0][(size_t) i], faded (i, 30000), tolerance) << i;
        ASSERT_NEAR (speakers[1][(size_t) i], faded (i, 30000), tolerance) << i;
        ASSERT_EQ (speakers[2][(size_t) i], 0.0f) << i;
    }
}

using PreviewThroughTheDevice = SharedDataTest;

TEST_F (PreviewThroughTheDevice, TheSharedAudioDevicePlaysThePreviewToItsEnd)
{
    // A fake device type is registered before the device is opened, so the shared manager runs it
    // in place of real hardware.
    SharedData shared;
    auto& devices = shared->getAudioDeviceManager();
    devices.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (true));
    shared->initialiseAudioDevice();

    auto& player = shared->getAudioPlayer();
    // The player reports the fake device's rate of 44100 Hz.
    EXPECT_EQ (player.getDeviceSampleRate(), 44100);

    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("clip.wav");
    const auto bytes = wavBytes (30000);
    file.replaceWithData (bytes.getData(), bytes.getSize());

    player.playFile (file.getFullPathName());
    ASSERT_TRUE (player.isPlaying());
    // Ends only once the device's thread has pulled the 30000 samples, about 0.68 s at 44100 Hz.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! player.isPlaying(); })) << "the device's thread pulls the preview";
    file.deleteFile();
}

/*
 * Plays a short, fading preview of a local audio file or of a web copy. Local files are decoded by
 * loadFile on the message thread, and web copies by takeWebCopy on the streamer's thread. Each
 * yields a Decoded buffer that is swapped into preview under previewLock. getNextAudioBlock only
 * tries that lock, mixes from position and ramps the level down to the length limit, clearing
 * playing at the end. Callers stop the streamer before waiting on previewLock, since the streamer
 * may be trying it.
 */
#include "core/AudioPlayer.h"
#include "platform/SoundFileAudioFormat.h"
#include "ui/DisplayWindow.h"
#include "web/Downloader.h"

AudioPlayer::AudioPlayer()
{
    SoundFileAudioFormat::registerFormats (formatManager);
    // The streamer calls this on its own thread once a copy is complete.
    streamer.onCopyComplete = [this] { takeWebCopy(); };
}

AudioPlayer::~AudioPlayer()
{
    // Waits for the streamer thread, so it never calls takeWebCopy on a destroyed player.
    streamer.stopCopying();
}

AudioPlayer::Decoded AudioPlayer::decode (juce::AudioFormatReader* reader, int maxSamples)
{
    Decoded decoded;

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return decoded;

    // Decodes at most maxSamples; e.g. a limit of 132300 against a 10 s file at 44100 Hz reads
    // 132300 samples, while sourceLength keeps the full 441000.
    const auto numSamples = (int) juce::jmin ((juce::int64) maxSamples, reader->lengthInSamples);
    decoded.samples.setSize (2, numSamples);
    // Cleared so any channel the read leaves untouched holds silence.
    decoded.samples.clear();

    // A mono source sounds on both channels.
    const auto stereo = reader->numChannels > 1;
    reader->read (&decoded.samples, 0, numSamples, 0, true, stereo);

    if (! stereo)
        decoded.samples.copyFrom (1, 0, decoded.samples, 0, 0, numSamples);

    // An empty Decoded keeps sourceLength 0, which getNextAudioBlock treats as too short to play.
    decoded.sourceLength = reader->lengthInSamples;
    return decoded;
}

void AudioPlayer::install (Decoded&& decoded)
{
    {
        const juce::ScopedLock sl (previewLock);
        std::swap (preview, decoded);
        position = 0;
    }
    // The replaced preview goes with the caller's argument, outside the lock.
}

void AudioPlayer::takeWebCopy()
{
    // The streamer's thread, with a complete copy that nobody else touches now.
    if (streamer.copy.getDataSize() < (size_t) smallestCopy)
        return;

    juce::AudioFormatManager formats;
    SoundFileAudioFormat::registerFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (streamer.copy.getMemoryBlock(), true)));
    // Decoding happens before any lock is tried, so the audio thread never waits on it.
    auto decoded = decode (reader.get(), previewLengthLimit.load());

    // Only tried: the audio thread holds the lock for one block, the message thread briefly.
    while (! streamer.threadShouldExit())
    {
        // The loop ends without installing when stopCopying asks the thread to exit; the decoded
        // copy is then dropped.
        if (previewLock.tryEnter())
        {
            std::swap (preview, decoded);
            position = 0;
            previewLock.exit();
            return;
        }

        // stopCopying's notify wakes this wait early, so a stop is not held up for the full retry
        // interval.
        streamer.wait (lockRetryMs);
    }
}

void AudioPlayer::playFile (const juce::String& path)
{
    currentPath = path;

    // A relative path is remembered but not loaded, and the current preview keeps going.
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    if (file.existsAsFile())
    {
        loadFile (file);
        playCurrent();
    }
    else
    {
        stop();
    }
}

void AudioPlayer::playURL (const juce::URL& address)
{
    // The streamer is stopped before the lock is taken, as it may be trying the lock to hand
    // over a copy.
    streamer.stopCopying();
    playing = false;
    // An empty Decoded makes the audio thread skip blocks until the web copy has been decoded and
    // installed.
    install ({});

    streamer.address = address;
    // The copy is emptied only while the thread is stopped, since the streamer owns it while
    // running.
    streamer.copy.reset();
    streamer.startThread();

    currentWebSource = address;
    playing = true;
}

void AudioPlayer::stop()
{
    // A call while playing only stops; a second call, when idle, forgets name, path and file.
    if (playing)
    {
        streamer.stopCopying();
        playing = false;
        return;
    }

    displayName = {};
    currentPath = {};
    currentFile = juce::File();
}

void AudioPlayer::stopPlaying()
{
    streamer.stopCopying();
    playing = false;
}

juce::String AudioPlayer::getCurrentSource() const
{
    if (! playing)
        return {};

    if (! currentWebSource.isEmpty())
        return currentWebSource.toString (true);

    return currentFile.existsAsFile() ? currentFile.getFullPathName() : juce::String();
}

void AudioPlayer::loadFile (const juce::File& file)
{
    // A web copy still arriving would take this file's place once complete.
    streamer.stopCopying();

    // Until prepareToPlay has given a rate, the file is neither loaded nor remembered.
    if (deviceSampleRate == 0)
        return;

    if (displayName.isNotEmpty())
        stop();

    currentWebSource = juce::URL();
    playing = false;

    {
        const juce::ScopedLock sl (previewLock);
        position = 0;
    }

    // An empty or missing file leaves the old preview installed but not playing.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    currentFile = file;
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    // A null reader still installs an empty Decoded, replacing the old preview with nothing.
    const auto readable = reader != nullptr;
    install (decode (reader.get(), previewLengthLimit.load()));

    if (readable)
    {
        displayName = file.getFileNameWithoutExtension();
        currentPath = file.getFullPathName();
        sendChangeMessage();
    }
    else
    {
        currentPath = {};
        displayName = {};
        showMessage (juce::String (unplayableNotice) + " " + file.getFileName());
    }
}

void AudioPlayer::playCurrent()
{
    if (currentPath.isEmpty() || ! juce::File::isAbsolutePath (currentPath))
        return;

    // loadFile clears playing, so it is set again after the reload and the rewind.
    if (juce::File (currentPath).exists())
        loadFile (juce::File (currentPath));

    {
        const juce::ScopedLock sl (previewLock);
        position = 0;
    }

    playing = true;
}

void AudioPlayer::prepareToPlay (int, double sampleRate)
{
    deviceSampleRate = (int) sampleRate;
    // Three seconds at the device rate, e.g. 48000 Hz gives 144000 samples; this bounds both
    // decoding and the fade.
    previewLengthLimit = (int) (sampleRate * 3.0);
}

void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! playing)
        return;

    // Never blocks: while the message thread or streamer holds the lock, the block is left as it
    // came.
    const juce::ScopedTryLock sl (previewLock);

    if (! sl.isLocked() || preview.sourceLength <= shortestPreview)
        return;

    auto& buffer = *info.buffer;
    const auto start = info.startSample;
    const auto n = info.numSamples;
    // e.g. a limit of 144000 and a 100000-sample source: the fade reaches zero at 100000.
    const auto limit = (int) juce::jmin ((juce::int64) previewLengthLimit.load(), preview.sourceLength);

    if (n <= 0 || position >= limit)
    {
        position = 0;
        playing = false;
        return;
    }

    // Past the decoded samples the source counts as silence, as past the end of a file.
    const auto available = juce::jlimit (0, n, preview.samples.getNumSamples() - position);

    for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
        if (available > 0)
            buffer.addFrom (ch, start, preview.samples, ch, position, available);

    // The level falls linearly from 1 at the start to 0 at the limit, and stays 0 after it.
    const auto fading = juce::jmin (n, limit - position);
    // e.g. position 0, n 512, limit 144000: g0 is 1.0 and g1 about 0.99644.
    const auto g0 = 1.0f - (float) position / (float) limit;
    const auto g1 = 1.0f - (float) (position + fading) / (float) limit;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        // The ramp scales every channel of the block, including channels past the first two.
        buffer.applyGainRamp (ch, start, fading, g0, g1);

        if (fading < n)
            buffer.clear (ch, start + fading, n - fading);
    }

    // Reaching the limit ends the preview and rewinds it.
    if (position + n >= limit)
    {
        position = 0;
        playing = false;
    }
    else
    {
        position += n;
    }
}

void AudioPlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* downloader = dynamic_cast<Downloader*> (source);

    if (downloader == nullptr)
        return;

    // An unreadable target clears currentPath, so nothing is played.
    loadFile (downloader->getDownloadedTarget());

    if (currentPath.isEmpty())
        return;

    if (juce::File::isAbsolutePath (currentPath))
        playCurrent();
    else
        currentPath = {};

    sendChangeMessage();
}

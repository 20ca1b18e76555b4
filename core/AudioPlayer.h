#pragma once

#include "core/AudioStreamer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <atomic>

/** The preview player: plays the first seconds of a local audio file or of a web preview, fading
    linearly from full level to silence, into the first two channels of the blocks it is asked
    for. The shared data object owns it and plays it through the shared audio device.

    A preview is decoded before it plays, at most previewLengthLimit samples of it: a local file
    on the message thread when it is loaded, a web preview on the streamer's thread once its copy
    is complete. The audio thread only mixes those samples: it allocates nothing, reads no file
    and never waits.

    Threads and locks: the message thread calls every public function except getNextAudioBlock,
    which the audio thread calls, and prepareToPlay, which the device's thread may call too.
    previewLock guards the decoded preview and the position; the message thread waits for it,
    the streamer and the audio thread only try it (the audio thread skips its block when it is
    busy). The sample rate, the length limit and the playing flag are atomics.
*/
class AudioPlayer : public juce::ChangeListener,
                    public juce::ChangeBroadcaster,
                    public juce::AudioSource
{
public:
    AudioPlayer();
    ~AudioPlayer() override;

    /** Remembers the path; an existing local file is loaded and played, anything else stops. */
    void playFile (const juce::String& path);

    /** Copies a web preview into memory and plays it once the copy is complete. */
    void playURL (const juce::URL& address);

    /** Stops a preview; when nothing plays, forgets the loaded file. */
    void stop();

    /** Stops a preview whatever the state. */
    void stopPlaying();

    bool isPlaying() const noexcept { return playing.load(); }

    /** Whether a web preview is still being copied. */
    bool isCopying() const { return streamer.isThreadRunning(); }

    /** How much of the current web preview has arrived, in bytes; any thread. */
    size_t getCopiedBytes() const noexcept { return streamer.getCopiedBytes(); }

    /** The web address with its query, else the existing file that plays; empty when idle. */
    juce::String getCurrentSource() const;
    juce::File getCurrentFile() const { return currentFile; }
    juce::String getDisplayName() const { return displayName; }
    juce::String getCurrentPath() const { return currentPath; }

    /** Loads a local file as the preview, ending a web preview that is still being copied; an
        existing file that no reader takes is told of in one notice. */
    void loadFile (const juce::File& file);
    void playCurrent();

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** A finished download of a Downloader is loaded, and played when a local path waits. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    int getDeviceSampleRate() const noexcept { return deviceSampleRate.load(); }
    int getPreviewLengthLimit() const noexcept { return previewLengthLimit.load(); }

    /** Previews this short or shorter are never rendered. */
    static constexpr int shortestPreview = 2000;

    /** A web copy smaller than this is never played. */
    static constexpr int smallestCopy = 10000;

    /** The notice for a local file that no reader takes, before its name. */
    static constexpr const char* unplayableNotice = "Could not play";

    /** How long the streamer waits before it tries previewLock again. */
    static constexpr int lockRetryMs = 300;

private:
    /** The start of a preview, decoded: two channels, and the whole source's length. */
    struct Decoded
    {
        juce::AudioBuffer<float> samples;
        juce::int64 sourceLength = 0;
    };

    static Decoded decode (juce::AudioFormatReader* reader, int maxSamples);
    void install (Decoded&& decoded);
    void takeWebCopy();

    juce::String displayName, currentPath;
    juce::URL currentWebSource;
    juce::AudioFormatManager formatManager;
    std::atomic<int> deviceSampleRate { 0 };
    std::atomic<int> previewLengthLimit { 100000 };
    std::atomic<bool> playing { false };
    juce::CriticalSection previewLock;
    Decoded preview;
    int position = 0;
    AudioStreamer streamer;
    juce::File currentFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};

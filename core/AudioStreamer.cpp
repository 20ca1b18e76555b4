/*
 * Runs one GET request on the streamer thread. It appends at most previewByteLimit bytes to copy
 * and publishes progress in copiedBytes. Only a reply that finished or filled the limit reaches
 * onCopyComplete; stopCopying ends the thread by signalling and waiting.
 */
#include "core/AudioStreamer.h"
#include "web/WebRequest.h"

AudioStreamer::AudioStreamer() : juce::Thread ("Streaming Preview")
{
}

AudioStreamer::~AudioStreamer()
{
    stopCopying();
}

void AudioStreamer::stopCopying()
{
    signalThreadShouldExit();
    // Wakes a wait in the player's lock-retry loop, so the exit flag is seen at once.
    notify();
    waitForThreadToExit (-1);
}

void AudioStreamer::run()
{
    WebRequest request (address, WebRequest::Method::get, connectionTimeoutMs);
    request.limitTransferTime (WebRequest::defaultTransferLimitMs);

    copiedBytes = 0;
    auto full = false;
    const auto whole = request.perform ([this, &full] (const char* data, size_t size) {
        if (threadShouldExit())
            return false;

        const auto room = (size_t) previewByteLimit - copy.getDataSize();
        copy.write (data, juce::jmin (size, room));
        copiedBytes = copy.getDataSize();
        full = copy.getDataSize() >= (size_t) previewByteLimit;
        // Returning false once the limit is reached ends the transfer early, yet the copy still
        // counts as complete.
        return ! full;
    });

    // A reply that failed or was cut off is never played.
    if (threadShouldExit() || ! (whole || full))
    {
        copy.reset();
        return;
    }

    if (onCopyComplete != nullptr)
        onCopyComplete();
}

#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Copies the start of a web preview into memory, on its own thread "Streaming Preview".

    The preview player sets the address and empties the copy while the thread is stopped; while
    it runs, the copy belongs to the thread. A copy that arrived whole (or reached
    previewByteLimit) is handed over through onCopyComplete, on this thread, before it ends; a
    failed or cut-off reply leaves an empty copy.

    stopCopying asks the thread to end and waits for it: the web request stops at once when its
    thread is asked to exit, so the thread is never killed halfway (with a lock held).
*/
class AudioStreamer : public juce::Thread
{
public:
    AudioStreamer();
    ~AudioStreamer() override;

    void run() override;

    /** Ends a running copy and waits for the thread; message thread. */
    void stopCopying();

    /** The copy stops growing once it holds this many bytes. */
    static constexpr int previewByteLimit = 100000;

    static constexpr int connectionTimeoutMs = 1000;

    juce::URL address;
    juce::MemoryOutputStream copy { 256 };

    /** How many bytes of the running (or last) copy have arrived; any thread. */
    size_t getCopiedBytes() const noexcept { return copiedBytes.load(); }

    /** Called on the streamer's thread with a complete copy; set before the thread starts. */
    std::function<void()> onCopyComplete;

private:
    std::atomic<size_t> copiedBytes { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioStreamer)
};

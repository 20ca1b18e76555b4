#pragma once

#include "web/WebRequest.h"

#include <juce_events/juce_events.h>
#include <atomic>

/** Copies one URL into one file, on its own thread "Downloading" (startDownload) or on the
    caller's thread (downloadNow), and announces the end with a change message.

    A download keeps to a size cap and gives up when it stalls (see setLimits). The copy is
    written into a hidden temporary sibling without the target's extension (so no
    scan of the folder lists it, even after a killed program) and moved into place only when the
    whole reply has arrived with a 2xx status, so a failed, cut-off, stopped or empty download
    leaves no file and an error page is never saved. An existing target is never replaced unless the
    source was set with replaceExisting, in which case a complete copy replaces it in one rename
    and a failed one leaves it as it was.

    Threads: setSource, startDownload, stop and the timer run on the message thread; downloadNow
    on any thread; the copy on the thread "Downloading" or the caller of downloadNow. memberLock
    guards the sources, target and the replace flag; progress is atomic.
*/
class Downloader : public juce::ChangeBroadcaster,
                   public juce::Thread,
                   public juce::ReferenceCountedObject,
                   private juce::Timer
{
public:
    Downloader();
    Downloader (const juce::URL& source, const juce::File& target, const juce::String& extraHeaders);
    ~Downloader() override;

    /** Sets what to download and where, unless the source's address is empty. */
    void setSource (const juce::URL& source, const juce::File& target, bool replaceExisting = false);

    /** Starts a background download; false when source or target is empty, or when a download
        is running or waiting to start and the target does not exist. */
    bool startDownload();

    /** Whether a background download is running or waiting to start; a caller that sets a new
        source meanwhile would take the place of that download. Message thread. */
    bool isBusy() const { return startCountDown > 0 || isThreadRunning(); }

    /** Downloads on the calling thread; true when the target file is there afterwards because
        this copy wrote it (or, without replaceExisting, because it was there already). */
    bool downloadNow();

    /** Stops a running download: its partial copy is dropped and the target emptied. Waits up
        to stopWaitMs for the thread to end and then announces the end; a thread that takes
        longer goes on ending by itself, and the timer announces it then. */
    void stop();

    static constexpr int stopWaitMs = 5000;

    juce::URL getSource() const;
    juce::File getTarget() const;

    /** The source of the download that runs or ran last, which is what a change message is
        about even when setSource has been called since. */
    juce::URL getDownloadedSource() const;

    /** 0 to 1 while copying; negative when the server sent no length. Any thread. */
    double getProgress() const noexcept { return progress.load(); }

    /** The file's write buffer; the exit signal and the progress are checked at every piece
        of the reply that arrives. */
    static constexpr int copyStepBytes = 204800;

    /** How long a blocking download may take once the reply has begun. */
    static constexpr int blockingTransferLimitMs = 30000;

    /** The largest download taken, generous for presets, clips, packs and installers. */
    static constexpr juce::int64 defaultSizeLimit = (juce::int64) 4 << 30;

    /** A download that averages less than stallBytesPerSecond over this many seconds has
        stalled and gives up. */
    static constexpr int defaultStallSeconds = 30;
    static constexpr int stallBytesPerSecond = 1024;

    /** Sets the size cap and the stall time for the next downloads; any thread. */
    void setLimits (juce::int64 sizeLimit, int stallSeconds);

    using Ptr = juce::ReferenceCountedObjectPtr<Downloader>;

private:
    enum class CopyOutcome
    {
        nothingDone,
        targetExisted,
        written,
        failed
    };

    void run() override;
    void timerCallback() override;
    void finish();

    struct Job
    {
        juce::URL url;
        juce::File file;
        bool replaceExisting = false;
        juce::String headers;
    };

    CopyOutcome copy (int transferLimitMs);
    CopyOutcome attempt (const Job& job, WebRequest::Method method, int transferLimitMs, bool& replied);

    mutable juce::CriticalSection memberLock;
    juce::URL source, downloadedSource;
    juce::File target;
    bool replaceTarget = false;
    juce::String extraHeaders;
    std::atomic<double> progress { 0.0 };
    std::atomic<juce::int64> sizeLimit { defaultSizeLimit };
    std::atomic<int> stallSeconds { defaultStallSeconds };
    int startCountDown = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

#pragma once

#include "core/GuardedChangeMessage.h"
#include "core/GuardedTimer.h"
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

    One job at a time: from the moment a job starts until its end is announced, the downloader
    is busy and refuses every new one, so that no caller's job takes a running one's place.

    Threads: startDownload, stop and the timer run on the message thread; setSource, downloadNow
    and isBusy on any thread; the copy on the thread "Downloading" or the caller of downloadNow.
    Any thread may delete a downloader: the deletion waits for a tick or an announcement of its
    end that is running on the message thread.
    memberLock guards the sources, target, the replace flag, the failure notice and what the
    downloader is doing; progress is atomic.
*/
class Downloader : public juce::ChangeBroadcaster,
                   public juce::Thread,
                   public juce::ReferenceCountedObject
{
public:
    Downloader();
    Downloader (const juce::URL& source, const juce::File& target, const juce::String& extraHeaders);
    ~Downloader() override;

    /** Whether the user is told when a job gets nothing to take (see failed): always, except
        for a job that the program starts by itself on nobody's request, which fails quietly (as
        at every start without a connection). A fact of the job, like its file and source. */
    enum class FailureNotice
    {
        told,
        quiet
    };

    /** Sets what to download and where, for a job whose failure is told; false, changing
        nothing, when the source's address is empty or the downloader is busy (a busy downloader
        keeps its job). */
    bool setSource (const juce::URL& source, const juce::File& target, bool replaceExisting = false);

    /** Starts a background download; false when source or target is empty, or when the
        downloader is busy. */
    bool startDownload();

    /** Sets the job and starts it in the background in one step, so that no other caller's job
        can come between; false, changing nothing, when the downloader is busy or the job is
        unusable. The callers tell the user. */
    bool startDownload (const juce::URL& source, const juce::File& target, bool replaceExisting, juce::int64 sizeLimit = defaultSizeLimit,
                        FailureNotice notice = FailureNotice::told);

    /** Whether a download is under way (counting down to its start, copying in the background
        or for a caller of downloadNow) or its end not yet announced; such a downloader takes no
        new job. Any thread. */
    bool isBusy() const;

    /** Downloads on the calling thread; true when the target file is there afterwards because
        this copy wrote it (or, without replaceExisting, because it was there already). */
    bool downloadNow();

    /** Sets the job and downloads it on the calling thread in one step; false, changing nothing,
        when the downloader is busy, else as downloadNow. */
    bool downloadNow (const juce::URL& source, const juce::File& target, bool replaceExisting, juce::int64 sizeLimit = defaultSizeLimit,
                      FailureNotice notice = FailureNotice::told);

    /** Stops a running download: its partial copy is dropped and the target emptied. Waits up
        to stopWaitMs for the thread to end and then announces the end; a thread that takes
        longer goes on ending by itself, and the timer announces it then. */
    void stop();

    static constexpr int stopWaitMs = 5000;

    /** What a caller tells the user when its download could not start. */
    static constexpr const char* notStartedNotice = "The download could not start: another one may still be running";

    juce::URL getSource() const;
    juce::File getTarget() const;

    /** The source and the file of the download that ended last, which is what a change message
        is about even when a listener has started the next job since. */
    juce::URL getDownloadedSource() const;
    juce::File getDownloadedTarget() const;

    /** 0 to 1 while copying; negative when the server sent no length. Any thread. */
    double getProgress() const noexcept { return progress.load(); }

    /** How long a blocking download may take once the reply has begun. */
    static constexpr int blockingTransferLimitMs = 30000;

    /** The largest download taken, generous for clips and installers; a job may have a smaller
        cap, the one its reader accepts (a pack's archive, a preset). */
    static constexpr juce::int64 defaultSizeLimit = (juce::int64) 4 << 30;

    /** A download that averages less than stallBytesPerSecond over this many seconds has
        stalled and gives up. */
    static constexpr int defaultStallSeconds = 30;
    static constexpr int stallBytesPerSecond = 1024;

    /** Every download ends within the time its cap takes at this rate (and a second), however
        steadily the service trickles: a pack's archive within about 85 minutes, the largest
        download within about 18 hours. 512 kbit/s, which every connection in use keeps up. */
    static constexpr int defaultLeastBytesPerSecond = 64 * 1024;

    /** Sets the size cap, the stall time and the least rate for the next downloads; any thread. */
    void setLimits (juce::int64 sizeLimit, int stallSeconds, int leastBytesPerSecond = defaultLeastBytesPerSecond);

    /** Whether the download that ended last was cut off: the service replied, but the whole
        reply did not arrive (above its cap, past its time, stalled or dropped), so no file was
        written. A stopped download does not count. Like getDownloadedSource, it is about the
        job whose end was announced, even when a listener has started the next one. Any thread. */
    bool endedEarly() const;

    /** What a caller tells the user when its download ended early. */
    static constexpr const char* endedEarlyNotice = "The download did not finish";

    /** Whether the download that ended last got no reply to take: none at all, an error status
        (a page of 404) or a refused redirect, so no file was written. A stopped download, one
        that ended early and one whose file was there already do not count. About the announced
        job, as endedEarly. Any thread. */
    bool failed() const;

    /** What a caller tells the user when its download failed. */
    static constexpr const char* failedNotice = "The download failed: the service gave nothing to download";

    /** Whether the user is told of a failure of the download that ended last, as its job was
        started. About the announced job, as endedEarly. Any thread. */
    FailureNotice failureNotice() const;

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
    void tick();

    enum class Activity
    {
        idle,
        background, // counting down, copying on the thread "Downloading", or announcing its end
        blocking    // copying for a caller of downloadNow
    };

    bool claimForCaller();

    /** Clears the running job's outcome; under memberLock, as a job starts. */
    void startJob();
    bool copyForCaller();
    void finish (Activity ended);

    struct Job
    {
        juce::URL url;
        juce::File file;
        bool replaceExisting = false;
        juce::String headers;
        juce::int64 sizeLimit = defaultSizeLimit;
    };

    CopyOutcome copy (int transferLimitMs);
    static int transferBoundMs (juce::int64 cap, int bytesPerSecond);
    CopyOutcome attempt (const Job& job, WebRequest::Method method, int timeLimitMs, bool& replied);

    mutable juce::CriticalSection memberLock;
    juce::URL source, downloadedSource;
    juce::File target, downloadedTarget;
    bool replaceTarget = false;
    juce::int64 jobSizeLimit = defaultSizeLimit;
    FailureNotice jobNotice = FailureNotice::told, lastNotice = FailureNotice::told;
    bool jobEndedEarly = false, jobFailed = false;   // the running job's, or the one that ended last
    bool lastEndedEarly = false, lastFailed = false; // the announced job's, as downloadedSource and downloadedTarget
    juce::String extraHeaders;
    std::atomic<double> progress { 0.0 };
    std::atomic<juce::int64> sizeLimit { defaultSizeLimit };
    std::atomic<int> stallSeconds { defaultStallSeconds };
    std::atomic<int> leastBytesPerSecond { defaultLeastBytesPerSecond };
    Activity activity = Activity::idle;
    int startCountDown = 0; // message thread
    GuardedTimer timer { [this] { tick(); } };
    GuardedChangeMessage endMessage { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

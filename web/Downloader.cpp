#include "web/Downloader.h"
#include "core/StagedReplacement.h"
#include "platform/SystemClock.h"
#include "web/WebRequest.h"

#include <limits>

namespace
{
    constexpr int connectTimeoutMs = 5000;
    constexpr int timerIntervalMs = 100;

    // During the first seconds after the computer starts, background downloads wait 100 ticks.
    constexpr juce::uint32 earlyStartPeriodMs = 10000;
    constexpr int earlyStartTicks = 100;

    // Staged as a hidden copy without the target's extension: no scan of the folder lists a
    // partial copy, not even one that a killed program left behind.
    std::unique_ptr<StagedReplacement> makePartialCopy (const juce::File& target)
    {
        // An empty folder of the target's name would block the rename.
        if (target.isDirectory())
            target.deleteFile();

        auto partial = std::make_unique<StagedReplacement> (target);
        return partial->open() ? std::move (partial) : nullptr;
    }
} // namespace

Downloader::Downloader() : juce::Thread ("Downloading")
{
}

Downloader::Downloader (const juce::URL& sourceToUse, const juce::File& targetToUse, const juce::String& headers)
    : juce::Thread ("Downloading"),
      source (sourceToUse),
      target (targetToUse),
      extraHeaders (headers)
{
}

Downloader::~Downloader()
{
    endMessage.end();
    timer.end();

    // The copy ends at once when asked (its request is cancelled), and a thread killed in the
    // middle of it would leave its request and file half done: it is waited for, never killed.
    stopThread (-1);
}

bool Downloader::setSource (const juce::URL& newSource, const juce::File& newTarget, bool replaceExisting)
{
    const juce::ScopedLock sl (memberLock);

    // A new job would take the running one's place: the running download would be lost, or its
    // end announced as the new one's.
    if (newSource.toString (false).isEmpty() || activity != Activity::idle)
        return false;

    source = newSource;
    target = newTarget;
    replaceTarget = replaceExisting;
    jobSizeLimit = defaultSizeLimit;
    jobNotice = FailureNotice::told;
    return true;
}

bool Downloader::isBusy() const
{
    const juce::ScopedLock sl (memberLock);
    return activity != Activity::idle;
}

void Downloader::setLimits (juce::int64 newSizeLimit, int newStallSeconds, int newLeastBytesPerSecond)
{
    sizeLimit = newSizeLimit;
    stallSeconds = newStallSeconds;
    leastBytesPerSecond = newLeastBytesPerSecond;
}

bool Downloader::endedEarly() const
{
    const juce::ScopedLock sl (memberLock);
    return lastEndedEarly;
}

bool Downloader::failed() const
{
    const juce::ScopedLock sl (memberLock);
    return lastFailed;
}

Downloader::FailureNotice Downloader::failureNotice() const
{
    const juce::ScopedLock sl (memberLock);
    return lastNotice;
}

juce::URL Downloader::getSource() const
{
    const juce::ScopedLock sl (memberLock);
    return source;
}

juce::URL Downloader::getDownloadedSource() const
{
    const juce::ScopedLock sl (memberLock);
    return downloadedSource;
}

juce::File Downloader::getDownloadedTarget() const
{
    const juce::ScopedLock sl (memberLock);
    return downloadedTarget;
}

juce::File Downloader::getTarget() const
{
    const juce::ScopedLock sl (memberLock);
    return target;
}

bool Downloader::startDownload()
{
    // Held throughout: no other thread's job comes between the check and the start.
    const juce::ScopedLock sl (memberLock);

    if (source.toString (false).isEmpty() || target.getFullPathName().isEmpty() || activity != Activity::idle)
        return false;

    progress = 0.0;
    activity = Activity::background;
    startJob();

    if (target.existsAsFile() && ! replaceTarget)
    {
        // The timer's next tick finds no transfer running and announces the end, once.
        timer.start (timerIntervalMs);
        return true;
    }

    if (SystemClock::current().millisecondsSinceStart() < earlyStartPeriodMs)
        startCountDown = earlyStartTicks;
    else
        startThread();

    timer.start (timerIntervalMs);
    return true;
}

bool Downloader::startDownload (const juce::URL& newSource, const juce::File& newTarget, bool replaceExisting, juce::int64 newSizeLimit,
                                FailureNotice notice)
{
    const juce::ScopedLock sl (memberLock);

    if (! setSource (newSource, newTarget, replaceExisting))
        return false;

    jobSizeLimit = newSizeLimit;
    jobNotice = notice;
    return startDownload();
}

bool Downloader::downloadNow()
{
    return claimForCaller() && copyForCaller();
}

bool Downloader::downloadNow (const juce::URL& newSource, const juce::File& newTarget, bool replaceExisting, juce::int64 newSizeLimit,
                              FailureNotice notice)
{
    {
        const juce::ScopedLock sl (memberLock);

        if (! setSource (newSource, newTarget, replaceExisting))
            return false;

        jobSizeLimit = newSizeLimit;
        jobNotice = notice;

        if (! claimForCaller())
            return false;
    }

    return copyForCaller();
}

bool Downloader::claimForCaller()
{
    const juce::ScopedLock sl (memberLock);

    if (source.toString (false).isEmpty() || target.getFullPathName().isEmpty() || activity != Activity::idle)
        return false;

    activity = Activity::blocking;
    startJob();
    return true;
}

void Downloader::startJob()
{
    // A job that never copies (stopped while counting down, or its file already there) ends
    // neither early nor failed, whatever the job before it did.
    jobEndedEarly = false;
    jobFailed = false;
}

bool Downloader::copyForCaller()
{
    progress = 0.0;
    const auto outcome = copy (blockingTransferLimitMs);
    finish (Activity::blocking);

    return outcome == CopyOutcome::written || outcome == CopyOutcome::targetExisted;
}

void Downloader::stop()
{
    // A download that is still counting down to its start is dropped as well.
    startCountDown = 0;
    signalThreadShouldExit();

    // Never killed (see the destructor). A thread that a loaded machine keeps from ending within
    // the wait is announced by the timer once it has ended.
    if (! waitForThreadToExit (stopWaitMs))
        return;

    timer.stop();
    finish (Activity::background);
}

int Downloader::transferBoundMs (juce::int64 cap, int bytesPerSecond)
{
    const auto seconds = cap / juce::jmax (1, bytesPerSecond) + 1;
    return (int) juce::jmin (seconds * 1000, (juce::int64) std::numeric_limits<int>::max());
}

void Downloader::run()
{
    copy (0);
}

void Downloader::tick()
{
    if (startCountDown > 0)
    {
        if (startCountDown == 1)
            startThread();

        --startCountDown;
        return;
    }

    if (isThreadRunning())
        return;

    timer.stop();
    stopThread (1000);
    finish (Activity::background);
}

void Downloader::finish (Activity ended)
{
    // Free for the next job before its listeners hear of the end, so that they may start one.
    // A stop while a caller copies on its own thread leaves that copy's claim alone.
    {
        const juce::ScopedLock sl (memberLock);

        // A busy downloader takes no new job, so what it holds is the job that has ended.
        if (activity == ended)
        {
            downloadedSource = source;
            downloadedTarget = target;
            lastEndedEarly = jobEndedEarly;
            lastFailed = jobFailed;
            lastNotice = jobNotice;
            activity = Activity::idle;
        }
    }

    // The copy lands its file only when complete, so there is no partial file to remove here.
    endMessage.send();
}

Downloader::CopyOutcome Downloader::copy (int transferLimitMs)
{
    Job job;

    {
        const juce::ScopedLock sl (memberLock);
        job = { source, target, replaceTarget, extraHeaders, juce::jmin (jobSizeLimit, sizeLimit.load()) };
    }

    if (job.url.toString (false).isEmpty() || job.file.getFullPathName().isEmpty())
        return CopyOutcome::nothingDone;

    // However steadily a service trickles, the download ends within the time its cap takes at
    // the least rate: the one downloader is never held for weeks. The bound is the whole job's,
    // the retry's time included.
    const auto bound = transferBoundMs (job.sizeLimit, leastBytesPerSecond.load());
    const auto limit = transferLimitMs > 0 ? juce::jmin (transferLimitMs, bound) : bound;
    const auto jobStart = juce::Time::getMillisecondCounterHiRes();

    bool replied = false;
    auto outcome = attempt (job, WebRequest::Method::get, limit, replied);

    // Some servers answer only a POST.
    const auto timeLeft = limit - (juce::Time::getMillisecondCounterHiRes() - jobStart);

    if (! replied && ! juce::Thread::currentThreadShouldExit() && timeLeft >= 1.0)
        outcome = attempt (job, WebRequest::Method::post, (int) timeLeft, replied);

    {
        const juce::ScopedLock sl (memberLock);
        const auto stopped = juce::Thread::currentThreadShouldExit();
        jobEndedEarly = replied && outcome == CopyOutcome::failed && ! stopped;
        jobFailed = ! replied && outcome == CopyOutcome::failed && ! stopped;
    }

    // The end is announced by finish(), once, whoever ran the copy.
    return outcome;
}

Downloader::CopyOutcome Downloader::attempt (const Job& job, WebRequest::Method method, int timeLimitMs, bool& replied)
{
    WebRequest request (job.url, method, connectTimeoutMs, job.headers);
    request.limitTotalTime (timeLimitMs);

    // A service that never stops sending, however slowly, must not fill the disk or keep the
    // thread for ever.
    request.limitReplySize ((size_t) job.sizeLimit);
    request.giveUpBelow (stallBytesPerSecond, stallSeconds);

    std::unique_ptr<StagedReplacement> partial;
    juce::int64 written = 0;

    const auto complete = request.perform ([&] (const char* data, size_t size) {
        if (partial == nullptr)
        {
            if (job.file.existsAsFile() && ! job.replaceExisting)
                return false;

            partial = makePartialCopy (job.file);

            if (partial == nullptr)
                return false;
        }

        if (! partial->getStream().write (data, size))
            return false;

        written += (juce::int64) size;
        progress = static_cast<double> (written) / static_cast<double> (request.getTotalLength());
        return ! juce::Thread::currentThreadShouldExit();
    });

    replied = request.getStatusCode() >= 200 && request.getStatusCode() < 300;

    if (partial == nullptr)
        return replied && job.file.existsAsFile() && ! job.replaceExisting ? CopyOutcome::targetExisted : CopyOutcome::failed;

    // Stopped: the partial copy goes (with its replacement object) and the target is emptied.
    if (juce::Thread::currentThreadShouldExit())
    {
        const juce::ScopedLock sl (memberLock);
        target = juce::File();
        return CopyOutcome::failed;
    }

    if (! complete || written == 0 || (job.file.existsAsFile() && ! job.replaceExisting))
        return CopyOutcome::failed;

    // Only a copy whose every byte reached the disk takes the target's place.
    return partial->commit() ? CopyOutcome::written : CopyOutcome::failed;
}

#include "web/Downloader.h"
#include "platform/SystemClock.h"
#include "web/WebRequest.h"

namespace
{
    constexpr int connectTimeoutMs = 5000;
    constexpr int timerIntervalMs = 100;

    // During the first seconds after the computer starts, background downloads wait 100 ticks.
    constexpr juce::uint32 earlyStartPeriodMs = 10000;
    constexpr int earlyStartTicks = 100;

    // Hidden and without the target's extension: no scan of the folder lists a partial copy,
    // not even one that a killed program left behind.
    std::unique_ptr<juce::TemporaryFile> makePartialCopy (const juce::File& target)
    {
        // An empty folder of the target's name would block the rename.
        if (target.isDirectory())
            target.deleteFile();

        const auto folder = target.getParentDirectory();

        if (! folder.createDirectory())
            return {};

        return std::make_unique<juce::TemporaryFile> (target, folder.getNonexistentChildFile ("." + target.getFileName(), ".part", false));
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
    stopTimer();

    // The copy ends at once when asked (its request is cancelled), and a thread killed in the
    // middle of it would leave its request and file half done: it is waited for, never killed.
    stopThread (-1);
}

void Downloader::setSource (const juce::URL& newSource, const juce::File& newTarget, bool replaceExisting)
{
    if (newSource.toString (false).isEmpty())
        return;

    const juce::ScopedLock sl (memberLock);
    source = newSource;
    target = newTarget;
    replaceTarget = replaceExisting;
}

void Downloader::setLimits (juce::int64 newSizeLimit, int newStallSeconds)
{
    sizeLimit = newSizeLimit;
    stallSeconds = newStallSeconds;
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

juce::File Downloader::getTarget() const
{
    const juce::ScopedLock sl (memberLock);
    return target;
}

bool Downloader::startDownload()
{
    juce::File currentTarget;
    bool replaceExisting = false;

    {
        const juce::ScopedLock sl (memberLock);

        if (source.toString (false).isEmpty() || target.getFullPathName().isEmpty())
            return false;

        currentTarget = target;
        replaceExisting = replaceTarget;
    }

    progress = 0.0;

    if (currentTarget.existsAsFile() && ! replaceExisting)
    {
        {
            const juce::ScopedLock sl (memberLock);
            downloadedSource = source;
        }

        // The timer's next tick finds no transfer running and announces the end, once.
        startTimer (timerIntervalMs);
        return true;
    }

    if (isBusy())
        return false;

    if (SystemClock::current().millisecondsSinceStart() < earlyStartPeriodMs)
        startCountDown = earlyStartTicks;
    else
        startThread();

    startTimer (timerIntervalMs);
    return true;
}

bool Downloader::downloadNow()
{
    if (getSource().toString (false).isEmpty() || getTarget().getFullPathName().isEmpty())
        return false;

    if (isThreadRunning())
    {
        juce::Thread::sleep (50);
        return false;
    }

    progress = 0.0;
    const auto outcome = copy (blockingTransferLimitMs);
    finish();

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

    stopTimer();
    finish();
}

void Downloader::run()
{
    copy (0);
}

void Downloader::timerCallback()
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

    stopTimer();
    stopThread (1000);
    finish();
}

void Downloader::finish()
{
    // The copy lands its file only when complete, so there is no partial file to remove here.
    sendChangeMessage();
}

Downloader::CopyOutcome Downloader::copy (int transferLimitMs)
{
    Job job;

    {
        const juce::ScopedLock sl (memberLock);
        job = { source, target, replaceTarget, extraHeaders };
        downloadedSource = source;
    }

    if (job.url.toString (false).isEmpty() || job.file.getFullPathName().isEmpty())
        return CopyOutcome::nothingDone;

    bool replied = false;
    auto outcome = attempt (job, WebRequest::Method::get, transferLimitMs, replied);

    // Some servers answer only a POST.
    if (! replied && ! juce::Thread::currentThreadShouldExit())
        outcome = attempt (job, WebRequest::Method::post, transferLimitMs, replied);

    // The end is announced by finish(), once, whoever ran the copy.
    return outcome;
}

Downloader::CopyOutcome Downloader::attempt (const Job& job, WebRequest::Method method, int transferLimitMs, bool& replied)
{
    WebRequest request (job.url, method, connectTimeoutMs, job.headers);
    request.limitTransferTime (transferLimitMs);

    // A service that never stops sending, however slowly, must not fill the disk or keep the
    // thread for ever.
    request.limitReplySize ((size_t) sizeLimit.load());
    request.giveUpBelow (stallBytesPerSecond, stallSeconds);

    std::unique_ptr<juce::TemporaryFile> partial;
    std::unique_ptr<juce::FileOutputStream> out;
    juce::int64 written = 0;

    const auto complete = request.perform ([&] (const char* data, size_t size) {
        if (out == nullptr)
        {
            if (job.file.existsAsFile() && ! job.replaceExisting)
                return false;

            partial = makePartialCopy (job.file);

            if (partial == nullptr)
                return false;

            out = std::make_unique<juce::FileOutputStream> (partial->getFile(), copyStepBytes);

            if (! out->openedOk())
                return false;
        }

        if (! out->write (data, size))
            return false;

        written += (juce::int64) size;
        progress = static_cast<double> (written) / static_cast<double> (request.getTotalLength());
        return ! juce::Thread::currentThreadShouldExit();
    });

    replied = request.getStatusCode() >= 200 && request.getStatusCode() < 300;

    if (out == nullptr)
        return replied && job.file.existsAsFile() && ! job.replaceExisting ? CopyOutcome::targetExisted : CopyOutcome::failed;

    out->flush();
    const auto flushed = out->openedOk() && ! out->getStatus().failed();
    out.reset();

    // Stopped: the partial copy goes (with the temporary file object) and the target is emptied.
    if (juce::Thread::currentThreadShouldExit())
    {
        const juce::ScopedLock sl (memberLock);
        target = juce::File();
        return CopyOutcome::failed;
    }

    if (! complete || ! flushed || written == 0 || (job.file.existsAsFile() && ! job.replaceExisting))
        return CopyOutcome::failed;

    return partial->overwriteTargetFileWithTemporary() ? CopyOutcome::written : CopyOutcome::failed;
}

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

    // The framework's URL copy assignment passes a null pointer to memcpy when there are no
    // form data (undefined behaviour); moving a copy in copies nothing that way.
    void assign (juce::URL& destination, const juce::URL& value)
    {
        destination = juce::URL (value);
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
    stopThread (5000);
}

void Downloader::setSource (const juce::URL& newSource, const juce::File& newTarget, bool replaceExisting)
{
    if (newSource.toString (false).isEmpty())
        return;

    const juce::ScopedLock sl (memberLock);
    assign (source, newSource);
    target = newTarget;
    replaceTarget = replaceExisting;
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
            assign (downloadedSource, source);
        }

        sendChangeMessage();
        startTimer (timerIntervalMs);
        return true;
    }

    if (isThreadRunning())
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
    stopThread (1000);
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
    juce::URL url;
    juce::File file;
    bool replaceExisting = false;
    juce::String headers;

    {
        const juce::ScopedLock sl (memberLock);
        assign (url, source);
        file = target;
        replaceExisting = replaceTarget;
        headers = extraHeaders;
        assign (downloadedSource, source);
    }

    if (url.toString (false).isEmpty() || file.getFullPathName().isEmpty())
        return CopyOutcome::nothingDone;

    auto request = std::make_unique<WebRequest> (url, WebRequest::Method::get, connectTimeoutMs, headers);
    auto opened = request->open();

    if (juce::Thread::currentThreadShouldExit())
        return CopyOutcome::failed;

    // Some servers answer only a POST.
    if (! opened)
    {
        request = std::make_unique<WebRequest> (url, WebRequest::Method::post, connectTimeoutMs, headers);
        opened = request->open();
    }

    if (juce::Thread::currentThreadShouldExit() || ! opened)
        return CopyOutcome::failed;

    if (file.existsAsFile() && ! replaceExisting)
    {
        sendChangeMessage();
        return CopyOutcome::targetExisted;
    }

    request->limitTransferTime (transferLimitMs);
    const auto outcome = writeReply (*request->getBody(), *request, file, replaceExisting);
    sendChangeMessage();
    return outcome;
}

Downloader::CopyOutcome Downloader::writeReply (juce::InputStream& body, WebRequest& request, const juce::File& file, bool replaceExisting)
{
    // An empty folder of the target's name would block the rename.
    if (file.isDirectory())
        file.deleteFile();

    if (! file.getParentDirectory().createDirectory())
        return CopyOutcome::failed;

    juce::TemporaryFile temporary (file);
    const auto total = request.getTotalLength();
    juce::int64 written = 0;

    {
        juce::FileOutputStream out (temporary.getFile(), copyStepBytes);

        if (! out.openedOk())
            return CopyOutcome::failed;

        while (! body.isExhausted() && ! juce::Thread::currentThreadShouldExit())
        {
            // Small reads keep the exit check and the progress bar lively on slow connections.
            char buffer[16384];
            const auto moved = body.read (buffer, (int) sizeof (buffer));

            if (moved <= 0 || ! out.write (buffer, (size_t) moved))
                break;

            written += moved;
            progress = static_cast<double> (static_cast<float> (body.getPosition()) / static_cast<float> (total));
        }

        // Stopped (the watchdog may have cut the stream short first): the copy is dropped.
        if (juce::Thread::currentThreadShouldExit())
        {
            const juce::ScopedLock sl (memberLock);
            target = juce::File();
            return CopyOutcome::failed;
        }

        out.flush();

        if (out.getStatus().failed())
            return CopyOutcome::failed;
    }

    const auto complete = request.endedCleanly() && written > 0 && (total < 0 || written == total);

    if (! complete || (file.existsAsFile() && ! replaceExisting))
        return CopyOutcome::failed;

    return temporary.overwriteTargetFileWithTemporary() ? CopyOutcome::written : CopyOutcome::failed;
}

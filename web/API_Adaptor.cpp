#include "web/API_Adaptor.h"
#include "core/FileReplacement.h"
#include "core/FolderLayout.h"
#include "platform/MessageThread.h"
#include "platform/SystemClock.h"
#include "web/PictureDecoder.h"
#include "web/ServiceAddresses.h"
#include "web/UrlFileMapping.h"
#include "web/WebRequest.h"

juce::ValueTree API_Adaptor::userData { juce::Identifier ("userData") };

namespace
{
    constexpr int restartTimerMs = 50;
    constexpr int storageReserved = 8;
} // namespace

API_Adaptor::API_Adaptor() : juce::Thread ("API connection")
{
    if (userBaseFolder.getChildFile (crashLogName).existsAsFile())
        sendCrashReport();

    results.ensureStorageAllocated (storageReserved);

    // The downloader's listener list belongs to the message thread, whatever thread builds us.
    messageThreadCalls.post ([this] { downloader.addChangeListener (this); });
}

API_Adaptor::~API_Adaptor()
{
    // First: an idle tick or a change message running on the message thread ends before
    // anything goes, and none starts afterwards, even when the worker asks for one.
    messageThreadCalls.cancel();
    changeMessage.end();
    idleTimer.end();
    notices.closeAll (juce::MessageManager::existsAndIsLockedByCurrentThread());

    // A request in flight is cancelled as soon as the thread is asked to exit, so this never
    // waits for a slow server.
    stopThread (100000);
    masterReference.clear();

    // The downloader's listener list belongs to the message thread; elsewhere the entry dies
    // with the downloader. Never wait for the message thread here: the last holder of the shared
    // data may be released on another thread while the message thread waits for that holder.
    if (MessageThread::isCurrent())
        downloader.removeChangeListener (this);

    results.clear();
}

//==============================================================================
void API_Adaptor::enqueueRequest (juce::URL url, int kind, juce::uint32 session)
{
    const auto address = url.toString (false);

    {
        const juce::ScopedLock sl (queueLock);

        for (int i = requestQueue.size(); --i >= 0;)
            if (requestQueue.getReference (i).url.toString (true) == address)
                requestQueue.remove (i);

        requestQueue.add ({ std::move (url), kind, session });
    }

    if (isThreadRunning())
        idleTimer.start (idleTimerMs);
    else
        startThread();
}

bool API_Adaptor::isServiceAddressSet()
{
    return ServiceAddresses::getActive().getServiceAddress().isNotEmpty();
}

ApiResult API_Adaptor::sendRequest (juce::URL url, bool now)
{
    if (! isServiceAddressSet())
        return {};

    if (! now)
    {
        enqueueRequest (std::move (url), ApiRequest::text);
        return {};
    }

    const auto reply = WebRequest::fetchText (url, WebRequest::Method::post, sendNowTimeoutMs);

    // The list's newest entry may already be another request's reply.
    auto result = storeResult (url, reply);
    changeMessage.send();
    return result;
}

void API_Adaptor::fetchImage (const juce::String& urlText)
{
    // Queueing starts the worker when it is idle; a request in flight finishes normally.
    enqueueRequest (juce::URL (urlText), ApiRequest::image);
}

void API_Adaptor::addResult (juce::URL url, const juce::String& replyText)
{
    storeResult (url, replyText);
}

ApiResult API_Adaptor::storeResult (const juce::URL& url, const juce::String& replyText, juce::uint32 session)
{
    ApiResult result (url, replyText);
    result.session = session;
    result.readText();
    result.time = SystemClock::current().millisecondsSinceStart();

    const auto address = result.getAddress();
    results.removeWhere ([&] (const ApiResult& stored) { return stored.getAddress() == address; });
    results.add (result);
    return result;
}

ApiResult API_Adaptor::getLatestResult() const
{
    return results.getLast();
}

void API_Adaptor::removeResultsForUrl (ApiResult result)
{
    const auto fullText = result.getFullUrlText();
    results.removeWhere ([&] (const ApiResult& stored) { return stored.getFullUrlText().equalsIgnoreCase (fullText); });
}

void API_Adaptor::purgeOldResults()
{
    const auto now = SystemClock::current().millisecondsSinceStart();
    results.removeWhere ([now] (const ApiResult& stored) { return now - stored.time > resultLifetimeMs; });
}

std::optional<ApiResult> API_Adaptor::takeNewestReplyFor (const juce::StringArray& addresses)
{
    if (results.size() > purgeAboveResults)
        purgeOldResults();

    const ApiResultList snapshot (results);

    for (int i = snapshot.size(); --i >= 0;)
    {
        auto result = snapshot.getResult (i);

        if (addresses.contains (result.getAddress()))
        {
            removeResultsForUrl (result);
            return result;
        }
    }

    return std::nullopt;
}

//==============================================================================
void API_Adaptor::run()
{
    idleTimer.start (idleTimerMs);

    ApiRequest request;

    {
        const juce::ScopedLock sl (queueLock);

        if (requestQueue.isEmpty())
            return;

        request = requestQueue.removeAndReturn (0);
    }

    if (request.kind == ApiRequest::image)
        runImageRequest (request.url);
    else
        runTextRequest (request);
}

void API_Adaptor::runTextRequest (const ApiRequest& request)
{
    const auto reply = WebRequest::fetchText (request.url, WebRequest::Method::get, queuedTimeoutMs);

    if (threadShouldExit())
        return;

    storeResult (request.url, reply, request.session);
    changeMessage.send();
}

void API_Adaptor::runImageRequest (const juce::URL& url)
{
    WebRequest request (url, WebRequest::Method::get, queuedTimeoutMs);
    request.limitTotalTime (queuedTimeoutMs);
    juce::MemoryBlock data;

    if (! request.readWholeBody (data) || threadShouldExit())
        return;

    const auto image = PictureDecoder::decode (data.getData(), data.getSize());

    if (image.isValid())
        saveInImageCache (url, image);

    ApiResult result (url, {});
    result.image = image;
    result.time = SystemClock::current().millisecondsSinceStart();
    results.add (result);
    changeMessage.send();
}

juce::File API_Adaptor::getImageCacheFile (const juce::URL& imageUrl)
{
    return UrlFileMapping::downloadedFileFor (imageUrl);
}

void API_Adaptor::saveInImageCache (const juce::URL& url, const juce::Image& image)
{
    const auto file = getImageCacheFile (url);

    if (file == juce::File() || file.exists())
        return;

    // The framework cannot write GIF (it asserts when asked to), so a ".gif" is not cached.
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    juce::ImageFileFormat* format = nullptr;

    for (auto* candidate : std::initializer_list<juce::ImageFileFormat*> { &png, &jpeg })
    {
        if (candidate->usesFileExtension (file))
        {
            format = candidate;
            break;
        }
    }

    juce::MemoryOutputStream encoded;

    if (format == nullptr || ! format->writeImageToStream (image, encoded))
        return;

    // Another thread may have cached the same image meanwhile; the cache never overwrites.
    if (! file.exists())
        replaceFileContents (file, encoded.getData(), encoded.getDataSize());
}

//==============================================================================
void API_Adaptor::idleTick()
{
    if (isThreadRunning())
        return;

    idleTimer.stop();
    handleIdle();
}

void API_Adaptor::handleIdle()
{
    bool hasQueuedRequests = false;

    {
        const juce::ScopedLock sl (queueLock);
        hasQueuedRequests = ! requestQueue.isEmpty();
    }

    if (hasQueuedRequests)
    {
        startThread();
        idleTimer.start (restartTimerMs);
    }

    purgeOldResults();
}

void API_Adaptor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &downloader)
        return;

    messageThreadCalls.run ([this] {
        // The source may have been set for the next download since this one ended.
        addResult (downloader.getDownloadedSource(), downloadedText);

        // Cut off, or nothing to take after both tries: said here, once for every kind of
        // download, except a failure of a job that the program started quietly by itself.
        if (downloader.endedEarly())
            notices.show (Downloader::endedEarlyNotice);
        else if (downloader.failed() && downloader.failureNotice() == FailureNotice::told)
            notices.show (Downloader::failedNotice);

        changeMessage.send();
    });
}

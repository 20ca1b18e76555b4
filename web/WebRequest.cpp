#include "web/WebRequest.h"

namespace
{
    juce::uint32 deadlineAfter (int milliseconds)
    {
        // 0 means "no deadline" to the watchdog.
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (juce::jmax (1, milliseconds));
        return deadline == 0 ? 1 : deadline;
    }

    bool isSuccessStatus (int status) { return status >= 200 && status < 300; }
} // namespace

WebRequest::WebRequest (const juce::URL& urlToOpen, Method methodToUse, int timeoutMs, const juce::String& extraHeaders)
    : url (urlToOpen),
      method (methodToUse),
      connectTimeoutMs (timeoutMs)
{
    if (! isFetchable (url))
        return;

    stream = std::make_unique<juce::WebInputStream> (url, method == Method::post);
    stream->withConnectionTimeout (connectTimeoutMs);

    if (extraHeaders.isNotEmpty())
        stream->withExtraHeaders (extraHeaders);
}

WebRequest::~WebRequest()
{
    if (registered)
        watchdog->unregisterStream (*stream);
}

bool WebRequest::isFetchable (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return (scheme.equalsIgnoreCase ("https") || scheme.equalsIgnoreCase ("http")) && url.getDomain().isNotEmpty();
}

bool WebRequest::open (std::function<bool()> shouldAbort)
{
    if (stream == nullptr || registered)
        return false;

    auto* callingThread = juce::Thread::getCurrentThread();

    watchdog->registerStream (*stream, [callingThread, check = std::move (shouldAbort)] {
        return (callingThread != nullptr && callingThread->threadShouldExit()) || (check != nullptr && check());
    });

    registered = true;
    watchdog->setDeadline (*stream, deadlineAfter (connectTimeoutMs));

    const auto connected = stream->connect (nullptr) && ! stream->isError();
    statusCode = stream->getStatusCode();
    watchdog->setDeadline (*stream, 0);

    opened = connected && isSuccessStatus (statusCode);
    return opened;
}

juce::int64 WebRequest::getTotalLength() const
{
    return opened ? stream->getTotalLength() : -1;
}

bool WebRequest::endedCleanly() const
{
    return opened && ! cutOff && ! stream->isError();
}

void WebRequest::limitTransferTime (int transferLimitMs)
{
    if (registered)
        watchdog->setDeadline (*stream, transferLimitMs > 0 ? deadlineAfter (transferLimitMs) : 0);
}

bool WebRequest::readWholeBody (juce::MemoryBlock& body, size_t maxBytes)
{
    if (! opened)
        return false;

    const auto announced = stream->getTotalLength();

    if (announced > 0 && static_cast<juce::uint64> (announced) > maxBytes)
        return false;

    juce::MemoryOutputStream out (body, true);
    char buffer[65536];

    while (! stream->isExhausted())
    {
        const auto n = stream->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        if (out.getDataSize() + static_cast<size_t> (n) > maxBytes)
        {
            cutOff = true;
            return false;
        }

        out.write (buffer, static_cast<size_t> (n));
    }

    out.flush();
    return endedCleanly();
}

juce::MemoryBlock WebRequest::fetchData (const juce::URL& url,
                                         Method method,
                                         int connectTimeoutMs,
                                         int transferLimitMs,
                                         std::function<bool()> shouldAbort)
{
    WebRequest request (url, method, connectTimeoutMs);
    juce::MemoryBlock body;

    if (! request.open (std::move (shouldAbort)))
        return {};

    request.limitTransferTime (transferLimitMs);

    if (! request.readWholeBody (body))
        return {};

    return body;
}

juce::String WebRequest::fetchText (const juce::URL& url, Method method, int connectTimeoutMs)
{
    return fetchText (url, method, connectTimeoutMs, defaultTransferLimitMs);
}

juce::String WebRequest::fetchText (const juce::URL& url,
                                    Method method,
                                    int connectTimeoutMs,
                                    int transferLimitMs,
                                    std::function<bool()> shouldAbort)
{
    const auto body = fetchData (url, method, connectTimeoutMs, transferLimitMs, std::move (shouldAbort));
    return juce::String::createStringFromData (body.getData(), static_cast<int> (body.getSize()));
}

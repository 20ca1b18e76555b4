#pragma once

#include "web/WebRequestWatchdog.h"

/** One HTTP exchange with a web server through JUCE's URL streams (libcurl).

    A GET sends the URL's form fields as the query string, a POST as a URL-encoded body, or as a
    multipart form when the URL carries a file to upload. Only http and https addresses are
    opened. A reply counts only when its status is 2xx: anything else is a failure, like a
    connection that did not open.

    No request can hang its thread: opening ends after the connection time-out, reading ends
    after its transfer limit or its size limit, and the request stops at once (within the
    watchdog's poll and one curl wait) when the juce::Thread that made it is asked to exit or
    when the optional abort check says so.

    A request object belongs to the thread that made it.
*/
class WebRequest
{
public:
    enum class Method
    {
        get,
        post
    };

    /** Largest reply read into memory (text replies and images); a larger one is a failure. */
    static constexpr size_t maxReplyBytes = 16 * 1024 * 1024;

    WebRequest (const juce::URL& url, Method method, int connectTimeoutMs, const juce::String& extraHeaders = {});
    ~WebRequest();

    /** Connects and waits for the reply to begin; true for a 2xx reply. shouldAbort, when
        given, is polled on another thread for as long as the request object lives. */
    bool open (std::function<bool()> shouldAbort = {});

    /** The reply's HTTP status (0 before a reply came). */
    int getStatusCode() const noexcept { return statusCode; }

    /** The reply's announced length, or -1 when the server sent none. */
    juce::int64 getTotalLength() const;

    /** The open reply body, or nullptr when open failed. */
    juce::InputStream* getBody() const noexcept { return opened ? stream.get() : nullptr; }

    /** Whether the body ended as the server meant it to: not cut off, cancelled or refused. */
    bool endedCleanly() const;

    /** Cancels the request when it is still running transferLimitMs from now (0: no limit). */
    void limitTransferTime (int transferLimitMs);

    /** Reads the rest of the body; false when it was cut off, cancelled or above maxBytes. */
    bool readWholeBody (juce::MemoryBlock& body, size_t maxBytes = maxReplyBytes);

    /** Whether the address is one that requests may open (http or https). */
    static bool isFetchable (const juce::URL& url);

    /** The whole reply body of a request, within a transfer limit of transferLimitMs after the
        reply began; empty when it failed in any way. */
    static juce::MemoryBlock fetchData (const juce::URL& url,
                                        Method method,
                                        int connectTimeoutMs,
                                        int transferLimitMs,
                                        std::function<bool()> shouldAbort = {});

    /** As fetchData, decoded as text (UTF-8 unless the reply has a byte-order mark); the
        transfer limit defaults to defaultTransferLimitMs. */
    static juce::String fetchText (const juce::URL& url, Method method, int connectTimeoutMs);
    static juce::String fetchText (const juce::URL& url,
                                   Method method,
                                   int connectTimeoutMs,
                                   int transferLimitMs,
                                   std::function<bool()> shouldAbort = {});

    /** How long a whole reply may take to arrive once it has begun. */
    static constexpr int defaultTransferLimitMs = 20000;

private:
    juce::URL url;
    Method method;
    int connectTimeoutMs;
    std::unique_ptr<juce::WebInputStream> stream;
    juce::SharedResourcePointer<WebRequestWatchdog> watchdog;
    bool registered = false, opened = false, cutOff = false;
    int statusCode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequest)
};

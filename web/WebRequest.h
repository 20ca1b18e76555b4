#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** One HTTP exchange with a web server, described by a juce::URL and sent through libcurl's easy
    interface (JUCE's own curl stream waits 100 ms at the start of every request).

    A GET sends the URL's form fields as the query string, a POST as a URL-encoded body, or as a
    multipart form when the URL carries files to upload, byte for byte as JUCE's streams would.
    Only addresses that ServiceAddresses::isAcceptable takes are opened (https, or plain http to
    a loopback host), wherever they come from. A redirect may not leave https: plain http is
    followed only from a plain http request to a loopback host (a local test service), and only
    to loopback addresses. A reply
    counts only when its status is 2xx and it arrived whole: anything else is a failure, and
    then the body never reaches the caller.

    No request can hang its thread: the reply must begin within the connection time-out and end
    within the transfer limit after that (or the whole exchange within its overall limit), a body
    above the size cap is refused, and the request stops at once when the juce::Thread that runs
    it is asked to exit or when cancel() is called.

    A request object is performed once, by one thread; cancel() may come from any thread.
    socketLock guards the list of open sockets, so that cancel() never touches a closed one.
*/
class WebRequest : private juce::Thread::Listener
{
public:
    enum class Method
    {
        get,
        post
    };

    /** Largest reply read into memory (text replies and images); a larger one is a failure. */
    static constexpr size_t maxReplyBytes = 16 * 1024 * 1024;

    /** How long a streamed reply (a preview) may take to arrive once it has begun. */
    static constexpr int defaultTransferLimitMs = 20000;

    /** Receives the reply body piece by piece, once a 2xx reply has begun; returning false
        stops the request (a failure). */
    using BodySink = std::function<bool (const char* data, size_t size)>;

    WebRequest (const juce::URL& url, Method method, int connectTimeoutMs, const juce::String& extraHeaders = {});
    ~WebRequest() override;

    /** How long the reply may take once it has begun (0: no limit). Set before perform. */
    void limitTransferTime (int transferLimitMs) noexcept { transferLimit = transferLimitMs; }

    /** How long the whole exchange may take, from its start to the reply's last byte (0: no
        limit). Set before perform. */
    void limitTotalTime (int totalLimitMs) noexcept { totalLimit = totalLimitMs; }

    /** Gives up when fewer than bytesPerSecond arrive on average over any stretch of the given
        seconds (by default: no byte within the connection time-out). Set before perform. */
    void giveUpBelow (int bytesPerSecond, int seconds) noexcept
    {
        stallRate = bytesPerSecond;
        stallSeconds = seconds;
    }

    /** The largest body accepted (0: no limit). Set before perform. */
    void limitReplySize (size_t maxBytes) noexcept { sizeLimit = maxBytes; }

    /** Runs the exchange on the calling thread, handing the body to sink; true when a 2xx reply
        arrived whole. */
    bool perform (const BodySink& sink);

    /** Performs the request and collects its whole body; false when it failed in any way or
        the body is above maxBytes. */
    bool readWholeBody (juce::MemoryBlock& body, size_t maxBytes = maxReplyBytes);

    /** Ends a running (or a later) perform as a failure. Any thread. */
    void cancel();

    /** The final reply's HTTP status (0 when no reply came). */
    int getStatusCode() const noexcept { return statusCode; }

    /** The reply's announced length, or -1 when the server sent none; known once the body has
        begun. */
    juce::int64 getTotalLength() const noexcept { return totalLength; }

    /** Whether the address is one that requests may open: ServiceAddresses::isAcceptable. */
    static bool isFetchable (const juce::URL& url);

    /** The whole reply body of a request that must end, reply and all, within timeoutMs and
        keep to the size cap; empty when it failed in any way. */
    static juce::MemoryBlock fetchData (const juce::URL& url, Method method, int timeoutMs);

    /** As fetchData, decoded as text (UTF-8 unless the reply has a byte-order mark). */
    static juce::String fetchText (const juce::URL& url, Method method, int timeoutMs);

    /** As fetchText, but nothing when the request failed: an empty 2xx reply (a 204) is an
        empty text. */
    static std::optional<juce::String> fetchReplyText (const juce::URL& url, Method method, int timeoutMs);

    /** The certificate authorities that https requests trust: the system's when empty, else
        only these (PEM text; a local test service's own certificate). Any thread. */
    static void setCertificateAuthorities (const juce::String& pem);

private:
    struct Transfer;

    /** The whole body of a request as fetchData reads it; nothing when it failed. */
    static std::optional<juce::MemoryBlock> fetchReply (const juce::URL& url, Method method, int timeoutMs);

    void exitSignalSent() override { cancel(); }
    bool runTransfer (Transfer&);

    int openSocket (int family, int type, int protocol);
    void closeSocket (int socket);

    const juce::URL url;
    const Method method;
    const int connectTimeoutMs;
    const juce::String extraHeaders;
    int transferLimit = 0;
    int totalLimit = 0;
    int stallRate = 1, stallSeconds = 0;
    size_t sizeLimit = 0;

    int statusCode = 0;
    juce::int64 totalLength = -1;

    std::atomic<bool> cancelled { false };
    juce::CriticalSection socketLock;
    std::vector<int> openSockets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebRequest)
};

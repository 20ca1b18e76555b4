/*
 * Sends one HTTP exchange through a libcurl easy handle and hands a 2xx reply's body to the
 * caller's sink. perform checks the address and joins the calling juce::Thread as a listener, so
 * an exit request becomes cancel(). It then builds a Transfer on its stack; runTransfer sets the
 * curl options and reads back the status and length. While curl runs, Transfer's callbacks apply
 * the time, size and stop rules. cancel, openSocket and closeSocket share the open-socket list
 * under socketLock, so cancel can shut the sockets curl is blocked on.
 */
#include "web/WebRequest.h"
#include "platform/Utf8Text.h"
#include "web/ServiceAddresses.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace
{
    // juce::URL builds request bodies (URL-encoded fields, multipart uploads) only for its own
    // streams. An explicit instantiation may name a private member (the language exempts it from
    // access checks), which lets a request send exactly the bytes JUCE's stream would.
    using BodyBuilder = void (juce::URL::*) (juce::String&, juce::MemoryBlock&, bool) const;

    // An empty type whose only job is to select the bodyBuilder overload declared below.
    struct BodyBuilderTag
    {
    };

    // Declared here so that runTransfer can call it. Its body is the friend inside
    // BodyBuilderAccess, which is defined once the explicit instantiation below is made.
    BodyBuilder bodyBuilder (BodyBuilderTag);

    template <BodyBuilder member>
    struct BodyBuilderAccess
    {
        // Each instantiation of the template defines this same function, so exactly one
        // instantiation may exist.
        friend BodyBuilder bodyBuilder (BodyBuilderTag) { return member; }
    };

    // Binds bodyBuilder to URL::createHeadersAndPostData. Without this line bodyBuilder has no
    // definition and linking fails.
    template struct BodyBuilderAccess<&juce::URL::createHeadersAndPostData>;

    // Given to curl as CURLOPT_MAXREDIRS, so a chain longer than five redirects makes
    // curl_easy_perform fail.
    constexpr long maxRedirects = 5;

    // Half-open range: a 204 with no body succeeds, while a 304 fails.
    bool isSuccessStatus (int status) { return status >= 200 && status < 300; }

    // Bytes that are no UTF-8 by the one rule of Utf8Text (the framework's own check takes
    // overlong forms and surrogates for text): UTF-16 after its byte-order mark, else one
    // character a byte of Windows code page 1252, up to a zero, which no text holds.
    juce::String textOfOtherBytes (const juce::uint8* bytes, size_t size)
    {
        // size >= 2 keeps the mark check from reading past a one-byte body.
        const auto bigEndianMark = size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes);

        if (bigEndianMark || (size >= 2 && juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
            return Utf8Text::fromUtf16Bytes (bytes + 2, size - 2, bigEndianMark);

        std::vector<juce::juce_wchar> characters;
        characters.reserve (size + 1);

        // The loop stops at the first zero byte. For example, bytes 0x41 0x00 0x42 give just "A".
        for (size_t i = 0; i < size && bytes[i] != 0; ++i)
            characters.push_back (juce::CharacterFunctions::getUnicodeCharFromWindows1252Codepage (bytes[i]));

        return Utf8Text::fromCodePoints (characters);
    }

    // The static keeps the first result. If global init failed once, every later perform fails
    // without trying again.
    bool curlReady()
    {
        // Once per process; a function-local static makes the first call thread-safe.
        static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
        return ready;
    }

    // Process-wide and shared by every request: written by setCertificateAuthorities from any
    // thread, and read once per transfer.
    juce::CriticalSection authorityLock;
    juce::String trustedAuthorities;

    // Returns a copy taken under the lock, so a later call to setCertificateAuthorities cannot
    // change the text a transfer is already using.
    juce::String certificateAuthorities()
    {
        const juce::ScopedLock sl (authorityLock);
        return trustedAuthorities;
    }

    // Redirects stay on https. Only a plain http request to a loopback host (a local test
    // service) may follow plain http, and then only to loopback addresses (onOpenSocket).
    const char* redirectProtocolsFor (const juce::URL& url)
    {
        // Form fields are left out, so only the scheme, host and path decide.
        const auto address = url.toString (false);
        const auto plainLoopback = address.startsWithIgnoreCase ("http://") && ServiceAddresses::isAcceptable (address);
        return plainLoopback ? "http,https" : "https";
    }

    // Unsigned subtraction keeps the difference right across the counter's wrap-around.
    juce::uint32 millisecondsSince (juce::uint32 start) { return juce::Time::getMillisecondCounter() - start; }

    bool isLoopbackAddress (const sockaddr& address)
    {
        if (address.sa_family == AF_INET)
            return (ntohl (reinterpret_cast<const sockaddr_in&> (address).sin_addr.s_addr) >> 24) == 127;

        if (address.sa_family == AF_INET6)
        {
            const auto& ip = reinterpret_cast<const sockaddr_in6&> (address).sin6_addr;
            // Accepts ::1, or an IPv4-mapped ::ffff:127.x.y.z address, where byte 12 is the first
            // IPv4 byte.
            return IN6_IS_ADDR_LOOPBACK (&ip) || (IN6_IS_ADDR_V4MAPPED (&ip) && ip.s6_addr[12] == 127);
        }

        // Every other family counts as not loopback, so a plain-http redirect to such an address
        // is refused.
        return false;
    }
} // namespace

//==============================================================================
struct WebRequest::Transfer
{
    // One curl easy handle and its state for one perform; the callbacks get it back through their
    // user pointers. It lives on perform's stack, so the pointers given to curl stay valid until
    // curl_easy_perform returns.
    Transfer (WebRequest& request, const BodySink& bodySink) : owner (request),
                                                               sink (bodySink)
    {
    }

    // curl_slist_free_all does nothing when given null, so a request that built no header list is
    // handled too.
    ~Transfer()
    {
        curl_slist_free_all (headers);

        if (curl != nullptr)
            curl_easy_cleanup (curl);
    }

    // Polled by the body and progress callbacks. Cancel, thread exit and the total limit apply
    // throughout. Before the first header line only the connection time-out applies; after it, the
    // transfer limit counts from replyBegan.
    bool shouldStop() const
    {
        if (owner.cancelled || juce::Thread::currentThreadShouldExit())
            return true;

        if (owner.totalLimit > 0 && millisecondsSince (start) > (juce::uint32) owner.totalLimit)
            return true;

        if (replyBegan == 0)
            return owner.connectTimeoutMs > 0 && millisecondsSince (start) > (juce::uint32) owner.connectTimeoutMs;

        return owner.transferLimit > 0 && millisecondsSince (replyBegan) > (juce::uint32) owner.transferLimit;
    }

    // The first piece of a body: only a 2xx reply's body is taken.
    bool beginBody()
    {
        long code = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &code);

        // For a non-2xx reply (an error page), onBody returns 0. curl then stops with a write
        // error, and the sink never sees that body.
        if (! isSuccessStatus ((int) code))
            return false;

        curl_off_t length = -1;
        curl_easy_getinfo (curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Published only with a 2xx reply; it stays -1 when the server announced no length.
        owner.totalLength = length;
        bodyBegun = true;
        return true;
    }

    // The third argument is the byte count (curl gives an item size of 1). Returning anything
    // other than size makes curl stop with a write error, which runTransfer reports as a failure.
    static size_t onBody (char* data, size_t, size_t size, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);

        if (! t.bodyBegun && ! t.beginBody())
            return 0;

        // Checked before counting, so a piece is refused whole rather than cut. For example, with
        // a limit of 100 and 60 bytes received, a 50-byte piece is refused. This also catches
        // bodies that announced no length.
        if (t.owner.sizeLimit > 0 && t.received + size > t.owner.sizeLimit)
            return 0;

        t.received += size;
        // A stop request or a sink that returns false both end the transfer as a write error.
        return t.shouldStop() || ! t.sink (data, size) ? 0 : size;
    }

    static size_t onHeader (char*, size_t, size_t size, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);

        // jmax keeps the mark nonzero, since 0 means that no reply has begun. Headers of redirect
        // replies set it too, so the transfer limit counts from the first reply in the chain.
        if (t.replyBegan == 0)
            t.replyBegan = juce::jmax (1u, juce::Time::getMillisecondCounter());

        return size;
    }

    // A nonzero return aborts curl. curl calls this even while no data flows, so the time limits
    // and cancel still apply during a stall.
    static int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Transfer*> (user)->shouldStop() ? 1 : 0;
    }

    // A redirect followed in plain http (only ever from a local test service) stays on this
    // machine's loopback addresses.
    bool isPlainHttpRedirect() const
    {
        // Read as a socket opens. A redirect count above zero together with an http effective
        // address means curl is following a redirect over plain http.
        long redirects = 0;
        char* address = nullptr;
        curl_easy_getinfo (curl, CURLINFO_REDIRECT_COUNT, &redirects);
        curl_easy_getinfo (curl, CURLINFO_EFFECTIVE_URL, &address);
        return redirects > 0 && address != nullptr && juce::String (address).startsWithIgnoreCase ("http://");
    }

    static curl_socket_t onOpenSocket (void* user, curlsocktype, curl_sockaddr* address)
    {
        auto& t = *static_cast<Transfer*> (user);

        // Refusing the socket makes the connection fail, which ends a plain-http hop to any
        // address that is not loopback.
        if (t.isPlainHttpRedirect() && ! isLoopbackAddress (address->addr))
            return CURL_SOCKET_BAD;

        // Opened through the owner, so that cancel() can find the socket and shut it.
        return t.owner.openSocket (address->family, address->socktype, address->protocol);
    }

    // The user pointer here is the WebRequest, set as CURLOPT_CLOSESOCKETDATA, so this cast must
    // match that option.
    static int onCloseSocket (void* user, curl_socket_t socket)
    {
        static_cast<WebRequest*> (user)->closeSocket (socket);
        return 0;
    }

    WebRequest& owner;
    const BodySink& sink;
    // Null when curl_easy_init fails; runTransfer then returns false, and the destructor skips the
    // cleanup.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    juce::MemoryBlock postBody;
    // Set at construction, so the connection and total limits count from the moment perform builds
    // the Transfer.
    const juce::uint32 start = juce::Time::getMillisecondCounter();
    juce::uint32 replyBegan = 0; // 0 until the first header line
    bool bodyBegun = false;
    size_t received = 0;
};

//==============================================================================
WebRequest::WebRequest (const juce::URL& urlToOpen, Method methodToUse, int timeoutMs, const juce::String& headers)
    : url (urlToOpen),
      method (methodToUse),
      connectTimeoutMs (timeoutMs),
      extraHeaders (headers)
{
}

WebRequest::~WebRequest() = default;

bool WebRequest::isFetchable (const juce::URL& url)
{
    // Addresses from replies (downloads, clips, pictures) meet the same rule as the base addresses.
    return ServiceAddresses::isAcceptable (url.toString (false));
}

void WebRequest::setCertificateAuthorities (const juce::String& pem)
{
    const juce::ScopedLock sl (authorityLock);
    trustedAuthorities = pem;
}

bool WebRequest::perform (const BodySink& sink)
{
    // Reset first, so a refused or failed perform reports 0 and -1 instead of stale values.
    statusCode = 0;
    totalLength = -1;

    if (! isFetchable (url) || ! curlReady())
        return false;

    // A thread asked to exit cancels its request at once instead of at the next poll.
    auto* thread = juce::Thread::getCurrentThread();

    if (thread != nullptr)
        thread->addListener (this);

    Transfer transfer (*this, sink);
    // Checked after the listener is added, because an exit requested before that point never
    // reaches cancel.
    const auto succeeded = ! (thread != nullptr && thread->threadShouldExit()) && runTransfer (transfer);

    // Removed before returning, so a later exit signal cannot reach a request that may already be
    // gone.
    if (thread != nullptr)
        thread->removeListener (this);

    return succeeded;
}

bool WebRequest::runTransfer (Transfer& transfer)
{
    auto* curl = transfer.curl;

    if (curl == nullptr || cancelled)
        return false;

    const auto post = method == Method::post;
    // A GET carries the form fields in the query string. A POST leaves them out, and bodyBuilder
    // puts them into the body instead.
    const auto address = url.toString (! post);
    auto headerText = extraHeaders;

    // Makes sure the headers that bodyBuilder appends start on a line of their own.
    if (headerText.isNotEmpty() && ! headerText.endsWithChar ('\n'))
        headerText << "\r\n";

    if (post)
        (url.*bodyBuilder (BodyBuilderTag {})) (headerText, transfer.postBody, true);

    // Each non-empty line becomes one curl header.
    for (const auto& line : juce::StringArray::fromLines (headerText))
        // curl counts the body itself.
        if (line.trim().isNotEmpty() && ! line.startsWithIgnoreCase ("Content-length:"))
            transfer.headers = curl_slist_append (transfer.headers, line.trim().toRawUTF8());

    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    const auto authorities = certificateAuthorities();
    // Defaults to the connection time-out rounded up to whole seconds, and at least 1. For
    // example, 10000 ms gives 10 and 500 ms gives 1.
    const auto silenceSeconds = (long) juce::jmax (1, stallSeconds > 0 ? stallSeconds : (connectTimeoutMs + 999) / 1000);

    curl_easy_setopt (curl, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocolsFor (url));
    curl_easy_setopt (curl, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, transfer.headers);

    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs);
    // With the default rate of 1, the request fails when no byte at all arrives for
    // silenceSeconds.
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_LIMIT, (long) juce::jmax (1, stallRate));
    curl_easy_setopt (curl, CURLOPT_LOW_SPEED_TIME, silenceSeconds);

    // curl cannot measure from the first header, so when only a transfer limit is set it gets an
    // outer bound instead. For example, connect 10000 plus transfer 20000 gives 30000 ms;
    // shouldStop applies the exact rule.
    if (totalLimit > 0)
        curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, (long) totalLimit);
    else if (transferLimit > 0)
        curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, (long) connectTimeoutMs + transferLimit);

    // Lets curl refuse a body whose announced length is too large before any of it arrives.
    if (sizeLimit > 0)
        curl_easy_setopt (curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) sizeLimit);

    if (authorities.isNotEmpty())
    {
        // CURL_BLOB_COPY makes curl copy the bytes, so authorities need not outlive the setopt
        // call.
        curl_blob blob { const_cast<char*> (authorities.toRawUTF8()), authorities.getNumBytesAsUTF8(), CURL_BLOB_COPY };
        curl_easy_setopt (curl, CURLOPT_CAINFO_BLOB, &blob);
    }

    if (post)
    {
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) transfer.postBody.getSize());
        // curl does not copy the body, and postBody lives in the Transfer until the perform ends.
        // An empty body passes a non-null "", so the request stays a zero-length POST.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, transfer.postBody.getSize() > 0 ? transfer.postBody.getData() : "");
    }
    else
    {
        curl_easy_setopt (curl, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, Transfer::onBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, Transfer::onHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, Transfer::onProgress);
    curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_OPENSOCKETFUNCTION, Transfer::onOpenSocket);
    curl_easy_setopt (curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt (curl, CURLOPT_CLOSESOCKETFUNCTION, Transfer::onCloseSocket);
    // This is the WebRequest, matching the cast in onCloseSocket.
    curl_easy_setopt (curl, CURLOPT_CLOSESOCKETDATA, this);

    const auto result = curl_easy_perform (curl);

    long code = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &code);
    // The status of the last reply, after any redirects.
    statusCode = (int) code;

    // For a non-2xx or bodiless reply the length is read here; once a 2xx body has begun,
    // beginBody has already set it.
    if (! transfer.bodyBegun)
    {
        curl_off_t length = -1;
        curl_easy_getinfo (curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        totalLength = length;
    }

    // cancelled is checked as well, so a cancel that arrives just as curl finishes still counts as
    // a failure.
    return result == CURLE_OK && isSuccessStatus (statusCode) && ! cancelled;
}

void WebRequest::cancel()
{
    // Because the lock is held, no socket can be closed while this loop shuts the sockets. Any
    // openSocket after this sees cancelled and refuses.
    const juce::ScopedLock sl (socketLock);
    cancelled = true;

    // curl may be waiting on a socket for up to a second; a shut socket wakes it at once.
    for (auto socket : openSockets)
        ::shutdown (socket, SHUT_RDWR);
}

int WebRequest::openSocket (int family, int type, int protocol)
{
    const juce::ScopedLock sl (socketLock);

    if (cancelled)
        return CURL_SOCKET_BAD;

    // SOCK_CLOEXEC keeps the socket out of child processes.
    const auto socket = ::socket (family, type | SOCK_CLOEXEC, protocol);

    if (socket != CURL_SOCKET_BAD)
        openSockets.push_back (socket);

    return socket;
}

void WebRequest::closeSocket (int socket)
{
    const juce::ScopedLock sl (socketLock);
    // The socket is removed under the lock before it is closed, so cancel never shuts a descriptor
    // number that the OS has already handed out again.
    openSockets.erase (std::remove (openSockets.begin(), openSockets.end(), socket), openSockets.end());
    ::close (socket);
}

bool WebRequest::readWholeBody (juce::MemoryBlock& body, size_t maxBytes)
{
    // Replaces any size limit set earlier.
    limitReplySize (maxBytes);
    // Writes from the start of the block instead of appending to it.
    juce::MemoryOutputStream out (body, false);
    return perform ([&out] (const char* data, size_t size) { return out.write (data, size); });
}

//==============================================================================
juce::MemoryBlock WebRequest::fetchData (const juce::URL& url, Method method, int timeoutMs)
{
    // Failure and an empty reply both give an empty block here; fetchReply tells them apart.
    return fetchReply (url, method, timeoutMs).value_or (juce::MemoryBlock());
}

juce::String WebRequest::fetchText (const juce::URL& url, Method method, int timeoutMs)
{
    return fetchReplyText (url, method, timeoutMs).value_or (juce::String());
}

std::optional<juce::MemoryBlock> WebRequest::fetchReply (const juce::URL& url, Method method, int timeoutMs)
{
    // The caller waits for the whole reply, so its time-out bounds the whole exchange.
    WebRequest request (url, method, timeoutMs);
    // One value bounds both the connection and the whole exchange; for example, 5000 ms covers
    // connecting and the last byte alike.
    request.limitTotalTime (timeoutMs);

    juce::MemoryBlock body;

    if (! request.readWholeBody (body))
        return std::nullopt;

    return body;
}

std::optional<juce::String> WebRequest::fetchReplyText (const juce::URL& url, Method method, int timeoutMs)
{
    const auto body = fetchReply (url, method, timeoutMs);

    if (! body.has_value())
        return std::nullopt;

    auto* bytes = static_cast<const juce::uint8*> (body->getData());
    auto size = body->getSize();

    // A UTF-8 byte-order mark is no part of the text; only what follows it is read.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    // A body that is empty, or holds only a byte-order mark, gives an empty text rather than a
    // failure.
    if (size == 0)
        return juce::String();

    if (const auto text = Utf8Text::decode (bytes, size))
        return *text;

    // Reached only when strict UTF-8 decoding refuses the bytes.
    return textOfOtherBytes (bytes, size);
}

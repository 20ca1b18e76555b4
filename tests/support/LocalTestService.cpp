#include "support/LocalTestService.h"
#include "support/MessagePump.h"
#include "web/ServiceAddresses.h"
#include "web/WebRequest.h"

#include <juce_graphics/juce_graphics.h>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

namespace
{
    // Splits a query or url-encoded body on "&" with no quote characters and unescapes each side.
    // Empty tokens, as in "a=1&&b=2", are skipped. A token without "=" becomes a name with an
    // empty value, so "flag" gives ("flag", "").
    std::vector<std::pair<std::string, std::string>> parseFields (const std::string& text)
    {
        std::vector<std::pair<std::string, std::string>> fields;

        for (const auto& pair : juce::StringArray::fromTokens (juce::String (text), "&", ""))
        {
            if (pair.isEmpty())
                continue;

            const auto name = juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false));
            const auto value = juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false));
            fields.emplace_back (name.toStdString(), value.toStdString());
        }

        return fields;
    }

    // Returns a quoted JSON string literal with its escapes, so request values that hold quotes or
    // control characters still yield well-formed replies.
    std::string jsonString (const std::string& text)
    {
        return juce::JSON::toString (juce::var (juce::String (text))).toStdString();
    }

    // An 8 x 8 PNG, for the picture requests.
    std::string smallPicture()
    {
        juce::Image picture (juce::Image::RGB, 8, 8, true);
        picture.clear (picture.getBounds(), juce::Colours::orange);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (picture, png);
        return std::string (static_cast<const char*> (png.getData()), png.getDataSize());
    }

    struct Reply
    {
        std::string body, contentType;
    };

    // A fresh key and a self-signed certificate for 127.0.0.1, which requests then trust.
    struct Certificate
    {
        Certificate()
        {
            // Version value 2 selects an X.509 v3 certificate, which the extensions below need.
            // Validity runs from an hour before now to a day after.
            X509_set_version (cert, 2);
            ASN1_INTEGER_set (X509_get_serialNumber (cert), 1);
            X509_gmtime_adj (X509_getm_notBefore (cert), -3600);
            X509_gmtime_adj (X509_getm_notAfter (cert), 24 * 3600);
            X509_set_pubkey (cert, key);

            auto* name = X509_get_subject_name (cert);
            X509_NAME_add_entry_by_txt (name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*> ("127.0.0.1"), -1, -1, 0);
            X509_set_issuer_name (cert, name);

            X509V3_CTX context;
            X509V3_set_ctx_nodb (&context);
            X509V3_set_ctx (&context, cert, cert, nullptr, nullptr, 0);

            // The IP subject alternative name lets a client match the address 127.0.0.1. CA:TRUE
            // lets this self-signed certificate also act as the authority that is trusted.
            for (auto [nid, value] : { std::pair<int, const char*> { NID_subject_alt_name, "IP:127.0.0.1" },
                                       std::pair<int, const char*> { NID_basic_constraints, "critical,CA:TRUE" } })
            {
                auto* extension = X509V3_EXT_conf_nid (nullptr, &context, nid, value);
                X509_add_ext (cert, extension, -1);
                X509_EXTENSION_free (extension);
            }

            X509_sign (cert, key, EVP_sha256());
        }

        ~Certificate()
        {
            X509_free (cert);
            EVP_PKEY_free (key);
        }

        // Writes the certificate into a memory BIO and copies its PEM text out before the BIO is
        // freed.
        std::string pem() const
        {
            auto* bio = BIO_new (BIO_s_mem());
            PEM_write_bio_X509 (bio, cert);
            char* data = nullptr;
            const auto size = BIO_get_mem_data (bio, &data);
            std::string text (data, (size_t) size);
            BIO_free (bio);
            return text;
        }

        // These default member initializers run before the constructor body, key before cert in
        // declaration order, so the body can sign with both.
        EVP_PKEY* key = EVP_EC_gen ("P-256");
        X509* cert = X509_new();
    };

    std::unique_ptr<httplib::Server> makeServer (LocalTestService::Scheme scheme)
    {
        if (scheme == LocalTestService::Scheme::http)
            return std::make_unique<httplib::Server>();

        // For https, the new certificate's PEM is handed to WebRequest::setCertificateAuthorities
        // before the server starts. The destructor hands it an empty string again.
        const Certificate certificate;
        WebRequest::setCertificateAuthorities (certificate.pem());
        return std::make_unique<httplib::SSLServer> (certificate.cert, certificate.key);
    }

    // The usual answer of each path, with the reply keys the client reads.
    Reply usualReply (const LocalTestService::RecordedRequest& r)
    {
        const auto& path = r.path;
        const std::string json = "application/json";

        if (path == "/presets/get_preset/")
            return { "{\"id\": 12, \"name\": " + jsonString (r.hasField ("preset_name") ? r.field ("preset_name") : "Preset " + r.field ("preset_id"))
                         + ", \"preset_name\": " + jsonString (r.field ("preset_name")) + ", \"pack\": \"Factory\", \"userId\": 5, \"owned\": 1}",
                     json };

        if (path == "/audioclip/get_audio_info/")
            return { "{\"id\": " + (r.hasField ("id") ? r.field ("id") : std::string ("7")) + ", \"title\": " + jsonString (r.field ("title"))
                         + ", \"download_link\": \"/media/clips/clip.wav\", \"preview_link\": \"/media/clips/clip_p.mp3\"}",
                     json };

        if (path == "/presets/download_preset/")
            return { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset product_name=" + jsonString (r.field ("product_name"))
                         + " preset_name=" + jsonString (r.field ("preset_name")) + "><state/></Preset>\n",
                     "application/octet-stream" };

        if (path == "/presets/get_pack/")
        {
            const auto id = r.field ("pack_id");
            // A pack id that is empty or not all digits falls back to 3, so the reply stays valid
            // JSON. For example, "abc" gives "id": 3.
            const auto numericId = ! id.empty() && juce::String (id).containsOnly ("0123456789") ? id : std::string ("3");
            return { "{\"id\": " + numericId + ", \"name\": " + jsonString (r.hasField ("pack_name") ? r.field ("pack_name") : "Keys")
                         + ", \"price\": 0, \"presets\": [{\"name\": \"Lead\"}]}",
                     json };
        }

        if (path == "/customer/get_info/")
            return { "{\"email\": " + jsonString (r.field ("user_email")) + ", \"name\": \"Test User\", \"balance\": 10}", json };

        if (path == "/presets/upload_preset/")
            return { "{\"success\": 1, \"id\": 99}", json };

        if (path == "/registration/get_user_info/")
            return { "{\"userId\": 42, \"email\": " + jsonString (r.field ("user_email")) + ", \"name\": \"Test User\", \"headline\": \"\", \"url\": \"\"}",
                     json };

        if (path == "/presets/get_presets/")
            return { "{\"presets\": [{\"id\": 21, \"name\": \"Lead\"}, {\"id\": 22, \"name\": \"Pad\"}], \"pagination\": {\"page\": "
                         + (r.hasField ("page") ? r.field ("page") : std::string ("1")) + ", \"pages\": 3}}",
                     json };

        if (path == "/presets/list_packs/")
            return { "{\"packs\": [{\"name\": \"Keys\", \"presets\": [\"Lead\", \"Pad\"]}]}", json };

        if (path == "/presets/purchase/")
            return { "{\"balance\": 10}", json };

        if (path == "/customer/register/" || path == "/customer/login/")
            return { "{\"id\": 42, \"email\": " + jsonString (r.field ("email")) + ", \"name\": \"Test User\"}", json };

        if (path == "/producer/get_producer_info/")
            return { "{\"id\": " + jsonString (r.field ("id")) + ", \"label_name\": \"Test Label\", \"headline\": \"Beats\", \"url\": \"\"}", json };

        if (path == "/registration/get_profile_image/" || path == "/producer/get_producer_image/")
            return { smallPicture(), "image/png" };

        if (path == "/send_error_email/" || path == "/crashlogs/report_crash/" || path == "/usage/start_session/" || path == "/presets/add_preset_to_pack/"
            || path == "/registration/set_user_info/" || path == "/registration/upload_profile_image/" || path == "/presets/delete/")
            return { "{\"success\": 1}", json };

        return {};
    }
} // namespace

// Looks in query fields, then form fields, then multipart parts without a file name, and returns
// the first match. A missing field and an empty one both give "", so callers use hasField to tell
// them apart.
std::string LocalTestService::RecordedRequest::field (const std::string& name) const
{
    for (const auto* list : { &queryFields, &formFields })
        for (const auto& f : *list)
            if (f.first == name)
                return f.second;

    for (const auto& p : parts)
        if (p.name == name && p.fileName.empty())
            return p.content;

    return {};
}

bool LocalTestService::RecordedRequest::hasField (const std::string& name) const
{
    for (const auto* list : { &queryFields, &formFields })
        for (const auto& f : *list)
            if (f.first == name)
                return true;

    for (const auto& p : parts)
        if (p.name == name && p.fileName.empty())
            return true;

    return false;
}

// Names come in that order, and duplicates are kept. Parts that carry a file name are left out, as
// in field().
std::vector<std::string> LocalTestService::RecordedRequest::fieldNames() const
{
    std::vector<std::string> names;

    for (const auto* list : { &queryFields, &formFields })
        for (const auto& f : *list)
            names.push_back (f.first);

    for (const auto& p : parts)
        if (p.fileName.empty())
            names.push_back (p.name);

    return names;
}

// Unlike field(), this matches file parts as well.
const LocalTestService::Part* LocalTestService::RecordedRequest::part (const std::string& name) const
{
    for (const auto& p : parts)
        if (p.name == name)
            return &p;

    return nullptr;
}

struct LocalTestService::Impl
{
    explicit Impl (Scheme scheme) : server (makeServer (scheme)) {}

    std::unique_ptr<httplib::Server> server;
    std::thread listener;

    // The mutex and condition variable are mutable so that the const query methods can lock and
    // wait.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, Script> scripts;
    // Queued scripts for a path are used one per request before the standing script in scripts.
    std::map<std::string, std::deque<Script>> scriptsInTurn;
    std::map<std::string, Reply> files;
    // The count of releases not yet used by held requests, per path.
    std::map<std::string, int> releases;
    std::vector<RecordedRequest> records;
    bool stopping = false;
    bool activated = false;

    // Waits for a while unless the service is being stopped; false when it is.
    bool pause (int ms)
    {
        std::unique_lock<std::mutex> l (lock);
        // wait_for with a predicate returns true when stopping became true, so pause (50) normally
        // sleeps 50 ms and returns true.
        return ! changed.wait_for (l, std::chrono::milliseconds (ms), [this] { return stopping; });
    }

    // Waits until the test releases the path once; false when the service is being stopped.
    bool waitForRelease (const std::string& path)
    {
        std::unique_lock<std::mutex> l (lock);
        // The map entry is created at 0 on first use. Each release lets exactly one held request
        // through, so two releases let two through.
        changed.wait (l, [&] { return stopping || releases[path] > 0; });

        if (stopping)
            return false;

        --releases[path];
        return true;
    }

    static RecordedRequest recordOf (const httplib::Request& req)
    {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        // The query is the text after the first "?" of the target. Multipart parts are kept whole,
        // other POST bodies are parsed as form fields, and GET bodies are not read.
        r.query = req.target.find ('?') != std::string::npos ? req.target.substr (req.target.find ('?') + 1) : std::string();
        r.queryFields = parseFields (r.query);

        if (req.is_multipart_form_data())
        {
            for (const auto& [name, file] : req.files)
                r.parts.push_back ({ file.name, file.filename, file.content_type, file.content });
        }
        else if (req.method == "POST")
        {
            r.formFields = parseFields (req.body);
        }

        return r;
    }

    void handle (const httplib::Request& req, httplib::Response& res)
    {
        const auto r = recordOf (req);

        Script s;
        Reply reply;
        bool scripted = false;

        // A request takes its script as it is recorded: a test that has seen it arrive and scripts
        // the path for the next one never hands it this one's reply.
        {
            // Recording and picking the script happen under one lock, so a test that waits for
            // this record and then scripts the path affects only later requests.
            const std::lock_guard<std::mutex> l (lock);
            records.push_back (r);

            if (auto turn = scriptsInTurn.find (r.path); turn != scriptsInTurn.end() && ! turn->second.empty())
            {
                s = turn->second.front();
                turn->second.pop_front();
                scripted = true;
            }
            else if (auto it = scripts.find (r.path); it != scripts.end())
            {
                s = it->second;
                scripted = true;
            }

            if (auto it = files.find (r.path); it != files.end())
                reply = it->second;
        }

        // Notifying after the lock is released wakes waitForRequests. Handlers waiting in pause or
        // waitForRelease recheck their predicates and go back to waiting.
        changed.notify_all();

        // A served file wins over the usual reply only when it has a content type. A script's body
        // and content type then override either one.
        if (reply.contentType.empty())
            reply = usualReply (r);

        if (! s.body.empty())
            reply.body = s.body;

        if (! s.contentType.empty())
            reply.contentType = s.contentType;

        // A path that is neither scripted, served with a content type nor known to usualReply gets
        // 404. A scripted path keeps the script's status even without content.
        if (reply.contentType.empty() && ! scripted)
            s.status = 404;

        // Holding and delaying come before any status or body is set. When the service stops
        // meanwhile, the handler returns with the response untouched.
        if (s.held && ! waitForRelease (r.path))
            return;

        if (s.delayMs > 0 && ! pause (s.delayMs))
            return;

        res.status = s.status;

        if (! s.location.empty())
            res.set_header ("Location", s.location);

        switch (s.failure)
        {
            case Failure::none:
                res.set_content (reply.body, reply.contentType.empty() ? "text/plain" : reply.contentType.c_str());
                break;

            // Only GET is refused, with 405 and no body. Other methods get the usual content.
            case Failure::refuseGet:
                if (req.method == "GET")
                    res.status = 405;
                else
                    res.set_content (reply.body, reply.contentType.c_str());
                break;

            case Failure::htmlPage:
                res.set_content ("<!DOCTYPE html><html><head><title>Error</title></head><body><h1>Something went wrong</h1></body></html>",
                                 "text/html");
                break;

            case Failure::garbage:
                res.set_content (std::string ("\x89\x01garbage\xff\xfe not json ", 22) + std::string (100, '\x07'), "application/octet-stream");
                break;

            case Failure::dropConnection:
            {
                // The declared length is the full body, but the provider writes half on its first
                // call and returns false, so the reply ends short of its stated length. An empty
                // reply is replaced by 4000 bytes so there is something to cut.
                auto body = reply.body.empty() ? std::string (4000, 'x') : reply.body;
                res.set_content_provider (body.size(), "application/octet-stream", [body] (size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0)
                        sink.write (body.data(), body.size() / 2);

                    return false;
                });
                break;
            }

            case Failure::noLength:
            {
                auto body = reply.body;
                // The content is chunked with no Content-Length, at most 1000 bytes per call.
                // done() is called once the offset reaches the end.
                res.set_chunked_content_provider (reply.contentType.c_str(), [body] (size_t offset, httplib::DataSink& sink) {
                    if (offset < body.size())
                        sink.write (body.data() + offset, std::min<size_t> (1000, body.size() - offset));
                    else
                        sink.done();

                    return true;
                });
                break;
            }

            case Failure::trickle:
            {
                auto body = reply.body.empty() ? std::string (100000, ' ') : reply.body;
                const auto interval = s.trickleIntervalMs;
                const auto chunk = std::max<size_t> (1, s.trickleChunkBytes);
                // Each call first waits the interval, which ends the reply early if the service is
                // stopping, then writes up to chunk bytes. For example, the 100000-byte default
                // with 1000-byte chunks takes 100 writes.
                res.set_content_provider (body.size(), reply.contentType.c_str(), [this, body, interval, chunk] (size_t offset, size_t, httplib::DataSink& sink) {
                    if (! pause (interval))
                        return false;

                    sink.write (body.data() + offset, std::min (chunk, body.size() - offset));
                    return true;
                });
                break;
            }

            case Failure::emptyBody:
                res.set_content ("", "application/json");
                break;

            case Failure::hugeBody:
            {
                const auto size = s.hugeBodyBytes;
                // Writes the shared 65536-space filler until the declared size is reached, so no
                // body of that size is ever held in memory.
                res.set_content_provider (size, "application/json", [size] (size_t offset, size_t, httplib::DataSink& sink) {
                    static const std::string filler (65536, ' ');
                    sink.write (filler.data(), std::min (filler.size(), size - offset));
                    return true;
                });
                break;
            }
        }
    }
};

LocalTestService::LocalTestService (Scheme schemeToUse) : impl (std::make_unique<Impl> (schemeToUse)),
                                                          scheme (schemeToUse)
{
    auto handler = [this] (const httplib::Request& req, httplib::Response& res) { impl->handle (req, res); };
    // The ".*" pattern routes every GET and POST path to handle().
    impl->server->Get (".*", handler);
    impl->server->Post (".*", handler);

    // A thread for every connection a test may hold open at once (silent replies, trickles,
    // idle keep-alives): a request queued behind them would never be recorded before its
    // client gave up.
    impl->server->new_task_queue = [] { return new httplib::ThreadPool (64); };

    // Port 0 semantics: the server picks a free port on the loopback address, and getAddress
    // reports it.
    port = impl->server->bind_to_any_port ("127.0.0.1");
    impl->listener = std::thread ([this] { impl->server->listen_after_bind(); });

    // Waiting for is_running means a request sent right after construction finds the server
    // listening.
    while (! impl->server->is_running())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// stopping is set under the lock and the waiters are notified before server->stop(), so held,
// paused and trickling handlers end and join() can return.
LocalTestService::~LocalTestService()
{
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->stopping = true;
    }

    impl->changed.notify_all();
    impl->server->stop();
    impl->listener.join();

    // The active addresses are reset only if activate() pointed them here. The trusted authorities
    // are cleared only when makeServer set them for https.
    if (impl->activated)
        ServiceAddresses::setActive (ServiceAddresses());

    if (scheme == Scheme::https)
        WebRequest::setCertificateAuthorities ({});
}

juce::String LocalTestService::getAddress() const
{
    return juce::String (scheme == Scheme::https ? "https" : "http") + "://127.0.0.1:" + juce::String (port);
}

void LocalTestService::activate()
{
    // All three service addresses point at this one server.
    ServiceAddresses::setActive (ServiceAddresses (getAddress(), getAddress(), getAddress()));
    impl->activated = true;
}

void LocalTestService::script (const std::string& path, Script s)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    // This replaces any earlier standing script for the path. Scripts queued with scriptInTurn
    // still go first.
    impl->scripts[path] = std::move (s);
}

void LocalTestService::scriptInTurn (const std::string& path, std::vector<Script> inTurn)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    // This replaces the whole queue for the path, dropping scripts not yet used.
    impl->scriptsInTurn[path] = std::deque<Script> (inTurn.begin(), inTurn.end());
}

void LocalTestService::release (const std::string& path)
{
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        ++impl->releases[path];
    }

    impl->changed.notify_all();
}

// The body and content type are served as they are given. A non-empty content type keeps
// usualReply from answering, but a script may still override either field.
void LocalTestService::serveFile (const std::string& path, const std::string& content, const std::string& contentType)
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->files[path] = { content, contentType };
}

std::vector<LocalTestService::RecordedRequest> LocalTestService::requests() const
{
    const std::lock_guard<std::mutex> l (impl->lock);
    // Returns a copy taken under the lock, so callers read it without holding the mutex.
    return impl->records;
}

std::vector<LocalTestService::RecordedRequest> LocalTestService::requestsTo (const std::string& path) const
{
    std::vector<RecordedRequest> matching;

    for (auto& r : requests())
        if (r.path == path)
            matching.push_back (r);

    return matching;
}

bool LocalTestService::waitForRequests (const std::string& path, size_t count, int boundMs) const
{
    // On the message thread, the wait pumps messages instead of blocking the thread on the
    // condition variable.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return pumpMessagesUntil ([&] { return requestsTo (path).size() >= count; }, boundMs);

    std::unique_lock<std::mutex> l (impl->lock);

    // Like the message pump's bounds, only a hang guard: sanitizer builds on a busy machine run slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    boundMs *= 4;
#endif

    // Notified by handle(), the predicate counts records for the path. On timeout, wait_for
    // returns the predicate's last value, so false means fewer than count arrived.
    return impl->changed.wait_for (l, std::chrono::milliseconds (boundMs), [&] {
        return std::count_if (impl->records.begin(), impl->records.end(), [&] (const RecordedRequest& r) { return r.path == path; })
               >= (std::ptrdiff_t) count;
    });
}

// Only records are cleared. Scripts, files and pending releases stay as they are.
void LocalTestService::clearRecords()
{
    const std::lock_guard<std::mutex> l (impl->lock);
    impl->records.clear();
}

juce::String LocalTestService::deadAddress()
{
    // A port that was free a moment ago and is closed again: connections are refused at once.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto closedPort = probe.getBoundPort();
    probe.close();

    return "http://127.0.0.1:" + juce::String (closedPort);
}

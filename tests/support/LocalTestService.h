#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** The project's stand-in for the maker's web service: a real HTTP server on 127.0.0.1 at a
    free port, started by the test that owns it and stopped with it.

    It speaks plain http, or https with a certificate for 127.0.0.1 that it makes itself; while
    an https service lives, web requests trust that certificate alone (one at a time).

    It answers every request path of the web client with the reply keys the client reads, serves
    files for downloads, records every request it receives, and can be scripted per path to fail
    in the ways real servers do (a status code, a delay, a dropped connection, no length, a slow
    trickle, an HTML page, garbage, a huge body, an empty body, or refusing GET), or to hold a
    reply until the test releases it.

    All functions may be called from any thread; a lock guards the scripts and the records.
*/
class LocalTestService
{
public:
    struct Part
    {
        std::string name, fileName, contentType, content;
    };

    struct RecordedRequest
    {
        std::string method, path, query;
        std::vector<std::pair<std::string, std::string>> queryFields; // in the order sent
        std::vector<std::pair<std::string, std::string>> formFields;  // URL-encoded body, in order
        std::vector<Part> parts;                                      // multipart form parts

        /** The value of a field from the query, the form body or a multipart text part. */
        std::string field (const std::string& name) const;
        bool hasField (const std::string& name) const;

        /** The names of the query or form fields, in the order sent. */
        std::vector<std::string> fieldNames() const;

        const Part* part (const std::string& name) const;
    };

    enum class Failure
    {
        none,
        dropConnection, // announces a length, sends half the body, closes
        noLength,       // chunked: no Content-Length
        trickle,        // the body trickleChunkBytes at a time, trickleIntervalMs apart
        htmlPage,       // an HTML error page
        garbage,        // bytes that are neither JSON nor an image
        hugeBody,       // hugeBodyBytes of filler
        emptyBody,      // the status with no body at all
        refuseGet       // 405 to a GET; a POST is answered
    };

    struct Script
    {
        int status = 200;
        int delayMs = 0; // before the reply's headers
        Failure failure = Failure::none;
        int trickleIntervalMs = 50;
        size_t hugeBodyBytes = 20 * 1024 * 1024;
        std::string body;        // replaces the path's usual reply when not empty
        std::string contentType; // defaults to the usual reply's type
        size_t trickleChunkBytes = 1;
        std::string location; // a Location header, for redirects
        bool held = false;    // waits for release (or the service's end) before the reply
    };

    enum class Scheme
    {
        http,
        https
    };

    explicit LocalTestService (Scheme scheme = Scheme::http);
    ~LocalTestService();

    int getPort() const noexcept { return port; }

    /** "http://127.0.0.1:<port>", or https. */
    juce::String getAddress() const;

    /** Makes this service the web client's service and marketplace address until destroyed. */
    void activate();

    /** Scripts every later request to a path (the path as the client sends it, e.g.
        "/presets/get_preset/"). */
    void script (const std::string& path, Script script);

    /** Scripts the next requests to a path, one script each in this order; once they are used
        up, the path's script (or its usual reply) answers again. */
    void scriptInTurn (const std::string& path, std::vector<Script> inTurn);

    /** Lets one held request to the path go on (see Script::held): the oldest one waiting, or
        the next one to come. */
    void release (const std::string& path);

    /** Serves a file's bytes at a path (for downloads and images). */
    void serveFile (const std::string& path, const std::string& content, const std::string& contentType = "application/octet-stream");

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo (const std::string& path) const;

    /** Waits until count requests to path arrived; false after the bound. On the message thread
        it keeps dispatching, since what sends a request (a worker the idle timer starts, a
        posted step) may need that thread. */
    bool waitForRequests (const std::string& path, size_t count, int boundMs = 10000) const;

    void clearRecords();

    /** An address on this machine where nothing listens. */
    static juce::String deadAddress();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    Scheme scheme;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (LocalTestService)
};

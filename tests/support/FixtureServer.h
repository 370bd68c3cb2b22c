#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib
{
class Server;
struct Response;
}

namespace strumwell::test
{
// Serves a fixture folder over HTTP on 127.0.0.1 (GET only), at a port the OS picks unless one
// is given. Switches per path (as requested, e.g. "/archive/STRUMWELL/AppVersion.lst"): 404, an
// HTML error page in place of the file, an empty body, a body of the test's own, a delay, and the
// ways a server misbehaves: a body that drips, no answer at all, a huge Content-Length, a body
// without end, a redirect. clearSwitches() mends every path (a request waiting on a switch goes
// on as a normal one); stop() makes it unreachable (connections refused) and start() brings it
// back on the same port. Every request is logged, with the host name it was sent to.
// In the list texts and pages it serves (.lst, .json, .txt, .html) "http://127.0.0.1/" becomes its own
// origin and "http://localhost/" the same under the name localhost, so the absolute addresses reach
// it at whatever port it has.
class FixtureServer
{
public:
    explicit FixtureServer (std::string rootFolder, int port = 0);
    ~FixtureServer();
    FixtureServer (const FixtureServer&) = delete;
    FixtureServer& operator= (const FixtureServer&) = delete;

    bool start();
    void stop();
    bool isRunning() const;

    int port() const { return boundPort; }
    std::string origin() const; // "http://127.0.0.1:<port>"

    void setNotFound (const std::string& path);
    void setHtmlPage (const std::string& path, int status = 200);
    void setEmptyBody (const std::string& path);
    void setBody (const std::string& path, const std::string& body); // served with status 200
    void setDelay (const std::string& path, int milliseconds); // "" delays every path
    // The reply's bytes, `bytes` every `everyMs` (its Content-Length is the true one).
    void setDrip (const std::string& path, int bytes, int everyMs);
    // The request is read and never answered.
    void setNoAnswer (const std::string& path);
    // Headers that announce `length` bytes, a few bytes, and then nothing.
    void setAnnouncedLength (const std::string& path, long long length);
    // A chunked body (no Content-Length) that never ends.
    void setEndlessBody (const std::string& path);
    // A redirect to `location`; "http://localhost/" in it becomes this server under that name.
    void setRedirect (const std::string& path, const std::string& location, int status = 302);
    void clearSwitches();

    std::vector<std::string> requestLog() const; // "GET /path", oldest first
    int requestCount (const std::string& path) const;
    // The Host header of each request for path, oldest first.
    std::vector<std::string> requestHosts (const std::string& path) const;
    void clearRequestLog();

private:
    struct Switch
    {
        bool notFound = false;
        int htmlStatus = 0; // 0: no HTML page
        bool emptyBody = false;
        bool customBody = false;
        std::string body;
        int delayMs = 0;
        int dripBytes = 0;
        int dripEveryMs = 0;
        bool noAnswer = false;
        long long announcedLength = -1;
        bool endless = false;
        std::string redirectTo;
        int redirectStatus = 302;
    };

    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType;
        std::string location;
        Switch rule;
    };

    Switch switchFor (const std::string& path) const;
    Reply handle (const std::string& method, const std::string& path, const std::string& host);
    void deliver (const std::string& path, Reply reply, httplib::Response& response);
    bool isStopping() const;
    bool waitUnlessStopping (int milliseconds);
    // Waits while the path's switch still says `held` (true) and the server runs; false on stop.
    bool waitWhile (const std::string& path, bool (*held) (const Switch&), int milliseconds);

    std::string root;
    int boundPort = 0;

    mutable std::mutex lock;
    std::condition_variable stopping;
    bool stopRequested = false;
    std::map<std::string, Switch> switches;
    std::vector<std::string> log;
    std::vector<std::string> hosts; // one per entry of log

    std::unique_ptr<httplib::Server> server;
    std::thread listener;
};
} // namespace strumwell::test

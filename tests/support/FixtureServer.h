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
}

namespace strumwell::test
{
// Serves a fixture folder over HTTP on 127.0.0.1 (GET only), at a port the OS picks unless one
// is given. Switches per path (as requested, e.g. "/archive/STRUMWELL/AppVersion.lst"): 404, an
// HTML error page in place of the file, an empty body, a body of the test's own, a delay; stop() makes it unreachable
// (connections refused) and start() brings it back on the same port. Every request is logged.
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
    void clearSwitches();

    std::vector<std::string> requestLog() const; // "GET /path", oldest first
    int requestCount (const std::string& path) const;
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
    };

    Switch switchFor (const std::string& path) const;
    void handle (const std::string& method, const std::string& path, int& status, std::string& body,
                 std::string& contentType);
    bool waitUnlessStopping (int milliseconds);

    std::string root;
    int boundPort = 0;

    mutable std::mutex lock;
    std::condition_variable stopping;
    bool stopRequested = false;
    std::map<std::string, Switch> switches;
    std::vector<std::string> log;

    std::unique_ptr<httplib::Server> server;
    std::thread listener;
};
} // namespace strumwell::test

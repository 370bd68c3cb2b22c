/*
 * Answers HTTP requests from a folder of files, bent by switches that a test sets per path. One
 * handler takes every request: handle() logs it and decides on a Reply, then deliver() turns that
 * into a response, streaming the body where a switch asks for it. Switches, logs and the stop flag
 * are shared between the test's thread and the request threads under one mutex. The helpers that
 * read them lock it themselves, so they must not be called with it held. stop() wakes requests
 * that are waiting, and start() can follow it on the same port.
 */
#include "support/FixtureServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace strumwell::test
{
namespace
{
const char* const errorPage = "<!DOCTYPE html>\n<html><head><title>Error</title></head>"
                              "<body><h1>Something went wrong</h1><p>Please try again later.</p></body></html>\n";

std::string contentTypeFor (const std::filesystem::path& file)
{
    const auto ext = file.extension().string();
    if (ext == ".html")
        return "text/html";
    if (ext == ".json" || ext == ".lst" || ext == ".txt")
        return "text/plain; charset=utf-8";
    if (ext == ".zip")
        return "application/zip";
    return "application/octet-stream";
}

bool isListText (const std::string& path)
{
    const auto ext = std::filesystem::path (path).extension().string();
    return ext == ".lst" || ext == ".json" || ext == ".txt" || ext == ".html";
}

std::string replaced (std::string text, const std::string& placeholder, const std::string& replacement)
{
    // The search goes on behind the inserted text, so a replacement that contains the placeholder
    // is not replaced again.
    for (size_t at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder, at + replacement.size()))
        text.replace (at, placeholder.size(), replacement);
    return text;
}

// "http://localhost/" is the same server under another host name (a foreign host to the program).
std::string withOrigin (std::string text, const std::string& origin)
{
    const auto port = origin.substr (origin.rfind (':'));
    return replaced (replaced (std::move (text), "http://127.0.0.1/", origin + "/"), "http://localhost/",
                     "http://localhost" + port + "/");
}

bool isSafeRequestPath (const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    // Compares whole path components, so "/a/../b" is refused while "/a..b" is accepted.
    for (const auto& part : std::filesystem::path (path))
        if (part == "..")
            return false;
    return path.find ('\\') == std::string::npos;
}
} // namespace

FixtureServer::FixtureServer (std::string rootFolder, int port) : root (std::move (rootFolder)), boundPort (port)
{
    // The result is dropped here: after a failed bind the object exists without a server, and
    // isRunning() tells.
    start();
}

FixtureServer::~FixtureServer()
{
    stop();
}

std::string FixtureServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string (boundPort);
}

bool FixtureServer::isRunning() const
{
    std::lock_guard<std::mutex> guard (lock);
    return server != nullptr;
}

bool FixtureServer::start()
{
    if (isRunning())
        return true;

    auto fresh = std::make_unique<httplib::Server>();
    // One request per connection, so no idle kept-alive connection outlasts its answer.
    fresh->set_keep_alive_max_count (1);
    fresh->set_pre_routing_handler ([this] (const httplib::Request& request, httplib::Response& response) {
        auto reply = handle (request.method, request.path, request.get_header_value ("Host"));
        deliver (request.path, std::move (reply), response);
        // Handled ends httplib's own routing, so other methods than GET reach handle() as well and
        // get its 405.
        return httplib::Server::HandlerResponse::Handled;
    });

    const int port = boundPort == 0 ? fresh->bind_to_any_port ("127.0.0.1")
                                    : (fresh->bind_to_port ("127.0.0.1", boundPort) ? boundPort : -1);
    if (port <= 0)
        return false;

    // Keeping the port the OS picked is what lets a later start() come back on the same one.
    boundPort = port;
    auto* raw = fresh.get();
    {
        std::lock_guard<std::mutex> guard (lock);
        // Left true from an earlier stop(), the flag would make each delayed request give up at
        // once.
        stopRequested = false;
        server = std::move (fresh);
    }
    // Set when listening ends, so the wait below also finishes if the server never gets to run.
    // The thread shares ownership because it outlives this call.
    auto ended = std::make_shared<std::atomic<bool>> (false);
    listener = std::thread ([raw, ended] {
        raw->listen_after_bind();
        *ended = true;
    });
    // stop() is only safe once the server runs: before that it would not end the listener.
    while (! raw->is_running() && ! *ended)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return ! *ended;
}

void FixtureServer::stop()
{
    std::unique_ptr<httplib::Server> old;
    {
        std::lock_guard<std::mutex> guard (lock);
        if (server == nullptr)
            return;
        stopRequested = true;
        // Taking the server out under the lock makes isRunning() false at once and a second stop()
        // return early. The lock is released before the join, since requests still being answered
        // need it to finish. The local pointer keeps the server alive until the listener thread,
        // which uses it through a raw pointer, has ended.
        old = std::move (server);
    }
    stopping.notify_all();
    old->stop();
    if (listener.joinable())
        listener.join();
}

void FixtureServer::setNotFound (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    // Switches on one path add up, as each setter changes just its own fields. Where several would
    // decide the reply, the order of the checks in handle() settles it.
    switches[path].notFound = true;
}

void FixtureServer::setHtmlPage (const std::string& path, int status)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].htmlStatus = status;
}

void FixtureServer::setEmptyBody (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    // Empties only a reply read from a file; a body from setBody() is served as given.
    switches[path].emptyBody = true;
}

void FixtureServer::setBody (const std::string& path, const std::string& body)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].customBody = true;
    switches[path].body = body;
}

void FixtureServer::setDelay (const std::string& path, int milliseconds)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].delayMs = milliseconds;
}

void FixtureServer::setDrip (const std::string& path, int bytes, int everyMs)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].dripBytes = bytes;
    switches[path].dripEveryMs = everyMs;
}

void FixtureServer::setNoAnswer (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].noAnswer = true;
}

void FixtureServer::setAnnouncedLength (const std::string& path, long long length)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].announcedLength = length;
}

void FixtureServer::setEndlessBody (const std::string& path)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].endless = true;
}

void FixtureServer::setRedirect (const std::string& path, const std::string& location, int status)
{
    std::lock_guard<std::mutex> guard (lock);
    switches[path].redirectTo = location;
    switches[path].redirectStatus = status;
}

void FixtureServer::clearSwitches()
{
    std::lock_guard<std::mutex> guard (lock);
    switches.clear();
}

std::vector<std::string> FixtureServer::requestLog() const
{
    std::lock_guard<std::mutex> guard (lock);
    return log;
}

int FixtureServer::requestCount (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    int count = 0;
    // Compares all that follows the method, so "/a" does not count "/a.lst", and requests with any
    // method count.
    for (const auto& entry : log)
        if (entry.compare (entry.find (' ') + 1, std::string::npos, path) == 0)
            ++count;
    return count;
}

std::vector<std::string> FixtureServer::requestHosts (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    std::vector<std::string> found;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].compare (log[i].find (' ') + 1, std::string::npos, path) == 0)
            found.push_back (hosts[i]);
    return found;
}

void FixtureServer::clearRequestLog()
{
    std::lock_guard<std::mutex> guard (lock);
    log.clear();
    hosts.clear();
}

FixtureServer::Switch FixtureServer::switchFor (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    Switch result;
    // The entry for "" lends only its delay; its other switches have no effect on other paths. The
    // longer delay wins: 100 ms for "" and 50 ms for the path give 100 ms.
    if (auto all = switches.find (""); all != switches.end())
        result.delayMs = all->second.delayMs;
    if (auto it = switches.find (path); it != switches.end())
    {
        const auto delay = result.delayMs;
        result = it->second;
        result.delayMs = std::max (delay, result.delayMs);
    }
    return result;
}

bool FixtureServer::waitUnlessStopping (int milliseconds)
{
    std::unique_lock<std::mutex> guard (lock);
    // wait_for returns the flag's value, so true here means that the full time has passed without
    // a stop.
    return ! stopping.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopRequested; });
}

FixtureServer::Reply FixtureServer::handle (const std::string& method, const std::string& path, const std::string& host)
{
    Reply reply;
    {
        std::lock_guard<std::mutex> guard (lock);
        // Logged before any wait or refusal, so a test can see a request that is still being held.
        log.push_back (method + " " + path);
        hosts.push_back (host);
    }
    reply.contentType = "text/plain";
    if (method != "GET")
    {
        reply.status = 405;
        reply.body = "GET only\n";
        return reply;
    }

    // No answer at all until the path is mended: the request goes on as a normal one then.
    if (! waitWhile (path, [] (const Switch& s) { return s.noAnswer; }, 24 * 3600 * 1000))
    {
        reply.status = 503;
        return reply;
    }
    // Read only after the hold above, so a path mended meanwhile is served by its new switches.
    // This copy decides the reply and goes along to deliver(). The early replies before it carry a
    // default rule and are sent plainly.
    const auto rule = switchFor (path);
    reply.rule = rule;
    if (rule.delayMs > 0 && ! waitUnlessStopping (rule.delayMs))
    {
        reply.status = 503;
        return reply;
    }
    // From here the first match wins: redirect, 404, own body, HTML page, then the file.
    if (! rule.redirectTo.empty())
    {
        reply.status = rule.redirectStatus;
        reply.location = withOrigin (rule.redirectTo, origin());
        return reply;
    }
    if (rule.notFound)
    {
        reply.status = 404;
        reply.body = "Not found\n";
        return reply;
    }
    if (rule.customBody)
    {
        reply.body = isListText (path) ? withOrigin (rule.body, origin()) : rule.body;
        return reply;
    }
    if (rule.htmlStatus != 0)
    {
        reply.status = rule.htmlStatus;
        reply.body = errorPage;
        reply.contentType = "text/html";
        return reply;
    }

    std::filesystem::path file;
    if (isSafeRequestPath (path))
    {
        // The leading slash has to go, because joining an absolute path would replace root instead
        // of extending it.
        file = std::filesystem::path (root) / path.substr (1);
        if (std::filesystem::is_directory (file))
            file /= "index.html";
    }
    if (file.empty() || ! std::filesystem::is_regular_file (file))
    {
        reply.status = 404;
        reply.body = "Not found\n";
        return reply;
    }
    reply.contentType = contentTypeFor (file);
    if (! rule.emptyBody)
    {
        std::ifstream in (file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        reply.body = isListText (path) ? withOrigin (content.str(), origin()) : content.str();
    }
    return reply;
}

void FixtureServer::deliver (const std::string& path, Reply reply, httplib::Response& response)
{
    response.status = reply.status;
    if (! reply.location.empty())
        response.set_header ("Location", reply.location);
    const auto& rule = reply.rule;
    // The body switches apply whatever the status is, so a 404 can drip too. An endless body comes
    // before an announced length, and that before a drip.
    if (rule.endless)
    {
        // Fast, so a limit on the size ends it, not one on the time.
        response.set_chunked_content_provider (reply.contentType, [this, path] (size_t, httplib::DataSink& sink) {
            const std::string chunk (16384, 'x');
            // The switch is read anew after each chunk, so clearSwitches() or stop() breaks the
            // body off. The path is captured by value because httplib calls this after deliver()
            // has returned.
            return sink.write (chunk.data(), chunk.size()) && switchFor (path).endless && ! isStopping();
        });
        return;
    }
    if (rule.announcedLength >= 0)
    {
        response.set_content_provider ((size_t) rule.announcedLength, reply.contentType,
                                       [this, path] (size_t, size_t, httplib::DataSink& sink) {
                                           // Five bytes go out, then the connection is held until
                                           // the switch is cleared, the server stops or a minute
                                           // is over. Returning false makes httplib give the
                                           // response up short of its announced length.
                                           sink.write ("{\"a\":", 5);
                                           waitWhile (path, [] (const Switch& s) { return s.announcedLength >= 0; }, 60000);
                                           return false; // the rest never comes
                                       });
        return;
    }
    if (rule.dripBytes > 0)
    {
        // Shared with the callback, which runs after this reply is gone.
        auto body = std::make_shared<std::string> (std::move (reply.body));
        const auto bytes = (size_t) rule.dripBytes;
        const auto everyMs = rule.dripEveryMs;
        response.set_content_provider (body->size(), reply.contentType,
                                       [this, path, body, bytes, everyMs] (size_t offset, size_t length, httplib::DataSink& sink) {
                                           // Mended: the rest at once.
                                           const bool dripping = switchFor (path).dripBytes > 0;
                                           if (dripping && ! waitUnlessStopping (everyMs))
                                               return false;
                                           // httplib calls again with a higher offset until the
                                           // body is out. With 10 bytes dripped by 4, the writes
                                           // are 4, 4 and 2 bytes.
                                           const auto n = dripping ? std::min (bytes, length) : length;
                                           return sink.write (body->data() + offset, n);
                                       });
        return;
    }
    response.set_content (reply.body, reply.contentType.c_str());
}

bool FixtureServer::isStopping() const
{
    std::lock_guard<std::mutex> guard (lock);
    return stopRequested;
}

bool FixtureServer::waitWhile (const std::string& path, bool (*held) (const Switch&), int milliseconds)
{
    // A deadline for the whole wait, which the short waits below do not extend. Reaching it counts
    // as true, like a mended switch; only a stop gives false.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        // Looked up afresh each round, as the entry may change or vanish while the wait has the
        // lock released. Only the exact path counts here, not "". The test in held runs under the
        // lock, so it must not call anything that takes it.
        const auto found = switches.find (path);
        if (found == switches.end() || ! held (found->second))
            return true;
        if (stopRequested)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return true;
        // The setters and clearSwitches() do not notify, so a change is noticed within about 20 ms
        // by looking again; stop() wakes it directly.
        stopping.wait_for (guard, std::chrono::milliseconds (20), [this] { return stopRequested; });
    }
}

} // namespace strumwell::test

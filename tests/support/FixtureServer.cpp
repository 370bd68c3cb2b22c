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
    for (const auto& part : std::filesystem::path (path))
        if (part == "..")
            return false;
    return path.find ('\\') == std::string::npos;
}
} // namespace

FixtureServer::FixtureServer (std::string rootFolder, int port) : root (std::move (rootFolder)), boundPort (port)
{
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
    fresh->set_keep_alive_max_count (1);
    fresh->set_pre_routing_handler ([this] (const httplib::Request& request, httplib::Response& response) {
        int status = 200;
        std::string body, contentType;
        handle (request.method, request.path, status, body, contentType);
        response.status = status;
        response.set_content (body, contentType.c_str());
        return httplib::Server::HandlerResponse::Handled;
    });

    const int port = boundPort == 0 ? fresh->bind_to_any_port ("127.0.0.1")
                                    : (fresh->bind_to_port ("127.0.0.1", boundPort) ? boundPort : -1);
    if (port <= 0)
        return false;

    boundPort = port;
    auto* raw = fresh.get();
    {
        std::lock_guard<std::mutex> guard (lock);
        stopRequested = false;
        server = std::move (fresh);
    }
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
    for (const auto& entry : log)
        if (entry.compare (entry.find (' ') + 1, std::string::npos, path) == 0)
            ++count;
    return count;
}

void FixtureServer::clearRequestLog()
{
    std::lock_guard<std::mutex> guard (lock);
    log.clear();
}

FixtureServer::Switch FixtureServer::switchFor (const std::string& path) const
{
    std::lock_guard<std::mutex> guard (lock);
    Switch result;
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
    return ! stopping.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopRequested; });
}

void FixtureServer::handle (const std::string& method, const std::string& path, int& status, std::string& body,
                            std::string& contentType)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        log.push_back (method + " " + path);
    }
    contentType = "text/plain";
    if (method != "GET")
    {
        status = 405;
        body = "GET only\n";
        return;
    }

    const auto rule = switchFor (path);
    if (rule.delayMs > 0 && ! waitUnlessStopping (rule.delayMs))
    {
        status = 503;
        return;
    }
    if (rule.notFound)
    {
        status = 404;
        body = "Not found\n";
        return;
    }
    if (rule.customBody)
    {
        status = 200;
        body = isListText (path) ? withOrigin (rule.body, origin()) : rule.body;
        return;
    }
    if (rule.htmlStatus != 0)
    {
        status = rule.htmlStatus;
        body = errorPage;
        contentType = "text/html";
        return;
    }

    std::filesystem::path file;
    if (isSafeRequestPath (path))
    {
        file = std::filesystem::path (root) / path.substr (1);
        if (std::filesystem::is_directory (file))
            file /= "index.html";
    }
    if (file.empty() || ! std::filesystem::is_regular_file (file))
    {
        status = 404;
        body = "Not found\n";
        return;
    }
    status = 200;
    contentType = contentTypeFor (file);
    if (! rule.emptyBody)
    {
        std::ifstream in (file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        body = isListText (path) ? withOrigin (content.str(), origin()) : content.str();
    }
}
} // namespace strumwell::test

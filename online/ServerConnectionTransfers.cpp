#include "online/ServerConnection.h"

#include "online/ServerConstants.h"
#include "online/Utf8Text.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/DebugLog.h"

void ServerConnection::cancelRequests()
{
    std::lock_guard<std::mutex> guard (requestLock);
    for (auto* request : activeRequests)
        request->cancel();
}

ServerConnection::Reply ServerConnection::httpGet (const std::string& address, int timeoutMs, juce::OutputStream* body)
{
    Reply reply;
    juce::WebInputStream stream (juce::URL (juce::String::fromUTF8 (address.c_str())), false);
    stream.withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (5);
    {
        std::lock_guard<std::mutex> guard (requestLock);
        if (shuttingDown)
            return reply;
        activeRequests.push_back (&stream);
    }
    struct Unregister
    {
        ServerConnection& owner;
        juce::WebInputStream* request;
        ~Unregister()
        {
            std::lock_guard<std::mutex> guard (owner.requestLock);
            auto& list = owner.activeRequests;
            list.erase (std::remove (list.begin(), list.end(), request), list.end());
        }
    } unregister { *this, &stream };

    // The curl stream's isError and isExhausted read its handle without its own lock while
    // cancel clears it: they run under requestLock, which cancelRequests holds while cancelling.
    const auto failed = [&] {
        std::lock_guard<std::mutex> guard (requestLock);
        return stream.isError();
    };
    const auto exhausted = [&] {
        std::lock_guard<std::mutex> guard (requestLock);
        return stream.isExhausted();
    };

    reply.connected = stream.connect (nullptr) && ! failed() && ! shuttingDown;
    if (! reply.connected)
        return reply;
    reply.statusCode = stream.getStatusCode();
    if (body == nullptr)
        return reply;

    juce::int64 received = 0;
    bool written = true;
    char buffer[16384];
    while (written && ! shuttingDown && ! exhausted())
    {
        const auto n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        written = body->write (buffer, (size_t) n);
        received += n;
    }
    const auto total = stream.getTotalLength();
    reply.complete = written && ! shuttingDown && ! failed() && (total < 0 || total == received);
    return reply;
}

bool ServerConnection::isServerReachable()
{
    // The reply's status is not examined: any answer means the server is there.
    return httpGet (options.addresses.reachabilityUrl, options.reachabilityTimeoutMs, nullptr).connected;
}

juce::MemoryBlock ServerConnection::fetchBody (const std::string& address)
{
    juce::MemoryBlock data;
    if (address.rfind ("file://", 0) == 0)
    {
        const auto file = juce::URL (juce::String::fromUTF8 (address.c_str())).getLocalFile();
        if (BoundedFileReader::read (file, listFileLimit, data).failed())
            throw 4;
        return data;
    }

    Reply reply;
    {
        juce::MemoryOutputStream out (data, false);
        reply = httpGet (address, options.transferTimeoutMs, &out);
    }
    if (! reply.succeeded())
    {
        debugLog ("Download of %s failed (status %d)\n", address.c_str(), reply.statusCode);
        throw 4;
    }
    return data;
}

juce::String ServerConnection::downloadText (const std::string& base, const std::string& fileName)
{
    const auto body = fetchBody (base + fileName);
    auto text = decodeUtf8Text (body.getData(), body.getSize());
    if (text.isEmpty())
        throw 4;
    return text;
}

void ServerConnection::cacheText (const std::string& base, const std::string& fileName, juce::String& text)
{
    if (base.rfind ("file://", 0) == 0)
        return;
    if (! Cache::Save (fileName, text, Cache::ContentType::AppData))
        debugLog ("Unable to cache %s\n", fileName.c_str());
}

void ServerConnection::downloadFile (const std::string& address, bool skipIfCached)
{
    const auto name = fileNameFromPath (address);
    if (skipIfCached && Cache::Exists (name, Cache::ContentType::AppData))
        return;
    auto data = fetchBody (address);
    if (data.isEmpty() || ! Cache::Save (name, data, Cache::ContentType::AppData))
        throw 4;
}

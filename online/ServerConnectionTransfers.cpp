#include "online/ServerConnection.h"

#include "online/RedirectAddress.h"
#include "online/ServerConstants.h"
#include "online/TransferWatch.h"
#include "online/Utf8Text.h"
#include "protocol/support/AppUtils.h"
#include "protocol/support/BoundedFileReader.h"
#include "protocol/support/DebugLog.h"

#include <chrono>

namespace
{
// Five redirects are followed, so one transfer makes at most six requests.
constexpr int maxRedirects = 5;

bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The read size follows the speed: a small read returns as soon as a little has come (the curl
// stream fills the whole buffer before it returns, so a large read would hide a slow but steady
// transfer from the stall limit), a fast transfer grows it so the stream's buffer is not copied
// over and over.
constexpr int smallestRead = 1024;
constexpr int largestRead = 65536;
} // namespace

void ServerConnection::cancelRequests()
{
    // The lock keeps every listed stream alive during the loop: httpGet needs the same lock to
    // take a stream off the list before destroying it.
    std::lock_guard<std::mutex> guard (requestLock);
    for (auto* request : activeRequests)
        request->cancel();
}

ServerConnection::TransferLimits ServerConnection::listLimits() const
{
    return { options.connectTimeoutMs, options.stallTimeoutMs, options.stallBytes, options.listTimeoutMs,
             options.maxListBytes };
}

ServerConnection::TransferLimits ServerConnection::downloadLimits() const
{
    return { options.connectTimeoutMs, options.stallTimeoutMs, options.stallBytes, options.downloadTimeoutMs,
             options.maxArchiveBytes };
}

// With no body the call ends once the status and headers are in, and only connected and statusCode
// tell the result. With a body, complete is set only after all of it was read and stored. The
// status is not judged here beyond redirects.
ServerConnection::Reply ServerConnection::httpGet (const std::string& address, const TransferLimits& limits,
                                                   juce::OutputStream* body)
{
    Reply reply;
    juce::WebInputStream* current = nullptr; // the request under way, under requestLock
    // The watch is declared after current, so it is destroyed first; its destructor joins the
    // thread, and the callback can't touch a dead variable.
    TransferWatch watch ({ limits.connectMs, limits.stallMs, limits.stallBytes, limits.totalMs }, [this, &current] {
        std::lock_guard<std::mutex> guard (requestLock);
        if (current != nullptr)
            current->cancel();
    });
    // Also stores the limit's text in the reply. It is asked before other results are looked at,
    // because a cancelled stream looks like an ordinary connection failure.
    const auto expired = [&] {
        if (watch.expiry() == TransferWatch::Expiry::none)
            return false;
        reply.failure = TransferWatch::describe (watch.expiry());
        return true;
    };

    std::string location = address;
    for (int redirects = 0;; ++redirects)
    {
        if (expired())
            return reply;
        // No time-out is given to the stream (its one value would also set a 100 B/s floor): the
        // watch keeps the limits. Redirects are followed below, each address checked first.
        juce::WebInputStream stream (juce::URL (juce::String::fromUTF8 (location.c_str())), false);
        stream.withNumRedirectsToFollow (0);
        {
            // The flag is read under the lock that guards the list. A shutdown that sets the flag
            // before calling cancelRequests is therefore either seen here or finds this stream in
            // the list.
            std::lock_guard<std::mutex> guard (requestLock);
            if (shuttingDown)
                return reply;
            activeRequests.push_back (&stream);
            current = &stream;
        }
        // Declared after the stream, so it runs before the stream is destroyed on each way out of
        // this pass: return, redirect or exception.
        struct Unregister
        {
            ServerConnection& owner;
            juce::WebInputStream* request;
            juce::WebInputStream*& current;
            ~Unregister()
            {
                std::lock_guard<std::mutex> guard (owner.requestLock);
                auto& list = owner.activeRequests;
                list.erase (std::remove (list.begin(), list.end(), request), list.end());
                current = nullptr;
            }
        } unregister { *this, &stream, current };

        // The curl stream's isError and isExhausted read its handle without its own lock while
        // cancel clears it: they run under requestLock, which every cancel holds.
        const auto failed = [&] {
            std::lock_guard<std::mutex> guard (requestLock);
            return stream.isError();
        };
        const auto exhausted = [&] {
            std::lock_guard<std::mutex> guard (requestLock);
            return stream.isExhausted();
        };

        // Restarts the connect limit for this request; the total limit keeps running from the
        // creation of the watch.
        watch.requesting();
        const bool answered = stream.connect (nullptr) && ! failed() && ! shuttingDown;
        if (expired() || ! answered)
            return reply;
        watch.replied();
        reply.connected = true;
        reply.statusCode = stream.getStatusCode();

        if (isRedirect (reply.statusCode))
        {
            const auto target = stream.getResponseHeaders().getValue ("Location", {}).toStdString();
            // The count starts at 0, so replies 0 to 4 may redirect and a redirect in the sixth
            // reply ends the transfer.
            if (redirects == maxRedirects)
            {
                reply.failure = "more than " + std::to_string (maxRedirects) + " redirects";
                return reply;
            }
            // The base is the address that has just answered, not the first one. An empty result
            // means the target is refused.
            const auto next = RedirectAddress::resolve (location, target);
            if (next.empty())
            {
                reply.failure = "refused the redirect to \"" + target + "\"";
                return reply;
            }
            location = next;
            continue;
        }
        if (location != address)
            debugLog ("%s was redirected to %s\n", address.c_str(), location.c_str());
        if (body == nullptr)
            return reply;

        // What the server says it sends is checked before anything is read.
        const auto total = stream.getTotalLength();
        // An unknown length is negative and passes, which is why the loop below counts the bytes
        // as well.
        if (limits.maxBytes > 0 && total > limits.maxBytes)
        {
            reply.failure = "the server announced " + std::to_string (total) + " bytes, more than the limit of "
                            + std::to_string (limits.maxBytes);
            return reply;
        }

        juce::int64 received = 0;
        bool written = true;
        // Allocated at the largest size once, so a growing readSize needs no new memory.
        std::vector<char> buffer ((size_t) largestRead);
        int readSize = smallestRead;
        while (written && ! shuttingDown && ! exhausted())
        {
            const auto before = std::chrono::steady_clock::now();
            const auto n = stream.read (buffer.data(), readSize);
            // The end of the data and a read error both stop the loop here; the test for
            // completeness below tells them apart.
            if (n <= 0)
                break;
            const auto took = std::chrono::steady_clock::now() - before;
            // Reads under 20 ms double the size: six of them take it from 1024 to 65536. One over
            // a second drops it back to 1024, and anything between keeps it.
            readSize = took < std::chrono::milliseconds (20) ? std::min (readSize * 2, largestRead)
                                                              : (took > std::chrono::seconds (1) ? smallestRead : readSize);
            // Checked before the write, so the body never receives more than the limit.
            if (limits.maxBytes > 0 && received + n > limits.maxBytes)
            {
                reply.failure = "the body is larger than the limit of " + std::to_string (limits.maxBytes) + " bytes";
                return reply;
            }
            written = body->write (buffer.data(), (size_t) n);
            received += n;
            // Reported after the write, so time spent storing the bytes counts towards the stall
            // limit too.
            watch.received (n);
        }
        if (expired())
            return reply;
        // With an announced length the count must match: 4096 bytes received of 5000 is a failure.
        // Without one, only the stream's error state can show a broken transfer.
        reply.complete = written && ! shuttingDown && ! failed() && (total < 0 || total == received);
        if (! reply.complete)
            reply.failure = ! written ? "the body could not be stored" : "the body was cut short";
        return reply;
    }
}

bool ServerConnection::isServerReachable()
{
    // The reply's status is not examined: any answer means the server is there.
    const auto wait = options.reachabilityTimeoutMs;
    // One time serves as connect, stall and total limit. The size limit of 0 means none, and no
    // body is read anyway.
    return httpGet (options.addresses.reachabilityUrl, { wait, wait, 1, wait, 0 }, nullptr).connected;
}

juce::MemoryBlock ServerConnection::fetchBody (const std::string& address, const TransferLimits& limits)
{
    juce::MemoryBlock data;
    if (address.rfind ("file://", 0) == 0)
    {
        const auto file = juce::URL (juce::String::fromUTF8 (address.c_str())).getLocalFile();
        // The smaller limit wins, so a local file is held to listFileLimit even where maxBytes
        // allows more or is 0.
        const auto limit = limits.maxBytes > 0 ? std::min (listFileLimit, (size_t) limits.maxBytes) : listFileLimit;
        const auto read = BoundedFileReader::read (file, limit, data);
        if (read.failed())
        {
            debugLog ("Unable to read %s: %s\n", address.c_str(), read.getErrorMessage().toRawUTF8());
            throw 4;
        }
        return data;
    }

    Reply reply;
    {
        // The inner scope matters: the stream over-allocates the block while writing and trims it
        // to the written size only when destroyed.
        juce::MemoryOutputStream out (data, false);
        reply = httpGet (address, limits, &out);
    }
    if (! reply.succeeded())
    {
        debugLog ("Download of %s failed (status %d%s%s)\n", address.c_str(), reply.statusCode,
                  reply.failure.empty() ? "" : ": ", reply.failure.c_str());
        throw 4;
    }
    return data;
}

juce::String ServerConnection::downloadText (const std::string& base, const std::string& fileName)
{
    const auto body = fetchBody (base + fileName, listLimits());
    auto text = decodeUtf8Text (body.getData(), body.getSize());
    // Covers an empty body as well as one that is not valid UTF-8, since the decoder gives an
    // empty text for both.
    if (text.isEmpty())
        throw 4;
    return text;
}

void ServerConnection::cacheText (const std::string& base, const std::string& fileName, juce::String& text)
{
    if (base.rfind ("file://", 0) == 0)
        return;
    // A folder in the list's place would refuse every write: it goes, so the list is cached again.
    Cache::Discard (fileName, Cache::ContentType::AppData, Cache::Discarding::folderOnly);
    if (! Cache::Save (fileName, text, Cache::ContentType::AppData))
        debugLog ("Unable to cache %s\n", fileName.c_str());
}

void ServerConnection::downloadFile (const std::string& address, bool skipIfCached)
{
    const auto name = fileNameFromPath (address);
    if (skipIfCached && Cache::Exists (name, Cache::ContentType::AppData))
        return;
    auto data = fetchBody (address, downloadLimits());
    // An empty body is refused before saving; once cached, it would satisfy the Exists test above
    // and stop later downloads. Unlike in cacheText, a failed save is an error here.
    if (data.isEmpty() || ! Cache::Save (name, data, Cache::ContentType::AppData))
        throw 4;
}

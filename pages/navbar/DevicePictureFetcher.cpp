/*
 * Keeps one worker thread asleep on a condition variable until an address is requested. The single
 * pending address is shared under the lock; the worker takes it out, then downloads and delivers
 * without the lock, so request does not wait for the network.
 */
#include "pages/navbar/DevicePictureFetcher.h"

#include "online/Cache.h"
#include "protocol/support/AppUtils.h"

// The worker is the last member declared, so the lock, the condition and the flags exist before
// run starts using them.
DevicePictureFetcher::DevicePictureFetcher (Delivery d, int timeoutMs)
    : delivery (std::move (d)), connectionTimeoutMs (timeoutMs), worker ([this] { run(); })
{
}

DevicePictureFetcher::~DevicePictureFetcher()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
    }
    wake.notify_all();
    worker.join();
}

void DevicePictureFetcher::request (const std::string& address)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending = address;
        hasPending = true;
    }
    wake.notify_all();
}

std::string DevicePictureFetcher::cacheNameFor (const std::string& address)
{
    // Without a query or fragment, end is npos and the whole address is kept; "img/a.png?v=2"
    // gives "a.png".
    const auto end = address.find_first_of ("?#");
    const auto name = fileNameFromPath (address.substr (0, end));
    return Cache::isSafeName (name) ? name : std::string();
}

juce::Image DevicePictureFetcher::loadCached (const std::string& address)
{
    const auto name = cacheNameFor (address);
    juce::MemoryBlock data;
    if (name.empty() || ! Cache::Load (name, data, Cache::ContentType::AppData))
        return {};
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

juce::Image DevicePictureFetcher::fetch (const std::string& address) const
{
    const juce::URL url (juce::String::fromUTF8 (address.c_str()));
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withNumRedirectsToFollow (5);
    if (auto stream = url.createInputStream (options))
    {
        juce::MemoryBlock data;
        stream->readIntoMemoryBlock (data);
        const auto picture = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        // Only data that decodes is saved, so an error page sent in place of a picture cannot
        // overwrite a good copy.
        if (picture.isValid())
        {
            if (const auto name = cacheNameFor (address); ! name.empty())
                Cache::Save (name, data, Cache::ContentType::AppData);
            return picture;
        }
    }
    return loadCached (address);
}

void DevicePictureFetcher::run()
{
    for (;;)
    {
        std::string address;
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return quitting || hasPending; });
            // Tested before the address is taken, so a request still pending at shutdown is
            // dropped.
            if (quitting)
                return;
            address = pending;
            hasPending = false;
        }
        // A request made during the fetch does not cancel it; the address lets the receiver
        // recognise an outdated picture.
        delivery (address, fetch (address));
    }
}

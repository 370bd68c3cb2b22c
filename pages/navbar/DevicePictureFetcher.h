#pragma once

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Fetches the connected model's picture off the message thread: downloads the address and keeps
// a copy in the cache under its file name, or falls back to that copy when the host cannot be
// reached. Only the latest request counts; the destructor waits for the fetch in progress.
class DevicePictureFetcher
{
public:
    // Runs on the fetch thread with the address asked for and the picture (null when neither
    // the download nor the cache gave one).
    using Delivery = std::function<void (const std::string& address, const juce::Image& picture)>;

    DevicePictureFetcher (Delivery delivery, int connectionTimeoutMs);
    ~DevicePictureFetcher();

    void request (const std::string& address);

    // The cache entry of an address: its file name without query or fragment; empty when the
    // cache would refuse it.
    static std::string cacheNameFor (const std::string& address);
    // The picture cached under that name, null when there is none or it does not decode.
    static juce::Image loadCached (const std::string& address);

private:
    void run();
    juce::Image fetch (const std::string& address) const;

    const Delivery delivery;
    const int connectionTimeoutMs;
    std::mutex lock;
    std::condition_variable wake;
    std::string pending;
    bool hasPending = false;
    bool quitting = false;
    std::thread worker;
};

#pragma once

#include "online/ConnectionListener.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace strumwell::test
{
const char* statusName (ServerStatus status);

// A ConnectionListener that writes down what it is told ("status:Online", "app", "models",
// "serverInfo", "news") and lets a test wait for it. Answers queryLanguage with `language`.
class RecordingListener : public ConnectionListener
{
public:
    void serverStatusChanged (ServerStatus status) override { record (std::string ("status:") + statusName (status)); }
    void appVersionsReceived() override { record ("app"); }
    void modelVersionsReceived() override { record ("models"); }
    void serverInfoReceived() override { record ("serverInfo"); }
    void newsReceived (juce::ValueTree tree) override
    {
        {
            std::lock_guard<std::mutex> guard (lock);
            lastNews = tree;
        }
        record ("news");
    }
    void queryLanguage (std::string& code) override
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! language.empty())
            code = language;
    }

    std::vector<std::string> events() const;
    int count (const std::string& event) const;
    // Waits until the event has been recorded `times` times in all; false after the time limit.
    bool waitFor (const std::string& event, int times = 1, int timeoutMs = 5000) const;
    void clear();
    juce::ValueTree news() const;
    void setLanguage (std::string code);

private:
    void record (std::string event);

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<std::string> recorded;
    juce::ValueTree lastNews;
    std::string language;
};
} // namespace strumwell::test

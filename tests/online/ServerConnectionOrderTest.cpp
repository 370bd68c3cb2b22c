#include "online/ServerConnection.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"
#include "protocol/support/LanguageFlag.h"
#include "support/FixtureServer.h"
#include "support/RecordingListener.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

using strumwell::test::FixtureServer;
using strumwell::test::statusName;

namespace
{
const std::string fixtureRoot = std::string (STRUMWELL_FIXTURE_DIR) + "/server";

// Writes down each status when its call ends, as a listener that stores it would; holds its
// first Fetching call until released.
class HoldingStatusListener : public ConnectionListener
{
public:
    void serverStatusChanged (ServerStatus status) override
    {
        std::unique_lock<std::mutex> guard (lock);
        if (status == ServerStatus::Fetching && ! held)
        {
            held = true;
            changed.notify_all();
            changed.wait_for (guard, std::chrono::seconds (30), [this] { return released; });
        }
        heard.push_back (statusName (status));
        changed.notify_all();
    }

    bool waitUntilHolding()
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (20), [this] { return held; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard (lock);
        released = true;
        changed.notify_all();
    }

    std::vector<std::string> statuses() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return heard;
    }

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    std::vector<std::string> heard;
};

ServerConnection::Options optionsFor (const FixtureServer& server)
{
    ServerConnection::Options options;
    options.addresses = ServerAddresses::forHosts (server.origin() + "/", server.origin());
    options.workerIntervalMs = 20;
    options.reachabilityTimeoutMs = 1000;
    return options;
}
} // namespace

TEST (ServerConnectionOrder, AFetchThatOutlastsACycleIsNotTakenForTheServerGoing)
{
    configureApplicationProperties ("StrumwellOrderTest");
    FixtureServer server (fixtureRoot);
    server.stop();
    HoldingStatusListener listener;
    ServerConnection connection (optionsFor (server));
    connection.addListener (&listener);
    connection.Start(); // unreachable at start

    // The server comes back; the fetch the worker starts is held for many of its cycles.
    ASSERT_TRUE (server.start());
    ASSERT_TRUE (listener.waitUntilHolding());
    // Nothing signals a cycle that does nothing: give the worker some fifteen of them.
    const auto testsBefore = server.requestCount ("/");
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (server.requestCount ("/"), testsBefore) << "no reachability test while a fetch runs";
    EXPECT_EQ (connection.getStatus(), ServerStatus::Fetching);
    listener.release();

    // Online, and the worker's later cycles start no other fetch.
    for (int i = 0; i < 4000 && listener.statuses().size() < 4; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto testsAfter = server.requestCount ("/");
    for (int i = 0; i < 4000 && server.requestCount ("/") < testsAfter + 5; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    connection.Stop();
    EXPECT_EQ (listener.statuses(), (std::vector<std::string> { "Unknown", "Offline", "Fetching", "Online" }));
    EXPECT_EQ (server.requestCount ("/archive/STRUMWELL/AppVersion.lst"), 1);
    connection.removeListener (&listener);
    closeApplicationProperties();
}

TEST (ServerConnectionOrder, CallersThatComeWhileTheListenersAreAskedShareTheirAnswer)
{
    // Answers "ja", the first time only once all three callers are on their way.
    struct Japanese : ConnectionListener
    {
        void queryLanguage (std::string& code) override
        {
            std::unique_lock<std::mutex> guard (lock);
            if (asked++ == 0)
            {
                arrived.wait_for (guard, std::chrono::seconds (20), [this] { return callers == 3; });
                guard.unlock();
                // Gives the other callers time to reach the question; the outcome does not depend on it.
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            }
            code = "ja";
        }
        std::mutex lock;
        std::condition_variable arrived;
        int callers = 0;
        int asked = 0;
    } listener;

    LanguageFlag::setEnglish (true);
    ServerConnection connection { ServerConnection::Options {} };
    connection.addListener (&listener);
    std::vector<std::future<bool>> answers;
    for (int i = 0; i < 3; ++i)
        answers.push_back (std::async (std::launch::async, [&] {
            {
                std::lock_guard<std::mutex> guard (listener.lock);
                ++listener.callers;
            }
            listener.arrived.notify_all();
            return connection.IsEnglish();
        }));
    for (auto& answer : answers)
        EXPECT_FALSE (answer.get()) << "no caller takes the last answer while one is being given";
    EXPECT_FALSE (LanguageFlag::isEnglish());
    connection.removeListener (&listener);
    LanguageFlag::setEnglish (true);
}

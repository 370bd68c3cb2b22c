#include "protocol/link/CommandManager.h"
#include "protocol/support/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

// A closed queue (the link is gone for good) fails what is queued, what is in flight and
// everything asked afterwards at once, instead of letting callers wait out their limits.
TEST (CommandManagerClose, FailsEveryRequestAtOnce)
{
    CommandManager manager;
    manager.registerCommand (Command ("Identity", 0x6, sysExTemplates[1], sysExTemplates[2], nullptr));
    // Nothing sends: no delegate is registered, so the request waits in the ring or fails.
    CommandRequest request;
    request.id = 0x6;
    request.timeoutMs = 60000;
    auto waiting = std::async (std::launch::async, [&] {
        try
        {
            manager.enqueueAndWait (request);
            return std::string ("completed");
        }
        catch (const std::exception& e)
        {
            return std::string (e.what());
        }
    });
    manager.close();
    EXPECT_EQ (waiting.get().rfind ("ERROR executing command : Identity - ", 0), 0u);

    const auto late = manager.enqueue (request);
    ASSERT_TRUE (late->isFulfilled());
    EXPECT_EQ (late->getFuture().get(), CommandState::Error);
    EXPECT_THROW (manager.enqueueAndWait (request), std::runtime_error);
    const auto errors = manager.getErrors();
    EXPECT_TRUE (std::any_of (errors.begin(), errors.end(), [] (const std::string& e) {
        return e == "ERROR enqueuing: shutting down - Identity";
    }));
}

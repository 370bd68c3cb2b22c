#include "controller/core/SW.h"

#include "protocol/support/DebugLog.h"

namespace
{
constexpr int64_t powerdownDoneId = 0xF0002D;
} // namespace

void SW::acknowledgePowerDown()
{
    runOnControllerThread ([this] {
        CommandRequest request;
        request.id = powerdownDoneId;
        request.noCoalesce = true; // every notice gets its own answer, also two in a row
        try
        {
            execute (request);
        }
        catch (const std::exception& e)
        {
            debugLog ("Power-down acknowledgement not sent: %s\n", e.what());
        }
    });
}

void SW::serveFileRequest (int value, std::string name)
{
    debugLog ("The device asked to send \"%s\" (value %d): not answered yet\n", name.c_str(), value);
}

#include "controller/core/SW.h"

#include "controller/maintenance/MaintenanceCommandIds.h"
#include "online/ServerConnection.h"
#include "protocol/support/DebugLog.h"

#include <stdexcept>

namespace ids = MaintenanceCommandIds;

namespace
{
constexpr int firmwareWriteTimeoutMs = 500000;

// A model name from the server names a local file and a device file: it must stay one name.
bool usableFileName (const std::string& name)
{
    return ! name.empty() && name.find_first_of ("/\\:") == std::string::npos && name.front() != '.';
}
} // namespace

void SW::updateFirmware()
{
    const auto id = (int) deviceId.load();
    const auto version = server.GetModelVersion (id);
    // The device's own model, as its version record is: an emulating device's current model is
    // the one it emulates, whose firmware it must never get.
    const auto* model = server.FindModelById (id);
    if (model == nullptr || version.modelVersion.empty() || ! usableFileName (model->modelName))
        failWith ("ERROR: no firmware update for this device");
    const std::string name = model->modelName;
    const std::string fileName = name + ".VUF";

    OperationWatch::Scope operation (operations);
    setState (DeviceState::UpgradingFirmware);
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.firmwareUpdateProgress (0, 0.0f); });

    bool audioDisabled = false;
    bool written = false;
    try
    {
        waitForEffectLoads();
        const auto files = server.DownloadAndUnzip (server.getAddresses().firmwareBaseUrl + name + ".zip",
                                                    ServerConnection::GetDataFolder ((int) Cache::ContentType::AppData) + fileName);
        if (files.isEmpty())
            failWith ("WARNING: no update files found in: " + name + ".zip");
        const auto path = files[files.size() - 1].toStdString();

        audioDisabled = true;
        executeUnchecked (ids::disableAudio);
        // A whole device-file write: nothing else writes files on the device meanwhile.
        std::lock_guard<std::mutex> exclusive (fileWriteLock);
        written = writeLocalFile (fileName, path, firmwareWriteTimeoutMs);
        if (! written)
            debugLog ("Firmware file %s was not written\n", fileName.c_str());
    }
    catch (const std::exception& e)
    {
        debugLog ("Firmware update failed: %s\n", e.what());
    }

    if (! written)
    {
        if (audioDisabled && ! mustEnd())
        {
            try
            {
                executeUnchecked (ids::enableAudio);
            }
            catch (const std::exception&)
            {
            }
        }
        notifyAll ([] (StrumwellDeviceDelegate& d) { d.firmwareUpdateProgress (3, 0.0f); });
    }
    if (! written && operations.isLost())
    {
        // Gone before its firmware was written: it is connected afresh when it comes back.
        setState (DeviceState::Error);
        return;
    }
    // The device stays attached while it installs: the poll leaves it alone until it vanishes.
    disconnectedByRequest = true;
}

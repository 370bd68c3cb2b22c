/*
 * Finds a model record of the server by its id; 255 stands for the model being emulated, and any
 * device id but the emulating one gives null.
 */
#include "controller/core/SW.h"

#include "online/ServerConnection.h"

namespace
{
constexpr uint32_t emulatingDevice = 0x6E001000;
constexpr int currentEmulation = 255;
} // namespace

EmulatableModel* SW::findEmulatableModel (int modelId) const
{
    if (deviceId.load() != emulatingDevice)
        return nullptr;
    const auto wanted = (uint32_t) (modelId == currentEmulation ? emulatedModelId.load() : modelId);
    for (auto* model : server.getEmulatableModels())
        if (model->modelId == wanted)
            return model;
    return nullptr;
}

#pragma once

#include <array>
#include <cstdint>

class Command;
class SysExMessage;

// What the file-system reply steps need of the controller: the status check, the figures they
// store and the two notifications. The steps run on the MIDI thread: none of these may wait.
class FileSystemHost
{
public:
    virtual ~FileSystemHost() = default;

    // Judges a status answer without failing the command; gives its code (0: done).
    virtual int statusOf (const SysExMessage& reply, Command& command) = 0;
    virtual void infoReceived (const std::array<uint16_t, 4>& values) = 0;
    virtual void descriptorReceived (const std::array<uint32_t, 3>& values) = 0;
    virtual void spaceReceived (uint32_t total, uint32_t free) = 0;
    virtual void storageFull() = 0;
    virtual bool isUpgradingFirmware() const = 0;
    virtual void writeProgress (float fraction) = 0;
};

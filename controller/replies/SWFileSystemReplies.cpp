/*
 * Connects the file-system steps to SW through a small adapter that lives for one call. The steps
 * call back into the adapter, which writes info and descriptor under dataLock and passes
 * full-storage and progress events to the delegates. The result of the steps is returned
 * unchanged.
 */
#include "controller/core/SW.h"

#include "controller/files/FileSystemHost.h"
#include "controller/files/FileSystemSteps.h"

// The replies of the file-system commands and transfers: the steps are FileSystemSteps'; this
// object stores the figures and tells the delegates.
bool SW::filesystemCommandReceived (Command& command, bool afterReply)
{
    class Host : public FileSystemHost
    {
    public:
        explicit Host (SW& owner) : sw (owner) {}

        int statusOf (const SysExMessage& reply, Command& c) override
        {
            // The check reports through the pointer; the value stays 0 when it writes nothing.
            int status = 0;
            sw.checkFsReplyStatus (reply, c, &status);
            return status;
        }

        void infoReceived (const std::array<uint16_t, 4>& values) override
        {
            std::lock_guard<std::recursive_mutex> guard (sw.dataLock);
            sw.fileSystemInfo = values;
        }

        void descriptorReceived (const std::array<uint32_t, 3>& values) override
        {
            std::lock_guard<std::recursive_mutex> guard (sw.dataLock);
            sw.fileSystemDescriptor = values;
        }

        void spaceReceived (uint32_t total, uint32_t free) override
        {
            sw.totalSpace = total;
            sw.freeSpace = free;
        }

        void storageFull() override
        {
            sw.notifyAll ([] (StrumwellDeviceDelegate& d) { d.storageFull (0); });
        }

        bool isUpgradingFirmware() const override { return sw.getState() == DeviceState::UpgradingFirmware; }

        void writeProgress (float fraction) override
        {
            sw.notifyAll ([fraction] (StrumwellDeviceDelegate& d) { d.firmwareUpdateProgress (1, fraction); });
        }

    private:
        SW& sw;
    };

    // Noted before the steps run, and just for read and write: a request about to go out
    // (afterReply false) is no sign that the device answered.
    if (afterReply && (command.id == (uint64_t) FileSystemSteps::readId || command.id == (uint64_t) FileSystemSteps::writeId))
        transferWatch.noteAnswer();
    Host host (*this);
    return FileSystemSteps::received (host, command, afterReply);
}

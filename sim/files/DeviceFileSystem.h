#pragma once

#include "sim/SimulatedDevice.h"
#include "sim/files/DeviceFileSender.h"
#include "sim/files/DeviceFileStore.h"
#include "sim/files/DeviceFileTransfers.h"
#include "sim/files/FileSystemFaults.h"

#include <mutex>
#include <deque>
#include <vector>

// The simulated device's file system: its files, its fault switches and the messages that ask
// about it ("FFS InfoRead", "FFS GetDescriptor", "FFS Space", "FFS Find", "FFS Unlink", "FFS
// Flush") and the editor's acknowledgement, which gets whatever the step before left for it.
// Opened files are DeviceFileTransfers'; a file the device sends is DeviceFileSender's.
class DeviceFileSystem
{
public:
    using Replies = SimulatedDevice::Replies;

    explicit DeviceFileSystem (SimulatedDevice& device);

    DeviceFileStore& store() { return files; }
    DeviceFileTransfers& transfers() { return openFiles; }
    DeviceFileSender& sender() { return outgoing; }

    FileSystemFaults getFaults() const;
    void setFaults (const FileSystemFaults& faults);
    // The switches as they apply to the named file: none when they are for another one.
    FileSystemFaults faultsFor (const std::string& name) const;
    // A write fault was answered: a one-time set of switches turns off.
    void writeFaultFired();
    // Clears a one-shot switch once it has fired.
    void silenceFired();

    // What the editor's next acknowledgements are answered with, one entry each, in order; an
    // acknowledgement with nothing left gets no answer.
    void answerAcknowledgements (std::vector<Replies> inOrder);
    void forgetAcknowledgement();

private:
    void registerHandlers (SimulatedDevice& device);
    Replies find (const SimulatedDevice::Request& request);
    Replies withStatusAfterAcknowledgement (juce::MidiMessage answer);

    DeviceFileStore files;

    mutable std::mutex lock;
    FileSystemFaults faults;
    std::deque<Replies> acknowledgementAnswers;

    DeviceFileTransfers openFiles;
    DeviceFileSender outgoing;
};

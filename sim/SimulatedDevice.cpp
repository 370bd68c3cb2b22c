/*
 * Runs the device side of the protocol on a thread of its own. A message from the program enters
 * through receive(), which logs and queues it; threadLoop() takes the queue in order, process()
 * looks up fault and handler by key, and deliver() sends the replies to the program. Messages the
 * device sends by itself pass through the same queue and so keep their place among the requests.
 * Ports, tables, log, queue and firmware text have separate locks, and handlers run with none of
 * these held, so a handler may itself register handlers or queue messages.
 */
#include "sim/SimulatedDevice.h"

#include "sim/files/DeviceFileSystem.h"

#include "protocol/support/Constants.h"
#include "protocol/support/SpinWait.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
constexpr uint8_t M = manufacturerId;

std::vector<uint8_t> bodyOf (const juce::MidiMessage& message)
{
    if (message.isSysEx())
    {
        const auto* data = message.getSysExData();
        return std::vector<uint8_t> (data, data + message.getSysExDataSize());
    }
    const auto* raw = message.getRawData();
    return std::vector<uint8_t> (raw, raw + message.getRawDataSize());
}

// The size test comes first so that std::equal cannot read past a shorter key. An empty prefix
// matches every key.
bool startsWith (const std::vector<uint8_t>& key, const std::vector<uint8_t>& prefix)
{
    return prefix.size() <= key.size() && std::equal (prefix.begin(), prefix.end(), key.begin());
}
} // namespace

SimulatedDevice::SimulatedDevice (std::shared_ptr<VirtualMidiPorts> p, Config c)
    : ports (std::move (p)), config (std::move (c))
{
    // The standard handlers go in first, so a part built below that registers the same key
    // replaces the standard entry.
    installStandardHandlers();
    record = std::make_unique<DeviceRecord> (*this);
    tuner = std::make_unique<DeviceTuner> (*this);
    patches = std::make_unique<DevicePatches> (*this);
    fileSystem = std::make_unique<DeviceFileSystem> (*this);
    songList = std::make_unique<DeviceSongList> (*this);
    irSlots = std::make_unique<DeviceIrSlots> (*this);
    events = std::make_unique<DeviceEvents> (*this);
    // Takes a reference to the file system, which therefore has to be built earlier.
    emulation = std::make_unique<DeviceEmulation> (*this, *fileSystem);
    firmwareText = config.firmware;
    modelChange = std::make_unique<DeviceModelChange> (*this);
    factoryReset = std::make_unique<DeviceFactoryReset> (*this);
    firmware = std::make_unique<DeviceFirmware> (*this);
    // Started last, because the loop calls handlers that reach into the parts built above.
    thread = std::thread ([this] { threadLoop(); });
}

SimulatedDevice::~SimulatedDevice()
{
    // Unplugging first stops new requests: removing the port waits for a send still inside
    // receive(), which uses the queue and the log.
    unplug();
    {
        std::lock_guard<std::mutex> guard (workLock);
        // Set under the lock so that the thread cannot test the flag, miss the notification and
        // then sleep on.
        stopping = true;
    }
    workChanged.notify_all();
    // The thread must have ended before the members go, since its handlers use them.
    thread.join();
}

void SimulatedDevice::plug()
{
    std::lock_guard<std::mutex> guard (portLock);
    // One existing port is enough to count as plugged, so a repeated call adds no duplicates.
    if (inputPort != 0 || outputPort != 0)
        return;
    // Input and output are named from the program's side: what it sends to the output port arrives
    // in receive().
    if (config.hasOutput)
        outputPort = ports->addOutputPort (config.portName, [this] (const juce::MidiMessage& m) { receive (m); });
    if (config.hasInput)
        inputPort = ports->addInputPort (config.portName);
}

void SimulatedDevice::unplug()
{
    VirtualMidiPorts::PortId in = 0, out = 0;
    {
        std::lock_guard<std::mutex> guard (portLock);
        in = inputPort;
        out = outputPort;
        // Clearing the ids under the lock makes a second unplug() do nothing and lets deliver()
        // discard replies from here on.
        inputPort = outputPort = 0;
    }
    // Outside the lock: removing the output port waits for a send that is inside receive().
    if (in != 0)
        ports->removePort (in);
    if (out != 0)
        ports->removePort (out);
}

bool SimulatedDevice::isPlugged() const
{
    std::lock_guard<std::mutex> guard (portLock);
    return inputPort != 0 || outputPort != 0;
}

std::vector<uint8_t> SimulatedDevice::keyOf (const juce::MidiMessage& message)
{
    auto body = bodyOf (message);
    // F0 M 00 6E 55 F7 gives the key M 6E 55, the same form makerKey ({ 0x55 }) builds, so
    // requests match whatever their channel byte is.
    if (message.isSysEx() && body.size() >= 2)
        body.erase (body.begin() + 1); // the channel byte
    return body;
}

std::vector<uint8_t> SimulatedDevice::makerKey (std::initializer_list<uint8_t> commandBytes)
{
    std::vector<uint8_t> key { M, 0x6E };
    for (auto b : commandBytes) // not insert: see installStandardHandlers
        key.push_back (b);
    return key;
}

void SimulatedDevice::setHandler (const std::vector<uint8_t>& key, Handler handler)
{
    std::lock_guard<std::mutex> guard (tableLock);
    // Replaces an earlier handler for the same key. This may happen while the device runs, because
    // process() works on a copy.
    handlers[key] = std::move (handler);
}

void SimulatedDevice::dropReplyTo (const std::vector<uint8_t>& key)
{
    std::lock_guard<std::mutex> guard (tableLock);
    // Creates the entry if needed and changes this one field, so drop, delay and status set for
    // the same key add up.
    faults[key].drop = true;
}

void SimulatedDevice::delayReplyTo (const std::vector<uint8_t>& key, int milliseconds)
{
    std::lock_guard<std::mutex> guard (tableLock);
    faults[key].delayMs = milliseconds;
}

void SimulatedDevice::answerWithStatus (const std::vector<uint8_t>& key, uint8_t status)
{
    std::lock_guard<std::mutex> guard (tableLock);
    faults[key].status = status;
}

void SimulatedDevice::clearFaults()
{
    std::lock_guard<std::mutex> guard (tableLock);
    faults.clear();
}

void SimulatedDevice::sendUnsolicited (const juce::MidiMessage& message, int delayMs)
{
    {
        std::lock_guard<std::mutex> guard (workLock);
        work.push_back ({ false, message, {}, delayMs });
        // Updated under the same lock as the queue, so that the thread's lock-free spin sees the
        // new work.
        workCount = work.size();
    }
    workChanged.notify_all();
}

void SimulatedDevice::completeAfter (const std::vector<uint8_t>& key, uint8_t status, int delayMs)
{
    // Takes the place of the key's earlier handler. The delay starts when the thread reaches the
    // queued status message, so work queued before it goes first and requests that come later wait
    // behind it.
    setHandler (key, [this, status, delayMs] (const Request&) {
        sendUnsolicited (statusReply (status), delayMs);
        return Replies {};
    });
}

std::vector<juce::MidiMessage> SimulatedDevice::getReceived() const
{
    std::lock_guard<std::mutex> guard (logLock);
    return received;
}

size_t SimulatedDevice::receivedCount() const
{
    std::lock_guard<std::mutex> guard (logLock);
    return received.size();
}

void SimulatedDevice::clearReceived()
{
    std::lock_guard<std::mutex> guard (logLock);
    received.clear();
    traffic.clear();
}

std::vector<SimulatedDevice::LogEntry> SimulatedDevice::getLog() const
{
    std::lock_guard<std::mutex> guard (logLock);
    return traffic;
}

void SimulatedDevice::note (bool fromDevice, const juce::MidiMessage& message)
{
    // Takes no lock itself: the caller must hold logLock.
    traffic.push_back ({ fromDevice, keyOf (message), (size_t) message.getRawDataSize(), Clock::now() });
}

bool SimulatedDevice::waitForReceived (size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (logLock);
    // The count is the total since the last clearReceived(), not the number of new messages. If
    // enough are already there it returns true at once; on timeout it returns false.
    return logChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
}

juce::MidiMessage SimulatedDevice::sysEx (const std::vector<uint8_t>& body)
{
    // JUCE adds F0 and F7 here, so the body must not contain them.
    return juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
}

juce::MidiMessage SimulatedDevice::statusReply (uint8_t status)
{
    return sysEx ({ M, 0x00, 0x6E, 0x00, status });
}

void SimulatedDevice::setFirmware (std::string text)
{
    std::lock_guard<std::mutex> guard (firmwareLock);
    firmwareText = std::move (text);
}

juce::MidiMessage SimulatedDevice::identityReply() const
{
    std::vector<uint8_t> body { 0x7E, 0x00, 0x06, 0x02, M };
    body.insert (body.end(), config.deviceId.begin(), config.deviceId.end());
    std::string text;
    {
        std::lock_guard<std::mutex> guard (firmwareLock);
        text = firmwareText;
    }
    // Always four characters: longer text is cut and shorter text padded with spaces, so "2.1" is
    // sent as 32 2E 31 20. The version texts in DeviceRecord are padded with zeros instead.
    for (size_t i = 0; i < 4; ++i)
        body.push_back (i < text.size() ? (uint8_t) (text[i] & 0x7F) : (uint8_t) ' ');
    return sysEx (body);
}

void SimulatedDevice::installStandardHandlers()
{
    // Written without tableLock, which is fine only because the constructor calls this before the
    // thread starts and before a port exists.
    handlers[{ 0x7E, 0x06, 0x01 }] = [this] (const Request&) { return Replies { identityReply() }; };

    struct Mode
    {
        std::vector<uint8_t> command;
        std::atomic<bool>* flag;
        bool value;
    };
    const std::vector<Mode> modes {
        { { 0x52 }, &asyncMode, true },      { { 0x53 }, &asyncMode, false },
        { { 0x50 }, &syncMode, true },       { { 0x51 }, &syncMode, false },
        { { 0x56 }, &audioEnabled, false },  { { 0x57 }, &audioEnabled, true },
        { { 0x64, 0x0E }, &uiEnabled, false }, { { 0x64, 0x0F }, &uiEnabled, true },
    };
    for (const auto& mode : modes)
    {
        // Appended byte by byte: GCC 12's -O3 array-bounds check misreads an insert into a short vector.
        std::vector<uint8_t> key { M, 0x6E };
        for (auto b : mode.command)
            key.push_back (b);
        // The pointer and value are copied for the capture: the table is local and gone by the
        // time the handler runs.
        auto* flag = mode.flag;
        const bool value = mode.value;
        handlers[key] = [flag, value] (const Request&) {
            *flag = value;
            return Replies { statusReply (0) };
        };
    }
}

template <typename Map>
typename Map::const_iterator SimulatedDevice::longestPrefix (const Map& map, const std::vector<uint8_t>& key)
{
    // Scans the whole map, so registration order does not matter. With entries for M 6E 58 and M
    // 6E 58 02, a request M 6E 58 02 gets the second. Two different prefixes of one key cannot be
    // equally long, so there are no ties; without a match the result is end().
    auto best = map.end();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (startsWith (key, it->first) && (best == map.end() || it->first.size() > best->first.size()))
            best = it;
    return best;
}

void SimulatedDevice::receive (const juce::MidiMessage& message)
{
    // Called inside the program's send: only note the request; the device's thread answers it.
    if (message.getRawDataSize() >= 1 && message.getRawData()[0] == 0xF8)
        return;
    {
        // Logged before it is queued, so a request stands in the log ahead of its replies.
        std::lock_guard<std::mutex> guard (logLock);
        received.push_back (message);
        note (false, message);
    }
    logChanged.notify_all();
    {
        std::lock_guard<std::mutex> guard (workLock);
        Work request { true, message, {}, 0 };
        // The arrival time is fixed at sending, so time spent waiting in the queue counts towards
        // the transit instead of being added to it.
        if (config.link.modelled)
            request.arrival = crossLink (Clock::now(), message, inboundFree);
        work.push_back (std::move (request));
        workCount = work.size();
    }
    workChanged.notify_all();
}

SimulatedDevice::Clock::time_point SimulatedDevice::crossLink (Clock::time_point sent, const juce::MidiMessage& message,
                                                               Clock::time_point& linkFree) const
{
    // Only the transfer time occupies the link; latency is added to the arrival alone. At 100000
    // bytes per second and 1 ms latency, two 200-byte messages sent together arrive after 3 ms and
    // 5 ms: the second starts at 2 ms, when the first has left the link.
    const auto start = std::max (sent, linkFree);
    const std::chrono::duration<double> transfer ((double) message.getRawDataSize() / config.link.bytesPerSecond);
    linkFree = start + std::chrono::duration_cast<Clock::duration> (transfer);
    return linkFree + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double, std::milli> (config.link.latencyMs));
}

bool SimulatedDevice::waitUntil (Clock::time_point deadline)
{
    // Sleeping overshoots by tens of microseconds, a lot against a millisecond: sleep until
    // shortly before the deadline, then yield until it has passed.
    constexpr auto spin = std::chrono::microseconds (500);
    {
        std::unique_lock<std::mutex> guard (workLock);
        // Wakes early only for stopping; new work also notifies, but the predicate sends the
        // thread back to sleep.
        if (workChanged.wait_until (guard, deadline - spin, [this] { return stopping; }))
            return false;
    }
    while (Clock::now() < deadline)
        std::this_thread::yield();
    // The flag is a plain bool under workLock and may have been set during the yielding, so it is
    // read once more.
    std::lock_guard<std::mutex> guard (workLock);
    return ! stopping;
}

void SimulatedDevice::process (const juce::MidiMessage& message)
{
    Request request { message, bodyOf (message), keyOf (message) };

    Handler handler;
    Fault fault;
    {
        // Handler and fault are copied out so that the handler runs unlocked; a handler calling
        // setHandler() would otherwise deadlock. The two lookups are independent, and a fault on a
        // longer key hides one on a shorter key.
        std::lock_guard<std::mutex> guard (tableLock);
        auto h = longestPrefix (handlers, request.key);
        if (h != handlers.end())
            handler = h->second;
        auto f = longestPrefix (faults, request.key);
        if (f != faults.end())
            fault = f->second;
    }

    // A dropped request never reaches its handler, so it leaves the device's state unchanged.
    if (fault.drop)
        return;
    Replies replies;
    // The status stands in for the handler, which does not run: a mode command answered this way
    // leaves its flag as it was.
    if (fault.status.has_value())
        replies.push_back (statusReply (*fault.status));
    else if (handler)
        replies = handler (request);

    // The wait comes after the handler's effects and once before the first reply, not before each.
    // It holds up the whole queue, since this is the device's only thread.
    if (fault.delayMs > 0 && ! replies.empty() && ! pause (fault.delayMs))
        return;
    for (const auto& reply : replies)
        deliver (reply);
}

bool SimulatedDevice::pause (int milliseconds)
{
    std::unique_lock<std::mutex> guard (workLock);
    // True when the full time has passed, false when the device is stopping.
    return ! workChanged.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return stopping; });
}

void SimulatedDevice::deliver (const juce::MidiMessage& message)
{
    if (config.link.modelled && ! waitUntil (crossLink (Clock::now(), message, outboundFree)))
        return;

    VirtualMidiPorts::PortId in = 0;
    {
        // Read after the transit time, so a message under way when the device is unplugged is
        // lost.
        std::lock_guard<std::mutex> guard (portLock);
        in = inputPort;
    }
    if (in == 0)
        return;
    {
        // Logged before sending, so a callback in the program already finds the message in the
        // log.
        std::lock_guard<std::mutex> guard (logLock);
        note (true, message);
    }
    ports->sendToHost (in, message);
}

void SimulatedDevice::threadLoop()
{
    std::unique_lock<std::mutex> guard (workLock);
    for (;;)
    {
        if (work.empty() && ! stopping)
        {
            // The next request of a burst follows within microseconds: catch it awake.
            guard.unlock();
            spinFor (spinBudget, [this] { return workCount.load() > 0; });
            guard.lock();
        }
        workChanged.wait (guard, [this] { return stopping || ! work.empty(); });
        // Work still queued at this point is discarded.
        if (stopping)
            return;
        auto next = std::move (work.front());
        work.pop_front();
        workCount = work.size();
        // Handlers and receive() lock workLock to queue more work, so it must be free while an
        // item is handled.
        guard.unlock();
        // An exception leaving the thread function would end the program; a standard exception
        // caught here costs only the current item.
        try
        {
            // False means stopping, so the thread ends here with the lock already released.
            if (next.isRequest && config.link.modelled && ! waitUntil (next.arrival))
                return;
            if (next.isRequest)
                process (next.message);
            else if (next.delayMs <= 0 || pause (next.delayMs))
                deliver (next.message);
        }
        catch (const std::exception& e)
        {
            std::fprintf (stderr, "simulated device: %s\n", e.what()); // a faulty handler stays silent
        }
        guard.lock();
    }
}

/*
 * Wraps the virtual ports so that tests can disturb the traffic at a chosen moment. Incoming
 * messages, whether from the device or from inject(), pass through an InputProxy that hands them
 * on one at a time. Outgoing ones are counted, held for the delay or the stall, given to the real
 * port and then shown to the hook. The settings live in a State that the seam and its open ports
 * own together, so a port can still be used after the seam is gone.
 */
#include "support/PortSeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace strumwell::test
{
namespace
{
// Stands between a virtual input and the program's callback, so that injected messages and the
// device's take turns, and a stopped port hears neither (recursive: a callback may stop its port).
struct InputProxy : juce::MidiInputCallback
{
    std::recursive_mutex lock;
    juce::MidiInputCallback* callback = nullptr;
    bool started = false;

    // The lock stays held during the callback, so stopping the port from another thread waits
    // until the callback has returned. The callback gets a null input as its source, for injected
    // and device messages alike.
    bool deliver (const juce::MidiMessage& message)
    {
        std::lock_guard<std::recursive_mutex> guard (lock);
        if (! started || callback == nullptr)
            return false;
        callback->handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override { deliver (message); }
};

constexpr auto stallLimit = std::chrono::seconds (60); // a forgotten release never hangs a test
} // namespace

struct PortSeam::State
{
    // Guards the fields below except the hook and the sent counter, which are atomic on their own.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    double perMessageMs = 0.0;
    double bytesPerSecond = 0.0;
    bool stalled = false;
    bool closed = false;
    int stalledCount = 0;
    std::vector<std::shared_ptr<InputProxy>> inputs;
    std::shared_ptr<const SendHook> hook; // atomic_load / atomic_store
    std::atomic<size_t> sent { 0 };

    // Runs on the sending thread and returns when the message may go out. With 1 ms per message
    // and 3125 bytes per second, a 20-byte message is held for 1 + 6.4 = 7.4 ms: it sleeps until 1
    // ms before the end and spins through the rest.
    void holdSend (const juce::MidiMessage& message)
    {
        std::unique_lock<std::mutex> guard (lock);
        double ms = perMessageMs;
        if (bytesPerSecond > 0.0)
            ms += 1000.0 * message.getRawDataSize() / bytesPerSecond;
        if (ms > 0.0)
        {
            // A send of a few bytes takes well under a millisecond: sleeping (or yielding) that
            // short oversleeps by far on a busy machine, so the last stretch is waited out awake
            // without giving the CPU away, as a sender blocked in the port's driver would be.
            guard.unlock();
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli> (ms);
            if (ms > 2.0)
                std::this_thread::sleep_until (until - std::chrono::milliseconds (1));
            while (std::chrono::steady_clock::now() < until)
            {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
            // Taken again because the stall fields are read under it. A stall that was set during
            // the delay therefore still catches this send.
            guard.lock();
        }
        if (! stalled || closed)
            return;
        // Counted before the notification, so that waitForStalledSend() finds the new count when
        // it wakes.
        ++stalledCount;
        changed.notify_all();
        // When the time limit runs out, the send goes on as if it had been released.
        changed.wait_for (guard, stallLimit, [this] { return ! stalled || closed; });
        --stalledCount;
    }
};

namespace
{
class SeamInput : public MidiPortProvider::InputPort
{
public:
    SeamInput (std::shared_ptr<PortSeam::State> s, std::shared_ptr<InputProxy> p,
               std::unique_ptr<MidiPortProvider::InputPort> i)
        : state (std::move (s)), proxy (std::move (p)), inner (std::move (i))
    {
    }

    // The order matters. Off the list first, so no later inject() finds the proxy; then the inner
    // port is closed without the proxy's lock, so a message on its way in can still finish. Taking
    // the lock last waits for an inject() that had already copied the list, and after that the
    // callback is not called again.
    ~SeamInput() override
    {
        {
            std::lock_guard<std::mutex> guard (state->lock);
            auto& list = state->inputs;
            list.erase (std::remove (list.begin(), list.end(), proxy), list.end());
        }
        inner.reset();
        std::lock_guard<std::recursive_mutex> guard (proxy->lock);
        proxy->started = false;
        proxy->callback = nullptr;
    }

    void start() override
    {
        {
            std::lock_guard<std::recursive_mutex> guard (proxy->lock);
            // Set before the inner port starts, or its first message could be dropped.
            proxy->started = true;
        }
        inner->start();
    }

    void stop() override
    {
        {
            std::lock_guard<std::recursive_mutex> guard (proxy->lock);
            // Cleared before the inner port stops, so a message that arrives in between is no
            // longer passed on.
            proxy->started = false;
        }
        inner->stop();
    }

private:
    std::shared_ptr<PortSeam::State> state;
    std::shared_ptr<InputProxy> proxy;
    // Holds a plain pointer to the proxy, which must therefore live longer than this port.
    std::unique_ptr<MidiPortProvider::InputPort> inner;
};

class SeamOutput : public MidiPortProvider::OutputPort
{
public:
    SeamOutput (std::shared_ptr<PortSeam::State> s, std::unique_ptr<MidiPortProvider::OutputPort> o)
        : state (std::move (s)), inner (std::move (o))
    {
    }

    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        // MIDI clock is neither counted nor shown to the hook, but it is delayed and stalled like
        // any other message.
        const bool clock = message.getRawDataSize() >= 1 && message.getRawData()[0] == 0xF8;
        // Counted before the hold, so a send blocked in a stall is already part of sentCount().
        if (! clock)
            ++state->sent;
        state->holdSend (message);
        const bool ok = inner->sendMessageNow (message);
        // The loaded pointer keeps the hook alive during the call, even if setSendHook() replaces
        // it meanwhile. The hook runs whether or not the port accepted the message.
        if (! clock)
            if (auto hook = std::atomic_load (&state->hook))
                (*hook) (message);
        return ok;
    }

    void stopBackgroundThread() override { inner->stopBackgroundThread(); }

private:
    std::shared_ptr<PortSeam::State> state;
    std::unique_ptr<MidiPortProvider::OutputPort> inner;
};
} // namespace

PortSeam::PortSeam (std::shared_ptr<VirtualMidiPorts> ports) : inner (std::move (ports)), state (std::make_shared<State>())
{
}

PortSeam::~PortSeam()
{
    {
        // Set under the lock, so that a send between checking the condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> guard (state->lock);
        state->closed = true;
    }
    state->changed.notify_all();
    // Ports that outlive the seam stop calling the test's hook.
    std::atomic_store (&state->hook, std::shared_ptr<const SendHook>());
}

void PortSeam::slowSends (double perMessageMs, double bytesPerSecond)
{
    std::lock_guard<std::mutex> guard (state->lock);
    // Negative values count as zero.
    state->perMessageMs = std::max (0.0, perMessageMs);
    state->bytesPerSecond = std::max (0.0, bytesPerSecond);
}

void PortSeam::stallSends()
{
    std::lock_guard<std::mutex> guard (state->lock);
    state->stalled = true;
}

void PortSeam::releaseSends()
{
    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->stalled = false;
    }
    state->changed.notify_all();
}

int PortSeam::stalledSends() const
{
    std::lock_guard<std::mutex> guard (state->lock);
    return state->stalledCount;
}

// Returns true at once if a send is already blocked.
bool PortSeam::waitForStalledSend (int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (state->lock);
    return state->changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                    [this] { return state->stalledCount > 0; });
}

bool PortSeam::inject (const juce::MidiMessage& message)
{
    std::vector<std::shared_ptr<InputProxy>> inputs;
    {
        std::lock_guard<std::mutex> guard (state->lock);
        // Works on a copy, so the state's lock is free during the callbacks: one that sends a
        // message or closes its input needs that lock.
        inputs = state->inputs;
    }
    bool delivered = false;
    for (auto& input : inputs)
        delivered = input->deliver (message) || delivered;
    return delivered;
}

void PortSeam::setSendHook (SendHook hook)
{
    // An empty function leaves this null, which turns the hook off.
    std::shared_ptr<const SendHook> next;
    if (hook)
        next = std::make_shared<const SendHook> (std::move (hook));
    std::atomic_store (&state->hook, std::move (next));
}

size_t PortSeam::sentCount() const
{
    return state->sent.load();
}

std::vector<std::string> PortSeam::getInputNames()
{
    return inner->getInputNames();
}

std::vector<std::string> PortSeam::getOutputNames()
{
    return inner->getOutputNames();
}

std::unique_ptr<MidiPortProvider::InputPort> PortSeam::openInput (const std::string& name,
                                                                  juce::MidiInputCallback* callback)
{
    auto proxy = std::make_shared<InputProxy>();
    // Set before the inner port gets the proxy. Nothing passes through until start() is called on
    // the returned port.
    proxy->callback = callback;
    auto port = inner->openInput (name, proxy.get());
    if (port == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> guard (state->lock);
        // Listed only once the port is open, so a failed open leaves nothing behind for inject().
        state->inputs.push_back (proxy);
    }
    return std::make_unique<SeamInput> (state, std::move (proxy), std::move (port));
}

std::unique_ptr<MidiPortProvider::OutputPort> PortSeam::openOutput (const std::string& name)
{
    auto port = inner->openOutput (name);
    if (port == nullptr)
        return nullptr;
    return std::make_unique<SeamOutput> (state, std::move (port));
}
} // namespace strumwell::test

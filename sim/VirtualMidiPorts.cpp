/*
 * Connects a program and a simulated device in memory through named ports. Program messages go
 * from an output handle straight to the port's receiver; device messages go from sendToHost() to
 * the callback of each started input handle, both on the sender's thread. Handles share the
 * registry and their own state by shared pointer, so they remain valid objects after their port is
 * removed. The registry lock covers only the lists and counts and is never held while a receiver
 * or callback runs, so these may open and close ports.
 */
#include "sim/VirtualMidiPorts.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace
{
// One program handle on an input port. The lock is held while the callback runs, so stop()
// returns only when no callback is running (recursive: a callback may stop its own port).
struct InputHandleState
{
    std::recursive_mutex lock;
    juce::MidiInputCallback* callback = nullptr;
    bool started = false;
};

// The device end of an output port; the lock is held while the receiver runs.
struct OutputEndpoint
{
    std::recursive_mutex lock;
    VirtualMidiPorts::Receiver receiver;
};

struct Port
{
    VirtualMidiPorts::PortId id = 0;
    std::string name;
    bool isInput = true;
    std::vector<std::shared_ptr<InputHandleState>> handles; // input ports
    std::shared_ptr<OutputEndpoint> endpoint;                // output ports
    int outputHandles = 0;
};
} // namespace

struct VirtualMidiPorts::Registry
{
    mutable std::mutex lock;
    std::vector<Port> ports;
    // Starts at 1 and only counts up, which leaves 0 free to mean no port and keeps a handle of a
    // removed port from matching a newer one.
    PortId nextId = 1;
    std::shared_ptr<const Observer> observer; // atomic_load / atomic_store: no lock on the send path

    void notify (bool toHost, const juce::MidiMessage& message) const
    {
        // The local pointer keeps the observer alive through the call even if setObserver()
        // replaces it meanwhile.
        if (auto o = std::atomic_load (&observer))
            (*o) (toHost, message);
    }

    // Call with the lock held, and use the pointer only while holding it: adding or removing a
    // port can move the vector's elements.
    Port* find (PortId id)
    {
        auto it = std::find_if (ports.begin(), ports.end(), [id] (const Port& p) { return p.id == id; });
        return it != ports.end() ? &*it : nullptr;
    }
};

namespace
{
class VirtualInput : public MidiPortProvider::InputPort
{
public:
    VirtualInput (std::shared_ptr<VirtualMidiPorts::Registry> r, VirtualMidiPorts::PortId p,
                  std::shared_ptr<InputHandleState> s)
        : registry (std::move (r)), port (p), state (std::move (s))
    {
    }

    ~VirtualInput() override
    {
        {
            // Taken off the list first so that later sends no longer pick this handle. The lock is
            // released before the state's lock is taken, because a callback runs under the state's
            // lock and may itself need the registry.
            std::lock_guard<std::mutex> guard (registry->lock);
            if (auto* p = registry->find (port))
                p->handles.erase (std::remove (p->handles.begin(), p->handles.end(), state), p->handles.end());
        }
        // Waits for a callback running on another thread. A send that copied the list earlier
        // finds the handle stopped and skips it.
        std::lock_guard<std::recursive_mutex> guard (state->lock);
        state->started = false;
        state->callback = nullptr;
    }

    void start() override
    {
        std::lock_guard<std::recursive_mutex> guard (state->lock);
        // A handle opens stopped, and messages that come before this call are skipped, not kept
        // for later.
        state->started = true;
    }

    void stop() override
    {
        std::lock_guard<std::recursive_mutex> guard (state->lock);
        state->started = false;
    }

private:
    std::shared_ptr<VirtualMidiPorts::Registry> registry;
    // An id and not a pointer, since ports move within the registry's vector.
    VirtualMidiPorts::PortId port;
    std::shared_ptr<InputHandleState> state;
};

class VirtualOutput : public MidiPortProvider::OutputPort
{
public:
    VirtualOutput (std::shared_ptr<VirtualMidiPorts::Registry> r, VirtualMidiPorts::PortId p,
                   std::shared_ptr<OutputEndpoint> e)
        : registry (std::move (r)), port (p), endpoint (std::move (e))
    {
    }

    ~VirtualOutput() override
    {
        std::lock_guard<std::mutex> guard (registry->lock);
        // The port may have been removed before its handle, in which case there is no count left
        // to lower.
        if (auto* p = registry->find (port))
            --p->outputHandles;
    }

    bool sendMessageNow (const juce::MidiMessage& message) override
    {
        // The observer is told before the receiver is checked, so it also sees messages that a
        // removed port no longer takes.
        registry->notify (false, message);
        // Held through the receiver's run: sends to one port go one at a time, and removePort()
        // can wait for the current one.
        std::lock_guard<std::recursive_mutex> guard (endpoint->lock);
        if (! endpoint->receiver)
            return false;
        endpoint->receiver (message);
        return true;
    }

private:
    std::shared_ptr<VirtualMidiPorts::Registry> registry;
    VirtualMidiPorts::PortId port;
    std::shared_ptr<OutputEndpoint> endpoint;
};

std::vector<std::string> namesOf (const VirtualMidiPorts::Registry& registry, bool inputs)
{
    // Lists ports in the order they were added; equal names appear repeatedly.
    std::lock_guard<std::mutex> guard (registry.lock);
    std::vector<std::string> names;
    for (const auto& p : registry.ports)
        if (p.isInput == inputs)
            names.push_back (p.name);
    return names;
}
} // namespace

VirtualMidiPorts::VirtualMidiPorts() : registry (std::make_shared<Registry>()) {}

VirtualMidiPorts::~VirtualMidiPorts() = default;

VirtualMidiPorts::PortId VirtualMidiPorts::addInputPort (const std::string& name)
{
    std::lock_guard<std::mutex> guard (registry->lock);
    Port port;
    port.id = registry->nextId++;
    port.name = name;
    port.isInput = true;
    registry->ports.push_back (std::move (port));
    return registry->ports.back().id;
}

VirtualMidiPorts::PortId VirtualMidiPorts::addOutputPort (const std::string& name, Receiver receiver)
{
    std::lock_guard<std::mutex> guard (registry->lock);
    Port port;
    port.id = registry->nextId++;
    port.name = name;
    port.isInput = false;
    port.endpoint = std::make_shared<OutputEndpoint>();
    port.endpoint->receiver = std::move (receiver);
    registry->ports.push_back (std::move (port));
    return registry->ports.back().id;
}

void VirtualMidiPorts::removePort (PortId id)
{
    std::shared_ptr<OutputEndpoint> endpoint;
    std::vector<std::shared_ptr<InputHandleState>> handles;
    {
        std::lock_guard<std::mutex> guard (registry->lock);
        auto it = std::find_if (registry->ports.begin(), registry->ports.end(),
                                [id] (const Port& p) { return p.id == id; });
        if (it == registry->ports.end())
            return;
        // Copied so that they outlive the erased port and can be shut down after the registry lock
        // is released. A receiver or callback still running may need that lock, and waiting for it
        // here while holding the lock would deadlock.
        endpoint = it->endpoint;
        handles = it->handles;
        registry->ports.erase (it);
    }
    if (endpoint != nullptr)
    {
        std::lock_guard<std::recursive_mutex> guard (endpoint->lock); // waits for a running send
        endpoint->receiver = nullptr;
    }
    for (auto& h : handles)
    {
        std::lock_guard<std::recursive_mutex> guard (h->lock);
        // A send that copied the handle list before the port was erased sees this and skips the
        // handle.
        h->started = false;
    }
}

bool VirtualMidiPorts::sendToHost (PortId inputPort, const juce::MidiMessage& message)
{
    std::vector<std::shared_ptr<InputHandleState>> handles;
    {
        std::lock_guard<std::mutex> guard (registry->lock);
        auto* p = registry->find (inputPort);
        // An unknown id or an output port ends here, before the observer hears of the message.
        if (p == nullptr || ! p->isInput)
            return false;
        // The copy lets a callback close its own handle, which changes the port's list, while the
        // loop below goes on.
        handles = p->handles;
    }
    registry->notify (true, message);
    bool delivered = false;
    for (auto& h : handles)
    {
        std::lock_guard<std::recursive_mutex> guard (h->lock);
        if (h->started && h->callback != nullptr)
        {
            // There is no juce::MidiInput behind a virtual port, so callbacks get a null source.
            h->callback->handleIncomingMidiMessage (nullptr, message);
            delivered = true;
        }
    }
    // True if at least one started handle took the message; a port nobody listens to gives false.
    return delivered;
}

void VirtualMidiPorts::setObserver (Observer observer)
{
    std::shared_ptr<const Observer> next;
    // An empty observer is stored as a null pointer, so notify() needs one test and never calls an
    // empty function.
    if (observer)
        next = std::make_shared<const Observer> (std::move (observer));
    std::atomic_store (&registry->observer, std::move (next));
}

int VirtualMidiPorts::openCount (PortId id) const
{
    std::lock_guard<std::mutex> guard (registry->lock);
    auto* p = registry->find (id);
    if (p == nullptr)
        return 0;
    // Open input handles count whether or not they have been started.
    return p->isInput ? (int) p->handles.size() : p->outputHandles;
}

std::vector<std::string> VirtualMidiPorts::getInputNames()
{
    return namesOf (*registry, true);
}

std::vector<std::string> VirtualMidiPorts::getOutputNames()
{
    return namesOf (*registry, false);
}

std::unique_ptr<MidiPortProvider::InputPort> VirtualMidiPorts::openInput (const std::string& name,
                                                                          juce::MidiInputCallback* callback)
{
    std::lock_guard<std::mutex> guard (registry->lock);
    for (auto& p : registry->ports)
    {
        // The first port with the name wins if several share it. An empty name opens nothing, even
        // if a port was added without a name.
        if (! p.isInput || p.name != name || name.empty())
            continue;
        auto state = std::make_shared<InputHandleState>();
        state->callback = callback;
        // The list and the returned handle share this state, which is how start() and stop() take
        // effect in sendToHost().
        p.handles.push_back (state);
        return std::make_unique<VirtualInput> (registry, p.id, state);
    }
    return nullptr;
}

std::unique_ptr<MidiPortProvider::OutputPort> VirtualMidiPorts::openOutput (const std::string& name)
{
    std::lock_guard<std::mutex> guard (registry->lock);
    for (auto& p : registry->ports)
    {
        if (p.isInput || p.name != name || name.empty())
            continue;
        // Balanced by the destructor of the handle returned below.
        ++p.outputHandles;
        return std::make_unique<VirtualOutput> (registry, p.id, p.endpoint);
    }
    return nullptr;
}

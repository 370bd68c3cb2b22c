#include "protocol/link/VexoDevice.h"

#include "protocol/support/DebugLog.h"

#include <stdexcept>

VexoDevice::VexoDevice (const std::vector<std::string>& portNames, std::shared_ptr<MidiPortProvider> provider,
                        int interval)
    : commandManager (std::make_unique<CommandManager>()),
      midiManager (std::make_unique<MidiManager> (portNames, std::move (provider))), pollIntervalMs (interval)
{
    commandManager->addListener (this);
}

VexoDevice::~VexoDevice()
{
    stopping = true;
    shutDownLink();
    VexoDevice::disconnect();
    joinLinkThread();
    midiManager->removeListener (commandManager.get());
    commandManager->removeListener (this);
    midiManager.reset();
    commandManager.reset();
}

bool VexoDevice::start()
{
    midiManager->addListener (commandManager.get());
    {
        std::lock_guard<std::mutex> guard (startToken->lock);
        if (stopping)
            return isConnected();
        startToken->owner = this;
    }
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        timerCallback();
        return isConnected();
    }
    // A notifying thread must not wait for the message thread: that thread may be waiting for it.
    juce::MessageManager::callAsync ([token = startToken] {
        std::lock_guard<std::mutex> guard (token->lock);
        if (token->owner != nullptr)
            token->owner->timerCallback();
    });
    return isConnected();
}

void VexoDevice::stop()
{
    stopping = true;
    shutDownLink();
    disconnect(); // releases a connect that waits for a command
    joinLinkThread();
    stopTimer();
    midiManager->close();
    midiManager->removeListener (commandManager.get());
    commandManager->removeListener (this);
}

void VexoDevice::shutDownLink()
{
    {
        std::lock_guard<std::mutex> guard (linkLock);
        stopTimer();
    }
    {
        // A posted first check that has not run yet never will; one running has finished.
        std::lock_guard<std::mutex> guard (startToken->lock);
        startToken->owner = nullptr;
    }
    midiManager->cancelPendingOpen();
}

void VexoDevice::resumeAutoConnect()
{
    clearErrors();
    disconnectedByRequest = false;
}

void VexoDevice::connect (std::function<void (bool)>)
{
    if (stopping)
        return; // shutting down: a late connect must not reopen the ports
    disconnectedByRequest = false;
    if (isConnected())
    {
        debugLog ("Error connecting: already connected!\n");
        return;
    }
    clearErrors();
    setState (DeviceState::Loading);
    // A new link starts in step: the ports open anew, and what the device owed an earlier link
    // went with the old ones (the controller's connect waits its settle time first).
    commandManager->forgetResync();
    midiManager->open();
}

void VexoDevice::disconnect()
{
    disconnectedByRequest = true;
    midiManager->close();
    setState (DeviceState::Disconnected);
    commandManager->abortAll(); // empties the queue and fails the command in flight
}

DeviceState VexoDevice::getState() const
{
    return (DeviceState) state.load();
}

bool VexoDevice::isConnected() const
{
    return state.load() == (int) DeviceState::Connected;
}

void VexoDevice::setState (DeviceState newState)
{
    state = (int) newState;
}

void VexoDevice::sendMessage (const juce::MidiMessage& message)
{
    if (! midiManager->sendMessage (message))
        throw std::runtime_error ("Error sending MIDI message: the output port is closed");
}

void VexoDevice::printErrorReport()
{
    printReport ("Vexo Device");
    midiManager->printReport ("Midi Manager");
    commandManager->printReport ("Command Manager");
}

void VexoDevice::enqueue (const CommandRequest& request)
{
    if (getState() == DeviceState::Offline)
        return;
    commandManager->enqueue (request);
}

std::shared_ptr<const Command> VexoDevice::execute (const CommandRequest& request)
{
    return commandManager->enqueueAndWait (request);
}

void VexoDevice::restartPoll()
{
    std::lock_guard<std::mutex> guard (linkLock);
    if (! stopping)
        startTimer (pollIntervalMs);
}

void VexoDevice::timerCallback()
{
    stopTimer();
    if (stopping)
        return;

    const bool present = midiManager->isDevicePresent();
    const bool previous = lastPresence;
    lastPresence = present;

    if (disconnectedByRequest)
    {
        if (! present && previous)
        {
            setState (DeviceState::Offline);
            disconnectedByRequest = false;
        }
        restartPoll();
        return;
    }
    if (present == isConnected())
    {
        restartPoll();
        return;
    }
    const auto now = getState();
    if (now == DeviceState::Loading || now == DeviceState::UpgradingFx || now == DeviceState::Unloading
        || now == DeviceState::Initializing)
    {
        restartPoll(); // a long operation owns the link until it ends
        return;
    }
    if (! startLinkThread (present))
        restartPoll();
}

bool VexoDevice::startLinkThread (bool present)
{
    std::lock_guard<std::mutex> guard (linkLock);
    if (stopping || linkRunning)
        return false; // the previous thread is still finishing: look again at the next poll
    if (linkThread.joinable())
        linkThread.join(); // finished already, so this returns at once
    linkRunning = true;
    linkThread = std::thread ([this, present] { runLink (present); });
    return true;
}

void VexoDevice::runLink (bool present)
{
    try
    {
        if (present)
        {
            auto called = std::make_shared<std::atomic<bool>> (false);
            connect ([this, called] (bool ok) {
                *called = true;
                if (stopping)
                    return;
                setState (ok ? DeviceState::Connected : DeviceState::Error);
                restartPoll();
            });
            // A connect that gave up without a result must not leave the poll stopped for good.
            if (! *called)
                restartPoll();
        }
        else
        {
            state = (int) DeviceState::Unloading; // on purpose without setState: no notification
            disconnect();
            disconnectedByRequest = false;
            restartPoll();
        }
    }
    catch (...)
    {
        addError (std::current_exception());
        restartPoll();
    }
    linkRunning = false;
}

void VexoDevice::joinLinkThread()
{
    std::thread finishing;
    {
        std::lock_guard<std::mutex> guard (linkLock);
        if (! linkThread.joinable() || linkThread.get_id() == std::this_thread::get_id())
            return;
        finishing = std::move (linkThread);
    }
    finishing.join();
}

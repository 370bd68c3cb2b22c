/*
 * Builds, configures and tears down the one device controller, and lets a thread wait for the end
 * of a long device operation. Options given to configure are taken by the first getInstance call,
 * after which configure refuses. The constructor registers the commands before it installs the
 * hooks that let other code reach the object. The destructor runs the other way: it stops the
 * link, makes waiters give up, joins the worker threads and only then removes the hooks. For a
 * long operation, armCompletion must come before the command is sent, and waitForCompletion after
 * it.
 */
#include "controller/core/SW.h"

#include "online/ServerConnection.h"
#include "protocol/codec/BasicRespondence.h"
#include "protocol/effects/DeviceEffectGeneration.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/support/Constants.h"
#include "protocol/support/DebugLog.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace
{
std::mutex configLock;
std::optional<SW::Options> configuredOptions;
bool instanceBuilt = false; // under configLock

// Raises the flag in the same locked step that reads the options, so a concurrent configure either
// gets its options used or returns false. With none given, the defaults of Options apply.
SW::Options takeConfiguredOptions()
{
    std::lock_guard<std::mutex> guard (configLock);
    instanceBuilt = true;
    return configuredOptions.value_or (SW::Options {});
}
} // namespace

SW* SW::getInstance()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together; the others wait for it.
    static SW instance (takeConfiguredOptions());
    return &instance;
}

bool SW::configure (Options options)
{
    std::lock_guard<std::mutex> guard (configLock);
    if (instanceBuilt || configuredOptions.has_value())
    {
        debugLog ("Controller options given twice or after the controller was built: ignored\n");
        return false;
    }
    configuredOptions = std::move (options);
    return true;
}

// Runs while the base class arguments are evaluated, before any member exists. It fills in the
// constructor's own copy of the options, so the server reference, bound later, never comes from a
// null pointer.
std::vector<std::string> SW::takeSingletons (Options& options)
{
    // Made before this object, so both are destroyed after it at exit.
    EffectRegistry::instance();
    if (options.server == nullptr)
        options.server = &ServerConnection::getInstance();
    return defaultMidiPortNames;
}

SW::SW (Options options)
    : VexoDevice (takeSingletons (options), options.ports, options.pollIntervalMs),
      watchIntervalMs (std::max (1, options.pollIntervalMs)), linkTimings (options),
      maintenanceWaitMs (options.maintenanceWaitMs),
      server (*options.server),
      transferSilenceMs (std::max (1, options.transferSilenceMs)), fileWriteTimeoutMs (options.fileWriteTimeoutMs)
{
    bypassEffect.name = "Bypass";
    bypassEffect.id = 0;
    bypassEffect.loadState = VdlEffect::loadFailed; // a placeholder: nothing to load
    invalidEffect.name = "Invalid";
    invalidEffect.id = (uint32_t) -1;
    invalidEffect.loadState = VdlEffect::loadFailed;
    registerCommands();
    registerTransferClose();
    installSeams();
    fxWritePauseMs = options.fxWritePauseMs;
}

SW::~SW()
{
    setEnabled (false);
    stop(); // disconnects while the command and MIDI layers exist; joins the link thread
    commandManager->close(); // from here on a command fails at once instead of waiting its limit
    {
        // A waiter gives up now instead of waiting out its limit; a later arming finds it closed.
        std::lock_guard<std::mutex> guard (completionLock);
        completionClosed = true;
        if (completion != nullptr)
            completion->cancel();
    }
    // Must follow the cancelling above: a job blocked in waitForCompletion would otherwise hold up
    // the join until its time limit.
    tasks.joinAll();
    waitForAsyncCalls();
    removeSeams();
}

void SW::installSeams()
{
    PatchQueryContext::install (&queries);
    // The hook holds a share of the token, not a bare pointer to this object, so a late call finds
    // a null owner instead of a destroyed controller.
    hookToken->owner = this;
    server.setMidiPortNamesHook (
        [token = hookToken] (std::vector<std::string> names) {
            std::lock_guard<std::mutex> guard (token->lock);
            if (token->owner != nullptr)
                token->owner->setMidiPortNames (std::move (names));
        },
        this);
}

void SW::removeSeams()
{
    server.removeMidiPortNamesHook (this);
    {
        // Waits for a hook call that is running.
        std::lock_guard<std::mutex> guard (hookToken->lock);
        hookToken->owner = nullptr;
    }
    PatchQueryContext::uninstall (&queries);
    if (generationSet)
        DeviceEffectGeneration::set (0);
}

bool SW::start()
{
    // Only the first caller gets past this; a second one arriving while the first is still
    // starting may therefore be told false.
    if (started.exchange (true))
        return isConnected();
    return VexoDevice::start();
}

void SW::setState (DeviceState newState)
{
    VexoDevice::setState (newState);
    if (stopping)
        return; // a link being stopped or destroyed announces nothing
    notifyAll ([] (StrumwellDeviceDelegate& d) { d.deviceStateChanged(); });
}

void SW::notifyAll (std::function<void (StrumwellDeviceDelegate&)> call)
{
    callAsync ([call = std::move (call)] (StrumwellDeviceDelegate*& d) { call (*d); });
}

void SW::runOnControllerThread (std::function<void()> job)
{
    tasks.start (std::move (job));
}

void SW::setMidiPortNames (std::vector<std::string> names)
{
    midiManager->setPortNames (names);
}

void SW::failWith (const std::string& text)
{
    addError (text);
    throw std::runtime_error (text);
}

//==============================================================================
void SW::armCompletion()
{
    // A new event instead of a reset one: a thread still waiting on the previous event keeps its
    // own share of it.
    auto fresh = std::make_shared<CompletionEvent>();
    std::lock_guard<std::mutex> guard (completionLock);
    if (completionClosed)
        fresh->cancel();
    completion = std::move (fresh);
}

// Hands out a share so that the wait itself runs without completionLock, which the destructor
// needs in order to cancel.
std::shared_ptr<CompletionEvent> SW::currentCompletion() const
{
    std::lock_guard<std::mutex> guard (completionLock);
    return completion;
}

bool SW::waitForCompletion (std::string errorText, int timeoutMs)
{
    auto event = currentCompletion();
    if (event == nullptr)
        failWith (errorText);
    if (operations.isLost())
        failWith (errorText + " - the device was unplugged");

    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    uint8_t status = 0;
    bool signalled = false;
    // An end reported before the wait began still counts, whatever the limit: with timeoutMs 0 and
    // status 0 already in, the call returns true.
    if (event->isSignalled())
        signalled = event->waitUntil (now, status);
    else if (timeoutMs <= 0)
        event->waitUntil (now, status); // clears the flag; no wait
    else
        signalled = event->waitUntil (now + std::chrono::milliseconds (timeoutMs), status);

    // Asked again because the device can vanish during the wait, and the error text then says so.
    if (! signalled)
        failWith (operations.isLost() ? errorText + " - the device was unplugged" : errorText);
    if (status != 0)
    {
        // The device ended the operation with a failure: that is not done.
        SysExMessage reply = sysExTemplates[0];
        // Puts the status into a copy of the reply template, so the text lookup sees it as a reply
        // from the device; the template stays unchanged.
        reply.bytes[reply.getPlaceholderIndex (0)] = status;
        failWith (errorText + " - " + BasicRespondence (reply).getText());
    }
    return true;
}

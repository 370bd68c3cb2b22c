/*
 * Passes a target to the installed launcher, or to the system when none is installed. The launcher
 * is shared by all threads and guarded by launcherLock.
 */
#include "ui/DocumentLauncher.h"

#include <mutex>
#include <utility>

namespace
{
std::mutex launcherLock;
DocumentLauncher::Launcher& current()
{
    static DocumentLauncher::Launcher launcher;
    return launcher;
}

void openWithSystem (const juce::String& target)
{
    if (target.contains ("://"))
        juce::URL (target).launchInDefaultBrowser();
    else
        juce::File (target).startAsProcess();
}
} // namespace

void DocumentLauncher::open (const juce::String& target)
{
    Launcher launcher;
    {
        // The launcher is copied under the lock but called after its release, so a launcher may
        // itself call open() or install() without deadlocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock (launcherLock);
        launcher = current();
    }
    if (launcher)
        launcher (target);
    else
        openWithSystem (target);
}

DocumentLauncher::Launcher DocumentLauncher::install (Launcher launcher)
{
    std::lock_guard<std::mutex> lock (launcherLock);
    return std::exchange (current(), std::move (launcher));
}

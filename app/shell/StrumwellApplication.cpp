/*
 * Takes the program from the command line to shutdown. Start-up merges a named state into the
 * options, then either ends early or plugs a simulated device, configures the settings, opens the
 * window and starts a screenshot or a tour. The screenshot and the tour work on the window, and
 * the tour's steps are also built on the simulated device. Shutdown therefore drops those two
 * first, then the window, and the device last.
 */
#include "app/shell/StrumwellApplication.h"

#include "app/shell/MainWindow.h"
#include "app/shell/QuitRequest.h"
#include "app/demo/ScreenStates.h"
#include "app/demo/ScreenshotTaker.h"
#include "app/shell/SettingsNotices.h"
#include "app/demo/SimulatedDevicePlug.h"
#include "app/tour/TourPlan.h"
#include "app/tour/TourRunner.h"
#include "ui/widgets/UndoManager.h"
#include "protocol/effects/EffectRegistry.h"
#include "protocol/link/VexoDevice.h"
#include "protocol/support/ApplicationProperties.h"
#include "protocol/support/Constants.h"

#include <clocale>
#include <iostream>

StrumwellApplication::StrumwellApplication() = default;
StrumwellApplication::~StrumwellApplication() = default;

bool StrumwellApplication::moreThanOneInstanceAllowed()
{
    // The raw arguments are searched because JUCE asks this question before it calls initialise.
    // The equals sign matters here too: --tour-skip= alone does not allow a second instance.
    for (const auto& argument : getCommandLineParameterArray())
        if (argument.startsWith ("--screenshot=") || argument == "--list-states" || argument.startsWith ("--tour="))
            return true;
    return false;
}

void StrumwellApplication::initialise (const juce::String& commandLine)
{
    // Where the C.UTF-8 locale is not available, the character type from the user's environment is
    // used instead.
    if (std::setlocale (LC_CTYPE, "C.UTF-8") == nullptr)
        std::setlocale (LC_CTYPE, "");

    auto options = StartOptions::parse (juce::StringArray::fromTokens (commandLine, true));
    const ScreenState* state = nullptr;
    if (options.listStates)
    {
        for (const auto& s : screenStates())
            std::cout << s.name << "\n";
        // quit only asks the message loop to end and then returns, so the return below is what
        // keeps the window from being built.
        quit();
        return;
    }
    if (options.state.isNotEmpty())
    {
        state = findScreenState (options.state);
        if (state == nullptr)
            options.error = "unknown state: " + options.state;
        else
        {
            // A state only fills gaps: a device id, firmware or page given on the command line
            // wins over the state's own. A deviceId of 0 in the row stands for the default device.
            if (state->simulatedDevice && ! options.simulatedDeviceId)
                options.simulatedDeviceId = state->deviceId != 0 ? state->deviceId : StartOptions::defaultSimulatedDevice;
            if (state->firmware != nullptr && options.simulatedFirmware.isEmpty())
                options.simulatedFirmware = state->firmware;
            if (options.page.isEmpty())
                options.page = state->page;
        }
    }
    // Checked after the merge, since a state can supply the device. The tour code further down
    // uses simulatedDevice without a null test and relies on this.
    if (options.tourFolder.isNotEmpty() && ! options.simulatedDeviceId)
        options.error = "the tour needs --simulated-device";
    if (options.error.isNotEmpty())
    {
        std::cerr << "strumwell: " << options.error << "\n";
        // Exit code 2 marks a run that never began: bad options, no display, or no simulated model
        // for the id.
        setApplicationReturnValue (2);
        quit();
        return;
    }
    // The state list and the option errors have been dealt with by now, so they do not depend on a
    // display.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "strumwell: no display to show the window on\n";
        setApplicationReturnValue (2);
        quit();
        return;
    }

    if (options.simulatedDeviceId)
    {
        // A demo run may slow the simulated link down to watch the device load.
        const double linkRate = state != nullptr
                                    ? state->linkBytesPerSecond
                                    : juce::SystemStats::getEnvironmentVariable ("STRUMWELL_SIMULATED_LINK_RATE", "0").getDoubleValue();
        simulatedDevice = SimulatedDevicePlug::create (*options.simulatedDeviceId, linkRate);
        if (simulatedDevice == nullptr)
        {
            std::cerr << "strumwell: no simulated model for that device id\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }
        // A negative settle time in the state means that none is given; 0 is a real value and is
        // kept.
        const int settleMs = state != nullptr && state->connectSettleMs >= 0 ? state->connectSettleMs
                                                                             : SimulatedDevicePlug::demoSettleMs();
        // The order matters: firmware and tour preparation are applied between install and plug,
        // so the device already has them when it appears.
        simulatedDevice->install (settleMs, VexoDevice::defaultPollIntervalMs);
        if (options.simulatedFirmware.isNotEmpty())
            simulatedDevice->setFirmware (options.simulatedFirmware.toStdString());
        if (options.tourFolder.isNotEmpty())
            TourPlan::prepareDevice (simulatedDevice->getDevice());
        simulatedDevice->plug();
    }

    configureApplicationProperties (getApplicationName());
    if (state != nullptr && state->language != nullptr)
    {
        // The settings have to be configured before the language can be stored in them. The second
        // configure call then runs with the language in place, before the window builds its texts.
        getApplicationProperties().getUserSettings()->setValue (SettingsKeys::language, state->language);
        configureApplicationProperties (getApplicationName());
    }
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    SettingsNotices::startReporting();
    SettingsNotices::showStartNotice();

    // A page from the command line has passed the check in parse, so its number is not -1. A
    // state's page is used as it stands, so its table row must hold a known name.
    if (options.page.isNotEmpty())
        mainWindow->getContent().getNavBar().selectPage ((NavBarComponent::Page) StartOptions::pageNumber (options.page), true);
    // A relative path counts from the working directory, and an absolute one is taken as it is.
    // Without a state, the picture waits for Connected only when a simulated device is plugged.
    if (options.screenshotPath.isNotEmpty())
        screenshot = std::make_unique<ScreenshotTaker> (
            *mainWindow, juce::File::getCurrentWorkingDirectory().getChildFile (options.screenshotPath),
            state != nullptr ? state->waitFor
                             : (simulatedDevice != nullptr ? std::optional<DeviceState> (DeviceState::Connected) : std::nullopt),
            state != nullptr ? state->setUp : nullptr,
            state != nullptr ? state->shows : std::vector<ScreenConditions::Condition> {});
    if (options.tourFolder.isNotEmpty())
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        const auto folder = here.getChildFile (options.tourFolder);
        folder.createDirectory();
        tour = std::make_unique<TourRunner> (
            *mainWindow, folder,
            TourPlan::steps (*mainWindow, simulatedDevice->getDevice(), options.tourSkip,
                             options.tourServerLog.isNotEmpty() ? here.getChildFile (options.tourServerLog) : juce::File()));
    }
}

void StrumwellApplication::shutdown()
{
    screenshot.reset();
    tour.reset();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // The reporter goes before the window, so a save that fails during the rest of the shutdown
    // does not try to open a message.
    SettingsNotices::stopReporting();
    mainWindow.reset();
    // The look and feel is a static that outlives JUCE's desktop: let go of it first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    getUndoManager().clearUndoHistory();
    // The records live on until exit; their pictures must not outlive the graphics code.
    EffectRegistry::instance().releasePictures();
    closeApplicationProperties();
    simulatedDevice.reset();
}

void StrumwellApplication::systemRequestedQuit()
{
    // Takes the same path as the window's close button, so open modal components are cancelled
    // before the program ends.
    QuitRequest::run();
}

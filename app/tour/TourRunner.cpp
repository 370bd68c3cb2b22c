/*
 * Runs the tour as a state machine driven by a 50 ms timer. Once the device is connected,
 * startStep() builds the stage list of a step, and each tick lets runStage() act or poll on the
 * current stage, moving on when its condition holds. stepIndex and stageIndex hold the position.
 * All endings go through finish(), which sets the exit code and stops the timer.
 */
#include "app/tour/TourRunner.h"

#include "app/shell/MainWindow.h"
#include "app/demo/ScreenshotTaker.h"
#include "controller/core/SW.h"

#include <iostream>

namespace
{
juce::uint32 now()
{
    return juce::Time::getMillisecondCounter();
}
} // namespace

TourRunner::TourRunner (MainWindow& w, juce::File f, std::vector<std::unique_ptr<TourStep>> s, int connectTimeoutMs)
    : window (w), folder (std::move (f)), steps (std::move (s)), connectDeadline (now() + (juce::uint32) connectTimeoutMs)
{
    startTimer (50);
}

TourRunner::~TourRunner()
{
    stopTimer();
}

void TourRunner::timerCallback()
{
    if (finished)
        return;
    if (! connected)
    {
        // The state is tested before the deadline, so a device that connects by the last tick
        // still counts.
        if (SW::getInstance()->getState() != DeviceState::Connected)
        {
            if (now() >= connectDeadline)
            {
                std::cerr << "tour: FAILED: the device did not connect in time\n";
                finish (3);
            }
            return;
        }
        connected = true;
        std::cout << "tour: the device is connected" << std::endl;
        startStep();
        return;
    }
    // A stage may run a modal loop of its own (a dialog's OK is pressed from a later tick):
    // the timer is not re-entered meanwhile.
    stopTimer();
    const bool goOn = runStage();
    // finish() has already stopped the timer, and restarting it after that would bring more ticks
    // while the program quits.
    if (goOn && ! finished)
        startTimer (50);
}

void TourRunner::startStep()
{
    // Also reached at once when there are no steps at all, which ends the tour with exit code 0.
    if (stepIndex >= steps.size())
    {
        std::cout << "tour: every check held" << std::endl;
        finish (0);
        return;
    }
    auto& step = *steps[stepIndex];
    const auto page = step.getPage();
    const auto name = step.getName();
    // A step's list is the page switch, then the step's own stages, then the picture, so the
    // picture shows the page after its checks have held.
    stages.clear();
    stages.push_back ({ "the " + name + " page shown through the navigation bar",
                        [this, page] {
                            window.getContent().getNavBar().getButton (page).triggerClick();
                            return juce::String();
                        },
                        [this, page] {
                            auto& content = window.getContent();
                            auto* shown = content.getShownPage();
                            return content.getNavBar().getSelectedPage() == page && shown != nullptr && shown->isShowing();
                        },
                        5000 });
    for (auto& stage : step.makeStages())
        stages.push_back (std::move (stage));
    // The picture once the page has settled.
    auto settled = std::make_shared<juce::uint32> (0);
    // Both lambdas share the settle time through the shared_ptr, which outlives this function. If
    // the action runs at 1000 ms, the picture is tried from 1700 ms on, and a failed write is
    // tried again until the stage times out.
    stages.push_back ({ "a picture of the " + name + " page",
                        [settled] {
                            *settled = now() + 700;
                            return juce::String();
                        },
                        [this, settled, name] {
                            if (now() < *settled)
                                return false;
                            // Numbered by position among the steps that were kept: the first gives
                            // "1-effect.png", or "1-patch.png" if effect is skipped.
                            const auto file = folder.getChildFile (juce::String (stepIndex + 1) + "-" + name + ".png");
                            if (! ScreenshotTaker::writePng (ScreenshotTaker::snapshot (window), file))
                                return false;
                            std::cout << "tour: wrote " << file.getFullPathName() << std::endl;
                            return true;
                        },
                        5000 });
    stageIndex = 0;
    startStage();
}

void TourRunner::startStage()
{
    acted = false;
    // Set before the action runs, so the time the action takes counts against the stage's limit.
    stageDeadline = now() + (juce::uint32) stages[stageIndex].timeoutMs;
}

bool TourRunner::runStage()
{
    auto& stage = stages[stageIndex];
    if (! acted)
    {
        // The action runs once per stage; later ticks go straight to the condition.
        acted = true;
        if (stage.act)
            if (const auto why = stage.act(); why.isNotEmpty())
            {
                fail (stage.check, why);
                return false;
            }
        if (finished)
            return false;
    }
    // The condition is tested before the deadline, so one that holds on a late tick still passes.
    // A stage without a condition passes in the tick of its action.
    if (stage.until && ! stage.until())
    {
        if (now() >= stageDeadline)
        {
            fail (stage.check, "not within " + juce::String (stage.timeoutMs) + " ms");
            return false;
        }
        return true;
    }
    std::cout << "tour: " << steps[stepIndex]->getName() << ": " << stage.check << ": ok" << std::endl;
    if (++stageIndex < stages.size())
    {
        startStage();
        return true;
    }
    ++stepIndex;
    // startStep() replaces the stages vector, so the stage reference must not be used after this
    // call. It may also end the tour, hence the return value.
    startStep();
    return ! finished;
}

void TourRunner::fail (const juce::String& check, const juce::String& why)
{
    const auto name = stepIndex < steps.size() ? steps[stepIndex]->getName() : juce::String ("tour");
    std::cerr << "tour: FAILED: " << name << ": " << check << (why.isNotEmpty() ? " (" + why + ")" : juce::String()) << std::endl;
    // What the window showed when it failed.
    ScreenshotTaker::writePng (ScreenshotTaker::snapshot (window), folder.getChildFile ("failed-" + name + ".png"));
    // Done after the picture, so a dialog is still open when the window is captured. Cancelling
    // lets a modal loop return, so that it does not hold up quitting.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    finish (1);
}

void TourRunner::finish (int exitCode)
{
    // Set first because timerCallback() reads it after a stage returns to decide whether to start
    // the timer again.
    finished = true;
    stopTimer();
    juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (exitCode);
    juce::JUCEApplicationBase::quit();
}

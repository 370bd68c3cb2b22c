/*
 * Runs the tour's Editor step in the shared main window against the simulated device.
 * EditorSurface stands on the Editor page and offers the components the step looks up by ID, while
 * StageDriver works through the step's stages on a timer. The test pumps the message loop until
 * the driver is done, then checks its failure text. Both timers run on the message thread, so
 * their state needs no lock.
 */
#include "SharedWindow.h"
#include "UiTestEnvironment.h"

#include "app/shell/MainWindow.h"
#include "app/shell/SimulatedDevicePlug.h"
#include "app/tour/EditorTourStep.h"
#include "app/tour/TourPlan.h"
#include "app/widgets/SWImageButton.h"
#include "controller/core/SW.h"
#include "pages/editor/EffectPedalComponent.h"
#include "pages/patch/PatchListComponent.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace strumwell::test
{
namespace
{
// What the tour's Editor step asks of the Editor page, by the page's component IDs: the
// page's patch list, SAVE asking "Save Changes", and the editing patch's tiles.
class EditorSurface : public juce::Component, private juce::Timer
{
public:
    explicit EditorSurface (SW& controller) : sw (controller), list (controller, undo, true)
    {
        list.setComponentID ("patchList");
        save.setComponentID ("saveButton");
        tiles.setComponentID ("tileHolder");
        // The button does not save by itself; it has the list ask, and the answer decides.
        save.onClick = [this] { list.askToSaveChanges(); };
        addAndMakeVisible (list);
        addAndMakeVisible (save);
        addAndMakeVisible (tiles);
        startTimer (50);
    }

    void resized() override
    {
        list.setBounds (0, 0, 300, getHeight());
        save.setBounds (310, 0, 80, 30);
        tiles.setBounds (310, 40, getWidth() - 310, getHeight() - 40);
        // A 244-pixel step leaves 4 pixels between tiles. Before the first timer tick there are
        // none, and the loop does nothing.
        for (size_t i = 0; i < pedals.size(); ++i)
            pedals[i]->setBounds ((int) i * 244, 0, 240, 264);
    }

private:
    // The tiles follow the editing patch, as the page's do.
    void timerCallback() override
    {
        const int editing = sw.getEditingPatchIndex();
        // While the patch stays the same the tiles are only refreshed, so components the step may
        // be using are not replaced under it.
        if (editing == shownFor)
        {
            for (auto& pedal : pedals)
            {
                pedal->refreshEffectInfo();
                pedal->updateKnobs();
            }
            return;
        }
        shownFor = editing;
        // The tiles are built for one patch, so a change of patch discards them all. A destroyed
        // component leaves its parent by itself.
        pedals.clear();
        for (int unit = 0; unit < 4; ++unit)
        {
            pedals.push_back (std::make_unique<EffectPedalComponent> (sw, sw.getEditingPatch(), unit, unit, 0));
            tiles.addAndMakeVisible (*pedals.back());
        }
        // New tiles have no size until they are laid out, and the surface's own size has not
        // changed to trigger that.
        resized();
    }

    SW& sw;
    juce::UndoManager undo { 1000, 10 };

public:
    // Must stay declared after sw and undo, because its constructor is handed the undo manager and
    // members are built in declaration order.
    PatchListComponent list;

private:
    SWImageButton save { "SAVE" };
    juce::Component tiles;
    std::vector<std::unique_ptr<EffectPedalComponent>> pedals;
    // Differs even from an index of -1, so the first tick builds the tiles.
    int shownFor = -2;
};
// Runs the stages from a timer, as the tour does: SAVE's modal loop runs outside the driver's
// tick, and the driver goes on inside that loop to press OK.
class StageDriver : private juce::Timer
{
public:
    explicit StageDriver (std::vector<TourStage> s) : stages (std::move (s)) { startTimer (50); }

    bool isDone() const { return done; }
    const juce::String& getFailure() const { return failure; }

private:
    void timerCallback() override
    {
        // Running past the last stage is success, reported as an empty failure text.
        if (index >= stages.size())
        {
            finish ({});
            return;
        }
        auto& stage = stages[index];
        if (! acted)
        {
            // Set before act runs, so a tick arriving from a message loop inside act would not
            // start the action twice. The time limit also counts from here and includes the
            // action.
            acted = true;
            deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stage.timeoutMs;
            if (stage.act)
                if (const auto why = stage.act(); why.isNotEmpty())
                    return finish (stage.check + ": " + why);
        }
        // Tested before the deadline, so a condition met late but seen on this tick still passes.
        // A stage without a condition passes right after its action.
        if (stage.until && ! stage.until())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                finish (stage.check + ": not in time");
            return;
        }
        // The next stage acts on the next tick, not in this one.
        ++index;
        acted = false;
    }

    void finish (const juce::String& why)
    {
        stopTimer();
        failure = why;
        done = true;
        // A dialog left open by a failed stage would keep its modal loop running, so it is
        // dismissed here.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }

    std::vector<TourStage> stages;
    size_t index = 0;
    bool acted = false;
    juce::uint32 deadline = 0;
    bool done = false;
    juce::String failure;
};
} // namespace

// The step's checks in order against the simulated device, on a page that has what it needs.
TEST (EditorStepWindowed, ChoosesTurnsAndSavesOnThePageIDs)
{
    TourPlan::prepareDevice (UiTestEnvironment::device().getDevice());
    ASSERT_TRUE (connectSharedWindow());
    auto& window = sharedWindow();
    auto& page = window.getContent().getEditorPage();
    auto surface = std::make_unique<EditorSurface> (*SW::getInstance());
    page.addAndMakeVisible (*surface);
    window.getContent().getNavBar().selectPage (NavBarComponent::Editor, true);
    surface->setBounds (page.getLocalBounds());
    ASSERT_GT (surface->getWidth(), 600);

    EditorTourStep step (window, UiTestEnvironment::device().getDevice());
    // The stages come from step, which is declared first and so outlives the driver that runs
    // them.
    StageDriver driver (step.makeStages());
    // The two minutes bound the whole run; a stage that exceeds its own limit ends it earlier,
    // with its name in the failure.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return driver.isDone(); }, 120000));
    EXPECT_EQ (driver.getFailure(), "") << "editing " << SW::getInstance()->getEditingPatchIndex() << " last selected "
                                        << surface->list.getLastSelectedRow() << " selected " << surface->list.getSelectedRow();
    saveSharedWindowPicture ("tour-editor-step");
    // The window is shared between tests, so the surface is taken off the page before it is
    // destroyed and the Effect page is selected again.
    page.removeChildComponent (surface.get());
    window.getContent().getNavBar().selectPage (NavBarComponent::Effect, true);
}
} // namespace strumwell::test

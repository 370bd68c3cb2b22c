#pragma once

#include "TileDeviceFixture.h"

#include "pages/EditorPageComponent.h"

#include <memory>
#include <string>
#include <vector>

namespace strumwell::test
{
// The Editor page over the tile tests' patch on the simulated device, with its own Clipboard
// folder, the "Save Changes" question answered by `saveAnswer` (counted in `questions`) and the
// Clipboard's messages recorded. `saveAnswerAction`, when set, acts on the question's content.
class EditorPageRig : public TileDeviceTest
{
protected:
    explicit EditorPageRig (uint32_t generationBits = 0, bool embedded = false)
        : TileDeviceTest (generationBits, embedded)
    {
    }

    void SetUp() override
    {
        TileDeviceTest::SetUp();
        clipFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("editor-page-" + juce::Uuid().toString())
                         .getChildFile ("Clipboard");
        clipFolder.createDirectory();
        if (entersEditor())
        {
            rig.sw().EnterEditorPage(); // as the window does before the page selects its row
            ASSERT_TRUE (runMessageLoopUntil ([this] { return rig.sw().isEditingPatchSettled(); }));
        }
        makePage();
    }

    void TearDown() override
    {
        page.reset();
        pump (50); // the page's posted work finds it gone
        clipFolder.getParentDirectory().deleteRecursively();
    }

    // Word 7, the patch's LEVEL, is 64.
    std::vector<uint32_t> patchWords() const override { return { 0, 0, 0, 0, 0, 1, 8, 64 }; }

    virtual bool entersEditor() const { return false; }

    virtual EditorPageComponent::Options pageOptions()
    {
        EditorPageComponent::Options options;
        options.listDialogs.run = [this] (juce::Component* content, const juce::String&, int, int) {
            ++questions;
            const int result = saveAnswerAction ? saveAnswerAction (content) : saveAnswer;
            delete content;
            return result;
        };
        options.listDialogs.showMessage = [this] (const juce::String& m) { messages.push_back (m.toStdString()); };
        options.listDialogs.showWait = [] (const juce::String&) {};
        options.listDialogs.closeWait = [] {};
        options.clipMessage = [this] (const juce::String& m) { messages.push_back (m.toStdString()); };
        options.settingRestoreDelayMs = 100;
        return options;
    }

    void makePage()
    {
        page = std::make_unique<EditorPageComponent> (rig.sw(), clipFolder, undo, pageOptions());
        page->setSize (1280, 700);
        page->getPatchList().refreshRows(); // the device's list was loaded before the page came
        page->selectEditingPatchRow (false);
        ASSERT_TRUE (runMessageLoopUntil ([this] { return page->getPatchList().getSelectedRow() == 0; }));
        page->updateFromPatch();
    }

    static void pump (int ms)
    {
        runMessageLoopUntil ([] { return false; }, ms);
    }

    // The tempo and LEVEL changes the device received with this value.
    size_t sentWithValue (uint8_t param, uint32_t value)
    {
        size_t n = 0;
        for (const auto& change : sentChanges (rig.device()))
            if (change.target() == rig.sw().patchPseudoUnit() && change.param() == param && change.value() == value)
                ++n;
        return n;
    }

    juce::UndoManager undo;
    juce::File clipFolder;
    std::unique_ptr<EditorPageComponent> page;
    int saveAnswer = 0;
    std::function<int (juce::Component*)> saveAnswerAction;
    int questions = 0;
    std::vector<std::string> messages;
};
} // namespace strumwell::test

/*
 * Drives the properties dialogs for a patch, a patch group, an IR and an effect: each test builds
 * them on sample data, types into editors, calls buttonClicked or keyPressed, then compares
 * getChosenResult and the data. Blocks within a test run in order on the same data, so what one
 * stores is where the next begins. The group and IR tests share the undo manager from
 * getUndoManager and clear its history first and last. Some checks pin exact pixel positions for a
 * given setSize.
 */
#include "LanguageScope.h"
#include "Probe.h"

#include "ui/dialogs/EffectPropertiesComponent.h"
#include "ui/dialogs/IRPropertiesComponent.h"
#include "ui/dialogs/PatchGroupPropertiesComponent.h"
#include "ui/dialogs/PatchPropertiesComponent.h"
#include "ui/widgets/UndoManager.h"
#include "protocol/effects/VdlEffectList.h"
#include "protocol/patch/DevicePatch.h"
#include "protocol/patch/ShiftJis.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Two loaded effects and the list that knows them. Their names carry spaces that the expected
// texts lack, so the tests also cover trimming.
struct Records
{
    Records()
    {
        add (a, 0x01000010, "A ");
        add (b, 0x02000020, "  B");
    }
    // Passes on the address of the effect, so it has to outlive the list. The members a and b do:
    // they are declared first and so destroyed last.
    void add (VdlEffect& effect, uint32_t id, const char* name)
    {
        effect.id = id;
        effect.name = name;
        effect.loadState = VdlEffect::loaded;
        list.add (&effect);
    }
    VdlEffect a, b;
    VdlEffectList list;
};

DevicePatch patchOf (std::initializer_list<std::pair<int32_t, bool>> units)
{
    DevicePatch patch;
    for (const auto& [id, spans] : units)
    {
        PatchUnitEntry entry;
        entry.effectId = id;
        entry.spansNextSlot = spans;
        patch.unitParams.push_back (entry);
    }
    return patch;
}

// Goes through insertTextAtCaret because that runs the editor's input filter, as typed or pasted
// text does; setText would bypass it. The caret is moved first, which also drops a selection that
// the insert would replace.
void typeAtEnd (juce::TextEditor& editor, const juce::String& text)
{
    editor.setCaretPosition (editor.getTotalNumChars());
    editor.insertTextAtCaret (text);
}
} // namespace

TEST (PatchProperties, TheEffectListHasOneLinePerDeviceSlot)
{
    Records records;
    struct Case
    {
        const char* what;
        DevicePatch patch;
        int slots;
        const char* text;
    };
    // The number of lines follows the slots, not the units. With empty units, id 0 takes slot 1,
    // the unknown two-slot id takes slots 2 and 3 and shows their numbers, so B lands in slot 4.
    // With a two-slot effect in the last slot, the "(B)" line would be slot 3 of 2 and is cut.
    const Case cases[] = {
        { "a two-slot effect", patchOf ({ { 0x01000010, false }, { 0x02000020, true } }), 9,
          "A\nB\n(B)\n(4)\n(5)\n(6)\n(7)\n(8)\n(9)\n" },
        { "an empty patch", patchOf ({}), 9, "(1)\n(2)\n(3)\n(4)\n(5)\n(6)\n(7)\n(8)\n(9)\n" },
        { "more units than slots", patchOf ({ { 0x01000010, false }, { 0x02000020, false }, { 0x01000010, false },
                                              { 0x02000020, false } }), 3, "A\nB\nA\n" },
        { "a two-slot effect in the last slot", patchOf ({ { 0x01000010, false }, { 0x02000020, true } }), 2, "A\nB\n" },
        { "empty units and an unknown effect keep their slots",
          patchOf ({ { 0, false }, { 0x05000050, true }, { 0x02000020, false } }), 5, "(1)\n(2)\n(3)\nB\n(5)\n" },
        { "a device without slots", patchOf ({ { 0x01000010, false } }), 0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PatchPropertiesComponent::effectListText (c.patch, c.slots, records.list), c.text) << c.what;
}

TEST (PatchProperties, TheNameKeepsTenNameCharactersAndOkReportsChanges)
{
    // The stored name is padded with spaces to ten characters.
    DevicePatch patch;
    patch.name = "Clean     ";
    patch.comment = "Bright";
    {
        PatchPropertiesComponent dialog (&patch);
        dialog.setSize (352, 347);
        EXPECT_EQ (dialog.getNameEditor().getText(), "Clean") << "shown without the padding";
        EXPECT_EQ (dialog.getNameEditor().getBounds(), juce::Rectangle<int> (108, 21, 208, 26));
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (108, 305, 44, 26));
        EXPECT_TRUE (dialog.getEffectListEditor().isReadOnly());
        // Called directly, since a click triggered on the button would arrive later through the
        // message queue. Showing the name trimmed must not count as an edit.
        dialog.buttonClicked (&dialog.getOkButton());
        EXPECT_EQ (dialog.getChosenResult(), 0) << "unchanged, the padding included";
        EXPECT_EQ (patch.name, "Clean     ");
    }
    {
        PatchPropertiesComponent dialog (&patch);
        // Slash and colon go first and the length limit comes second: "RigXtra" remains, of which
        // five characters fit after "Clean". With the limit first, only "/Rig:" would be let in
        // and the name would end as "CleanRig".
        typeAtEnd (dialog.getNameEditor(), "/Rig:Xtra");
        EXPECT_EQ (dialog.getNameEditor().getText(), "CleanRigXt") << "slash and colon dropped, ten at most";
        typeAtEnd (dialog.getNameEditor(), "z");
        EXPECT_EQ (dialog.getNameEditor().getText(), "CleanRigXt");
        dialog.buttonClicked (&dialog.getCancelButton());
        EXPECT_EQ (dialog.getChosenResult(), 0);
        EXPECT_EQ (patch.name, "Clean     ") << "Cancel leaves it untouched";
    }
    {
        PatchPropertiesComponent dialog (&patch);
        dialog.getNameEditor().setText ("Lead", false);
        dialog.buttonClicked (&dialog.getOkButton());
        EXPECT_EQ (dialog.getChosenResult(), 1);
        EXPECT_EQ (patch.name, "Lead");
        EXPECT_EQ (patch.comment, "Bright");
    }
    {
        PatchPropertiesComponent dialog (&patch);
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (dialog.getChosenResult(), 0);
    }
}

TEST (PatchProperties, TheCommentFilterByLanguage)
{
    DevicePatch patch;
    {
        // Declared before the dialog, so the setting is in place while the dialog is built and is
        // restored only after the dialog is gone.
        strumwell::test::LanguageScope language ("en");
        PatchPropertiesComponent dialog (&patch);
        typeAtEnd (dialog.getCommentEditor(), "Costs $5, 50% ~ish\nnext line");
        EXPECT_EQ (dialog.getCommentEditor().getText(), "Costs 5, 50 ish\nnext line");
        // The text so far has 25 characters, the line break included, so 175 of the 300 get in.
        typeAtEnd (dialog.getCommentEditor(), juce::String::repeatedString ("x", 300));
        EXPECT_EQ (dialog.getCommentEditor().getText().length(), 200);
        dialog.buttonClicked (&dialog.getOkButton());
        EXPECT_EQ (dialog.getChosenResult(), 1);
        EXPECT_EQ (patch.comment.size(), 200u);
    }
    {
        strumwell::test::LanguageScope language ("ja");
        patch.comment.clear();
        PatchPropertiesComponent dialog (&patch);
        const auto kana = juce::String::fromUTF8 ("音");
        // Each round of ten adds one "$" of one byte and nine characters of two bytes in
        // Shift-JIS, 19 bytes; the emoji has no code there and must be dropped. Ten rounds make
        // 190 bytes, then "$" and four more characters make 199. The next would need 201, so it is
        // refused, and the "$" of the following round fills byte 200.
        for (int i = 0; i < 150; ++i)
            typeAtEnd (dialog.getCommentEditor(), i % 10 == 0 ? juce::String::fromUTF8 ("\xF0\x9F\x8E\xB8") + "$" : kana);
        const auto bytes = convertShiftJis (dialog.getCommentEditor().getText().toStdString(), false);
        EXPECT_FALSE (bytes.empty()) << "always converts whole";
        EXPECT_LE (bytes.size(), 200u);
        EXPECT_GE (bytes.size(), 199u);
        EXPECT_TRUE (dialog.getCommentEditor().getText().containsChar ('$')) << "no character set in Japanese";
    }
}

// OK reports 1 here even without an edit, unlike in the patch dialog, yet an unchanged name adds
// no undo step.
TEST (PatchGroupProperties, CountDeviceRowAndUndoableRename)
{
    auto& undo = getUndoManager();
    undo.clearUndoHistory();
    juce::ValueTree group ("Group");
    // Passing no undo manager keeps the setup out of the history, so canUndo below speaks for the
    // dialog alone.
    group.setProperty ("name", "Live", nullptr);
    for (int i = 0; i < 3; ++i)
        group.appendChild (juce::ValueTree ("Patch"), nullptr);
    {
        PatchGroupPropertiesComponent dialog (group);
        dialog.setSize (352, 176);
        EXPECT_EQ (dialog.getCountValue().getText(), "3");
        EXPECT_FALSE (dialog.getDeviceLabel().isVisible());
        EXPECT_FALSE (dialog.getDeviceValue().isVisible());
        EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (108, 134, 44, 26));
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (dialog.getChosenResult(), 1) << "OK also without a change";
        EXPECT_FALSE (undo.canUndo());
    }
    group.setProperty ("device", "6E001000", nullptr);
    {
        PatchGroupPropertiesComponent dialog (group);
        EXPECT_TRUE (dialog.getDeviceValue().isVisible());
        EXPECT_EQ (dialog.getDeviceValue().getText(), "6E001000");
        typeAtEnd (dialog.getNameEditor(), " 2/3?");
        dialog.buttonClicked (&dialog.getCancelButton());
        EXPECT_EQ (dialog.getChosenResult(), 0);
        EXPECT_EQ (group["name"].toString(), "Live");
    }
    {
        PatchGroupPropertiesComponent dialog (group);
        typeAtEnd (dialog.getNameEditor(), " 2/3?");
        dialog.buttonClicked (&dialog.getOkButton());
        EXPECT_EQ (group["name"].toString(), "Live 23");
    }
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (group["name"].toString(), "Live");
    undo.clearUndoHistory();
}

TEST (IRProperties, RenamesThroughTheUndoManager)
{
    auto& undo = getUndoManager();
    undo.clearUndoHistory();
    juce::ValueTree entry ("IR");
    entry.setProperty ("name", "Cab", nullptr);
    {
        IRPropertiesComponent dialog (entry);
        dialog.setSize (352, 128);
        EXPECT_EQ (dialog.getNameEditor().getBounds(), juce::Rectangle<int> (108, 21, 208, 26));
        EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (198, 86, 80, 26));
        dialog.buttonClicked (&dialog.getOkButton());
        EXPECT_EQ (dialog.getChosenResult(), 1);
        EXPECT_FALSE (undo.canUndo()) << "no step for an unchanged name";
    }
    {
        IRPropertiesComponent dialog (entry);
        typeAtEnd (dialog.getNameEditor(), " 4:12");
        EXPECT_EQ (dialog.getNameEditor().getText(), "Cab 412");
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_EQ (dialog.getChosenResult(), 0);
        EXPECT_EQ (entry["name"].toString(), "Cab");
    }
    {
        IRPropertiesComponent dialog (entry);
        typeAtEnd (dialog.getNameEditor(), " 4:12");
        EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (entry["name"].toString(), "Cab 412");
    }
    // A single undo brings back the full old name, so the rename has to be one step however much
    // was typed.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (entry["name"].toString(), "Cab");
    undo.clearUndoHistory();
}

namespace
{
// One effect, with a parameter for each length given. The tests change effect after it was added
// and expect the dialog to see the change, so the list has to refer to this object rather than to
// a copy.
struct EffectRecord
{
    explicit EffectRecord (std::vector<size_t> explanationLengths, uint32_t id = 0x03000030)
    {
        effect.id = id;
        effect.name = " Drive ";
        effect.description = "A warm overdrive.";
        effect.loadState = VdlEffect::loaded;
        int n = 0;
        for (const auto length : explanationLengths)
        {
            VdlParamInfo param;
            param.name = "P" + std::to_string (++n);
            param.explanation = std::string (length, 'e');
            // n counts from 1: the first parameter gets the blackback mark, the second the pedal
            // mark, later ones neither.
            param.blackback = n == 1;
            param.pedal = n == 2;
            effect.params.push_back (param);
        }
        list.add (&effect);
    }
    VdlEffect effect;
    VdlEffectList list;
};
} // namespace

TEST (EffectProperties, RowHeightsFollowTheLongestExplanation)
{
    struct Case
    {
        std::vector<size_t> lengths;
        int height;
    };
    // The heights fit 21 pixels for each started line of 75 characters, with one line at least:
    // 160 characters need three lines, 63 pixels, and 76 need two, 42 pixels. All rows share the
    // height of the longest explanation.
    const Case cases[] = {
        { { 160, 10 }, 63 }, { { 0, 0 }, 21 }, { {}, 21 }, { { 75 }, 21 }, { { 76, 3 }, 42 },
    };
    for (const auto& c : cases)
    {
        EffectRecord record (c.lengths);
        EXPECT_EQ (EffectPropertiesComponent::rowHeightFor (record.effect), c.height) << c.lengths.size();
        EffectPropertiesComponent dialog (record.effect.id, &record.list);
        EXPECT_EQ (dialog.getParameterList().getRowHeight(), c.height);
        EXPECT_EQ (dialog.getNumRows(), (int) c.lengths.size());
    }
}

TEST (EffectProperties, TheSheetOfAnEffectAndOfAnIdNoLongerOnTheDevice)
{
    EffectRecord record ({ 30, 40, 160 });
    // The sheet shows the picture at half its size, 96 by 64 becoming 48 by 32.
    record.effect.icon.image = std::make_shared<juce::Image> (juce::Image::ARGB, 96, 64, true);
    EffectPropertiesComponent dialog (record.effect.id, &record.list);
    dialog.setSize (535, 337);
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Drive");
    EXPECT_EQ (dialog.getDescriptionLabel().getText(), "A warm overdrive.");
    EXPECT_TRUE (dialog.getPicture().isVisible());
    EXPECT_EQ (dialog.getPicture().getBounds(), juce::Rectangle<int> (76, 40, 48, 32));
    EXPECT_EQ (dialog.getParameterList().getBounds(), juce::Rectangle<int> (73, 116, 428, 168));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (245, 295, 44, 26));

    // An id that the list does not hold gives an empty sheet, which can still be painted and
    // closed with OK.
    EffectPropertiesComponent missing (0x7F000001, &record.list);
    missing.setSize (535, 337);
    EXPECT_EQ (missing.getNumRows(), 0);
    EXPECT_EQ (missing.getTitleLabel().getText(), "");
    EXPECT_EQ (missing.getDescriptionLabel().getText(), "");
    EXPECT_FALSE (missing.getPicture().isVisible());
    strumwell::test::paintComponent (missing);
    missing.buttonClicked (&missing.getOkButton());
    EXPECT_EQ (missing.getChosenResult(), 1);
}

TEST (EffectProperties, APictureOfOnePixelIsNotShown)
{
    EffectRecord record ({ 10 });
    // One pixel wide but 40 high: the width alone is enough to hide it.
    record.effect.icon.image = std::make_shared<juce::Image> (juce::Image::ARGB, 1, 40, true);
    EffectPropertiesComponent dialog (record.effect.id, &record.list);
    EXPECT_FALSE (dialog.getPicture().isVisible());
}

TEST (EffectProperties, RowsPaintTheirMarksAndNothingPastTheCurrentList)
{
    EffectRecord record ({ 20, 20, 20, 20 });
    EffectPropertiesComponent dialog (record.effect.id, &record.list);
    dialog.setSize (535, 337);
    const juce::Colour back (28, 32, 38), light (212, 236, 243);
    const auto row = [&] (int index) {
        return strumwell::test::paintInto (428, 21, [&] (juce::Graphics& g) { dialog.paintListBoxItem (index, g, 428, 21, false); },
                                           back);
    };
    EXPECT_EQ (row (0).getPixelAt (4, 4), light) << "blackback box";
    EXPECT_EQ (row (1).getPixelAt (1, 3), light) << "pedal box";
    EXPECT_EQ (row (2).getPixelAt (1, 3), back);
    EXPECT_GT (strumwell::test::inkIn (row (3), { 90, 3, 200, 14 }, back), 0) << "the explanation";
    EXPECT_EQ (row (3).getPixelAt (200, 20), juce::Colour (54, 66, 80)) << "the separator";

    // The device's list is rebuilt while the sheet is open: fewer parameters, same row count.
    dialog.getParameterList().updateContent();
    // The list box has just counted four rows and is not told of the change, so it may still ask
    // for row 3. paintListBoxItem has to check the index against the parameters there are now.
    record.effect.params.resize (1);
    EXPECT_EQ (strumwell::test::inkIn (row (3), { 0, 0, 428, 21 }, back), 0);
    strumwell::test::paintComponent (dialog);
    // The effect itself still has one parameter, so an empty row 0 shows that painting goes
    // through the list instead of relying on a pointer kept from before.
    record.list.clear();
    EXPECT_EQ (strumwell::test::inkIn (row (0), { 0, 0, 428, 21 }, back), 0);
    strumwell::test::paintComponent (dialog);
}

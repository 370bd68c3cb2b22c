/*
 * Checks the editable table cell together with the list that owns it: the cell asks the list for
 * its text, opens an editor and hands a finished edit back. NamedList plays the owner, making up
 * each text from its position and recording commits without storing them. Tests open an editor,
 * change its text and end the edit by hiding it, pressing a key or changing text without focus,
 * then look at the recorded commits. The list must be on the desktop before an editor can open.
 */
#include "LanguageScope.h"

#include "ui/widgets/SWEditableLabelCellComponent.h"
#include "ui/widgets/SWInlineEditableTableListBox.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using strumwell::test::runMessageLoopUntil;

namespace
{
// One call of setCellText, kept so that tests can check how often, where and with what text a cell
// committed.
struct Commit
{
    int column, row;
    juce::String text;
};

// A cell whose Return handling the tests reach as the editor's listener call does.
struct TestCell : SWEditableLabelCellComponent
{
    using SWEditableLabelCellComponent::SWEditableLabelCellComponent;
    using SWEditableLabelCellComponent::textEditorReturnKeyPressed;
};

// A table of three rows of editable cells, as the IR and patch lists build theirs.
struct NamedList : SWInlineEditableTableListBox, juce::TableListBoxModel
{
    // An editor only opens in a component on the screen.
    explicit NamedList (bool onScreen = true) : SWInlineEditableTableListBox ("names", nullptr)
    {
        // The list is its own model. The destructor takes the model away again, because the model
        // base is destroyed before the list box base, which would otherwise be left pointing at
        // it.
        setModel (this);
        // The column's id is 2, not its index, so the cells show c2r0, c2r1 and c2r2.
        getHeader().addColumn ("Name", 2, 200);
        setSize (300, 120);
        if (onScreen)
        {
            addToDesktop (0);
            setVisible (true);
        }
        updateContent();
    }
    ~NamedList() override { setModel (nullptr); }

    // Built from both numbers so that swapped arguments show: column 2, row 1 gives c2r1, not
    // c1r2.
    juce::String getCellText (int column, int row) override { return "c" + juce::String (column) + "r" + juce::String (row); }
    void setCellText (int column, int row, const juce::String& text) override { commits.push_back ({ column, row, text }); }

    int getNumRows() override { return 3; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    // Row comes before column here, but after it in getCellText. The table passes in the component
    // it already has for the cell; it is reused if it is a TestCell and otherwise deleted here
    // before a new one is returned. Null takes the second path, where the delete does nothing.
    juce::Component* refreshComponentForCell (int row, int column, bool, juce::Component* existing) override
    {
        auto* cell = dynamic_cast<TestCell*> (existing);
        if (cell == nullptr)
        {
            delete existing;
            cell = new TestCell (*this);
        }
        cell->setMaxLength (maxLength);
        cell->setRowAndColumn (row, column);
        return cell;
    }

    // Null when the table has no component for that row, for example because it is scrolled out of
    // view.
    TestCell* cell (int row)
    {
        return dynamic_cast<TestCell*> (getCellComponent (2, row));
    }

    int maxLength = 9;
    std::vector<Commit> commits;
};

// A single left-over-free press: no modifiers, one click, no drag, at a point inside the
// component, which is both target and originator.
juce::MouseEvent pressOn (juce::Component& component)
{
    const juce::Point<float> at (5.0f, 5.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false };
}
} // namespace

TEST (SWEditableLabelCellWindowed, ShowsAndCommitsTheOwnersTextForItsCell)
{
    NamedList list;
    auto* cell = list.cell (1);
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getText(), "c2r1");
    EXPECT_EQ (cell->findColour (juce::Label::textColourId), juce::Colour (0, 0, 0));

    cell->showEditor();
    ASSERT_NE (cell->getCurrentTextEditor(), nullptr);
    EXPECT_FALSE (cell->getCurrentTextEditor()->isMultiLine());
    cell->getCurrentTextEditor()->setText ("renamed", false);
    // False means keep the edit, so the text goes to the list; true would discard it.
    cell->hideEditor (false);
    ASSERT_EQ (list.commits.size(), 1u);
    EXPECT_EQ (list.commits[0].column, 2);
    EXPECT_EQ (list.commits[0].row, 1);
    EXPECT_EQ (list.commits[0].text, "renamed");
}

TEST (SWEditableLabelCellWindowed, OnAListThatOverridesNothingTheCellIsEmpty)
{
    SWInlineEditableTableListBox list ("plain", nullptr);
    SWEditableLabelCellComponent cell (list);
    cell.setSize (100, 20);
    cell.addToDesktop (0);
    cell.setVisible (true);
    cell.setRowAndColumn (0, 1);
    EXPECT_EQ (cell.getText(), "");
    cell.showEditor();
    cell.getCurrentTextEditor()->setText ("typed", false);
    cell.hideEditor (false);
    EXPECT_EQ (list.getCellText (1, 0), "") << "the base keeps nothing";
}

// Each case types into a fresh cell. The limit decides both the kind of editor and what it lets
// through: 9 gives one line of name characters in either language, 40 also takes line breaks, 20
// in Japanese takes kana and the slash, and 0 filters nothing.
TEST (SWEditableLabelCellWindowed, TheFilterFollowsTheLimitAndTheLanguage)
{
    struct Case
    {
        const char* language;
        int limit;
        bool multiLine;
        juce::String typed, shown;
    };
    const auto kana = juce::String::fromUTF8 ("あい/");
    const Case cases[] = {
        { "en", 9, false, "a/b:c", "abc" },
        { "ja", 9, false, "a/b:c" + kana, "abc" },
        { "en", 40, true, "a/b\nc", "ab\nc" },
        { "ja", 20, true, "a/b" + kana, "a/b" + kana },
        { "en", 0, false, "a/b:c", "a/b:c" },
    };
    for (const auto& c : cases)
    {
        strumwell::test::LanguageScope language (c.language);
        NamedList list;
        list.maxLength = c.limit;
        // Passes the new limit to the cells, since refreshComponentForCell hands it on.
        list.updateContent();
        list.repaint();
        auto* cell = list.cell (0);
        cell->setMaxLength (c.limit);
        cell->showEditor();
        auto* editor = cell->getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->isMultiLine(), c.multiLine) << c.language << " " << c.limit;
        editor->setText ("", false);
        // Inserted at the caret because that goes through the input filter, as typing does;
        // setText would bypass it.
        editor->insertTextAtCaret (c.typed);
        EXPECT_EQ (editor->getText(), c.shown) << c.language << " " << c.limit;
        cell->hideEditor (true);
    }
}

TEST (SWEditableLabelCellWindowed, ReturnInAMultiLineCellAddsALine)
{
    NamedList list;
    auto* cell = list.cell (0);
    cell->setMaxLength (40);
    cell->showEditor();
    auto* editor = cell->getCurrentTextEditor();
    editor->setText ("ab", false);
    editor->setCaretPosition (2);
    cell->textEditorReturnKeyPressed (*editor);
    EXPECT_EQ (editor->getText(), "ab\n");
    EXPECT_NE (cell->getCurrentTextEditor(), nullptr) << "still editing";

    // Selects the "a", so Return now meets a range instead of a bare caret.
    editor->setHighlightedRegion ({ 0, 1 });
    cell->textEditorReturnKeyPressed (*editor);
    EXPECT_EQ (editor->getText(), "ab\n") << "nothing while a range is selected";
    cell->hideEditor (true);

    // Set before the editor opens, because the limit decides whether it will be multi-line.
    cell->setMaxLength (9);
    cell->showEditor();
    cell->getCurrentTextEditor()->setText ("short", false);
    cell->textEditorReturnKeyPressed (*cell->getCurrentTextEditor());
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr) << "a single-line cell commits";
    // Exactly one commit also shows that the edit discarded above never reached the list.
    ASSERT_EQ (list.commits.size(), 1u);
    EXPECT_EQ (list.commits[0].text, "short");
}

TEST (SWEditableLabelCellWindowed, TextChangedWithoutFocusCommitsAndEscapeDiscards)
{
    NamedList list;
    auto* cell = list.cell (2);
    cell->showEditor();
    list.updateContent();
    ASSERT_NE (cell->getCurrentTextEditor(), nullptr) << "a refresh of the rows keeps the open edit";
    // Text that arrives while the cell does not hold the focus.
    list.unfocusAllComponents();
    juce::Component::unfocusAllComponents();
    // True sends the change notification that makes the cell commit. It may arrive later, hence
    // the wait.
    cell->getCurrentTextEditor()->setText ("pasted", true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! list.commits.empty(); }, 2000));
    EXPECT_EQ (list.commits[0].text, "pasted");
    EXPECT_EQ (list.commits[0].row, 2);
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr);

    list.commits.clear();
    // The list recorded "pasted" but did not store it, so its text for this cell is still c2r2,
    // which the last check relies on.
    cell->setRowAndColumn (2, 2);
    cell->showEditor();
    cell->getCurrentTextEditor()->setText ("thrown away", false);
    cell->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return cell->getCurrentTextEditor() == nullptr; }, 2000));
    EXPECT_TRUE (list.commits.empty());
    EXPECT_EQ (cell->getText(), "c2r2");
}

TEST (SWEditableLabelCell, MouseDownOnACellSelectsItsRow)
{
    // No editor opens in this test, so the list can stay off the screen.
    NamedList list (false);
    list.deselectAllRows();
    auto* cell = list.cell (1);
    cell->mouseDown (pressOn (*cell));
    EXPECT_EQ (list.getSelectedRow(), 1);
    EXPECT_EQ (cell->getCurrentTextEditor(), nullptr) << "a press does not edit";

    auto* other = list.cell (2);
    other->mouseDown (pressOn (*other));
    // The full click must replace the earlier selection of row 1, not add to it.
    other->mouseUp (pressOn (*other));
    EXPECT_EQ (list.getSelectedRow(), 2);
    EXPECT_EQ (list.getNumSelectedRows(), 1);
}

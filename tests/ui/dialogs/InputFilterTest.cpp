/*
 * Types text into real editors that carry an input filter and compares what remains. One filter
 * keeps a set of characters within a limit counted in characters or Shift-JIS bytes; the other
 * only drops characters that file names cannot hold. Most cases are rows of a table run through
 * type(), which sets up the starting text before it installs the filter.
 */
#include "ui/dialogs/BlockCharsEditorFilter.h"
#include "ui/widgets/SWCharacterRestrictionFilter.h"
#include "protocol/patch/ShiftJis.h"

#include <gtest/gtest.h>

namespace
{
using Filter = SWCharacterRestrictionFilter;

const juce::String kana9 = juce::String::fromUTF8 ("あいうえおかきくけ"); // 18 Shift-JIS bytes
const juce::String ko = juce::String::fromUTF8 ("こ");
const juce::String emoji = juce::String::fromUTF8 ("\xF0\x9F\x98\x80"); // no Shift-JIS form

// One row of the table below. An empty allowed set permits every character and a limit of 0 means
// none; with countBytes the limit counts Shift-JIS bytes, so a kana takes two.
struct FilterCase
{
    const char* what;
    juce::String allowed;
    int limit;
    bool countBytes;
    juce::String before;
    juce::Range<int> selection; // empty: caret at the end
    juce::String typed;
    juce::String after;
};

juce::String type (const FilterCase& c)
{
    juce::TextEditor editor;
    editor.setMultiLine (true);
    editor.setText (c.before, false);
    // Installed after the starting text, so only the insertion is filtered. True hands the filter
    // over to the editor, which deletes it.
    editor.setInputFilter (new Filter (c.allowed, c.limit, c.countBytes), true);
    if (c.selection.isEmpty())
        editor.setCaretPosition (editor.getTotalNumChars());
    else
        editor.setHighlightedRegion (c.selection);
    editor.insertTextAtCaret (c.typed);
    return editor.getText();
}
} // namespace

TEST (SWCharacterRestrictionFilter, KeepsAllowedCharactersWithinTheLimit)
{
    const auto names = Filter::nameCharacters;
    const auto cells = Filter::nameCharacters + "\n";
    // A selection frees its own length: 9 characters with 4 selected leave room for WXYZ but not
    // Q. Counted in characters, an overlong paste is cut; counted in bytes it is refused whole, as
    // 18 + 3 bytes would pass 20.
    const FilterCase cases[] = {
        { "forbidden name characters", names, 10, false, "", {}, "a/b:c", "abc" },
        { "all of them", names, 0, false, "", {}, "\"*/:<>?\\|", "" },
        { "a paste past the limit", names, 9, false, "", {}, "abcdefghijkl", "abcdefghi" },
        { "a full text with 4 selected", names, 9, false, "abcdefghi", { 2, 6 }, "WXYZQ", "abWXYZghi" },
        { "a full text, nothing selected", names, 9, false, "abcdefghi", {}, "x", "abcdefghi" },
        { "no limit", {}, 0, false, "", {}, "any/thing:at*all, of any length at all", "any/thing:at*all, of any length at all" },
        { "the newline in a cell", cells, 40, false, "ab", {}, "c\nd", "abc\nd" },
        { "two-byte characters up to the limit", {}, 20, true, kana9, {}, ko, kana9 + ko },
        { "refused whole past the limit", {}, 20, true, kana9, {}, "a" + ko, kana9 },
        { "one byte past the limit", {}, 20, true, kana9 + ko, {}, "a", kana9 + ko },
        { "no Shift-JIS form: dropped", {}, 20, true, "ab", {}, "x" + emoji + "y", "abxy" },
        { "only such characters", {}, 20, true, "ab", {}, emoji, "ab" },
        { "Japanese text without a limit", {}, 0, true, "", {}, kana9 + emoji, kana9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (type (c), c.after) << c.what;
}

TEST (SWCharacterRestrictionFilter, TheCharacterSets)
{
    // 86 is the 95 printable ASCII characters, space included, less the nine refused below.
    EXPECT_EQ (Filter::nameCharacters.length(), 86);
    EXPECT_EQ (Filter::commentCharacters, Filter::nameCharacters.removeCharacters ("$%~") + "\n");
    for (const char c : juce::String ("\"*/:<>?\\|"))
        EXPECT_FALSE (Filter::nameCharacters.containsChar (c)) << c;
}

TEST (SWCharacterRestrictionFilter, AJapaneseTextTypedOneByOneAlwaysConvertsWhole)
{
    juce::TextEditor editor;
    editor.setMultiLine (true);
    editor.setInputFilter (new Filter ({}, 200, true), true);
    const juce::String pieces[] = { ko, "a", emoji, juce::String::fromUTF8 ("ー"), "\n", juce::String::fromUTF8 ("①") };
    // Far more than needed: a round of six pieces adds about 8 bytes, the emoji none, so the limit
    // is reached after some 25 rounds, or 150 insertions. The rest push against a full text.
    for (int i = 0; i < 400; ++i)
        editor.insertTextAtCaret (pieces[i % 6]);
    const auto bytes = convertShiftJis (editor.getText().toStdString(), false);
    EXPECT_FALSE (bytes.empty());
    EXPECT_GE (bytes.size(), 199u) << "filled up to the limit";
    EXPECT_LE (bytes.size(), 200u);
    EXPECT_FALSE (editor.getText().contains (emoji));
}

// The nine refused characters sit between the letters a to j. The long tail shows that this filter
// sets no length limit and leaves $, %, ~ and the dot alone.
TEST (BlockCharsEditorFilter, DropsTheFileNameCharactersOnly)
{
    juce::TextEditor editor;
    editor.setInputFilter (new BlockCharsEditorFilter(), true);
    editor.insertTextAtCaret ("a\\b/c:d*e?f\"g<h>i|j $%~.longer than any device name");
    EXPECT_EQ (editor.getText(), "abcdefghij $%~.longer than any device name");
}

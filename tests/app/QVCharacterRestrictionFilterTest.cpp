// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVCharacterRestrictionFilter.h"

#include <gtest/gtest.h>

namespace
{
// Checks the filter in two ways. The table test builds a filter and an editor for each row, sets
// the editor's text and selection, and compares what filterNewText returns. The second test
// installs the filter in an editor and inserts text through it, so accepted input changes what the
// next insertion has room for.
struct FilterCase
{
    const char* name;
    int maxLength;
    const char* allowed;
    // False counts characters and cuts input to the room left: 8 of 10 used lets "xyz" in as "xy".
    // True counts bytes and takes the input whole or not at all.
    bool shiftJisBytes;
    const char* current;   // the editor's text (UTF-8)
    int selectedFromStart; // characters selected from the start
    const char* input;
    const char* expected;
};

// "あ" and "ア" take two bytes in code page 932, half-width "ｱ" and ASCII one.
const FilterCase cases[] = {
    {"no limit, any character", 0, "", false, "abc", 0, "x/y\nz", "x/y\nz"},
    {"allowed list drops the rest", 0, "abc", false, "", 0, "a-b\nc!", "abc"},
    {"allowed list with line break keeps it", 0, "abc\n", false, "", 0, "a-b\nc!", "ab\nc"},
    {"characters: input cut to the room left", 10, "", false, "abcdefgh", 0, "xyz", "xy"},
    {"characters: a selection makes room", 10, "", false, "abcdefghij", 3, "12345", "123"},
    {"characters: full field takes nothing", 5, "", false, "abcde", 0, "x", ""},
    {"bytes: fits exactly", 10, "", true, "あいう", 0, "えお", "えお"},
    {"bytes: one byte over refuses all", 10, "", true, "あいう", 0, "えおa", ""},
    {"bytes: half-width kana count one each", 3, "", true, "", 0, "ｱｲｳ", "ｱｲｳ"},
    {"bytes: full-width kana count two each", 3, "", true, "", 0, "アイ", ""},
    {"bytes: selected text is still counted", 10, "", true, "あいうえお", 5, "a", ""},
    {"bytes: allowed list applies first", 4, "ab", true, "", 0, "aあbあ", "ab"},
};

TEST(QVCharacterRestrictionFilter, FiltersAndLimitsInput)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QVCharacterRestrictionFilter filter(c.maxLength, juce::String::fromUTF8(c.allowed), c.shiftJisBytes);
        juce::TextEditor editor;
        editor.setMultiLine(true);
        editor.setText(juce::String::fromUTF8(c.current), false);
        editor.setHighlightedRegion({0, c.selectedFromStart});
        EXPECT_EQ(filter.filterNewText(editor, juce::String::fromUTF8(c.input)).toStdString(),
                  std::string(c.expected));
    }
}

TEST(QVCharacterRestrictionFilter, EditorWithTheFilterRefusesAPasteThatDoesNotFit)
{
    juce::TextEditor editor;
    // The second argument hands the filter to the editor, which deletes it.
    editor.setInputFilter(new QVCharacterRestrictionFilter(6, {}, true), true);
    editor.insertTextAtCaret(juce::String::fromUTF8("あい"));
    // The first insertion used 4 of the 6 bytes, so these 4 are refused whole. The two ASCII
    // letters that follow then fill the limit exactly.
    editor.insertTextAtCaret(juce::String::fromUTF8("うえ"));
    editor.insertTextAtCaret("ab");
    EXPECT_EQ(editor.getText().toStdString(), std::string("あいab"));
}
} // namespace

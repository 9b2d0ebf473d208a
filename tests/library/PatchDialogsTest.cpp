// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryFixture.h"
#include "app/AppProperties.h"
#include "library/PatchGroupPropertiesComponent.h"
#include "library/PatchPropertiesComponent.h"
#include "library/SavePatchDialogComponent.h"

namespace
{
// Drives the library's dialogs through their own buttons and text editors, then checks the patch
// record, the group's tree and the undo history they leave behind. Text reaches an editor through
// typed, and setLanguage stores the language before a properties dialog is built, since the
// character rules depend on it. The stored language outlives a dialog, so the test that switches
// it sets English again at its end.
void setLanguage(const juce::String& language)
{
    configureAppProperties();
    getAppProperties().getUserSettings()->setValue("language", language);
}

juce::String typed(juce::TextEditor& editor, const juce::String& text)
{
    // setText bypasses a JUCE editor's input filter while insertTextAtCaret runs it, so the editor
    // is emptied the first way and filled the second.
    editor.setText({}, false);
    editor.insertTextAtCaret(text);
    return editor.getText();
}
} // namespace

TEST_F(LibraryTest, SaveDialogStepsWrapAround)
{
    connectPedal();
    const int last = patchCount() - 1;
    // Starting on the last slot makes the first step forward wrap to 0 and the first step back
    // wrap to the end again.
    SavePatchDialogComponent dialog(last);
    dialog.buttonClicked(&dialog.getNextButton());
    EXPECT_EQ(dialog.getTargetPatchIndex(), 0);
    dialog.buttonClicked(&dialog.getPrevButton());
    EXPECT_EQ(dialog.getTargetPatchIndex(), last);
    dialog.buttonClicked(&dialog.getPrevButton());
    EXPECT_EQ(dialog.getTargetPatchIndex(), last - 1);
}

TEST_F(LibraryTest, PropertiesFieldsFollowTheCharacterRules)
{
    setLanguage("en");
    PatchRecord patch;
    patch.name = "Old";
    {
        PatchPropertiesComponent english(&patch);
        // Dropping the slash and the asterisk leaves twelve letters, and the limit of ten then
        // cuts K and L.
        EXPECT_EQ(typed(english.getNameEditor(), "Ab/c*DEFGHIJKL"), "AbcDEFGHIJ");
        EXPECT_EQ(typed(english.getCommentEditor(), "50% $off~ok"), "50 offok");
        EXPECT_EQ(typed(english.getCommentEditor(), juce::String::repeatedString("x", 250)).length(), 200);
        EXPECT_TRUE(english.applyChanges());
        EXPECT_EQ(patch.name, "AbcDEFGHIJ");
        EXPECT_FALSE(english.applyChanges());
    }

    setLanguage("ja");
    PatchPropertiesComponent japanese(&patch);
    const auto hiragana = juce::String::charToString(0x3042);
    // The name takes no hiragana even in Japanese, while the comment does and is full at 100 of
    // them.
    EXPECT_EQ(typed(japanese.getNameEditor(), hiragana + "Ab"), "Ab");
    auto& comment = japanese.getCommentEditor();
    EXPECT_EQ(typed(comment, juce::String::repeatedString(hiragana, 100)).length(), 100);
    comment.moveCaretToEnd();
    comment.insertTextAtCaret(hiragana);
    EXPECT_EQ(comment.getText().length(), 100);
    setLanguage("en");
}

TEST_F(LibraryTest, GroupRenameIsOneUndoableStepAndBlocksPathCharacters)
{
    juce::ValueTree group("PatchGroup");
    group.setProperty("name", "Old", nullptr);
    group.addChild(juce::ValueTree("Patch"), -1, nullptr);
    PatchGroupPropertiesComponent dialog(&group);
    EXPECT_EQ(typed(dialog.getNameEditor(), "a/b:c"), "abc");

    auto* undo = getApplicationUndoManager();
    // With an empty history beforehand, canUndo being false after one undo proves that the rename
    // was a single step.
    undo->clearUndoHistory();
    dialog.buttonClicked(&dialog.getOkButton());
    EXPECT_EQ(group["name"].toString(), "abc");
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(group["name"].toString(), "Old");
    EXPECT_FALSE(undo->canUndo());

    // The unchanged name records nothing.
    PatchGroupPropertiesComponent unchanged(&group);
    unchanged.buttonClicked(&unchanged.getOkButton());
    EXPECT_FALSE(undo->canUndo());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVEditableLabelCellComponent.h"

#include "app/AppProperties.h"
#include "app/QVCharacterRestrictionFilter.h"
#include "app/QVInlineEditableTableListBox.h"

namespace
{
// What a patch name or an English comment may hold on the pedal, plus the line break.
const juce::String pedalCharacters = juce::String(" !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`"
                                                  "abcdefghijklmnopqrstuvwxyz{}.") +
                                     juce::String::charToString(0x0a);

// Cells longer than a name edit several lines.
constexpr int longestSingleLine = 10;

} // namespace

QVEditableLabelCellComponent::QVEditableLabelCellComponent(QVInlineEditableTableListBox& ownerTable)
    : juce::Label({}, {}), owner(ownerTable)
{
    setEditable(false, true, false);
    setColour(juce::Label::textColourId, juce::Colours::black);
}

void QVEditableLabelCellComponent::setRowAndColumn(int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;
    setText(owner.getCellText(columnId, row), juce::dontSendNotification);
}

juce::TextEditor* QVEditableLabelCellComponent::createEditorComponent()
{
    auto* editor = new juce::TextEditor(getName());
    editor->applyFontToAllText(getLookAndFeel().getLabelFont(*this));
    copyAllExplicitColoursTo(*editor);

    const std::pair<int, int> editingColours[] = {
        {juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId},
        {juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId},
        {juce::Label::outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId}};
    for (const auto& [from, to] : editingColours)
        if (isColourSpecified(from) || getLookAndFeel().isColourSpecified(from))
            editor->setColour(to, findColour(from));

    if (maxLength > longestSingleLine)
        editor->setMultiLine(true, true);
    return editor;
}

void QVEditableLabelCellComponent::editorShown(juce::TextEditor* editor)
{
    juce::Label::editorShown(editor);
    if (editor == nullptr || maxLength <= 0)
        return;

    // Long texts in another language than English are stored in code page 932 bytes.
    if (readLanguageSetting("en") != "en" && maxLength > longestSingleLine)
        editor->setInputFilter(new QVCharacterRestrictionFilter(maxLength, {}, true), true);
    else
        editor->setInputFilter(new QVCharacterRestrictionFilter(maxLength, pedalCharacters, false), true);
}

void QVEditableLabelCellComponent::textWasEdited()
{
    owner.cellTextChanged(columnId, row, getText());
}

void QVEditableLabelCellComponent::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    if (maxLength <= longestSingleLine)
    {
        juce::Label::textEditorReturnKeyPressed(editor);
        return;
    }
    if (editor.getHighlightedRegion().isEmpty())
        editor.insertTextAtCaret(juce::String::charToString(0x0a));
}

void QVEditableLabelCellComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    if (hasKeyboardFocus(true) || isCurrentlyBlockedByAnotherModalComponent())
        return;
    // Focus has gone elsewhere: commit, also for a long cell (Return would add a line there).
    juce::Label::textEditorReturnKeyPressed(editor);
}

void QVEditableLabelCellComponent::inputAttemptWhenModal()
{
    if (auto* editor = getCurrentTextEditor())
        juce::Label::textEditorReturnKeyPressed(*editor);
}

juce::Component* QVEditableLabelCellComponent::rowComponent() const
{
    return owner.getComponentForRowNumber(row);
}

// The row gets the cell's mouse actions, in its own coordinates, so that clicks and drags
// through the cell select and move rows and tell the table which column was hit.
void QVEditableLabelCellComponent::mouseEnter(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseEnter(e.getEventRelativeTo(target));
}

void QVEditableLabelCellComponent::mouseExit(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseExit(e.getEventRelativeTo(target));
}

void QVEditableLabelCellComponent::mouseDown(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDown(e.getEventRelativeTo(target));
}

void QVEditableLabelCellComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDrag(e.getEventRelativeTo(target));
}

void QVEditableLabelCellComponent::mouseUp(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseUp(e.getEventRelativeTo(target));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardLabelCellComponent.h"

#include "editor/ClipboardComponent.h"

namespace
{
// Lets the user rename a clip in place while the row beneath keeps receiving the mouse. setCell
// ties the label to a row and column; mouse events go to the component the owner has for that row,
// and an edited text goes to the owner's renameClip with the same pair. This character list
// applies only when maxLength is above 0.
const char* const allowedNameCharacters =
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";
}

ClipboardLabelCellComponent::ClipboardLabelCellComponent(ClipboardComponent& ownerList) : owner(ownerList)
{
    // The last argument makes a loss of focus commit the edit instead of discarding it.
    setEditable(false, true, false);
    setColour(juce::Label::textColourId, juce::Colour(0xff000000));
}

void ClipboardLabelCellComponent::setCell(int newRow, int newColumnId, const juce::String& text)
{
    row = newRow;
    columnId = newColumnId;
    setText(text, juce::dontSendNotification);
}

juce::Component* ClipboardLabelCellComponent::rowComponent() const
{
    // Looked up for each event, so no pointer to a row component is kept; callers test for null.
    return owner.getComponentForRowNumber(row);
}

void ClipboardLabelCellComponent::mouseEnter(const juce::MouseEvent& e)
{
    // The event's position is relative to this label, so it is converted to the row's coordinates
    // first.
    if (auto* target = rowComponent())
        target->mouseEnter(e.getEventRelativeTo(target));
}

void ClipboardLabelCellComponent::mouseExit(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseExit(e.getEventRelativeTo(target));
}

void ClipboardLabelCellComponent::mouseDown(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDown(e.getEventRelativeTo(target));
}

void ClipboardLabelCellComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseDrag(e.getEventRelativeTo(target));
}

void ClipboardLabelCellComponent::mouseUp(const juce::MouseEvent& e)
{
    if (auto* target = rowComponent())
        target->mouseUp(e.getEventRelativeTo(target));
}

void ClipboardLabelCellComponent::textWasEdited()
{
    owner.renameClip(columnId, row, getText());
}

void ClipboardLabelCellComponent::editorShown(juce::TextEditor* editor)
{
    juce::Label::editorShown(editor);
    if (maxLength > 0 && editor != nullptr)
        editor->setInputRestrictions(maxLength, allowedNameCharacters);
}

void ClipboardLabelCellComponent::editorAboutToBeHidden(juce::TextEditor* editor)
{
    juce::Label::editorAboutToBeHidden(editor);
    setVisible(false);
}

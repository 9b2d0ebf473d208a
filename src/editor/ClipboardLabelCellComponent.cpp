// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardLabelCellComponent.h"

#include "editor/ClipboardComponent.h"

ClipboardLabelCellComponent::ClipboardLabelCellComponent(ClipboardComponent& ownerList) : owner(ownerList) {}

void ClipboardLabelCellComponent::setCell(int newRow, int newColumnId, const juce::String& text)
{
    row = newRow;
    columnId = newColumnId;
    setText(text, juce::dontSendNotification);
}

juce::Component* ClipboardLabelCellComponent::rowComponent() const
{
    return nullptr;
}

void ClipboardLabelCellComponent::mouseEnter(const juce::MouseEvent&) {}
void ClipboardLabelCellComponent::mouseExit(const juce::MouseEvent&) {}
void ClipboardLabelCellComponent::mouseDown(const juce::MouseEvent&) {}
void ClipboardLabelCellComponent::mouseDrag(const juce::MouseEvent&) {}
void ClipboardLabelCellComponent::mouseUp(const juce::MouseEvent&) {}
void ClipboardLabelCellComponent::textWasEdited() {}
void ClipboardLabelCellComponent::editorShown(juce::TextEditor*) {}
void ClipboardLabelCellComponent::editorAboutToBeHidden(juce::TextEditor*) {}

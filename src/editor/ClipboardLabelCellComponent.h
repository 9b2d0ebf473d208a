// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ClipboardComponent;

/** The label the clipboard places over a Name cell to rename a clip. It opens on
    double-click only; single mouse actions pass through to the row below it, so rows
    stay selectable and draggable through it. Hides itself when its editor closes. */
class ClipboardLabelCellComponent : public juce::Label
{
public:
    explicit ClipboardLabelCellComponent(ClipboardComponent& owner);

    /** The cell it edits; the text is set without notification. */
    void setCell(int newRow, int newColumnId, const juce::String& text);
    int getRow() const { return row; }
    int getColumnId() const { return columnId; }

    /** Longest text the editor accepts; 0 means no restriction. */
    int maxLength = 0;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

protected:
    void textWasEdited() override;
    void editorShown(juce::TextEditor*) override;
    void editorAboutToBeHidden(juce::TextEditor*) override;

private:
    juce::Component* rowComponent() const;

    ClipboardComponent& owner;
    int row = 0;
    int columnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClipboardLabelCellComponent)
};

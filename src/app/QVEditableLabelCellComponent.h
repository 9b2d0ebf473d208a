// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QVInlineEditableTableListBox;

/** An editable table cell: a label that opens an editor on double-click.

    Single mouse actions go on to the table row, so rows stay selectable and draggable
    through the cell. Cells with a maximum length above 10 (comments) edit several lines:
    Return inserts a line break and the edit is committed when the focus leaves. */
class QVEditableLabelCellComponent : public juce::Label
{
public:
    explicit QVEditableLabelCellComponent(QVInlineEditableTableListBox& owner);

    /** Stores the cell's place and shows the owner's text for it, silently. */
    void setRowAndColumn(int newRow, int newColumnId);

    /** Maximum text length while editing; 0 means no filter. */
    int maxLength = 0;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void inputAttemptWhenModal() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown(juce::TextEditor*) override;
    void textWasEdited() override;

private:
    juce::Component* rowComponent() const;

    QVInlineEditableTableListBox& owner;
    int row = 0;
    int columnId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVEditableLabelCellComponent)
};

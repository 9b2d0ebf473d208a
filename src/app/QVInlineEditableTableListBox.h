// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A table whose editable cells (QVEditableLabelCellComponent) ask it for their text
    and tell it when the user edited one. Subclasses supply both. */
class QVInlineEditableTableListBox : public juce::TableListBox
{
public:
    QVInlineEditableTableListBox(const juce::String& componentName, juce::TableListBoxModel* model);

    /** The text an editable cell shows; empty unless a subclass says otherwise. */
    virtual juce::String getCellText(int columnId, int row);

    /** Called after the user edited a cell; does nothing unless overridden. */
    virtual void cellTextChanged(int columnId, int row, const juce::String& newText);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVInlineEditableTableListBox)
};

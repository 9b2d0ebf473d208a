// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVInlineEditableTableListBox.h"

// Gives both cell hooks harmless defaults: without overrides cells show empty text and edits are
// dropped. Both take the column id before the row.
QVInlineEditableTableListBox::QVInlineEditableTableListBox(const juce::String& componentName,
                                                           juce::TableListBoxModel* model)
    : juce::TableListBox(componentName, model)
{
}

juce::String QVInlineEditableTableListBox::getCellText(int, int)
{
    return {};
}

void QVInlineEditableTableListBox::cellTextChanged(int, int, const juce::String&) {}

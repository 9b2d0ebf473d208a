// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The effect list of the effect picker: the effects of one category node of the
    picker's tree. Selecting an enabled row remembers it and sends a change message;
    a disabled row does nothing. */
class EffectTypeModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    EffectTypeModel() = default;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    /** The category shown; an invalid tree shows nothing. */
    void setCategory(const juce::ValueTree& category) { categoryNode = category; }
    juce::ValueTree getCategory() const { return categoryNode; }
    /** The effect node at row, invalid when there is none. */
    juce::ValueTree getEffect(int row) const;
    /** The last enabled row chosen; -1 before any. */
    int getChosenRow() const { return chosenRow; }

private:
    juce::ValueTree categoryNode;
    int chosenRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectTypeModel)
};

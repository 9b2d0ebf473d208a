// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectTypeModel;

/** The category list of the effect picker, and the tree of every effect the pedal has,
    built once for one slot of the editing patch.

    The tree: root "Effects"; one child per category, typed by the category number in
    decimal ("0", named "BYPASS", always first), with "name"; below each category its
    effects, typed by their names, with "name", "load" (whole percent and "%"),
    "effectId" (int) and "enabled" (whether the effect may go into the slot), sorted by
    the low 24 bits of their ids. Selecting a row points the type model at that category
    and sends a change message. */
class EffectCategoryModel : public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    /** Builds the tree from the device's effect list for the unit position slotIndex. */
    EffectCategoryModel(EffectTypeModel& typeModel, int slotIndex);

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

    juce::ValueTree getTree() const { return effectTree; }

    /** The load text of an effect: (int)(load / maximum x 100 + 0.5) and "%"; "0%" for a
        pedal that reports no maximum. */
    static juce::String formatLoad(float load, int maximumLoad);

private:
    juce::ValueTree effectTree{"Effects"};
    EffectTypeModel* types;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectCategoryModel)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/EffectCategoryModel.h"
#include "editor/EffectTypeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Chooses the effect of one slot of the editing patch: the pedal's effect categories on
    the left, the effects of the selected category with their load on the right. Effects
    that may not go into the slot are greyed and cannot be chosen; choosing an enabled
    one changes the slot's effect on the pedal at once, and the picker stays open.

    The slot is addressed by its unit position in the editing patch, the index of its
    pedal view on the editor page, which is also its index in the patch's effect-id list
    (a double-width effect takes two positions; the second holds id 1). The picker
    closes its dialog within 500 ms once the slot no longer holds an effect of its own.

    Sends a synchronous change message to its listeners when it is destroyed. */
class EffectPickerComponent : public juce::Component,
                              public juce::ChangeListener,
                              public juce::ChangeBroadcaster,
                              public juce::Timer
{
public:
    /** Selects the category and row of currentEffectId (the first ones when it is not
        listed) without sending anything to the pedal. */
    EffectPickerComponent(int currentEffectId, int slotIndex);
    ~EffectPickerComponent() override;

    /** Opens a picker for the slot in the dialog window "Effect Type List" (409 x 233)
        and returns at once: the window is modal, but no modal loop runs, so the caller
        (a pedal view's change callback) returns and a rebuild of the page while the
        dialog is open deletes nothing the dialog uses. onClosed runs on the message
        thread when the window has closed, however it closed. The window deletes itself. */
    static juce::DialogWindow* launchAsync(int currentEffectId, int slotIndex,
                                           std::function<void()> onClosed);

    int getSlotIndex() const { return slotIndex; }
    juce::ListBox& getCategoryList() { return categoryList; }
    juce::ListBox& getEffectList() { return effectList; }
    EffectCategoryModel& getCategoryModel() { return *categoryModel; }
    EffectTypeModel& getTypeModel() { return *typeModel; }

    /** True while the editing patch still holds an effect of its own at the picker's
        position (also when there is no editing patch). */
    bool isSlotStillValid() const;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void timerCallback() override;

private:
    int slotIndex;
    juce::ListBox categoryList;
    juce::ListBox effectList;
    std::unique_ptr<EffectTypeModel> typeModel;
    std::unique_ptr<EffectCategoryModel> categoryModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPickerComponent)
};

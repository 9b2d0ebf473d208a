// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PatchDialogContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Patch Group Properties" dialog: the group's name (renamed as one undoable step
    on "OK"), its number of patches and its device, when it has one. */
class PatchGroupPropertiesComponent : public PatchDialogContent, public juce::Button::Listener
{
public:
    explicit PatchGroupPropertiesComponent(juce::ValueTree* groupTree);

    void resized() override;
    void buttonClicked(juce::Button*) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::Button& getOkButton() { return okButton; }

private:
    juce::ValueTree* groupTree;
    juce::Label nameCaption, countCaption, deviceCaption;
    juce::TextEditor nameEditor;
    juce::Label countValue, deviceValue;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchGroupPropertiesComponent)
};

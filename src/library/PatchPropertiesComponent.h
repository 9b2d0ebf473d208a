// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/PatchRecord.h"
#include "library/PatchDialogContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Patch Properties" dialog: edits the name and comment of a patch copy that the
    caller owns, and lists the effects of its slots. */
class PatchPropertiesComponent : public PatchDialogContent, public juce::Button::Listener
{
public:
    explicit PatchPropertiesComponent(PatchRecord* patch);

    /** Copies the editors' texts into the patch; true when something changed. */
    bool applyChanges();

    void resized() override;
    void buttonClicked(juce::Button*) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextEditor& getCommentEditor() { return commentEditor; }
    juce::TextEditor& getEffectEditor() { return effectEditor; }

private:
    PatchRecord* patch;
    juce::Label nameLabel, commentLabel, effectLabel;
    juce::TextEditor nameEditor, commentEditor, effectEditor;
    juce::TextButton okButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchPropertiesComponent)
};

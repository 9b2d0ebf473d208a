// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the "Rename IR" dialog: the pool item's display name in one field with
    "OK" and "Cancel". A changed name is set on the item's tree through the application
    undo manager, so it can be undone; the pool saves its database on that change. Return
    clicks "OK", Escape "Cancel". Sized 352 x 128 by the caller. */
class IRPropertiesComponent : public juce::Component, public juce::Button::Listener
{
public:
    /** tree: the item's node. The dialog keeps its own handle to the node, so an item
        rebuilt while the dialog is open does not leave it pointing at nothing. */
    explicit IRPropertiesComponent(juce::ValueTree* tree);

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;

    juce::TextEditor& getNameEditor() { return nameEditor; }

private:
    void endModal(int result);

    juce::ValueTree tree;
    juce::Label caption;
    juce::TextEditor nameEditor;
    juce::TextButton okButton;
    juce::TextButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPropertiesComponent)
};

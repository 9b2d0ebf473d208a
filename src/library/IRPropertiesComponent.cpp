// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPropertiesComponent.h"

#include "app/AppFont.h"
#include "library/ApplicationUndoManager.h"
#include "library/BlockCharsEditorFilter.h"

// Fills the form from the node's "name" property and turns a click into an optional property
// change followed by the end of the modal state. Keys reach buttonClicked too, by way of
// triggerClick, so the outcome is decided in one place. The constructor copies the ValueTree
// handle out of the pointer, which must not be null, and later reads and writes go to that same
// node.
IRPropertiesComponent::IRPropertiesComponent(juce::ValueTree* node) : tree(*node)
{
    caption.setText(TRANS("Name"), juce::dontSendNotification);
    caption.setFont(getAppFont(13.0f, juce::Font::bold));
    caption.setJustificationType(juce::Justification::centredRight);
    caption.setEditable(false);
    caption.setColour(juce::Label::textColourId, juce::Colour(0xffd4ecf3));
    addAndMakeVisible(caption);

    nameEditor.setText(tree["name"].toString(), false);
    nameEditor.setSelectAllWhenFocused(true);
    // Return and Escape go on to keyPressed, which clicks the buttons.
    nameEditor.setEscapeAndReturnKeysConsumed(false);
    // The true hands ownership of the filter to the editor, which deletes it.
    nameEditor.setInputFilter(new BlockCharsEditorFilter(), true);
    addAndMakeVisible(nameEditor);

    okButton.setButtonText(TRANS("OK"));
    cancelButton.setButtonText(TRANS("Cancel"));
    okButton.addListener(this);
    cancelButton.addListener(this);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
}

void IRPropertiesComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
}

bool IRPropertiesComponent::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        // triggerClick posts the click, so buttonClicked runs only after keyPressed has returned.
        okButton.triggerClick();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        cancelButton.triggerClick();
        return true;
    }
    return false;
}

void IRPropertiesComponent::resized()
{
    caption.setBounds(6, 26, 90, 14);
    nameEditor.setBounds(108, 21, 208, 26);
    // At a height of 128 the buttons start at 128 - 42 = 86 and end at 112, 16 pixels above the
    // bottom edge.
    okButton.setBounds(108, getHeight() - 42, 44, 26);
    cancelButton.setBounds(198, getHeight() - 42, 80, 26);
}

void IRPropertiesComponent::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
    {
        const auto text = nameEditor.getText();
        // An unchanged name skips the write, so no empty step lands in the undo history.
        if (text != tree["name"].toString())
        {
            auto* undo = getApplicationUndoManager();
            // A transaction of its own keeps the rename from being undone together with the edit
            // before it.
            undo->beginNewTransaction();
            tree.setProperty("name", text, undo);
        }
        endModal(1);
    }
    else if (button == &cancelButton)
        endModal(0);
}

void IRPropertiesComponent::endModal(int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchGroupPropertiesComponent.h"

#include "app/AppFont.h"
#include "library/ApplicationUndoManager.h"

namespace
{
/** Removes the characters a file name cannot hold. */
class BlockCharsEditorFilter : public juce::TextEditor::InputFilter
{
public:
    // Shows a patch group's name and number of patches, and its device if it has one, and writes a
    // changed name back to the group's tree. The constructor fills the fields from the tree;
    // buttonClicked stores the name and ends the modal state with 1 for OK or 0 for Cancel. The
    // tree is held by pointer and must outlive the dialog. The filter strips its characters from
    // text as it is typed or pasted.
    juce::String filterNewText(juce::TextEditor&, const juce::String& newInput) override
    {
        return newInput.removeCharacters("\\/:*?\"<>|");
    }
};

void styleCaption(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(getAppFont(13.0f, juce::Font::bold));
    // The palette's light text: a label's default colour is dark on this background.
    label.setColour(juce::Label::textColourId, juce::Colour(0xffd4ecf3));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false);
}
} // namespace

PatchGroupPropertiesComponent::PatchGroupPropertiesComponent(juce::ValueTree* group) : groupTree(group)
{
    styleCaption(nameCaption, TRANS("Group Name"));
    styleCaption(countCaption, TRANS("# Patches"));
    addAndMakeVisible(nameCaption);
    addAndMakeVisible(countCaption);

    nameEditor.setText((*groupTree)["name"].toString(), false);
    // Leaves both keys to PatchDialogContent::keyPressed, which clicks OK or Cancel; consumed by
    // the editor, they would do nothing while the name has the focus.
    nameEditor.setEscapeAndReturnKeysConsumed(false);
    // True hands the filter over to the editor, which deletes it.
    nameEditor.setInputFilter(new BlockCharsEditorFilter(), true);
    addAndMakeVisible(nameEditor);

    countValue.setText(juce::String(groupTree->getNumChildren()), juce::dontSendNotification);
    countValue.setColour(juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible(countValue);

    // Without a device the two labels are not added, so the bounds resized gives them show
    // nothing.
    if (groupTree->hasProperty("device"))
    {
        styleCaption(deviceCaption, TRANS("Device"));
        deviceValue.setText((*groupTree)["device"].toString(), juce::dontSendNotification);
        deviceValue.setColour(juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible(deviceCaption);
        addAndMakeVisible(deviceValue);
    }

    okButton.setButtonText(TRANS("OK"));
    cancelButton.setButtonText(TRANS("Cancel"));
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    okButton.addListener(this);
    cancelButton.addListener(this);
    setKeyButtons(cancelButton, &okButton);
}

void PatchGroupPropertiesComponent::resized()
{
    const int h = getHeight();
    nameCaption.setBounds(6, 26, 90, 14);
    countCaption.setBounds(6, 66, 90, 14);
    deviceCaption.setBounds(6, 106, 90, 14);
    nameEditor.setBounds(108, 21, 208, 26);
    countValue.setBounds(108, 66, 208, 14);
    deviceValue.setBounds(108, 106, 208, 14);
    okButton.setBounds(108, h - 42, 44, 26);
    cancelButton.setBounds(198, h - 42, 80, 26);
}

void PatchGroupPropertiesComponent::buttonClicked(juce::Button* button)
{
    if (button == &okButton)
    {
        const auto newName = nameEditor.getText();
        if (newName != (*groupTree)["name"].toString())
        {
            // A transaction of its own lets one undo take back this name and leave the change
            // before it alone.
            auto* undo = getApplicationUndoManager();
            undo->beginNewTransaction();
            groupTree->setProperty("name", newName, undo);
        }
        endModal(1);
    }
    else if (button == &cancelButton)
        endModal(0);
}

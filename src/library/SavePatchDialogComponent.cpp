// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SavePatchDialogComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/QV.h"
#include "library/DevicePatchText.h"

// Lets the user choose a slot for the edited patch and asks the device to store it there. "Prev"
// and "Next" change only targetPatchIndex and repaint; paint shows the source slot on the left and
// the target on the right. The other three buttons end the dialog with their own results, and "OK"
// first queues the store on the device. The target starts as the source slot, so a plain "OK"
// stores in place.
SavePatchDialogComponent::SavePatchDialogComponent(int patchIndex, StoreHandler storeHandler)
    : sourcePatchIndex(patchIndex), onStored(std::move(storeHandler)), targetPatchIndex(patchIndex)
{
    setEmbeddedButtonImages(prevButton, "SaveDlg_Prev_BTN");
    setEmbeddedButtonImages(nextButton, "SaveDlg_Next_BTN");
    for (auto* button : {&prevButton, &nextButton})
    {
        // While held down, a button repeats its click after 500 ms, then every 250 ms, speeding up
        // to every 100 ms; each repeat steps one slot further.
        button->setRepeatSpeed(500, 250, 100);
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    okButton.setButtonText(TRANS("OK"));
    noButton.setButtonText(TRANS("No"));
    cancelButton.setButtonText(TRANS("Cancel"));
    for (auto* button : {&okButton, &noButton, &cancelButton})
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    // Return means "OK" however the buttons were used: none of them takes the focus.
    setWantsKeyboardFocus(true);
    setKeyButtons(cancelButton, &okButton);
    // The casts give the list one element type, which two different button classes would not have
    // by themselves.
    for (auto* button : {static_cast<juce::Button*>(&prevButton), static_cast<juce::Button*>(&nextButton),
                         static_cast<juce::Button*>(&okButton), static_cast<juce::Button*>(&noButton),
                         static_cast<juce::Button*>(&cancelButton)})
        button->setWantsKeyboardFocus(false);
}

void SavePatchDialogComponent::paint(juce::Graphics& g)
{
    PatchDialogContent::paint(g);
    g.setFont(getAppFont(15.0f, juce::Font::bold));
    g.setColour(juce::Colours::white);
    // Draws the number and name of one slot, right-aligned in a column 105 wide that starts at x.
    auto block = [&g](int index, int x)
    {
        g.drawText("PATCH " + DevicePatchText::numberText(index), x, 28, 105, 15,
                   juce::Justification::topRight);
        g.drawText(DevicePatchText::name(index), x, 43, 105, 15, juce::Justification::topRight);
    };
    block(sourcePatchIndex, 32);
    block(targetPatchIndex, 195);
    auto arrow = getEmbeddedImage("SaveDlg_Arrow.png");
    // Drawn at half its pixel size, as the step buttons are, so an image 40 pixels wide covers 20
    // units.
    g.drawImage(arrow, 155, 32, arrow.getWidth() / 2, arrow.getHeight() / 2, 0, 0, arrow.getWidth(),
                arrow.getHeight());
}

void SavePatchDialogComponent::resized()
{
    // The "Prev" image sets the size of both buttons.
    const auto image = getEmbeddedImage("SaveDlg_Prev_BTN_OFF.png");
    prevButton.setBounds(310, 32, image.getWidth() / 2, image.getHeight() / 2);
    nextButton.setBounds(310, 48, image.getWidth() / 2, image.getHeight() / 2);
    okButton.setBounds(108, getHeight() - 42, 44, 26);
    // Left of "OK", where a longer translation has room: the gap up to "Cancel" is too
    // narrow for one.
    noButton.setBounds(40, getHeight() - 42, 64, 26);
    cancelButton.setBounds(198, getHeight() - 42, 80, 26);
}

void SavePatchDialogComponent::buttonClicked(juce::Button* button)
{
    const int count = DevicePatchText::count();
    if (button == &nextButton)
    {
        // Wraps at the end: with 100 patches, 99 is followed by 0. With an empty list the target
        // becomes 0.
        targetPatchIndex = count > 0 && targetPatchIndex + 1 < count ? targetPatchIndex + 1 : 0;
        repaint();
    }
    else if (button == &prevButton)
    {
        // Wraps at the start: with 100 patches, 0 steps back to 99. The max keeps an empty list
        // from giving -1.
        targetPatchIndex = targetPatchIndex > 0 ? targetPatchIndex - 1 : std::max(0, count - 1);
        repaint();
    }
    else if (button == &okButton)
    {
        // The store waits for the pedal's answers: on the device's worker, behind a discard
        // or selection asked for before, and the message thread stays free.
        QV::getInstance().runInOrder(
            [target = targetPatchIndex, handler = onStored]
            {
                // Runs after this dialog may have gone, so the job carries its own copies of the
                // target and the handler and touches no member.
                const EditStoreOutcome outcome = QV::getInstance().saveEditingPatchChanges(target);
                if (handler)
                    handler(outcome);
            });
        // Ends the dialog without waiting for the store. The result says only that a store was
        // asked for; whether it worked is told through the handler alone.
        endModal(storedResult);
    }
    else if (button == &noButton)
        endModal(discardResult);
    else if (button == &cancelButton)
        endModal(cancelResult);
}

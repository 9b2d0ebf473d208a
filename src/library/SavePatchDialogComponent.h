// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"
#include "device/EditStoreOutcome.h"
#include "library/PatchDialogContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Save Changes" dialog: "OK" stores the pedal's edit buffer into the target slot,
    which "Prev" and "Next" step through (wrapping), and hands how the store ended to
    onStored (on the device's worker); "No" goes on without storing, so the edits are
    dropped; "Cancel" (and Escape) stores nothing and keeps the edits. */
class SavePatchDialogComponent : public PatchDialogContent, public juce::Button::Listener
{
public:
    using StoreHandler = std::function<void(const EditStoreOutcome&)>;

    explicit SavePatchDialogComponent(int patchIndex, StoreHandler onStored = {});

    /** Modal results: stored, cancelled, go on without storing. */
    static constexpr int storedResult = 1;
    static constexpr int cancelResult = 0;
    static constexpr int discardResult = 2;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;

    int getTargetPatchIndex() const { return targetPatchIndex; }
    juce::Button& getNextButton() { return nextButton; }
    juce::Button& getPrevButton() { return prevButton; }
    juce::Button& getOkButton() { return okButton; }
    juce::Button& getCancelButton() { return cancelButton; }
    juce::Button& getNoButton() { return noButton; }

private:
    const int sourcePatchIndex;
    StoreHandler onStored;
    int targetPatchIndex;
    MtImageButton nextButton{"Next"}, prevButton{"Prev"};
    juce::TextButton okButton, noButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SavePatchDialogComponent)
};

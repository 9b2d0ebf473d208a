// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LoadingIndicatorComponent.h"
#include "app/MtImageButton.h"
#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"
#include "devicelink/PedalOutcome.h"
#include "editor/ClipboardComponent.h"
#include "editor/EffectOverviewComponent.h"
#include "editor/EffectPedalComponent.h"
#include "editor/TapTempo.h"
#include "editor/TunerComponent.h"
#include "library/PatchListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/** The page on which the user edits the pedal's current patch live.

    Top to bottom: a control strip (patch number and name, processor load, the effect
    chain overview or the tuner in its place, the ADD / DELETE / CLIP mode buttons, the
    LEVEL knob, SAVE, TAP, TUNER and the tempo), one pedal view per unit of the patch in
    a horizontally scrolling band, and the patch list (editor mode) beside the clipboard.

    The page shows only what the pedal reports: every edit goes to the device, and the
    page rebuilds itself from the device's data when the device reports the change.
    Device notifications are handed to the message thread without making the device's
    threads wait. Work that waits for the pedal (clip paste, storing, renaming) runs on
    the device's background threads. */
class EditorPageComponent : public QVPage,
                            public juce::Button::Listener,
                            public juce::Label::Listener,
                            public juce::Slider::Listener,
                            public juce::ChangeListener,
                            public juce::DragAndDropContainer,
                            public EffectOverviewComponent::Listener,
                            public QuorvelDeviceDelegate,
                            public juce::Timer
{
public:
    EditorPageComponent();
    ~EditorPageComponent() override;

    //==============================================================================
    /** Rebuilds overview, pedal views, labels and knob from the device's data for the
        patch list's selected row. Message thread. */
    void rebuildFromPatch();
    /** Shows the tuner in place of the overview, or takes it down. Message thread. */
    void showTuner(bool on);
    /** 0 none, 1 add, 2 delete, 3 clip: the mode buttons' toggles and the overview's mode. */
    void setEditMode(int mode);
    /** Switches a running edit mode off (through an asynchronous click of its button). */
    void cancelEditMode();
    void removePedalViews();
    /** Follows the device's modified state of the editing patch with the SAVE button. */
    void updateSaveButton();
    /** Opens the effect picker for pedal view viewIndex; returns at once. */
    void openEffectPicker(int viewIndex);
    /** What a TAP press at nowMs (milliseconds since 1970) does. */
    void tapAt(int64_t nowMs);

    //==============================================================================
    // Parts, for the window and for tests.
    const std::vector<std::unique_ptr<EffectPedalComponent>>& getPedalViews() const { return pedalViews; }
    EffectOverviewComponent& getOverview() { return overview; }
    PatchListComponent& getPatchList() { return patchList; }
    ClipboardComponent& getClipboard() { return clipboard; }
    TunerComponent* getTunerView() const { return tunerView.get(); }
    juce::Viewport& getViewport() { return viewport; }
    juce::Component& getContentComponent() { return contentComponent; }
    juce::Slider& getLevelKnob() { return levelKnob; }
    juce::Label& getPatchNumberLabel() { return patchNumberLabel; }
    juce::Label& getPatchNameLabel() { return patchNameLabel; }
    juce::Label& getProcessorLabel() { return processorLabel; }
    juce::Label& getTempoLabel() { return tempoLabel; }
    MtImageButton& getMaxButton() { return maxButton; }
    MtImageButton& getAddButton() { return addButton; }
    MtImageButton& getDeleteButton() { return deleteButton; }
    MtImageButton& getClipButton() { return clipButton; }
    MtImageButton& getSaveButton() { return saveButton; }
    MtImageButton& getTapButton() { return tapButton; }
    MtImageButton& getTunerButton() { return tunerButton; }
    float getProcessorLoad() const { return processorLoad; }
    bool isShowingModified() const { return lastModified; }
    /** A clip paste is being handed to the pedal. */
    bool isPastingClip() const { return pastingClip.load(); }
    /** The pedal is still entering edit mode for the page: the busy spinner shows over
        the pedals, which take no edits until it ends. */
    bool isPreparing() const { return preparingIndicator.isVisible(); }
    LoadingIndicatorComponent& getPreparingIndicator() { return preparingIndicator; }

    //==============================================================================
    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    void buttonClicked(juce::Button*) override;
    void labelTextChanged(juce::Label*) override;
    void editorShown(juce::Label*, juce::TextEditor&) override;
    void editorHidden(juce::Label*, juce::TextEditor&) override {}
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                              juce::StringArray& files, bool& canMoveFiles) override;

    void slotsChanged(EffectOverviewComponent*) override {}
    void effectSlotClicked(int key) override;
    void effectSlotsSelected(int first, int end) override;
    void clipDropped(int index) override;
    void effectMoved(EffectOverviewComponent*, int from, int to) override;

    /** From device threads: each hands its work to the message thread without waiting. */
    void deviceStateChanged() override;
    void editingPatchChanged() override;
    void displayParamsChanged(int editingPatchNumber) override;
    void deviceDataChanged(int what) override;
    void patchListChanged() override;
    void deviceModeChanged(int mode) override;

    void timerCallback() override;

    /** Tells how a rename from the name field ended, once the pedal answered every
        character or stopped at one; on the message thread. */
    void renameFinished(const PedalOutcome& outcome, int number);
    /** The outcome the last rename handed to the page, none before the first. */
    std::optional<PedalOutcome> getLastRenameOutcome() const { return lastRenameOutcome; }

    void releaseListeners() override;
    void selectEditingPatchRow() override;
    void showPreparing(bool preparing) override;
    void reselectEditingPatchRow() override;
    void clearEditingPatchRow() override;

private:
    /** `leftConnected`: the device passed through a state other than Connected since the
        last call, though it may be connected again by now. */
    void onDeviceState(int state, bool leftConnected = false);
    void onEditingPatchChanged();
    void refreshPedalViews();
    void showTempo(int bpm);
    void resetClipMode();
    /** Stores unsaved edits (auto save) or asks; false when the user cancelled. On the
        auto-save path *storeFirst is set and the store is left to the caller's job. */
    bool checkUnsavedChanges(bool& storeFirst);
    void pasteClip(int index, bool storeFirst);
    juce::Image getIrPlaceholderImage();
    void setChildrenVisible(bool visible);
    void updatePreparing();

    juce::Slider levelKnob;
    PatchListComponent patchList{1};
    ClipboardComponent clipboard;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    std::vector<std::unique_ptr<EffectPedalComponent>> pedalViews;
    juce::Component contentComponent;
    juce::Viewport viewport;
    EffectOverviewComponent overview;
    std::unique_ptr<TunerComponent> tunerView;
    MtImageButton maxButton{"Max"};
    MtImageButton addButton{"ADD"}, deleteButton{"DELETE"}, clipButton{"CLIP"}, saveButton{"SAVE"},
        tapButton{"TAP"}, tunerButton{"TUNER"};
    juce::Label tempoLabel, patchNumberLabel, patchNameLabel, processorLabel;
    TapTempo tapTempo;
    float processorLoad = 0.0f;
    bool lastModified = false;
    juce::Image irPlaceholderImage;
    std::atomic<bool> pastingClip{false};
    std::optional<PedalOutcome> lastRenameOutcome;
    LoadingIndicatorComponent preparingIndicator;
    bool preparing = false;
    bool listening = false;
    /** How far the device's record of states has been read (message thread only). */
    uint64_t statesHandled = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorPageComponent)
};

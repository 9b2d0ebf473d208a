// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVImageComponent.h"
#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/PatchListComponent.h"
#include "library/PatchPoolComponent.h"

#include <memory>
#include <vector>

/** The patch page: the pedal's patches on the left, the patch pool on the right, and
    "Backup All" / "Restore All" under the divider. Rows dragged out of the window become
    ".kptc" files. */
class PatchPageComponent : public QVPage,
                           public juce::Button::Listener,
                           public juce::DragAndDropContainer,
                           public juce::ChangeListener,
                           public QuorvelDeviceDelegate
{
public:
    PatchPageComponent();
    ~PatchPageComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;
    bool shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                              juce::StringArray& files, bool& canMoveFiles) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void deviceStateChanged() override;
    void patchBatchFinished(const PatchBatchResult& result) override;
    void releaseListeners() override;

    /** The device states the page has acted on, oldest first, for tests: a state that
        changes nothing on the page is still seen to have been handled. */
    const std::vector<int>& getHandledStates() const { return handledStates; }

    /** True while "Backup All" is writing its files (its notice is open). */
    bool isBackingUp() const { return backingUp; }

    void updateBackupRestoreButtons();

    PatchListComponent& getList() { return list; }
    PatchPoolComponent& getPool() { return pool; }
    juce::TextButton& getBackupButton() { return backupButton; }
    juce::TextButton& getRestoreButton() { return restoreButton; }

private:
    void onDeviceState(int state);

    PatchListComponent list{0};
    PatchPoolComponent pool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> divider;
    juce::TextButton backupButton, restoreButton;
    QVImageComponent backupLeft{"backupLeft"}, backupRight{"backupRight"}, restoreLeft{"restoreLeft"},
        restoreRight{"restoreRight"};
    bool listening = false;
    bool backingUp = false;
    std::vector<int> handledStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchPageComponent)
};

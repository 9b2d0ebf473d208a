// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPageComponent.h"

#include "app/EmbeddedImage.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/QV.h"
#include "library/ApplicationUndoManager.h"
#include "library/LibraryNotice.h"
#include "library/PatchPoolFiles.h"
#include "library/WritePatchesToDeviceUndoAction.h"

// Shows the pedal's patch list beside the pool, with a draggable divider between them and one spot
// below that holds either the backup or the restore button. Device state changes are handed to the
// message thread, where they enable or disable both buttons; change messages from the pool decide
// which one is visible. A backup copies the device's patches under the lock and passes the copies
// to the pool, which reports progress and completion through callbacks. Dragging rows out of the
// window writes temporary patch files instead.
PatchPageComponent::PatchPageComponent()
{
    prepareForHandOff(*this);
    list.pool = &pool;
    addAndMakeVisible(list);
    addAndMakeVisible(pool);
    // Negative sizes are fractions of the total width and positive ones are pixels: the list takes
    // 50 to 90 percent, preferably 75, while the pool stays between 256 and 360 pixels.
    layout.setItemLayout(0, -0.5, -0.9, -0.75);
    layout.setItemLayout(1, 4, 4, 4);
    layout.setItemLayout(2, 256, 360, 256);
    divider = std::make_unique<juce::StretchableLayoutResizerBar>(&layout, 1, true);
    addAndMakeVisible(*divider);

    for (auto* button : {&backupButton, &restoreButton})
    {
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff38424f));
        button->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffe6eef0));
        button->setEnabled(false);
        button->addListener(this);
        addChildComponent(*button);
    }
    backupButton.setButtonText(TRANS("Backup All"));
    restoreButton.setButtonText(TRANS("Restore All"));
    // Fires on the press, not the release: the button shows only while the pool has keyboard
    // focus, and pressing it can take that focus away and hide it.
    restoreButton.setTriggeredOnMouseDown(true);
    backupButton.setVisible(true);

    backupLeft.setImage(getEmbeddedImage("PatchBackupLeftArrow.png"));
    backupRight.setImage(getEmbeddedImage("PatchBackupRightArrow.png"));
    restoreLeft.setImage(getEmbeddedImage("PatchRestoreLeftArrow.png"));
    restoreRight.setImage(getEmbeddedImage("PatchRestoreRightArrow.png"));
    addAndMakeVisible(backupLeft);
    addAndMakeVisible(backupRight);
    addChildComponent(restoreLeft);
    addChildComponent(restoreRight);

    pool.addChangeListener(this);
    listening = QV::getInstance().addListener(this);
    // Applies the present state at once, as both buttons start disabled and a pedal that is
    // already connected may send no further change.
    onDeviceState(QV::getInstance().getState());
}

PatchPageComponent::~PatchPageComponent()
{
    releaseListeners();
    pool.removeChangeListener(this);
    // The undo manager is shared by the application, so its history is emptied here to leave no
    // action to undo once the list and pool are gone.
    getApplicationUndoManager()->clearUndoHistory();
}

// Can be called more than once: the flag is cleared before removal, so a later call, such as the
// destructor's, does nothing.
void PatchPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void PatchPageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1e24));
}

void PatchPageComponent::resized()
{
    juce::Component* items[] = {&list, divider.get(), &pool};
    layout.layOutComponents(items, 3, 0, 0, getWidth(), getHeight() - 40, false, true);
    const auto b = divider->getBounds();
    // Both buttons share these bounds because only one is visible at a time. With the divider at x
    // = 900 the button spans 843 to 957, and the arrows end at 836 and start at 964, leaving 7
    // pixels on each side.
    backupButton.setBounds(b.getX() - 57, b.getBottom() + 8, 114, 23);
    restoreButton.setBounds(b.getX() - 57, b.getBottom() + 8, 114, 23);
    const auto image = getEmbeddedImage("PatchBackupLeftArrow.png");
    const int w = image.getWidth() / 2, h = image.getHeight() / 2;
    backupLeft.setBounds(b.getX() - w - 64, b.getBottom() + 9, w, h);
    backupRight.setBounds(b.getX() + 64, b.getBottom() + 7, w, h);
    restoreLeft.setBounds(b.getX() - w - 64, b.getBottom() + 7, w, h);
    restoreRight.setBounds(b.getX() + 64, b.getBottom() + 9, w, h);
}

void PatchPageComponent::buttonClicked(juce::Button* button)
{
    if (button == &backupButton)
    {
        if (backingUp)
            return;
        // The files are written on the pool's worker; the notice paints and counts meanwhile.
        auto notice = std::make_shared<juce::Component::SafePointer<QVDialogComponent>>(
            openBusyNotice(TRANS("Creating Backup")));
        // Copied under the lock, which is released before the pool starts on the files.
        std::vector<PatchRecord> records;
        {
            auto& device = QV::getInstance();
            std::lock_guard<std::mutex> guard(device.patchLock);
            records = device.patches;
        }
        // Pointers are taken only once records is complete, since growing it would invalidate
        // them; they last only until this handler returns.
        std::vector<PatchRecord*> pointers;
        for (auto& record : records)
            pointers.push_back(&record);
        backingUp = true;
        // The page may be deleted while the backup runs. The notice is held separately, so it is
        // closed even then, and backingUp is reset only if the page still exists.
        juce::Component::SafePointer<PatchPageComponent> self(this);
        pool.addPatches(
            pointers, -1, true, {},
            [self, notice](const PatchPoolComponent::AddResult&)
            {
                closeBusyNotice(*notice);
                if (auto* page = self.getComponent())
                    page->backingUp = false;
            },
            [notice](int done, int total)
            {
                if (auto* shown = notice->getComponent())
                    shown->setMessage(TRANS("Creating Backup") + "\n" + juce::String(done) + " / " +
                                      juce::String(total));
            });
    }
    else if (button == &restoreButton)
        pool.restoreBackup();
}

bool PatchPageComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                              juce::StringArray& files, bool& canMoveFiles)
{
    auto temp = getPatchPoolFolder().getChildFile("Temp");
    temp.createDirectory();
    auto& device = QV::getInstance();
    std::vector<PatchRecord> records;
    {
        // The lock covers both the bounds check and the copy, so a selected row beyond the
        // device's current patches is skipped.
        std::lock_guard<std::mutex> guard(device.patchLock);
        const auto rows = list.getSelectedRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i] >= 0 && static_cast<size_t>(rows[i]) < device.patches.size())
                records.push_back(device.patches[static_cast<size_t>(rows[i])]);
    }
    if (records.empty())
        return false;
    // One patch is dragged as a plain file. Several go into a time-stamped folder dragged as one
    // item, with prefixes "1 - ", "2 - " and so on keeping their list order.
    if (records.size() == 1)
    {
        auto file = writePatchFile(records[0], temp, false, {});
        // An empty File means nothing was written; files then stays empty and the method answers
        // false.
        if (file != juce::File())
            files.add(file.getFullPathName());
    }
    else
    {
        auto folder =
            temp.getChildFile("New Patch Group " + juce::Time::getCurrentTime().formatted("%Y%m%d %H-%M-%S"));
        folder.createDirectory();
        int i = 1;
        for (const auto& record : records)
            writePatchFile(record, folder, false, juce::String(i++) + " - ");
        files.add(folder.getFullPathName());
    }
    // The target may move the files, as they are only temporary copies of the patches.
    canMoveFiles = true;
    return !files.isEmpty();
}

void PatchPageComponent::changeListenerCallback(juce::ChangeBroadcaster*)
{
    updateBackupRestoreButtons();
}

void PatchPageComponent::updateBackupRestoreButtons()
{
    const bool showRestore = pool.isBackupGroupSelected() && pool.hasKeyboardFocus(true);
    // The restore button's visibility stands for the whole set, so the two groups must always be
    // switched together.
    if (showRestore == restoreButton.isVisible())
        return;
    restoreButton.setVisible(showRestore);
    restoreLeft.setVisible(showRestore);
    restoreRight.setVisible(showRestore);
    backupButton.setVisible(!showRestore);
    backupLeft.setVisible(!showRestore);
    backupRight.setVisible(!showRestore);
}

void PatchPageComponent::onDeviceState(int state)
{
    handledStates.push_back(state);
    // Any other state leaves the buttons as they were.
    if (state == DeviceState::Connected || state == DeviceState::Disconnected ||
        state == DeviceState::PortsGone || state == DeviceState::RestoringDefaults)
    {
        const bool enable = state == DeviceState::Connected;
        backupButton.setEnabled(enable);
        restoreButton.setEnabled(enable);
    }
}

// A successful batch stays silent only when editsReplacedAt is negative; a value of 0 or more is
// told even though the batch succeeded.
void PatchPageComponent::patchBatchFinished(const PatchBatchResult& result)
{
    // Batches of the library's own actions are told by them; this tells the others (a move
    // of the pedal's patches), once, at their end.
    if ((result.ok() && result.editsReplacedAt < 0) || WritePatchesToDeviceUndoAction::isBatchToldByAction())
        return;
    showLibraryNotice(WritePatchesToDeviceUndoAction::describeBatch(result, 0));
}

void PatchPageComponent::deviceStateChanged()
{
    // Read here and captured by value, so the page handles the state seen at this notification
    // even if the device has moved on by then.
    const int state = QV::getInstance().getState();
    handOffToMessageThread(this, [state](PatchPageComponent& page) { page.onDeviceState(state); });
}

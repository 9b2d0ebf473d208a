// SPDX-License-Identifier: GPL-3.0-or-later
// The editor page's user actions and the device requests they cause. None of them
// changes the shown chain itself: the device reports the change and the page rebuilds.
#include "editor/EditorPageComponent.h"

#include "app/QVCharacterRestrictionFilter.h"
#include "app/QVDialogComponent.h"
#include "device/PatchClipFile.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "editor/EffectPickerComponent.h"
#include "library/PatchEditNotices.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
constexpr int autoSaveOffMs = 2000;
/** Longest wait for the pasted patch to reach the pedal's edit buffer. */
constexpr int pasteImportLimitMs = 60000;
const char* const patchNameCharacters =
    " !#$%~&'()+,-0123456789;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{}.";

/** Name writes wait for each character; one at a time, so two quick renames cannot mix
    their characters on the pedal. */
std::mutex& nameWriteLock()
{
    static std::mutex lock;
    return lock;
}

/** A failure the user must know of, in the program's own dialog. */
void tellUser(const juce::String& message)
{
    QVDialogComponent::launch(new QVDialogComponent(message, true), TRANS("KEST Quorvel"), 124);
}

/** The leading number of a text (0 when it does not start with one). */
double leadingNumber(const juce::String& text)
{
    const auto trimmed = text.trimStart();
    const auto number = trimmed.initialSectionContainingOnly("0123456789.+-");
    return number.getDoubleValue();
}
} // namespace

//==============================================================================
void EditorPageComponent::buttonClicked(juce::Button* button)
{
    auto& device = QV::getInstance();
    if (tunerView != nullptr)
    {
        // While the tuner shows, every button only asks the pedal to leave it; the
        // tuner goes when the pedal confirms.
        device.sendTunerRequest(1);
        return;
    }

    if (button == &addButton)
        setEditMode(addButton.getToggleState() ? EffectOverviewComponent::normalMode
                                               : EffectOverviewComponent::addMode);
    else if (button == &deleteButton)
        setEditMode(deleteButton.getToggleState() ? EffectOverviewComponent::normalMode
                                                  : EffectOverviewComponent::deleteMode);
    else if (button == &clipButton)
    {
        const bool on = clipButton.getToggleState();
        if (on || device.autoSave() || !device.isEditingPatchModified() || patchList.showSaveChangesDialog())
            setEditMode(on ? EffectOverviewComponent::normalMode : EffectOverviewComponent::clipMode);
        else
            clipButton.setToggleState(false, juce::dontSendNotification);
    }
    else if (button == &saveButton)
        patchList.showSaveChangesDialog();
    else if (button == &tapButton)
        tapAt(juce::Time::currentTimeMillis());
    else if (button == &tunerButton)
    {
        if (!tunerButton.getToggleState())
            device.sendTunerRequest(0);
        repaint();
    }
    else if (button == &maxButton)
        resized();
}

void EditorPageComponent::tapAt(int64_t nowMs)
{
    const int bpm = tapTempo.tap(nowMs);
    if (bpm < 0)
        return;
    showTempo(bpm);
    QV::getInstance().setGlobalSetting(2, bpm);
}

void EditorPageComponent::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == this)
        cancelEditMode();
}

//==============================================================================
void EditorPageComponent::editorShown(juce::Label* label, juce::TextEditor& editor)
{
    if (label == &patchNameLabel)
    {
        editor.setInputFilter(new QVCharacterRestrictionFilter(10, patchNameCharacters, false), true);
        return;
    }
    if (label != &tempoLabel)
        return;
    // The unit is the translated one: cut exactly it, whatever its length.
    const juce::String unit = " " + TRANS("BPM");
    auto text = editor.getText();
    if (text.endsWith(unit))
        text = text.dropLastCharacters(unit.length());
    editor.setText(text, false);
    editor.selectAll();
}

void EditorPageComponent::labelTextChanged(juce::Label* label)
{
    auto& device = QV::getInstance();
    if (label == &patchNameLabel)
    {
        const int r = patchList.getLastRowSelected();
        const std::string name = patchNameLabel.getText().toStdString();
        std::string held;
        {
            std::lock_guard<std::mutex> guard(device.patchLock);
            if (r < 0 || static_cast<size_t>(r) >= device.patches.size())
                return;
            held = device.patches[static_cast<size_t>(r)].name;
            device.patches[static_cast<size_t>(r)].name = name;
        }
        // Ten characters, each waited for: not on the message thread.
        juce::Component::SafePointer<EditorPageComponent> self(this);
        device.runInBackground(
            [self, r, held]
            {
                std::lock_guard<std::mutex> writing(nameWriteLock());
                auto& qv = QV::getInstance();
                // A copy: the list may be rebuilt while the characters go out.
                PatchRecord patch;
                {
                    std::lock_guard<std::mutex> guard(qv.patchLock);
                    if (r >= static_cast<int>(qv.patches.size()))
                        return;
                    patch = qv.patches[static_cast<size_t>(r)];
                }
                const PedalOutcome outcome = qv.sendPatchName(patch, held);
                juce::MessageManager::callAsync(
                    [self, outcome, number = patch.number]
                    {
                        if (auto* page = self.getComponent())
                            page->renameFinished(outcome, number);
                    });
            });
        return;
    }

    if (label == &tempoLabel)
    {
        const double x = leadingNumber(tempoLabel.getText());
        if (x >= 40.0 && x <= 250.0)
        {
            showTempo(static_cast<int>(std::nearbyint(x)));
            device.setGlobalSetting(2, static_cast<int>(x));
        }
        else
            showTempo(device.getGlobalSetting(2));
    }
}

void EditorPageComponent::renameFinished(const PedalOutcome& outcome, int number)
{
    lastRenameOutcome = outcome;
    const auto text =
        PatchEditNotices::editorRename(outcome, juce::String(QV::getInstance().getPatchNumberText(number)));
    if (text.isNotEmpty())
        tellUser(text);
}

void EditorPageComponent::sliderValueChanged(juce::Slider* slider)
{
    if (slider == &levelKnob)
        QV::getInstance().setEditingPatchLevel(static_cast<int>(levelKnob.getValue()));
}

void EditorPageComponent::sliderDragEnded(juce::Slider* slider)
{
    sliderValueChanged(slider);
}

//==============================================================================
// The effect chain overview.

void EditorPageComponent::effectSlotClicked(int key)
{
    auto& device = QV::getInstance();
    if (deleteButton.getToggleState())
    {
        setEditMode(EffectOverviewComponent::normalMode);
        if (key > 0)
            device.deleteEffectSlotAsync(static_cast<uint8_t>(key - 1));
    }
    if (addButton.getToggleState())
    {
        setEditMode(EffectOverviewComponent::normalMode);
        device.setSlotPositionAsync(static_cast<uint8_t>(key));
    }
}

bool EditorPageComponent::checkUnsavedChanges(bool& storeFirst)
{
    storeFirst = false;
    auto& device = QV::getInstance();
    if (!device.isEditingPatchModified())
        return true;
    if (device.autoSave())
    {
        storeFirst = true;
        return true;
    }
    return patchList.showSaveChangesDialog();
}

void EditorPageComponent::effectSlotsSelected(int first, int end)
{
    setEditMode(EffectOverviewComponent::normalMode);
    bool storeFirst = false;
    if (!checkUnsavedChanges(storeFirst))
        return;

    const juce::String name = "Clip " + juce::String(clipboard.getNumRows() + 1);
    const auto file = getClipboardFolder().getChildFile(
        name + "_" + juce::String(juce::Time::currentTimeMillis()) + ".kpcd");
    juce::Component::SafePointer<EditorPageComponent> self(this);
    // Storing waits for the pedal: the clip is written on a device thread, and listed
    // here once it is there.
    QV::getInstance().runInBackground(
        [self, file, name, first, end, storeFirst]
        {
            auto& device = QV::getInstance();
            if (storeFirst)
                device.storeEditingPatch(-1);
            const auto written = device.createClipFile(file, name.toStdString(), static_cast<uint8_t>(first),
                                                       static_cast<uint8_t>(end));
            // A clip that could not be written comes back as no file: the clipboard then
            // lists nothing and tells the user.
            juce::MessageManager::callAsync(
                [self, written]
                {
                    if (auto* page = self.getComponent())
                        page->clipboard.addClip(written);
                });
        });
}

void EditorPageComponent::clipDropped(int index)
{
    // One paste at a time: a second one would start from a patch the first is still
    // rewriting, and switch auto save on under it.
    if (pastingClip)
    {
        tellUser(TRANS("A clip is still being pasted. Drop the next one when it is in the patch."));
        return;
    }
    bool storeFirst = false;
    if (!checkUnsavedChanges(storeFirst))
        return;
    pasteClip(index, storeFirst);
}

void EditorPageComponent::pasteClip(int index, bool storeFirst)
{
    const auto file = getClipboardFolder().getChildFile(clipboard.getSelectedClipFilename());
    auto& device = QV::getInstance();
    pastingClip = true;
    juce::Component::SafePointer<EditorPageComponent> self(this);
    // The insert waits for the pedal (deletions to make room, the import, the pause with
    // auto save off), and the device's notifications meanwhile must reach this page: it
    // all runs on a device thread, and the message thread stays free.
    device.runInBackground(
        [self, file, index, storeFirst]
        {
            auto& qv = QV::getInstance();
            if (storeFirst)
                qv.storeEditingPatch(-1);
            juce::String failure;
            bool unreadable = false;
            ClipboardClip clip;
            if (!file.existsAsFile() || !readClipFile(qv, file, clip))
            {
                failure = TRANS("The clip could not be read. Its file may be damaged.");
                unreadable = true;
            }
            else
            {
                const bool autoSaveHeld = qv.holdAutoSaveForClip();
                bool inserted = false;
                try
                {
                    inserted = qv.insertClip(clip, static_cast<uint8_t>(index));
                }
                catch (const std::exception& e)
                {
                    debugLog("Clip paste: %s", e.what());
                }
                // The insert hands the patch to the pedal on the device's worker.
                if (inserted)
                    inserted = qv.waitForOrderedJobs(pasteImportLimitMs) && qv.isConnected();
                bool restored = true;
                if (autoSaveHeld)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(quorvel::scaledMs(autoSaveOffMs)));
                    restored = qv.restoreAutoSave();
                    // A pedal that no longer answers has not confirmed the paste either.
                    inserted = inserted && restored;
                }
                if (!inserted)
                    failure = TRANS("The clip could not be pasted into the patch.");
                if (!restored)
                    failure << (failure.isEmpty() ? "" : " ")
                            << TRANS("The pedal's auto save is switched on again when it is connected next.");
            }
            juce::MessageManager::callAsync(
                [self, failure, unreadable, name = file.getFileName()]
                {
                    if (auto* page = self.getComponent())
                    {
                        page->pastingClip = false;
                        // The clipboard may have told this file's damage already.
                        const bool told = unreadable && !page->clipboard.markToldUnreadable(name);
                        if (failure.isNotEmpty() && !told)
                            tellUser(failure);
                    }
                });
        });
}

void EditorPageComponent::effectMoved(EffectOverviewComponent*, int from, int to)
{
    QV::getInstance().moveEffectSlotAsync(static_cast<uint8_t>(from), static_cast<uint8_t>(to));
}

//==============================================================================
// The effect picker.

void EditorPageComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    for (size_t i = 0; i < pedalViews.size(); ++i)
        if (source == pedalViews[i].get())
        {
            openEffectPicker(static_cast<int>(i));
            return;
        }
}

void EditorPageComponent::openEffectPicker(int viewIndex)
{
    if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= pedalViews.size())
        return;
    auto* view = pedalViews[static_cast<size_t>(viewIndex)].get();
    view->selected = true;
    view->repaint();

    // The picker addresses the unit the view shows (its position in the patch's effect-id
    // list), the same index as the view's in the view list. It opens without a modal
    // loop: a device notification may rebuild the page while it is open. The rebuild
    // carries the mark over to the new view of the unit, and closing the picker clears
    // it on whatever view shows the unit then.
    juce::Component::SafePointer<EditorPageComponent> self(this);
    const int unit = view->getUnitIndex();
    EffectPickerComponent::launchAsync(view->getView().effectId, unit,
                                       [self, unit]
                                       {
                                           if (auto* page = self.getComponent())
                                               for (auto& shown : page->pedalViews)
                                                   if (shown->getUnitIndex() == unit)
                                                   {
                                                       shown->selected = false;
                                                       shown->repaint();
                                                   }
                                       });
}

//==============================================================================
bool EditorPageComponent::shouldDropFilesWhenDraggedExternally(const juce::DragAndDropTarget::SourceDetails&,
                                                               juce::StringArray& files, bool& canMoveFiles)
{
    // The only drags that start here are clipboard rows: the system gets a copy.
    const auto copy = clipboard.makeDragOutCopy();
    if (copy == juce::File())
        return false;
    files.add(copy.getFullPathName());
    canMoveFiles = true;
    return true;
}

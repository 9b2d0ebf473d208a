// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVInlineEditableTableListBox.h"
#include "device/QuorvelDeviceDelegate.h"
#include "devicelink/PedalOutcome.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IRPoolComponent;

/** One impulse-response slot of the pedal as the list shows it. */
struct IrListRow
{
    std::string name; ///< UTF-8; empty for an empty slot
    bool inUse = false;
};

/** The pedal's impulse-response slots: number, factory or user, name. User names are
    renamed in place (the pedal's answer awaited on the device's worker, behind a busy
    notice); ".wav" files and IRs of the pool dropped on user rows are loaded
    into the pedal one after another, on a thread of the list's own, behind a progress
    notice. The list owns that thread: it is cancelled and waited for before the list
    goes, so it never calls into a list that no longer exists. */
class IRListComponent : public QVInlineEditableTableListBox,
                        public juce::TableListBoxModel,
                        public juce::DragAndDropTarget,
                        public juce::FileDragAndDropTarget,
                        public QuorvelDeviceDelegate,
                        public juce::ChangeBroadcaster
{
public:
    IRListComponent();
    ~IRListComponent() override;

    /** The pool that pool drags come from; set by the page, not owned. */
    IRPoolComponent* pool = nullptr;

    void rebuildRows();
    const std::vector<IrListRow>& getRows() const { return rows; }
    int getFactoryCount() const { return factoryCount; }
    int getInsertIndex() const { return insertIndex; }
    bool isImporting() const { return importJob != nullptr && !importJob->finished(); }
    /** The number of imports that have ended and told their result, for tests. */
    int getFinishedImportCount() const { return finishedImports; }
    /** A rename waits for the pedal (on the device's worker) behind the busy notice. */
    bool isRenaming() const { return renaming; }

    /** Stops a running import after its current file and waits for it, at most as long
        as one load may take. */
    void cancelImport();

    void paintOverChildren(juce::Graphics&) override;
    juce::String getCellText(int columnId, int row) override;
    void cellTextChanged(int columnId, int row, const juce::String& newText) override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height,
                   bool rowIsSelected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                             juce::Component* existing) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>&) override { return {}; }

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    /** From device threads: handed to the message thread without waiting. */
    void deviceStateChanged() override;
    void impulseResponsesChanged() override;

private:
    /** A running import: the thread and what it shares with the list. */
    class ImportJob
    {
    public:
        ~ImportJob();
        void cancel() { cancelled = true; }
        bool isCancelled() const { return cancelled; }
        bool finished();
        void markFinished();
        /** Waits for the thread at most timeoutMs; joins it when it ended, else lets it
            run out on its own (it then touches only this job and the device). */
        void waitAndRelease(int timeoutMs);

        std::thread thread;

    private:
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };

    /** What an import did, for its one result notice. */
    struct ImportOutcome
    {
        int failure = 0;   ///< a QV::ImpulseResponseFailure
        int attempted = 0; ///< files the import was given
        int loaded = 0;
        int shortened = 0;        ///< loaded files longer than a slot holds, loaded cut
        int leftOut = 0;          ///< dropped files beyond the last row, never attempted
        int unconfirmedSlot = -1; ///< the slot whose IR reached the pedal unconfirmed, or -1
    };

    void updateInsertIndex(int x, int y);
    void resetDragState();
    void startImport(std::vector<juce::String> paths, std::vector<std::string> names, int firstSlot,
                     int leftOut);
    void finishImport(const ImportOutcome& outcome);
    void finishRename(int row, const PedalOutcome& outcome);
    void closeNotice();
    void clearRows();
    void updateContentAndColumns();
    void handleDeviceState(int state);
    bool isDeviceConnected() const;

    static void runImport(std::shared_ptr<ImportJob> job, juce::Component::SafePointer<IRListComponent> list,
                          std::vector<juce::String> paths, std::vector<std::string> names, int firstSlot,
                          int leftOut);

    std::vector<IrListRow> rows;
    bool isDragging = false;
    int draggedCount = 0;
    int insertIndex = -1;
    int factoryCount = 50;
    std::shared_ptr<ImportJob> importJob;
    juce::Component::SafePointer<juce::Component> progressNotice;
    bool listening = false;
    bool renaming = false;
    int finishedImports = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRListComponent)
};

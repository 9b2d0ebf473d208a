// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QuorvelDeviceDelegate.h"
#include "library/EffectListRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

class EffectPoolComponent;

/** The table of the effect modules the pedal lists: favourite stars, loading a deleted
    module back, deleting one (after a question), the properties dialog, and drops from
    the effect pool. The rows are copies, rebuilt from the device on every connect and
    every change of its effect list. */
class EffectListComponent : public juce::TableListBox,
                            public juce::TableListBoxModel,
                            public juce::DragAndDropTarget,
                            public QuorvelDeviceDelegate
{
public:
    /** The pool is the page's own; it must outlive the list. */
    explicit EffectListComponent(EffectPoolComponent* pool);
    ~EffectListComponent() override;

    /** Copies the pedal's listed effects into the rows and sorts them by the current
        sort column. Message thread. */
    void rebuildRows();

    /** Opens the row's menu at the mouse position. */
    void showEffectMenu(int row);
    /** Carries out a menu item (1 favourite, 2 load, 3 delete, 4 properties) for the
        effect with this id; nothing when it is no longer in the rows. The menu remembers
        the effect, not the row: the rows may be rebuilt and re-sorted while it is open. */
    void handleMenuResult(int result, uint32_t effectId);
    /** Opens the properties dialog of the row last clicked. */
    void showEffectProperties();

    const std::vector<EffectListRow>& getRows() const { return rows; }
    int getLastClickedRow() const { return selectedRow; }
    bool isDragHovering() const { return dragHover; }

    /** The first line and the whole text of the delete question for an effect. */
    static juce::String makeDeleteQuestion(const juce::String& name, int useCount);

    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent&) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged(int) override {}
    void listWasScrolled() override {}

    void paintOverChildren(juce::Graphics&) override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override {}
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    /** From device threads: handed to the message thread without waiting. */
    void deviceStateChanged() override;
    void effectsChanged() override;

private:
    void onDeviceState(int state);
    void toggleFavorite(size_t index);
    void loadAgain(uint32_t effectId);
    void askAndDelete(uint32_t effectId);
    /** The index of the row of this effect, or -1. */
    int findRow(uint32_t effectId) const;

    EffectPoolComponent* pool = nullptr;
    int selectedRow = -1;
    std::vector<EffectListRow> rows;
    bool dragHover = false;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectListComponent)
};

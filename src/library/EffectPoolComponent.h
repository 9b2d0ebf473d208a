// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QuorvelDeviceDelegate.h"
#include "library/EffectPoolInfoComponent.h"
#include "library/PoolTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class EffectPoolItem;

/** The effect pool: every module the server lists for the connected pedal's model, in a
    tree of categories, each effect marked new, deleted, incompatible or (unmarked)
    installed; under it the info panel. The tree is built from the device's data on every
    connect and is never stored. Selected effects are loaded onto the pedal from the info
    panel's button or by a drop on the effect list. */
class EffectPoolComponent : public juce::Component,
                            public juce::DragAndDropContainer,
                            public QuorvelDeviceDelegate
{
public:
    EffectPoolComponent();
    ~EffectPoolComponent() override;

    /** Builds the tree for the connected model, every group closed; leaves it empty when
        the server lists no such model. */
    void rebuildTree();
    /** Sets the state properties of every effect node under node from the device again. */
    void refreshFlags(juce::ValueTree node);
    /** Loads the selected effects (groups are skipped) onto the pedal on a device thread,
        with the busy notice up until the pedal's list has been read again. With nothing
        to load, the device still flushes and re-reads its list in the background. */
    void loadSelectedToDevice();
    /** The nodes of the selected items, in the tree view's selection order. */
    std::vector<juce::ValueTree> getSelectedNodes();
    /** True when a selected node has this "id". */
    bool isEffectSelected(int effectId);
    /** Takes the selected nodes out of the tree until the next rebuild; nothing changes
        on the pedal or on disk. */
    void removeSelectedItems();

    juce::TreeView& getTreeView() { return treeView; }
    EffectPoolInfoComponent& getInfo() { return info; }
    /** The root node of the tree shown; invalid while nothing is shown. */
    juce::ValueTree getRootTree() const;
    /** True while a load runs (its busy notice is up). */
    bool isLoading() const { return loadsRunning > 0; }

    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void paint(juce::Graphics&) override;

    /** From device threads: handed to the message thread without waiting. */
    void deviceStateChanged() override;
    void effectsChanged() override;

private:
    /** What one load reached, counted on the device thread that ran it. */
    struct LoadOutcome
    {
        int wanted = 0; ///< effects of the selection that were not on the pedal
        int loaded = 0; ///< of those, the ones whose change reached the pedal
        bool pedalGone = false;
        int unconfirmed = 0; ///< of those not loaded, the ones that may be on the pedal
        uint32_t freeBytes = 0;
    };

    void onDeviceState(int state);
    /** Closes the busy notice after the last load and tells what did not reach the pedal. */
    void loadFinished(const LoadOutcome& outcome);
    void closeLoadNotice();

    PoolTreeView treeView;
    std::unique_ptr<EffectPoolItem> rootItem;
    EffectPoolInfoComponent info{this};
    juce::UndoManager undoManager;
    juce::Component::SafePointer<juce::Component> loadNotice;
    int loadsRunning = 0;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPoolComponent)
};

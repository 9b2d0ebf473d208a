// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/PoolTreeItem.h"

class EffectPoolInfoComponent;

/** One node of the effect pool's tree: the hidden root, a category group or an effect.
    Groups build their items only while open. */
class EffectPoolItem : public PoolTreeItem
{
public:
    EffectPoolItem(juce::ValueTree node, EffectPoolInfoComponent* info, juce::UndoManager* undoManager);
    ~EffectPoolItem() override;

    /** The colour of an item's name by its state properties. */
    static juce::Colour getNameColour(const juce::ValueTree& node);

    void itemOpennessChanged(bool isNowOpen) override;
    bool canBeSelected() const override { return true; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override { return false; }

private:
    juce::TreeViewItem* createSubItem(const juce::ValueTree& child) override;

    EffectPoolInfoComponent* info = nullptr;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPoolItem)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolInfoComponent;

/** One node of the effect pool's tree: the hidden root, a category group or an effect.
    It listens to its node, so property changes repaint it and child changes rebuild its
    sub-items; groups build their items only while open. */
class EffectPoolItem : public juce::TreeViewItem, public juce::ValueTree::Listener
{
public:
    EffectPoolItem(juce::ValueTree node, EffectPoolInfoComponent* info, juce::UndoManager* undoManager);
    ~EffectPoolItem() override;

    juce::ValueTree getTree() const { return tree; }

    /** Replaces the sub-items with one item per child node, in order. */
    void refreshSubItems();
    /** When parent is this item's node: rebuilds the sub-items, keeping the openness. */
    void treeChildrenChanged(const juce::ValueTree& parent);

    /** The colour of an item's name by its state properties. */
    static juce::Colour getNameColour(const juce::ValueTree& node);

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemHeight() const override { return 26; }
    bool canBeSelected() const override { return true; }
    void paintItem(juce::Graphics&, int width, int height) override;
    void itemSelectionChanged(bool isNowSelected) override;
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged(juce::ValueTree&) override {}

private:
    juce::ValueTree tree;
    EffectPoolInfoComponent* info = nullptr;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPoolItem)
};

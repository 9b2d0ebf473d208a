// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stand-in for the effect chain strip until it arrives: keeps the slots and the mode
    and tells its listeners nothing by itself. */
class EffectOverviewComponent : public juce::Component
{
public:
    enum Mode : int
    {
        normalMode = 0,
        addMode = 1,
        deleteMode = 2,
        clipMode = 3
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void slotsChanged(EffectOverviewComponent*) = 0;
        virtual void effectSlotClicked(int slotKey) { juce::ignoreUnused(slotKey); }
        virtual void effectSlotsSelected(int first, int end) { juce::ignoreUnused(first, end); }
        virtual void clipDropped(int index) { juce::ignoreUnused(index); }
        virtual void effectDragStarted(EffectOverviewComponent*, int index, int numItems)
        {
            juce::ignoreUnused(index, numItems);
        }
        virtual void effectMoved(EffectOverviewComponent*, int fromIndex, int toIndex)
        {
            juce::ignoreUnused(fromIndex, toIndex);
        }
    };

    void addSlot(int key, const juce::Image&, bool, bool, bool, bool)
    {
        keys.add(key);
        repaint();
    }
    void clearSlots()
    {
        keys.clear();
        repaint();
    }
    void setMode(int newMode) { mode = newMode; }
    int getMode() const { return mode; }
    int getNumSlotItems() const { return keys.size(); }
    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

private:
    int mode = normalMode;
    juce::Array<int> keys;
    juce::ListenerList<Listener> listeners;
};

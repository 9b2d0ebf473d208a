// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/ClipboardClip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The strip of the editor page that shows the editing patch's chain as a row of effect
    icons on a line.

    The user picks a slot, an insertion point (add mode), a slot to delete (delete
    mode) or a run of at most four slot units to copy as a clip (clip mode), drags
    slots along the strip to reorder them (normal mode) and drops clips from the
    clipboard into the chain. The strip sends nothing to the pedal: it tells its
    listeners, and the page that owns it issues the requests and refills the strip with
    addSlot when the pedal reports the new chain.

    Keys identify the items; the page adds the slots in chain order with key = slot
    number + 1, so key = index + 1, and every index reported to the listeners is a slot
    index (the second half of a double-width effect has no item of its own).

    Message thread only. */
class EffectOverviewComponent : public juce::Component,
                                public juce::AsyncUpdater,
                                public juce::DragAndDropTarget
{
public:
    /** The modes of setMode. */
    enum Mode : int
    {
        normalMode = 0,
        addMode = 1,
        deleteMode = 2,
        clipMode = 3
    };

    /** The bits of SlotItem::flags. */
    enum SlotFlag : int
    {
        draggableFlag = 1,   ///< always set by addSlot
        doubleWidthFlag = 2, ///< counts as two slot units
        unavailableFlag = 4, ///< missing or not processed: a narrow warning slot, never selectable
        extFlag = 8,         ///< drawn with the EXT marker
        emptyFlag = 16       ///< no module: left out of the pedal's slot limit when a clip is dropped
    };

    /** One slot of the strip. */
    struct SlotItem
    {
        int key = 0;      ///< greater than 0 and unique
        int flags = 0;    ///< SlotFlag bits
        juce::Image icon; ///< at half the size of the picture handed to addSlot; may be null

        /** 2 for a double-width effect, else 1. */
        int getUnits() const { return (flags & doubleWidthFlag) != 0 ? 2 : 1; }
    };

    /** The floating picture of a slot being dragged. */
    class DragOverlayComp : public juce::Component
    {
    public:
        explicit DragOverlayComp(const juce::Image& picture);
        void paint(juce::Graphics&) override;
        const juce::Image& getImage() const { return image; }

    private:
        juce::Image image;
    };

    /** Told of every user action; notified in reverse order of registration. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The chain was laid out anew (sent asynchronously, once for any number of
            re-layouts in between). */
        virtual void slotsChanged(EffectOverviewComponent*) = 0;
        /** A click without movement; slotKey is the hover key of the mode: a slot key, a
            gap key in add mode (0 the gap before the first slot), 0 right of the last
            slot. */
        virtual void effectSlotClicked(int slotKey) { juce::ignoreUnused(slotKey); }
        /** Clip mode: the user clicked inside the selection; item indices, end exclusive. */
        virtual void effectSlotsSelected(int first, int end) { juce::ignoreUnused(first, end); }
        /** A clipboard clip was dropped after item index (-1: the front, or no boundary
            under the pointer). */
        virtual void clipDropped(int index) { juce::ignoreUnused(index); }
        /** A slot drag began at index. */
        virtual void effectDragStarted(EffectOverviewComponent*, int index, int numItems)
        {
            juce::ignoreUnused(index, numItems);
        }
        /** A slot drag ended; fromIndex is the index at the start of the drag. Sent once
            for a drag taken more than 50 px off the strip (then with toIndex = fromIndex),
            however long the pointer stays outside. */
        virtual void effectMoved(EffectOverviewComponent*, int fromIndex, int toIndex)
        {
            juce::ignoreUnused(fromIndex, toIndex);
        }
    };

    /** What the strip needs to know of the clip the clipboard drags, to decide whether it
        may be dropped. */
    struct ClipDragInfo
    {
        bool hasSelectedClip = false; ///< the clipboard has a selected, readable clip
        ClipboardClip clip;           ///< that clip, its effects resolved
        int usage = 0;                ///< its slot units (the clipboard's "usage" value)
        float patchLoad = 0.0f;       ///< the clipboard's record of the editing patch's load, as a fraction
    };

    /** Describes the clipboard's selected clip; false when there is none. Asked at every
        movement of a clipboard drag over the strip, so it must not read files. */
    using ClipDescriber = std::function<bool(ClipDragInfo&)>;

    EffectOverviewComponent();
    ~EffectOverviewComponent() override;

    //==============================================================================
    /** Appends an item (flags 1 | doubleWidth 2 | unavailable 4 | ext 8 | empty 16) with
        the icon at half its width and height (a null icon stays null) and lays out. */
    void addSlot(int key, const juce::Image& icon, bool doubleWidth, bool unavailable, bool ext, bool empty);
    /** Deletes all items (when there are any) and lays out. */
    void clearSlots();
    /** Sets the mode (Mode), drops the clip selection and picks the mouse cursor. Add
        mode with a full chain shows the full-chain cursor and falls back to mode 0. */
    void setMode(int newMode);
    int getMode() const { return mode; }

    /** No duplicates. */
    void addListener(Listener*);
    void removeListener(Listener*);

    /** The clipboard component whose drags may drop here, and how to learn about its
        selected clip. Without a source no clip is accepted. */
    void setClipboardSource(juce::Component* clipboard, ClipDescriber describer);

    //==============================================================================
    // Queries on the item list.

    int getNumSlotItems() const { return slotItems.size(); }
    /** The item at index, or null. */
    SlotItem* getSlotItem(int index) const { return slotItems[index]; }
    /** The item with this key, searched from the end; null when absent. */
    SlotItem* findSlotItem(int key) const;
    /** -1 when absent. */
    int indexOfKey(int key) const;
    /** 36 for an unavailable item, icon width + 12 with an icon, else 48. */
    int getSlotWidth(const SlotItem& item) const;
    int getTotalSlotWidth() const;
    /** x = left edge, y = 0, the slot's width, the component's height. */
    juce::Rectangle<int> getSlotBounds(int index) const;
    /** The units of items min(first, last) ... last; INT_MAX when last is past the end;
        empty slots only when includeEmpty. */
    int countSlotUnits(int first, int last, bool includeEmpty) const;
    /** True when index is out of range or the item is unavailable. */
    bool isSlotUnavailable(int index) const;
    /** True when any index in first ... last is out of range or unavailable. */
    bool isRangeUnavailable(int first, int last) const;

    /** The slot key at x: a point left of the first slot hits it; 0 for x < 0 or past
        the last slot. */
    int getSlotKeyAt(int x) const;
    /** The gap key at x: 0 within 8 px of the first slot's left edge, the key of the
        first item whose right edge lies within 8 px; -1 for none or outside. */
    int getGapKeyAt(int x) const;

    int getHoverKey() const { return hoverKey; }
    int getFirstSlotX() const { return firstSlotX; }
    /** Key of the slot being dragged; 0 when none. */
    int getDragKey() const { return dragKey; }
    /** The floating picture of the drag; null when none. */
    DragOverlayComp* getDragOverlay() const { return dragOverlay.get(); }
    /** Clip mode: first selected index (-1 none) and number of selected items. */
    int getSelectionStart() const { return selectionStart; }
    int getSelectionLength() const { return selectionLength; }
    juce::Rectangle<int> getSelectionBounds() const { return selectionRect; }
    /** A clipboard drag is over the strip. */
    bool isClipDragOver() const { return clipDragOver; }

    //==============================================================================
    void mouseMove(const juce::MouseEvent&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint(juce::Graphics&) override;
    void resized() override {}

    /** Calls effectSlotClicked (slotKey) on every listener. */
    virtual void sendSlotClicked(int slotKey, const juce::ModifierKeys&);

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragMove(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return false; }

    void handleAsyncUpdate() override;

private:
    void updateLayout();
    void updateHoverFromMouse(const juce::MouseEvent&);
    void setHoverKey(int key);
    void updateSelection(int previousHoverKey);
    void startSlotDrag(const juce::MouseEvent&);
    void endSlotDrag(int toIndex);
    void moveSlotItem(int key, int index);
    void handleDrag(const juce::MouseEvent&);
    int getSlotLeft(int index) const;

    int mode = normalMode;
    juce::OwnedArray<SlotItem> slotItems;
    juce::ListenerList<Listener> listeners;
    std::unique_ptr<DragOverlayComp> dragOverlay;
    bool slotsChangedPending = false;
    int dragKey = 0;
    int hoverKey = -1;
    int grabOffset = 0;
    int dragOriginIndex = 0;
    int firstSlotX = 4;
    int selectionDragState = 0;
    int selectionStart = -1;
    int selectionLength = 0;
    juce::Rectangle<int> selectionRect;
    bool clipDragOver = false;
    /** A drag taken off the strip has ended; no new drag starts until the pointer is back
        within reach of the strip (or the button is released). */
    bool dragLeftStrip = false;
    juce::MouseCursor modeCursor;
    juce::Component::SafePointer<juce::Component> clipboardSource;
    ClipDescriber describeClip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectOverviewComponent)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectOverviewComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/PatchClipFile.h"
#include "device/QV.h"

#include <climits>
#include <cstdlib>

namespace
{
constexpr int unavailableSlotWidth = 36;
constexpr int iconMargin = 12;
constexpr int plainSlotWidth = 48;
constexpr int gapReach = 8;
constexpr int dragReach = 50;
constexpr int maxSelectionUnits = 4;
const juce::Colour lineColour(0xff282f39);

/** The pedal's limit of slot units (double-width effects count two); 0 while no pedal
    is known. */
int deviceSlotUnits()
{
    return QV::getInstance().patchCompatibility.version;
}

juce::MouseCursor makeCursor(const char* fileName)
{
    // A missing picture falls back to the normal cursor. The scale of 2 means two image pixels to
    // one point on screen, and the hot spot is the top left corner.
    const auto image = getEmbeddedImage(fileName);
    if (!image.isValid())
        return juce::MouseCursor::NormalCursor;
    return juce::MouseCursor(juce::ScaledImage(image, 2.0), {0, 0});
}
} // namespace

//==============================================================================
EffectOverviewComponent::DragOverlayComp::DragOverlayComp(const juce::Image& picture) : image(picture)
{
    // The strip keeps receiving the drag, whatever lies under the pointer.
    setInterceptsMouseClicks(false, false);
}

void EffectOverviewComponent::DragOverlayComp::paint(juce::Graphics& g)
{
    g.drawImageAt(image, 0, 0);
}

//==============================================================================
EffectOverviewComponent::EffectOverviewComponent()
{
    setMode(normalMode);
}

EffectOverviewComponent::~EffectOverviewComponent()
{
    dragOverlay.reset();
    slotItems.clear();
}

void EffectOverviewComponent::addSlot(int key, const juce::Image& icon, bool doubleWidth, bool unavailable,
                                      bool ext, bool empty)
{
    auto* item = new SlotItem();
    // Keys other than 0 and -1 are needed: a dragKey of 0 means that nothing is dragged, a gap key
    // of 0 means the place before the first slot, and -1 means no gap.
    item->key = key;
    item->flags = draggableFlag | (doubleWidth ? doubleWidthFlag : 0) | (unavailable ? unavailableFlag : 0) |
                  (ext ? extFlag : 0) | (empty ? emptyFlag : 0);
    // Icons are kept at half their pixel size, and getSlotWidth() works from that reduced width.
    // The lower bound of 1 keeps a tiny icon from shrinking to an empty image.
    if (icon.isValid())
        item->icon = icon.rescaled(juce::jmax(1, icon.getWidth() / 2), juce::jmax(1, icon.getHeight() / 2),
                                   juce::Graphics::highResamplingQuality);
    slotItems.add(item);
    updateLayout();
}

void EffectOverviewComponent::clearSlots()
{
    // A drag whose slot goes with the chain (the page rebuilds it while the user holds
    // a slot) ends without a report: its indices would name slots that no longer exist.
    dragKey = 0;
    dragOverlay.reset();
    if (!slotItems.isEmpty())
        slotItems.clear();
    updateLayout();
}

void EffectOverviewComponent::setMode(int newMode)
{
    mode = newMode;
    // A change of mode drops the clip selection; -1 means that none has been started.
    selectionStart = -1;
    selectionDragState = 0;
    selectionLength = 0;

    switch (mode)
    {
    case addMode:
        // Empty slots count here too. At the limit the strip shows the "full" cursor but falls
        // back to normal mode, so slots can then be dragged and hovering finds slots instead of
        // gaps. With no pedal known the limit is 0, and even an empty chain (0 < 0 is false)
        // counts as full.
        if (countSlotUnits(0, getNumSlotItems() - 1, true) < deviceSlotUnits())
            modeCursor = makeCursor("Overview_Cursor_Add.png");
        else
        {
            modeCursor = makeCursor("Overview_Cursor_Full.png");
            mode = normalMode;
        }
        break;
    case deleteMode:
        modeCursor = makeCursor("Overview_Cursor_Delete.png");
        break;
    case clipMode:
        modeCursor = makeCursor("Overview_Cursor_Clip.png");
        break;
    default:
        modeCursor = makeCursor("Overview_Cursor_Hand.png");
        break;
    }
    setMouseCursor(modeCursor);
    repaint();
}

void EffectOverviewComponent::addListener(Listener* listener)
{
    listeners.add(listener);
}

void EffectOverviewComponent::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

void EffectOverviewComponent::setClipboardSource(juce::Component* clipboard, ClipDescriber describer)
{
    clipboardSource = clipboard;
    describeClip = std::move(describer);
}

//==============================================================================
EffectOverviewComponent::SlotItem* EffectOverviewComponent::findSlotItem(int key) const
{
    for (int i = slotItems.size(); --i >= 0;)
        if (slotItems.getUnchecked(i)->key == key)
            return slotItems.getUnchecked(i);
    return nullptr;
}

int EffectOverviewComponent::indexOfKey(int key) const
{
    for (int i = 0; i < slotItems.size(); ++i)
        if (slotItems.getUnchecked(i)->key == key)
            return i;
    return -1;
}

int EffectOverviewComponent::getSlotWidth(const SlotItem& item) const
{
    // Being unavailable outranks having an icon, so such a slot is 36 wide whatever picture it was
    // given. Otherwise an icon 40 wide makes a slot of 52, which leaves 6 on either side for the
    // line that paint() draws.
    if ((item.flags & unavailableFlag) != 0)
        return unavailableSlotWidth;
    if (item.icon.isValid() && item.icon.getWidth() != 0)
        return item.icon.getWidth() + iconMargin;
    return plainSlotWidth;
}

int EffectOverviewComponent::getTotalSlotWidth() const
{
    int total = 0;
    for (auto* item : slotItems)
        total += getSlotWidth(*item);
    return total;
}

int EffectOverviewComponent::getSlotLeft(int index) const
{
    int x = firstSlotX;
    // An index past the end stops at the last slot and gives the right edge of the chain.
    for (int i = 0; i < index && i < slotItems.size(); ++i)
        x += getSlotWidth(*slotItems.getUnchecked(i));
    return x;
}

juce::Rectangle<int> EffectOverviewComponent::getSlotBounds(int index) const
{
    if (!juce::isPositiveAndBelow(index, slotItems.size()))
        return {};
    return {getSlotLeft(index), 0, getSlotWidth(*slotItems.getUnchecked(index)), getHeight()};
}

int EffectOverviewComponent::countSlotUnits(int first, int last, bool includeEmpty) const
{
    // A range running past the chain returns INT_MAX, so a comparison with a unit limit rejects
    // it. Both ends are included, and a last index of -1, as for an empty chain, gives 0.
    if (last >= slotItems.size())
        return INT_MAX;
    int units = 0;
    for (int i = juce::jmax(0, juce::jmin(first, last)); i <= last; ++i)
    {
        const auto* item = slotItems.getUnchecked(i);
        if (includeEmpty || (item->flags & emptyFlag) == 0)
            units += item->getUnits();
    }
    return units;
}

bool EffectOverviewComponent::isSlotUnavailable(int index) const
{
    // A position outside the chain counts as unavailable, which keeps a clip selection from
    // growing over the ends.
    if (!juce::isPositiveAndBelow(index, slotItems.size()))
        return true;
    return (slotItems.getUnchecked(index)->flags & unavailableFlag) != 0;
}

bool EffectOverviewComponent::isRangeUnavailable(int first, int last) const
{
    for (int i = juce::jmin(first, last); i <= juce::jmax(first, last); ++i)
        if (isSlotUnavailable(i))
            return true;
    return false;
}

int EffectOverviewComponent::getSlotKeyAt(int x) const
{
    if (x < 0)
        return 0;
    int right = firstSlotX;
    // The walk compares right edges alone. With slots 48 wide starting at 100, x = 150 passes the
    // first edge at 148 and stops at the second at 196. A point left of the chain belongs to the
    // first slot, and one right of it gives 0.
    for (auto* item : slotItems)
    {
        right += getSlotWidth(*item);
        if (right > x)
            return item->key;
    }
    return 0;
}

// Names a gap by the key of the slot on its left, 0 for the place before the first slot and -1
// when no gap is near. With the chain starting at 100 and a first slot 48 wide, x from 92 to 108
// gives 0 and x from 140 to 156 gives the first slot's key.
int EffectOverviewComponent::getGapKeyAt(int x) const
{
    if (x < 0 || x >= getWidth())
        return -1;
    if (std::abs(x - firstSlotX) <= gapReach)
        return 0;
    int right = firstSlotX;
    for (auto* item : slotItems)
    {
        right += getSlotWidth(*item);
        if (std::abs(x - right) <= gapReach)
            return item->key;
    }
    return -1;
}

//==============================================================================
void EffectOverviewComponent::updateLayout()
{
    const int total = getTotalSlotWidth();
    // The chain is centred: 200 of slots in a width of 500 start at 150. A chain wider than the
    // strip starts at 0.
    firstSlotX = juce::jmax(0, (getWidth() - total) / 2);
    repaint();
    slotsChangedPending = true;
    // The report is asynchronous so that a rebuild, which clears the chain and adds slot after
    // slot, reaches the listeners as one slotsChanged() once it is done.
    triggerAsyncUpdate();
}

void EffectOverviewComponent::handleAsyncUpdate()
{
    if (!slotsChangedPending)
        return;
    // Cleared before the call: a listener that changes the chain sets the flag again and gets its
    // own later report, which clearing it afterwards would swallow.
    slotsChangedPending = false;
    listeners.call([this](Listener& l) { l.slotsChanged(this); });
}

//==============================================================================
void EffectOverviewComponent::updateHoverFromMouse(const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo(this).getPosition();
    int key = 0;
    // hoverKey changes its meaning with the mode: in add mode it names a gap, otherwise a slot.
    // Code that reads it has to know the mode.
    if (reallyContains(position, true))
        key = mode == addMode ? getGapKeyAt(position.x) : getSlotKeyAt(position.x);
    setHoverKey(key);
}

void EffectOverviewComponent::setHoverKey(int key)
{
    if (key == hoverKey)
        return;
    const int previous = hoverKey;
    // Stored before updateSelection(), which reads the new key from the member and needs the old
    // one to tell how far the pointer moved. Since an unchanged key returns early, a clip
    // selection moves by whole slots.
    hoverKey = key;
    if (mode == clipMode && isMouseButtonDown(true))
        updateSelection(previous);
    repaint();
}

void EffectOverviewComponent::mouseMove(const juce::MouseEvent& e)
{
    updateHoverFromMouse(e);
}

void EffectOverviewComponent::mouseEnter(const juce::MouseEvent& e)
{
    updateHoverFromMouse(e);
}

void EffectOverviewComponent::mouseExit(const juce::MouseEvent&)
{
    setHoverKey(0);
}

void EffectOverviewComponent::mouseDown(const juce::MouseEvent& e)
{
    if (mode == clipMode)
    {
        const int gap = getGapKeyAt(e.x);
        // Decides what a drag will do: 0 moves or starts a selection, 1 pulls its left edge, 2 its
        // right edge. A gap key is compared with an index here, so slot keys must count from 1 in
        // chain order: with selectionStart 2, the gap on its left carries the second slot's key,
        // 2.
        selectionDragState = gap == -1 ? 0 : (gap == selectionStart ? 1 : 2);
    }
    repaint();
    dragKey = 0;
    dragLeftStrip = false;
    if (hoverKey != 0)
    {
        const int index = indexOfKey(hoverKey);
        // Remembers how far into the slot it was grabbed, so that handleDrag() can keep the
        // picture at the same offset under the pointer instead of jumping to it.
        if (index >= 0)
            grabOffset = e.x - getSlotLeft(index);
    }
}

void EffectOverviewComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (mode == normalMode)
        handleDrag(e);
    else if (mode == clipMode)
        updateHoverFromMouse(e);
}

// Runs a slot drag from its first movement on: it starts the drag, keeps the picture under the
// pointer and swaps the slot with its neighbours as it passes them. mouseUp() reports the result,
// unless the pointer left the strip first.
void EffectOverviewComponent::handleDrag(const juce::MouseEvent& e)
{
    // Height alone decides: in a strip 60 high the drag goes off at y below -50 or from 110 on.
    // Sideways the picture just stops at the strip's ends.
    const bool offStrip = e.y < -dragReach || e.y >= getHeight() + dragReach;
    if (dragKey == 0)
    {
        if (!e.mouseWasDraggedSinceMouseDown())
            return;
        if (dragLeftStrip)
        {
            // The drag that went off the strip has been reported; another one starts
            // only once the pointer is back, not on every movement outside.
            dragOverlay.reset();
            if (offStrip)
                return;
            dragLeftStrip = false;
        }
        dragOverlay.reset();
        startSlotDrag(e);
        if (dragKey == 0)
            return;
    }

    if (offStrip)
    {
        // Going off the strip cancels the drag: the slot returns to where it started, and
        // listeners get an effectMoved() with equal indices.
        endSlotDrag(dragOriginIndex);
        dragLeftStrip = true;
        return;
    }

    if (dragOverlay == nullptr)
        return;
    dragOverlay->setVisible(true);
    const int overlayWidth = dragOverlay->getWidth();
    // The inner maximum keeps the range valid when the picture is wider than the strip. A slot
    // grabbed 10 in from its left edge, with the pointer at 130, is placed at 120.
    const int x = juce::jlimit(0, juce::jmax(0, getWidth() - overlayWidth), e.x - grabOffset);
    dragOverlay->setBounds(x, 0, overlayWidth, getHeight());

    const int count = slotItems.size();
    // A pass shifts the slot by at most one place, so a fast pointer movement needs several.
    // Bounding the passes by the slot count ends the loop even if two slots of different width
    // would keep swapping.
    for (int pass = 0; pass < count; ++pass)
    {
        const int h = indexOfKey(dragKey);
        if (h < 0)
            break;
        const int overlayLeft = dragOverlay->getX();
        const int overlayRight = dragOverlay->getRight();
        int c = h;
        // The slot moves left when the picture's left edge is nearer to the neighbour's left edge
        // than its right edge is to the slot's own right edge. With the neighbour at 100 to 148
        // and the slot at 148 to 196, a picture at 120 to 168 gives 20 < 28 and swaps; at 130 to
        // 178 it gives 30 and 18 and stays. The test to the right mirrors this.
        if (h > 0 && (slotItems[h - 1]->flags & draggableFlag) != 0 &&
            std::abs(overlayLeft - getSlotBounds(h - 1).getX()) <
                std::abs(overlayRight - getSlotBounds(h).getRight()))
            c = h - 1;
        if (c < count - 1 && (slotItems[c + 1]->flags & draggableFlag) != 0 &&
            std::abs(overlayRight - getSlotBounds(c + 1).getRight()) <
                std::abs(overlayLeft - getSlotBounds(c).getX()))
            c = c + 1;
        if (c == h)
            break;
        // This also refreshes the layout, so the next pass measures against the new positions.
        moveSlotItem(dragKey, c);
    }
}

void EffectOverviewComponent::startSlotDrag(const juce::MouseEvent& e)
{
    if (dragKey != 0)
        return;
    // The press position decides which slot is taken, because the pointer may have reached a
    // neighbour before the movement counted as a drag.
    const int key = getSlotKeyAt(juce::roundToInt(e.getMouseDownX()));
    auto* item = findSlotItem(key);
    if (item == nullptr)
    {
        dragKey = 0;
        return;
    }
    if ((item->flags & draggableFlag) == 0)
        return;

    const int index = indexOfKey(key);
    dragOriginIndex = index;
    const auto area = getSlotBounds(index);

    dragKey = 0; // the slot paints itself into the picture
    auto picture = createComponentSnapshot(area, false, 1.0f);
    // The picture gets its own pixels before its alpha is lowered, so that no other holder of the
    // same image data turns translucent.
    picture.duplicateIfShared();
    picture.multiplyAllAlphas(0.8f);

    auto overlay = std::make_unique<DragOverlayComp>(picture);
    overlay->setAlwaysOnTop(true);
    dragOverlay.reset();
    dragOverlay = std::move(overlay);
    addAndMakeVisible(*dragOverlay);
    // From here on paint() leaves the slot's own place blank while the picture is visible.
    dragKey = key;
    dragOverlay->setBounds(area);

    const int current = indexOfKey(dragKey);
    const int count = slotItems.size();
    listeners.call([this, current, count](Listener& l) { l.effectDragStarted(this, current, count); });
}

void EffectOverviewComponent::endSlotDrag(int toIndex)
{
    if (dragKey == 0)
        return;
    moveSlotItem(dragKey, toIndex);
    // Cleared before the listeners are told, so that a listener which rebuilds the chain finds no
    // drag in progress.
    dragKey = 0;
    repaint();
    // The slot has already wandered step by step, so the index from the start of the drag is
    // reported. A slot taken at 3 and dropped at 0 gives one effectMoved() from 3 to 0, not three
    // moves.
    const int from = dragOriginIndex;
    listeners.call([this, from, toIndex](Listener& l) { l.effectMoved(this, from, toIndex); });
}

void EffectOverviewComponent::moveSlotItem(int key, int index)
{
    const int current = indexOfKey(key);
    if (current < 0)
        return;
    const int target = juce::jlimit(0, slotItems.size() - 1, index);
    if (current == target)
        return;
    slotItems.move(current, target);
    updateLayout();
}

void EffectOverviewComponent::mouseUp(const juce::MouseEvent& e)
{
    // One last drag step brings the slot to the release position before its index is read below.
    // If that step goes off the strip, it has already ended the drag and dragKey is 0.
    mouseDrag(e);
    repaint();
    if (dragKey != 0)
        endSlotDrag(indexOfKey(dragKey));
    updateHoverFromMouse(e);

    // A key of 0 still counts as a click, since in add mode it names the place before the first
    // slot; -1, near no gap, does not.
    if (hoverKey != -1 && !e.mouseWasDraggedSinceMouseDown())
    {
        if (mode == clipMode)
        {
            // A click inside the existing selection confirms it. The end is exclusive: start 1 and
            // length 3 report 1 and 4. A click elsewhere begins a new selection of one slot.
            if (selectionStart >= 0 && selectionLength != 0 && selectionRect.contains(e.getPosition()))
            {
                const int first = selectionStart, end = selectionStart + selectionLength;
                listeners.call([first, end](Listener& l) { l.effectSlotsSelected(first, end); });
            }
            else
            {
                selectionLength = 1;
                updateSelection(hoverKey);
            }
        }
        sendSlotClicked(hoverKey, e.mods);
    }
    dragOverlay.reset();
    dragLeftStrip = false;
}

void EffectOverviewComponent::sendSlotClicked(int slotKey, const juce::ModifierKeys&)
{
    listeners.call([slotKey](Listener& l) { l.effectSlotClicked(slotKey); });
}

//==============================================================================
void EffectOverviewComponent::updateSelection(int previousHoverKey)
{
    const int idx = indexOfKey(hoverKey);
    const int n = slotItems.size();

    // The right edge stays put. With start 2 and length 2, a pointer on index 1 gives start 1 and
    // length 3, provided the slots 1 to 3 hold no more than four units and are available.
    if (selectionDragState == 1)
    {
        if (selectionStart >= 0 && idx >= 0)
        {
            const int end = selectionStart + selectionLength;
            const int units = end <= n ? countSlotUnits(juce::jmin(idx, end - 1), end - 1, true) : INT_MAX;
            if (end - idx >= 0 && units <= maxSelectionUnits && !isRangeUnavailable(idx, end - 1))
            {
                selectionStart = idx;
                selectionLength = end - idx;
            }
        }
    }
    else if (selectionDragState == 2)
    {
        if (selectionStart >= 0 && idx >= 0)
        {
            const int units = idx < n ? countSlotUnits(juce::jmin(selectionStart, idx), idx, true) : INT_MAX;
            // The left edge stays put. From start 1 to index 3, one double-width slot makes four
            // units and is accepted; two make five and are refused. One slot left of the start
            // gives length 0, an empty selection.
            if (idx - selectionStart + 1 >= 0 && units <= maxSelectionUnits &&
                !isRangeUnavailable(selectionStart, idx))
                selectionLength = idx - selectionStart + 1;
        }
    }
    else if (selectionStart == -1 || selectionLength == 1)
    {
        // With nothing chosen yet, or a single slot, the start simply follows the pointer over
        // available slots.
        if (idx >= 0 && idx < n && !isSlotUnavailable(idx))
            selectionStart = idx;
    }
    else if (idx >= 0 && selectionLength > 0)
    {
        const int previous = indexOfKey(previousHoverKey);
        // A longer selection moves by as many slots as the pointer did: start 1 with the pointer
        // going from index 2 to 3 becomes start 2. The new place must lie within the chain and
        // hold at most four units, as widths can differ there.
        const int s = juce::jmax(0, selectionStart + idx - previous);
        const int last = s + selectionLength - 1;
        if (s + selectionLength <= n && countSlotUnits(s, last, true) <= maxSelectionUnits &&
            !isSlotUnavailable(s) && !isSlotUnavailable(last))
            selectionStart = s;
    }

    // The rectangle is kept for paint() and for the hit test in mouseUp(), so it has to be renewed
    // whenever the selection changes here.
    if (selectionStart >= 0 && selectionLength != 0 && selectionStart + selectionLength <= n)
    {
        const auto first = getSlotBounds(selectionStart);
        const auto last = getSlotBounds(selectionStart + selectionLength - 1);
        selectionRect = {first.getX(), 0, last.getRight() - first.getX(), getHeight()};
    }
}

juce::MouseCursor EffectOverviewComponent::getMouseCursor()
{
    if (mode == clipMode && !isMouseButtonDown(true) && selectionStart >= 0)
    {
        const int gap = getGapKeyAt(getMouseXYRelative().x);
        // These are the places where a press pulls an edge, by the same key numbering as in
        // mouseDown(): start 1 and length 2 match the gap keys 1 and 3.
        if (gap == selectionStart || gap == selectionStart + selectionLength)
            return juce::MouseCursor::LeftRightResizeCursor;
    }
    return modeCursor;
}

//==============================================================================
void EffectOverviewComponent::paint(juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    g.setColour(lineColour);
    const int lineY = static_cast<int>((getHeight() - 6) * 0.5);
    g.fillRect(0, lineY, firstSlotX, 6);

    // When set, icons are drawn as silhouettes: the image's alpha is filled with the current
    // colour, which is the line colour at that point.
    const bool mono = QV::getInstance().kdlCompatibility.generationMask < 4;
    const bool overlayShown = dragOverlay != nullptr && dragOverlay->isVisible();
    const bool showInsertion = mode == addMode || clipDragOver;

    int x = firstSlotX;
    int insertionX = firstSlotX;
    for (auto* item : slotItems)
    {
        const int w = getSlotWidth(*item);
        const int right = x + w;
        // Slots left of the repaint area are not drawn, but x still advances over them so that the
        // later ones land in place.
        if (right > clip.getX() && !(overlayShown && item->key == dragKey))
        {
            juce::Graphics::ScopedSaveState saved(g);
            // The origin moves down by 2, which is why the line is drawn at lineY - 2 inside a
            // slot; it then meets the line outside at the same height.
            g.setOrigin(x, 2);
            g.reduceClipRegion(0, 0, w, getHeight());
            if ((item->flags & unavailableFlag) != 0)
            {
                const auto warning = getEmbeddedImage("Overview_Unavailable.png");
                // Centres the picture at half size. In a slot 36 wide, a picture 40 pixels wide is
                // drawn 20 wide at f = 8, and the line pieces on both sides are 15 long, reaching
                // 7 under its edges.
                const float f =
                    (static_cast<float>(w) - static_cast<float>(warning.getWidth()) * 0.5f) * 0.5f;
                const int side = static_cast<int>(f + 7.0f);
                g.fillRect(0, lineY - 2, side, 6);
                g.fillRect(w - side, lineY - 2, side, 6);
                g.drawImageTransformed(warning, juce::AffineTransform::scale(0.5f).translated(f, 9.0f));
            }
            else if (item->icon.isValid())
            {
                g.drawImageAt(item->icon, 6, 3, mono);
                if ((item->flags & extFlag) != 0)
                {
                    g.fillRect(10, 3, w - 20, 10);
                    g.setFont(getAppFont(9.0f, juce::Font::bold));
                    g.setColour(juce::Colour(0xffd8f7ff));
                    g.drawText("EXT", 8, 4, w - 16, 8, juce::Justification::centred, false);
                    // The label changed the colour, and the line pieces below need the line colour
                    // again.
                    g.setColour(lineColour);
                }
                g.fillRect(0, lineY - 2, 6, 6);
                g.fillRect(w - 6, lineY - 2, 6, 6);
            }
            else
                g.fillRect(0, lineY - 2, w, 6);

            if (mode == deleteMode && item->key == hoverKey)
            {
                const juce::Rectangle<int> mark(2, 0, w - 4, getHeight() - 4);
                g.setColour(juce::Colour(0x4cff0000));
                g.fillRect(mark);
                g.setColour(juce::Colour(0xffff0000));
                g.drawRect(mark, 1);
            }
        }
        // The marker belongs at the right edge of the slot whose key names the gap. Key 0 matches
        // no slot and leaves it at the start of the chain.
        if (showInsertion && item->key == hoverKey)
            insertionX = right;
        x = right;
        if (right >= clip.getRight())
            break;
    }

    if (mode == clipMode && selectionStart >= 0 && selectionLength != 0)
    {
        g.setColour(juce::Colour(0xa81e6186));
        g.fillRect(selectionRect);
        const auto badge = getEmbeddedImage("Overview_ClipBadge.png");
        g.drawImageTransformed(
            badge, juce::AffineTransform::scale(0.5f).translated(
                       static_cast<float>(selectionRect.getX() + selectionRect.getWidth() / 2 - 16),
                       static_cast<float>(selectionRect.getY() + selectionRect.getHeight() / 2 - 16)));
    }

    g.setColour(lineColour);
    // After an early end of the loop x lies at or beyond the repaint area, so this line cannot run
    // over slots that were skipped.
    if (x < getWidth())
        g.fillRect(x, lineY, getWidth() - x, 6);

    if (showInsertion && hoverKey != -1)
    {
        const auto marker = getEmbeddedImage("Overview_InsertMarker.png");
        g.drawImageTransformed(
            marker, juce::AffineTransform::scale(0.5f).translated(static_cast<float>(insertionX - 6), 0.0f));
    }
}

//==============================================================================
bool EffectOverviewComponent::isInterestedInDragSource(const SourceDetails& details)
{
    // The text alone is not enough: the drag must also come from the component given to
    // setClipboardSource(), and a describer must be set.
    if (details.description.toString() != "ClipboardItem" || clipboardSource == nullptr ||
        details.sourceComponent.get() != clipboardSource.getComponent() || !describeClip)
        return false;

    ClipDragInfo info;
    if (!describeClip(info))
        info.hasSelectedClip = false;

    auto& device = QV::getInstance();
    // Empty slots do not count against the clip. With a limit of 9 and six units in use, a clip of
    // three fits exactly and passes; with seven in use it is refused.
    if (info.usage + countSlotUnits(0, getNumSlotItems() - 1, false) > deviceSlotUnits())
        return false;
    // The patch load is a fraction and the clip's a percentage: 0.7 becomes 70, and a clip of 35
    // makes 105, which is refused.
    if (info.hasSelectedClip && getClipLoadPercent(device, info.clip) + info.patchLoad * 100.0f > 100.0f)
        return false;
    return info.hasSelectedClip && device.canInsertClip(info.clip);
}

void EffectOverviewComponent::itemDragEnter(const SourceDetails& details)
{
    clipDragOver = true;
    setHoverKey(getGapKeyAt(details.localPosition.x));
    // Needed because setHoverKey() does not repaint when the key stays the same, though the marker
    // must now appear.
    repaint();
}

void EffectOverviewComponent::itemDragMove(const SourceDetails& details)
{
    setHoverKey(getGapKeyAt(details.localPosition.x));
}

void EffectOverviewComponent::itemDragExit(const SourceDetails&)
{
    clipDragOver = false;
    setHoverKey(0);
    repaint();
}

void EffectOverviewComponent::itemDropped(const SourceDetails&)
{
    // Turns the gap key into the index of the slot on its left: behind the third slot gives 2, and
    // the place before the first slot, which has no such slot, gives -1. It is read before the
    // hover key is reset below.
    const int index = indexOfKey(hoverKey);
    listeners.call([index](Listener& l) { l.clipDropped(index); });
    clipDragOver = false;
    if (hoverKey != 0)
    {
        setHoverKey(0);
        repaint();
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectOverviewComponent.h"

EffectOverviewComponent::DragOverlayComp::DragOverlayComp(const juce::Image& picture) : image(picture) {}

void EffectOverviewComponent::DragOverlayComp::paint(juce::Graphics& g)
{
    g.drawImageAt(image, 0, 0);
}

EffectOverviewComponent::EffectOverviewComponent() {}
EffectOverviewComponent::~EffectOverviewComponent() = default;

void EffectOverviewComponent::addSlot(int, const juce::Image&, bool, bool, bool, bool) {}
void EffectOverviewComponent::clearSlots() {}
void EffectOverviewComponent::setMode(int newMode)
{
    mode = newMode;
}
void EffectOverviewComponent::addListener(Listener* l)
{
    listeners.add(l);
}
void EffectOverviewComponent::removeListener(Listener* l)
{
    listeners.remove(l);
}
void EffectOverviewComponent::setClipboardSource(juce::Component* clipboard, ClipDescriber describer)
{
    clipboardSource = clipboard;
    describeClip = std::move(describer);
}
EffectOverviewComponent::SlotItem* EffectOverviewComponent::findSlotItem(int) const
{
    return nullptr;
}
int EffectOverviewComponent::indexOfKey(int) const
{
    return -1;
}
int EffectOverviewComponent::getSlotWidth(const SlotItem&) const
{
    return 48;
}
int EffectOverviewComponent::getTotalSlotWidth() const
{
    return 0;
}
juce::Rectangle<int> EffectOverviewComponent::getSlotBounds(int) const
{
    return {};
}
int EffectOverviewComponent::countSlotUnits(int, int, bool) const
{
    return 0;
}
bool EffectOverviewComponent::isSlotUnavailable(int) const
{
    return true;
}
bool EffectOverviewComponent::isRangeUnavailable(int, int) const
{
    return true;
}
int EffectOverviewComponent::getSlotKeyAt(int) const
{
    return 0;
}
int EffectOverviewComponent::getGapKeyAt(int) const
{
    return -1;
}
void EffectOverviewComponent::mouseMove(const juce::MouseEvent&) {}
void EffectOverviewComponent::mouseEnter(const juce::MouseEvent&) {}
void EffectOverviewComponent::mouseExit(const juce::MouseEvent&) {}
void EffectOverviewComponent::mouseDown(const juce::MouseEvent&) {}
void EffectOverviewComponent::mouseDrag(const juce::MouseEvent&) {}
void EffectOverviewComponent::mouseUp(const juce::MouseEvent&) {}
juce::MouseCursor EffectOverviewComponent::getMouseCursor()
{
    return modeCursor;
}
void EffectOverviewComponent::paint(juce::Graphics&) {}
void EffectOverviewComponent::sendSlotClicked(int, const juce::ModifierKeys&) {}
bool EffectOverviewComponent::isInterestedInDragSource(const SourceDetails&)
{
    return false;
}
void EffectOverviewComponent::itemDragEnter(const SourceDetails&) {}
void EffectOverviewComponent::itemDragMove(const SourceDetails&) {}
void EffectOverviewComponent::itemDragExit(const SourceDetails&) {}
void EffectOverviewComponent::itemDropped(const SourceDetails&) {}
void EffectOverviewComponent::handleAsyncUpdate() {}
void EffectOverviewComponent::updateLayout() {}
void EffectOverviewComponent::updateHoverFromMouse(const juce::MouseEvent&) {}
void EffectOverviewComponent::setHoverKey(int) {}
void EffectOverviewComponent::updateSelection(int) {}
void EffectOverviewComponent::startSlotDrag(const juce::MouseEvent&) {}
void EffectOverviewComponent::endSlotDrag(int) {}
void EffectOverviewComponent::moveSlotItem(int, int) {}
void EffectOverviewComponent::handleDrag(const juce::MouseEvent&) {}
int EffectOverviewComponent::getSlotLeft(int) const
{
    return 0;
}

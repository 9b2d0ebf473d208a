// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectPickerComponent.h"

EffectPickerComponent::EffectPickerComponent(int, int slot)
    : slotIndex(slot), typeModel(std::make_unique<EffectTypeModel>()),
      categoryModel(std::make_unique<EffectCategoryModel>(*typeModel, slot))
{
}

EffectPickerComponent::~EffectPickerComponent() = default;

juce::DialogWindow* EffectPickerComponent::launchAsync(int, int, std::function<void()>)
{
    return nullptr;
}

bool EffectPickerComponent::isSlotStillValid() const
{
    return true;
}

void EffectPickerComponent::paint(juce::Graphics&) {}
bool EffectPickerComponent::keyPressed(const juce::KeyPress&)
{
    return false;
}
void EffectPickerComponent::resized() {}
void EffectPickerComponent::changeListenerCallback(juce::ChangeBroadcaster*) {}
void EffectPickerComponent::timerCallback() {}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/DeviceSettingsComponent.h"

DeviceSettingsComponent::DeviceSettingsComponent() : loopbackButton("loopback") {}
DeviceSettingsComponent::~DeviceSettingsComponent() = default;
void DeviceSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
}
void DeviceSettingsComponent::resized() {}
void DeviceSettingsComponent::comboBoxChanged(juce::ComboBox*) {}
void DeviceSettingsComponent::sliderValueChanged(juce::Slider*) {}
void DeviceSettingsComponent::sliderDragEnded(juce::Slider*) {}
void DeviceSettingsComponent::buttonClicked(juce::Button*) {}
void DeviceSettingsComponent::fillFlatList(bool) {}
void DeviceSettingsComponent::setUpLabel(juce::Label&, const juce::String&, float, juce::Justification) {}
void DeviceSettingsComponent::sendSliderValue(juce::Slider*) {}

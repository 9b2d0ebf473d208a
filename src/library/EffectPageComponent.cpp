// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPageComponent.h"

#include "app/AppFont.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

#include <cmath>

namespace
{
// Lays out the effect list and the pool side by side with a draggable divider, and draws the
// storage share in a strip below them. Device state changes arrive on a device thread and end in a
// repaint, and paint reads the storage figures afresh each time, so no copy of them is kept here.
constexpr int barLength = 120;
constexpr int barHeight = 7;
} // namespace

EffectPageComponent::EffectPageComponent()
{
    prepareForHandOff(*this);
    // Negative sizes are shares of the total: the list takes 50 to 90 %, ideally 75 %. Positive
    // ones are pixels: 4 for the divider, 256 to 360 for the pool.
    layout.setItemLayout(0, -0.5, -0.9, -0.75);
    layout.setItemLayout(1, 4, 4, 4);
    layout.setItemLayout(2, 256, 360, 256);
    resizerBar = std::make_unique<juce::StretchableLayoutResizerBar>(&layout, 1, true);

    memoryLabel.setFont(getAppFont(13.0f, juce::Font::plain));
    memoryLabel.setJustificationType(juce::Justification::topLeft);
    memoryLabel.setColour(juce::Label::textColourId, juce::Colour(0xffe1f8fe));
    memoryLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0x00000000));
    memoryLabel.setEditable(false);

    addAndMakeVisible(list);
    addAndMakeVisible(pool);
    addAndMakeVisible(*resizerBar);
    addAndMakeVisible(memoryLabel);
    // Registered last, because callbacks may come from device threads from here on.
    listening = QV::getInstance().addListener(this);
}

EffectPageComponent::~EffectPageComponent()
{
    releaseListeners();
}

void EffectPageComponent::releaseListeners()
{
    // Runs again from the destructor, so a second call must do nothing.
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void EffectPageComponent::deviceStateChanged()
{
    const int state = QV::getInstance().getState();
    if (state == DeviceState::Connected || state == DeviceState::Disconnected)
        handOffToMessageThread(this, [](EffectPageComponent& page) { page.repaint(); });
}

void EffectPageComponent::resized()
{
    juce::Component* items[] = {&list, resizerBar.get(), &pool};
    layout.layOutComponents(items, 3, 0, 0, getWidth(), getHeight() - 40, false, true);
    memoryLabel.setBounds(getWidth() - 150, getHeight() - 32, 120, 13);
}

float EffectPageComponent::getUsedStorage()
{
    auto& device = QV::getInstance();
    if (device.getState() != DeviceState::Connected)
        return 0.0f;
    const auto total = static_cast<float>(device.fsTotalBytes);
    if (total <= 0.0f)
        return -1.0f;
    return 1.0f - static_cast<float>(device.fsFreeBytes) / total;
}

void EffectPageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1e24));
    const float used = getUsedStorage();
    // A pedal that reported no storage at all shows 0 % and no bar.
    const bool known = used >= 0.0f;
    // With the default rounding mode halves go to the even number: a share of 0.125 shows as 12 %.
    const int percent = known ? static_cast<int>(std::nearbyint(used * 100.0f)) : 0;
    memoryLabel.setText(TRANS("Used Memory") + " " + juce::String(percent) + "%", juce::dontSendNotification);
    if (!known)
        return;
    const int x = memoryLabel.getX();
    const int y = memoryLabel.getBottom() + 4;
    // A share of 0.25 gives 30 pixels used and 90 free.
    const int usedWidth = static_cast<int>(used * static_cast<float>(barLength));
    g.setColour(juce::Colour(0xff2191af));
    g.fillRect(x, y, usedWidth, barHeight);
    g.setColour(juce::Colour(0xff1e6186));
    g.fillRect(x + usedWidth, y, static_cast<int>((1.0f - used) * static_cast<float>(barLength)), barHeight);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPageComponent.h"

#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

EffectPageComponent::EffectPageComponent()
{
    listening = true;
    QV::getInstance().addListener(this);
}

EffectPageComponent::~EffectPageComponent()
{
    releaseListeners();
}

void EffectPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void EffectPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](EffectPageComponent& page) { page.repaint(); });
}

void EffectPageComponent::paint(juce::Graphics& g)
{
    // The page covers the container wherever it is shown.
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPageComponent.h"

#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

IRPageComponent::IRPageComponent()
{
    listening = true;
    QV::getInstance().addListener(this);
}

IRPageComponent::~IRPageComponent()
{
    releaseListeners();
}

void IRPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void IRPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](IRPageComponent& page) { page.repaint(); });
}

void IRPageComponent::paint(juce::Graphics& g)
{
    // The page covers the container wherever it is shown.
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

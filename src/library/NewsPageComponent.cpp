// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsPageComponent.h"

#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

NewsPageComponent::NewsPageComponent()
{
    listening = true;
    QV::getInstance().addListener(this);
}

NewsPageComponent::~NewsPageComponent()
{
    releaseListeners();
}

void NewsPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void NewsPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](NewsPageComponent& page) { page.repaint(); });
}

void NewsPageComponent::paint(juce::Graphics& g)
{
    // The page covers the container wherever it is shown.
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

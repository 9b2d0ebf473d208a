// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPageComponent.h"

#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

PatchPageComponent::PatchPageComponent()
{
    listening = true;
    QV::getInstance().addListener(this);
}

PatchPageComponent::~PatchPageComponent()
{
    releaseListeners();
}

void PatchPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void PatchPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](PatchPageComponent& page) { page.repaint(); });
}

void PatchPageComponent::paint(juce::Graphics& g)
{
    // The page covers the container wherever it is shown.
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

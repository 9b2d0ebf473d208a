// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorPageComponent.h"

#include "app/DeviceStatusMessage.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"

EditorPageComponent::EditorPageComponent()
{
    listening = true;
    QV::getInstance().addListener(this);
}

EditorPageComponent::~EditorPageComponent()
{
    releaseListeners();
}

void EditorPageComponent::releaseListeners()
{
    if (!listening)
        return;
    listening = false;
    QV::getInstance().removeListener(this);
}

void EditorPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this, [](EditorPageComponent& page) { page.repaint(); });
}

void EditorPageComponent::paint(juce::Graphics& g)
{
    // The page covers the container wherever it is shown.
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    const int state = QV::getInstance().getState();
    if (state != DeviceState::Connected)
        drawDeviceStatusMessage(g, getWidth(), getHeight(), state);
}

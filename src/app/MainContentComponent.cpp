// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainContentComponent.h"

#include "app/AppProperties.h"
#include "app/DeviceStatusMessage.h"
#include "device/DeviceState.h"
#include "device/QV.h"
#include "online/ServerConnection.h"

namespace
{
/** Height of the strip the navigation bar will take. */
constexpr int navigationBarHeight = 98;
} // namespace

MainContentComponent::MainContentComponent()
{
    setSize(1280, 700);
    auto& server = ServerConnection::getInstance();
    auto& device = QV::getInstance();
    server.addListener(this);
    server.start();
    device.addListener(this);
    showDeviceState(device.getState());
}

MainContentComponent::~MainContentComponent()
{
    auto& device = QV::getInstance();
    auto& server = ServerConnection::getInstance();
    device.removeListener(this);
    server.removeListener(this);
    device.stop();
    server.stop();
}

void MainContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(16.0f));
    g.drawText("Quorvel 3", getLocalBounds(), juce::Justification::centred, true);

    const int state = shownState.load();
    if (state != DeviceState::Connected)
    {
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(0, navigationBarHeight);
        drawDeviceStatusMessage(g, getWidth(), getHeight() - navigationBarHeight, state);
    }
}

void MainContentComponent::deviceStateChanged()
{
    const int state = QV::getInstance().getState();
    juce::Component::SafePointer<MainContentComponent> self(this);
    juce::MessageManager::callAsync(
        [self, state]
        {
            if (self != nullptr)
                self->showDeviceState(state);
        });
}

void MainContentComponent::effectListReceived()
{
    juce::Component::SafePointer<MainContentComponent> self(this);
    juce::MessageManager::callAsync(
        [self]
        {
            if (self != nullptr)
                QV::getInstance().start();
        });
}

void MainContentComponent::getLanguage(std::string& language)
{
    language = readLanguageSetting(SettingsKeys::languageNotSet).toStdString();
}

void MainContentComponent::showDeviceState(int state)
{
    shownState = state;
    if (state == DeviceState::Connecting)
    {
        const int x = (int)((getWidth() - juce::jmin(getWidth(), 720)) * 0.25);
        const int y = (int)(getHeight() * 0.5 - 50);
        loadingIndicator.setBounds(x, y, 100, 100);
        addAndMakeVisible(loadingIndicator);
        loadingIndicator.toFront(false);
    }
    else if (loadingIndicator.isVisible())
    {
        loadingIndicator.setVisible(false);
        removeChildComponent(&loadingIndicator);
    }
    repaint();
}

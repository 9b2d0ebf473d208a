// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/LoadingIndicatorComponent.h"
#include "device/QuorvelDeviceDelegate.h"
#include "online/ConnectionListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** The main window's content until the pages are in: starts the server connection,
    starts the device once the effect-module list is complete, and paints the device's
    status. Every notification is handed to the message thread. */
class MainContentComponent : public juce::Component, public QuorvelDeviceDelegate, public ConnectionListener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint(juce::Graphics& g) override;

    // QuorvelDeviceDelegate
    void deviceStateChanged() override;

    // ConnectionListener
    void effectListReceived() override;
    void getLanguage(std::string& language) override;

private:
    void showDeviceState(int state);

    LoadingIndicatorComponent loadingIndicator;
    std::atomic<int> shownState{0};

    JUCE_DECLARE_NON_COPYABLE(MainContentComponent)
};

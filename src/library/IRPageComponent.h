// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"

/** The impulse-response page. For now it shows only the device status while the pedal
    is not connected and is empty otherwise. */
class IRPageComponent : public QVPage, public QuorvelDeviceDelegate
{
public:
    IRPageComponent();
    ~IRPageComponent() override;

    void paint(juce::Graphics&) override;
    void releaseListeners() override;

    /** From a device thread: repaints on the message thread, without waiting. */
    void deviceStateChanged() override;

private:
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPageComponent)
};

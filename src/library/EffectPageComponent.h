// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"

/** The effect page. For now it shows only the device status while the pedal
    is not connected and is empty otherwise. */
class EffectPageComponent : public QVPage, public QuorvelDeviceDelegate
{
public:
    EffectPageComponent();
    ~EffectPageComponent() override;

    void paint(juce::Graphics&) override;
    void releaseListeners() override;

    /** From a device thread: repaints on the message thread, without waiting. */
    void deviceStateChanged() override;

private:
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPageComponent)
};

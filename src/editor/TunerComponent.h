// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QuorvelDeviceDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of the tuner views the editor page shows over its chain while the pedal's tuner is
    on. It listens to the device and repaints when tuner data arrive; the views' paint
    reads the device's tuner bytes and settings at the moment it runs.

    The tuner streams: notifications keep arriving while the page removes a view. They
    reach the view only through a safe pointer on the message thread, and the device's
    listener removal (first thing in the destructor) waits for any still under way, so
    nothing reaches a view once it is gone. */
class TunerComponent : public juce::Component, public QuorvelDeviceDelegate
{
public:
    TunerComponent();
    ~TunerComponent() override;

    /** From a device thread: mode 0 (tuner data or setting) repaints on the message thread
        without making the device wait; other modes are the editor page's. */
    void deviceModeChanged(int mode) override;

    /** Values the views read, from the device. */
    static int tunerType();
    static int calibration();
    static int flat();

private:
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TunerComponent)
};

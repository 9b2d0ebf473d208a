// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/QV.h"
#include "support/PumpUntil.h"

#include <atomic>
#include <memory>

/** Runs the message loop until every notification the device sent before this call has
    been handled on the message thread: its jobs end, a marker goes through its one
    notifier thread behind what they sent, and then behind the hand-offs they posted. A
    test acts on what the components show only once this holds; false after timeoutMs. */
inline bool settleDeviceNotifications(int timeoutMs = hangGuardMs)
{
    auto& device = QV::getInstance();
    // A handler of the pedal's message still under way queues its jobs only at its end.
    if (!pumpUntil([&device] { return device.pedalMessagesBeingHandled.load() == 0; }, timeoutMs))
        return false;
    // The loop runs meanwhile: a job may wait for the message thread itself.
    if (!pumpUntil([&device] { return device.waitForBackgroundJobs(0) && device.waitForOrderedJobs(0); },
                   timeoutMs))
        return false;
    // A listener of its own carries the marker: a broadcast reaches only those there now.
    struct Marker : QuorvelDeviceDelegate
    {
    } marker;
    device.addListener(&marker);
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    device.callAsync([delivered](QuorvelDeviceDelegate*&) { *delivered = true; });
    const bool through = pumpUntil([delivered] { return delivered->load(); }, timeoutMs);
    device.removeListener(&marker);
    return through && drainMessageThread(timeoutMs);
}

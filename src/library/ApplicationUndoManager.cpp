// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ApplicationUndoManager.h"

#include "device/QV.h"
#include "library/LibraryNotice.h"

#include <atomic>
#include <utility>

namespace
{
// Ties undo steps to the device connection they were made on, and keeps a transaction whose undo
// failed in the history. Device notifications raise deviceSession, and DeviceStepSession compares
// it with the number it noted at its first call.
std::atomic<uint64_t> deviceSession{1};
std::atomic<bool> staleNoticePending{false};

/** Starts a new device session whenever the pedal is no longer the connected one. */
class DeviceSessionCounter : public QuorvelDeviceDelegate
{
public:
    DeviceSessionCounter() { QV::getInstance().addListener(this); }
    ~DeviceSessionCounter() override { QV::getInstance().removeListener(this); }

    void deviceStateChanged() override
    {
        // One disconnect may count several times; only a difference between two numbers matters.
        if (QV::getInstance().getState() != DeviceState::Connected)
            ++deviceSession;
    }
};
} // namespace

bool ApplicationUndoManager::undo()
{
    // Cleared first, so that only a step of this undo can cause the redo below.
    stepKept = false;
    if (!juce::UndoManager::undo())
        return false;
    if (std::exchange(stepKept, false))
        juce::UndoManager::redo();
    return true;
}

ApplicationUndoManager* getApplicationUndoManager()
{
    // The device first, so that it outlives the counter that listens to it.
    static QV& device = QV::getInstance();
    // An action counts as 10 units unless it overrides its size, so a second transaction exceeds
    // the limit and drops the older one.
    static ApplicationUndoManager manager(10, 1);
    static DeviceSessionCounter counter;
    (void)device;
    return &manager;
}

uint64_t getDeviceSession()
{
    return deviceSession.load();
}

void skippedStaleDeviceStep()
{
    if (staleNoticePending.exchange(true))
        return;
    juce::MessageManager::callAsync(
        []
        {
            // Lowered before the notice is shown, so a later skip can post its own.
            staleNoticePending = false;
            showLibraryNotice(TRANS("The pedal was disconnected since this change was made, so its patches "
                                    "on the pedal were left as they are."));
        });
}

bool DeviceStepSession::mayWrite()
{
    if (!noted)
    {
        noted = true;
        session = getDeviceSession();
        return true;
    }
    if (session == getDeviceSession() && QV::getInstance().getState() == DeviceState::Connected)
        return true;
    skippedStaleDeviceStep();
    return false;
}

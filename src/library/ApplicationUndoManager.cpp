// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ApplicationUndoManager.h"

#include "device/QV.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> deviceSession{1};

/** Ends the history of a pedal as soon as it is no longer the connected one. */
class UndoHistoryGuard : public QuorvelDeviceDelegate
{
public:
    explicit UndoHistoryGuard(juce::UndoManager& managerToClear) : manager(managerToClear)
    {
        QV::getInstance().addListener(this);
    }
    ~UndoHistoryGuard() override { QV::getInstance().removeListener(this); }

    void deviceStateChanged() override
    {
        if (QV::getInstance().getState() == DeviceState::Connected)
            return;
        ++deviceSession;
        auto* target = &manager;
        auto clear = [target] { target->clearUndoHistory(); };
        if (juce::MessageManager::existsAndIsCurrentThread())
            clear();
        else
            juce::MessageManager::callAsync(clear);
    }

private:
    juce::UndoManager& manager;
};
} // namespace

juce::UndoManager* getApplicationUndoManager()
{
    // The device first, so that it outlives the guard that listens to it.
    static QV& device = QV::getInstance();
    static juce::UndoManager manager(10, 1);
    static UndoHistoryGuard guard(manager);
    (void)device;
    return &manager;
}

uint64_t getDeviceSession()
{
    return deviceSession.load();
}

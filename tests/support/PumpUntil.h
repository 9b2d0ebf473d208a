// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

/** Runs the message loop (timers, hand-offs, port checks) until the condition holds or the
    time is up; whether it holds. Every fixture waits through this one loop, so a test waits
    for what happened and never for a fixed time. The limit only ends a test that would
    otherwise hang: it is far above what any wait needs on a loaded machine. */
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

/** Runs the message loop until everything posted to it before this call has run (the
    hand-offs of notifications already sent); false after timeoutMs. */
inline bool drainMessageThread(int timeoutMs = 30000)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { *reached = true; });
    return pumpUntil([reached] { return reached->load(); }, timeoutMs);
}

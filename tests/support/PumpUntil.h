// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

/** The bound of every wait of the harness that has none of its own (a helper process that
    must answer, a state that must come): it only ends a test that would otherwise hang, so
    it is far above what any wait needs on a loaded machine, where starting an interpreter
    alone can take seconds. */
constexpr int hangGuardMs = 120000;

/** Runs the message loop (timers, hand-offs, port checks) until the condition holds or the
    time is up; whether it holds. Every fixture waits through this one loop, so a test waits
    for what happened and never for a fixed time. */
inline bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = hangGuardMs)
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
inline bool drainMessageThread(int timeoutMs = hangGuardMs)
{
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { *reached = true; });
    return pumpUntil([reached] { return reached->load(); }, timeoutMs);
}

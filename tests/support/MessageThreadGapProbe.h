// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

/** A 5 ms tick on the message thread that keeps the longest time between two ticks: how
    long the window stood still. A callback that waits for the pedal shows as one long gap.

    Time in which the machine did not run the program (the ticking thread or the message
    thread ready, but waiting for a processor) is the machine's load, not a stand-still of
    the program, and is not counted: the kernel keeps it per thread (schedstat's run
    delay). Waiting for the pedal is sleeping, never counted as such, so it always shows.
    A test compares the longest gap with allowedGapMs of what it guards. Made, read and
    ended on the message thread. */
class MessageThreadGapProbe
{
public:
    MessageThreadGapProbe() : state(std::make_shared<State>())
    {
        restart();
        ticker = std::thread(
            [state = state]
            {
                while (!state->stopping.load())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    state->tickerDelayMs.store(ownRunDelayMs());
                    juce::MessageManager::callAsync([state] { state->tick(); });
                }
            });
    }

    ~MessageThreadGapProbe()
    {
        state->stopping = true;
        ticker.join();
    }

    /** Forgets the gaps so far; the next gap is counted from now. */
    void restart()
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->startGap();
        state->longest = 0.0;
    }

    /** The longest gap a test accepts while the window must not wait for something that
        takes guardedMs (a slow pedal's answer): a share of it. A wait for it shows as a
        gap of all of it, whatever the load; a busy machine's slow callbacks stay far
        below, where a fixed few milliseconds would not. */
    static double allowedGapMs(double guardedMs) { return guardedMs / 4.0; }

    /** The longest gap since the start or the last restart, up to now, in milliseconds. */
    double longestGapMs() const
    {
        std::lock_guard<std::mutex> guard(state->lock);
        return std::max(state->longest, state->openGap());
    }

private:
    /** How long the calling thread has waited for a processor so far. */
    static double ownRunDelayMs()
    {
        std::ifstream in("/proc/thread-self/schedstat");
        unsigned long long running = 0, waiting = 0;
        if (!(in >> running >> waiting))
            return 0.0;
        return static_cast<double>(waiting) / 1.0e6;
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    struct State
    {
        std::mutex lock;
        std::atomic<bool> stopping{false};
        std::atomic<double> tickerDelayMs{0.0};
        double last = 0.0, lastOwnDelay = 0.0, lastTickerDelay = 0.0, longest = 0.0;

        /** On the message thread. */
        void startGap()
        {
            last = now();
            lastOwnDelay = ownRunDelayMs();
            lastTickerDelay = tickerDelayMs.load();
        }

        double openGap() const
        {
            return (now() - last) - (ownRunDelayMs() - lastOwnDelay) -
                   (tickerDelayMs.load() - lastTickerDelay);
        }

        void tick()
        {
            std::lock_guard<std::mutex> guard(lock);
            longest = std::max(longest, openGap());
            startGap();
        }
    };

    std::shared_ptr<State> state;
    std::thread ticker;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

/** Every state the device stored, in order, with a running count.

    A state can last a millisecond (a fast pedal restores its defaults in about ten), far
    less than anyone who polls the current state waits between looks; whoever needs to
    know that a state was passed through reads it here afterwards. Keeps the newest
    `keptStates`; written and read on any thread. */
class DeviceStateHistory
{
public:
    static constexpr size_t keptStates = 256;

    /** Appends a stored state. */
    void record(int state)
    {
        const std::lock_guard<std::mutex> guard(lock);
        kept.push_back(state);
        if (kept.size() > keptStates)
            kept.pop_front();
        ++stored;
    }

    /** A position to read from later: the number of states stored so far. */
    uint64_t mark() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return stored;
    }

    /** The states stored after the mark, oldest first (without those no longer kept). */
    std::vector<int> since(uint64_t position) const
    {
        const std::lock_guard<std::mutex> guard(lock);
        const uint64_t first = stored - kept.size();
        const uint64_t from = position > first ? position : first;
        if (from >= stored)
            return {};
        return std::vector<int>(kept.begin() + static_cast<std::ptrdiff_t>(from - first), kept.end());
    }

    /** The states stored after `position`, oldest first, and `position` moved past them,
        in one step: a reader that comes back with the same position misses none and
        sees none twice. */
    std::vector<int> takeSince(uint64_t& position) const
    {
        const std::lock_guard<std::mutex> guard(lock);
        const uint64_t first = stored - kept.size();
        const uint64_t from = position > first ? position : first;
        position = stored;
        if (from >= stored)
            return {};
        return std::vector<int>(kept.begin() + static_cast<std::ptrdiff_t>(from - first), kept.end());
    }

private:
    mutable std::mutex lock;
    std::deque<int> kept;
    uint64_t stored = 0;
};

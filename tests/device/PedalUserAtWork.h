// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pedal's user at work on its own controls while this lives: in turn a knob of the
// first position, the switch of one effect, a setting and the patch choice, one move each
// millisecond on a thread of its own, as the pedal tells them to the program.

#include "simpedal/SimulatedPedal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

class PedalUserAtWork
{
public:
    /** What the k-th move of its kind sets. */
    struct Moves
    {
        int switchedPosition = 0;
        std::function<std::pair<int, int>(int k)> setting; ///< number, value
        std::function<int(int k)> patch;
    };

    PedalUserAtWork(quorvel::simpedal::SimulatedPedal& pedal, Moves moves)
        : worker(
              [this, &pedal, moves = std::move(moves)]
              {
                  for (int k = 0; !done; ++k)
                  {
                      switch (k % 4)
                      {
                      case 0:
                          pedal.turnKnobOnPedal(0, 0, static_cast<uint32_t>(k % 100));
                          break;
                      case 1:
                          pedal.switchEffectOnPedal(moves.switchedPosition, (k & 4) != 0);
                          break;
                      case 2:
                      {
                          const auto [number, value] = moves.setting(k);
                          pedal.changeSettingOnPedal(number, value);
                          break;
                      }
                      default:
                          pedal.selectPatchOnPedal(moves.patch(k));
                          break;
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              })
    {
    }

    ~PedalUserAtWork() { stop(); }

    PedalUserAtWork(const PedalUserAtWork&) = delete;
    PedalUserAtWork& operator=(const PedalUserAtWork&) = delete;

    /** Ends the moves; none comes after this returns. */
    void stop()
    {
        done = true;
        if (worker.joinable())
            worker.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread worker;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simpedal/SimulatedPedal.h"

#include <juce_events/juce_events.h>

#include <memory>

/** One 100-patch simulated guitar pedal on the in-process loopback ports, a message
    thread, and a temporary home for whatever the device writes, made on first use and
    shared by every benchmark of the run (the device exists once per process). The server's
    version list names the pedal's own firmware, so a connect asks for no update. */
struct BenchPedal
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::shared_ptr<quorvel::simpedal::SimulatedPedal> pedal;

    static BenchPedal& get();

private:
    BenchPedal();
};

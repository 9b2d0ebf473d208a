// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "simpedal/SimulatedPedal.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvel::simpedal
{
/** The model that the value of QUORVEL_SIMULATED_PEDAL names: "guitar", "bass",
    "emulator" (also "hvb-8"), "older"; any other non-empty value means the guitar
    pedal. Empty or unset: none. */
std::optional<SimulatedPedal::Model> simulatedPedalModelFromEnvironment();

/** When QUORVEL_SIMULATED_PEDAL is set, starts the one simulated pedal of the process
    (once) on loopback ports whose input and output are both named portName, which
    should contain one of the accepted port names. QUORVEL_SIMULATED_PEDAL_UPDATED_FIRMWARE,
    when set, is the version the pedal reports after a firmware update;
    QUORVEL_SIMULATED_PEDAL_WRITE_PACE_MS, when set, delays every file write's reply by
    that many milliseconds (at most 5000); QUORVEL_SIMULATED_PEDAL_SHOWCASE_PATCH, when set,
    is the number of a patch whose last effect the pedal reports missing, selected at
    start. The factory modules report parameter tables. A pedal of a generation with the
    IR page has 10 factory and 20 user impulse-response slots, listed as IR effects;
    QUORVEL_SIMULATED_PEDAL_IR_SLOTS "factory,user" sets their numbers (for any pedal).
    Returns it, or null when the variable
    is not set or the ports could not be made. Later calls return the same pedal. */
std::shared_ptr<SimulatedPedal>
startSimulatedPedalFromEnvironment(const std::string& portName = "Unknown-test");
} // namespace quorvel::simpedal

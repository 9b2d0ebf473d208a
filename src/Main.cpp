// SPDX-License-Identifier: GPL-3.0-or-later
// The executable: the application object, plus the simulated pedal when the
// environment asks for one (QUORVEL_SIMULATED_PEDAL).
#include "app/QuorvelApplication.h"
#include "simpedal/SimulatedPedalEnvironment.h"

namespace
{
class QuorvelProgram : public QuorvelApplication
{
protected:
    void prepareDevice() override { quorvel::simpedal::startSimulatedPedalFromEnvironment(); }
};
} // namespace

START_JUCE_APPLICATION(QuorvelProgram)

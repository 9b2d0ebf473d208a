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
    void prepareDevice() override
    {
        // The port carries a name of the server's port list and the built-in
        // placeholder, so the device finds it with and without that list.
        const auto model = quorvel::simpedal::simulatedPedalModelFromEnvironment();
        if (!model)
            return;
        const bool emulator = *model == quorvel::simpedal::SimulatedPedal::Model::emulator;
        quorvel::simpedal::startSimulatedPedalFromEnvironment(emulator ? "HVB-8 MIDI (Unknown-test)"
                                                                       : "KEST Pedal MIDI (Unknown-test)");
    }
};
} // namespace

START_JUCE_APPLICATION(QuorvelProgram)

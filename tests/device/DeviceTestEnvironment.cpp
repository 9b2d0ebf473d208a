// SPDX-License-Identifier: GPL-3.0-or-later
// The one device object of this binary is built by whichever test reaches it first, and
// its port manager picks its MIDI backend then, once: every test must find it on the
// loopback backend, where the simulated pedals attach.
#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class LoopbackBackendEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { setenv("QUORVEL_SIMULATED_PEDAL", "1", 1); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new LoopbackBackendEnvironment);
} // namespace

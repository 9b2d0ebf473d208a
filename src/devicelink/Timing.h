// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorvel
{
/** The program's fixed waits and periods (port checks, probes, polls, pauses) pass
    through here. They stay as given unless the environment variable
    QUORVEL_TEST_TIMING is "fast", which tests set to divide them by twenty. */
int scaledMs(int milliseconds);

/** A time-out for an answer that comes only once the pedal has done its own work (an
    impulse response analysed). The pedal's time does not shrink with the test timing (the
    simulated pedal takes a real pedal's time), so such a time-out is divided by four under
    QUORVEL_TEST_TIMING=fast, not by twenty, and stays as given otherwise. */
int scaledPedalWorkMs(int milliseconds);

/** True when QUORVEL_TEST_TIMING=fast is in effect. */
bool fastTestTiming();
} // namespace quorvel

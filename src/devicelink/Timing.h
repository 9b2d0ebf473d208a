// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorvel
{
/** The program's fixed waits and periods (port checks, probes, polls, pauses) pass
    through here. They stay as given unless the environment variable
    QUORVEL_TEST_TIMING is "fast", which tests set to divide them by twenty. */
int scaledMs(int milliseconds);

/** True when QUORVEL_TEST_TIMING=fast is in effect. */
bool fastTestTiming();
} // namespace quorvel

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** Where a connect of a pedal that answered stopped, so that the notice can tell the
    user in their words what failed and what to do. */
struct ConnectFailure
{
    enum class Step
    {
        none,              ///< the last connect did not fail, or failed without a pedal to tell of
        noAnswer,          ///< the pedal did not answer the first requests
        remoteRefused,     ///< the pedal refused to be run by the program
        readingPedal,      ///< the pedal's patches, settings or effects could not be read
        emulatedModel,     ///< the data of the model the pedal emulates is not available
        firmwareNotStarted ///< the firmware update the pedal needs could not start
    };

    Step step = Step::none;
    /** The pedal's own status text when it refused a request with one, else empty. */
    std::string pedalStatus;
};

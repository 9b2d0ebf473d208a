// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DisplayUnit.h"

#include <array>
#include <utility>

// Translates a looper's screen text into its state number through a fixed table, in which several
// texts may share a state.
bool looperStateForText(const std::string& text, int& state)
{
    static const std::array<std::pair<const char*, int>, 10> texts = {{
        {"NO_DATA", looperNoData},
        {" ", looperEmpty},
        {"", looperEmpty},
        {"PRECOUNT", looperPreCount},
        {"REC", looperRecording},
        {"PLAY", looperPlaying},
        {"ODUB", looperOverdub},
        {"FINISH", looperFinishing},
        {"FADE OUT", looperFadingOut},
        {"STOP", looperStopped},
    }};
    // Case counts: "PLAY" gives looperPlaying (5), while "play" matches nothing and leaves state
    // as it was.
    for (const auto& [known, value] : texts)
        if (text == known)
        {
            state = value;
            return true;
        }
    return false;
}

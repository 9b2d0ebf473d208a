// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DisplayParamEntry.h"

#include <string>
#include <vector>

/** What a looper unit of the pedal is doing, as its screen text tells. */
enum LooperState : int
{
    looperNoData = 0,
    looperEmpty = 1,
    looperPreCount = 2,
    looperRecording = 3,
    looperPlaying = 4,
    looperOverdub = 5,
    looperFinishing = 6,
    looperFadingOut = 7,
    looperStopped = 8
};

/** The looper state that a screen text stands for. Texts are compared exactly; false
    (state untouched) for a text the pedal does not use for its looper. */
bool looperStateForText(const std::string& text, int& state);

/** The display texts of one unit position of the pedal. */
struct DisplayUnit
{
    int looperState = looperNoData;
    /** Index = parameter number - 2. */
    std::vector<DisplayParamEntry> entries;
};

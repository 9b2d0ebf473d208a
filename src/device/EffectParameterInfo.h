// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** One parameter description from an effect module's parameter chunk. */
struct EffectParameterInfo
{
    std::string name;        ///< UTF-8
    std::string explanation; ///< UTF-8
    bool blackback = false;
    bool pedal = false;
};

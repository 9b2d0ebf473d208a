// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** One effect module on the pedal that was replaced by a newer version; a list of
    these goes to QuorvelDeviceDelegate::effectsUpdated. */
struct EffectUpdateInfo
{
    std::string name;       ///< the effect's display name
    std::string oldVersion; ///< the version that was on the pedal
    std::string newVersion; ///< the version that replaced it
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** One effect module on the pedal for which a newer version was offered; a list of
    these goes to QuorvelDeviceDelegate::effectsUpdated, the replaced ones first. */
struct EffectUpdateInfo
{
    enum class Outcome
    {
        updated,       ///< the newer version replaced the old one
        noRoom,        ///< not replaced: the newer files do not fit; the old module stays
        notDownloaded, ///< not replaced: the newer module could not be downloaded or read; the old one stays
        removed,       ///< its writing failed after the old module was deleted: not on the pedal now
        unlisted       ///< on the pedal, but the pedal's effect list could not be written to name it
    };

    std::string name;       ///< the effect's display name
    std::string oldVersion; ///< the version that was on the pedal
    std::string newVersion; ///< the version that replaced it, or was offered
    Outcome outcome = Outcome::updated;
};

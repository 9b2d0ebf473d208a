// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectCollection.h"

#include <cstdint>
#include <string>

/** One device model of the effect-module list: its facts and its effect modules, held
    as pointers into the effect registry. A value: copies share the records. */
struct KdlModel
{
    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage;
    bool editor = false;
    bool patch = false;
    std::string coloriconUrl;       ///< folder the colour icons are downloaded from
    std::string coloriconExtension; ///< "KIC" or "svg"
    float irProcessLoad = 0.0f;
    EffectCollection effects;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/EffectRecord.h"
#include "online/DownloadTestSupport.h"
#include "online/EffectModuleList.h"

#include <mutex>

/** Waits until every effect of the model has its icon file: the icons come on threads of
    their own after the module list is parsed. */
inline bool waitForModelIcons(const KdlModel& model)
{
    return downloads::waitUntil(
        [&model]
        {
            for (auto* r : model.effects)
            {
                std::lock_guard<std::mutex> guard(r->iconLock);
                if (r->kicIconPath.empty())
                    return false;
            }
            return true;
        });
}

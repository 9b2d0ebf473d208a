// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

/** One effect of a patch. A double-width effect takes two positions of the chain but is
    one slot; `onSecond` is the on state of its second position. */
struct SlotRecord
{
    bool on = false;
    bool onSecond = false;
    bool wide = false;
    int32_t effectId = 0;
    std::vector<int32_t> params; ///< the 19 parameter values of the position record
};

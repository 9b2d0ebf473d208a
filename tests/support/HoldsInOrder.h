// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

/** Whether `recorded` holds every entry of `sequence`, in this order; other entries may
    lie between. Tests read a record of what happened with it (states a device stored,
    notices a page showed), since what lasts a moment may be over before anyone looks. */
template <typename T>
bool holdsInOrder(const std::vector<T>& recorded, const std::vector<T>& sequence)
{
    size_t next = 0;
    for (size_t i = 0; i < recorded.size() && next < sequence.size(); ++i)
        if (recorded[i] == sequence[next])
            ++next;
    return next == sequence.size();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/SerializeAction.h"

// Saves the pool when a transaction is undone; perform does nothing but succeed, and a null target
// is skipped.
SerializeAction::SerializeAction(Serializable* targetPool) : target(targetPool) {}

bool SerializeAction::perform()
{
    return true;
}

bool SerializeAction::undo()
{
    if (target != nullptr)
        target->serialize();
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/Serializable.h"

#include <juce_data_structures/juce_data_structures.h>

/** Performed first in a transaction, so its undo runs last and saves the restored tree. */
class SerializeAction : public juce::UndoableAction
{
public:
    explicit SerializeAction(Serializable* target);

    bool perform() override;
    bool undo() override;

private:
    Serializable* target;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stand-in for the effect picker until it arrives. */
class EffectPickerComponent : public juce::Component
{
public:
    EffectPickerComponent(int currentEffectId, int slotIndex)
    {
        juce::ignoreUnused(currentEffectId, slotIndex);
        setSize(409, 233);
    }
};

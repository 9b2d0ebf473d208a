// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stand-in for the tuner views until they arrive. */
class TunerComponent : public juce::Component
{
};

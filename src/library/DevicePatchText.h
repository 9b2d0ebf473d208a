// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Patch texts of the connected pedal, read under its patch lock. */
namespace DevicePatchText
{
/** The pedal's text for patch number `index` ("0-F-8"). */
juce::String numberText(int index);
/** The name of the device patch at index, trailing blanks removed; empty when absent. */
juce::String name(int index);
/** The number of device patches. */
int count();
} // namespace DevicePatchText

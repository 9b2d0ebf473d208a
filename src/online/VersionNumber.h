// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

/** A dotted version as one comparable number: the last field counts once, the one
    before it 100 times, and so on ("1.2.3" is 10203). Each field contributes only its
    trailing digits. */
uint64_t versionToNumber(juce::String version);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Compares two dotted versions field by field from the left, each field as a whole
    number (its digits only; a missing field counts 0): negative when a is older than
    b, 0 when equal, positive when newer. Unlike a weighted sum, a field may exceed 99:
    "7.2.1.0" is newer than "7.2.0.124". */
int compareDottedVersions(const juce::String& a, const juce::String& b);

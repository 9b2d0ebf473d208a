// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ColorTunerComponent.h"

void ColorTunerComponent::paint(juce::Graphics&) {}

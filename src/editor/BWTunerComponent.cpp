// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/BWTunerComponent.h"

void BWTunerComponent::paint(juce::Graphics&) {}

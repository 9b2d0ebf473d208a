// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ClipboardHeaderComponent.h"

void ClipboardHeaderComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff36424f));
}

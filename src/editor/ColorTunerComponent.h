// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TunerComponent.h"

/** The tuner as nine coloured segments (the centre one green) with a red or green arrow on
    each side, the note or string name and the reference pitch. Fills no background. */
class ColorTunerComponent : public TunerComponent
{
public:
    ColorTunerComponent() = default;

    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ColorTunerComponent)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "editor/TunerComponent.h"

/** The tuner as a dark-on-light LED strip: fifteen positions (7 in tune) with two arrows,
    the note or string name and the reference pitch, on a light display picture of its
    own (477 x 52), whatever the strip behind it. */
class BWTunerComponent : public TunerComponent
{
public:
    BWTunerComponent() = default;

    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BWTunerComponent)
};

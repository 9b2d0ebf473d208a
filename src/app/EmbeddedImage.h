// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded picture of that file name ("Pedal_Knob_Vol_BG.png"), decoded once
    through the image cache; an invalid image when there is no such picture. */
juce::Image getEmbeddedImage(const juce::String& fileName);

class MtImageButton;

/** Gives the button the four pictures named base + "_OFF", "_MO", "_ON", "_DIS"
    (base such as "Nav_Effect_BTN"), as normal, mouse-over, down and disabled image. */
void setEmbeddedButtonImages(MtImageButton& button, const juce::String& base);

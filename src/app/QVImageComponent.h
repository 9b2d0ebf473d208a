// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows one image fitted into its bounds, centred, proportions kept. */
class QVImageComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Colour id that, when set, draws the image as a silhouette in that colour. */
    static constexpr int silhouetteColourId = 0x1004000;

    explicit QVImageComponent(const juce::String& componentName);

    /** Replaces the image and repaints, unless it is the image shown already. */
    void setImage(const juce::Image& newImage);
    const juce::Image& getImage() const { return image; }

    void paint(juce::Graphics&) override;
    void colourChanged() override;

private:
    juce::Image image;
    juce::RectanglePlacement placement{juce::RectanglePlacement::centred};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVImageComponent)
};

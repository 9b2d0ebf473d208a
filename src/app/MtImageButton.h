// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The image button of every page: four images (normal, mouse over, down or toggled
    on, disabled), optional scaling into the button and an optional text line on top.
    Double-clicks go on to the parent, so a button inside a list row still opens the row. */
class MtImageButton : public juce::ImageButton
{
public:
    enum ColourIds
    {
        textColourNormalId = 0x1005010,
        textColourOverId = 0x1005011,
        textColourDownId = 0x1005012,
        textColourDisabledId = 0x1005013
    };

    explicit MtImageButton(const juce::String& buttonName);

    /** Stores the four images and repaints. */
    void setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                   const juce::Image& disabled);

    /** Where the image was drawn last, in button coordinates. */
    juce::Rectangle<int> getImageBounds() const { return {imageX, imageY, imageW, imageH}; }

    /** The font of the text line (12 bold until set). */
    const juce::Font& getTextFont() const { return textFont; }
    void setTextFont(const juce::Font& font)
    {
        textFont = font;
        repaint();
    }

    bool scaleImageToButton = true;
    bool keepImageProportions = true;
    bool showButtonText = false;

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    int imageX = 0, imageY = 0, imageW = 0, imageH = 0;
    juce::Image normalImage, overImage, downImage, disabledImage;
    juce::Font textFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MtImageButton)
};

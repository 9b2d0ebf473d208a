// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MtImageButton.h"

#include "app/AppFont.h"

// Paints a button from one of four pictures, with optional text over it. setImages stores the
// pictures and asks for a repaint; paintButton then picks one by the button's state, works out its
// rectangle from the scaling flags and draws it. That rectangle is worked out afresh at each paint
// that has a valid picture, so it follows a resized button.
MtImageButton::MtImageButton(const juce::String& buttonName)
    : juce::ImageButton(buttonName), textFont(getAppFont(12.0f, juce::Font::bold))
{
}

void MtImageButton::setImages(const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                              const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint();
}

void MtImageButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                bool shouldDrawButtonAsDown)
{
    const bool disabled = !isEnabled();
    // A toggled-on button looks pressed. Each flag rules out the ones before it, so at most one of
    // the three is true.
    const bool down = !disabled && (shouldDrawButtonAsDown || getToggleState());
    const bool over = !disabled && !down && shouldDrawButtonAsHighlighted;

    // A missing picture falls back to the plainer one: down -> over -> normal.
    const juce::Image* image = &normalImage;
    if (disabled)
        image = &disabledImage;
    else if (down)
        image = downImage.isValid() ? &downImage : (overImage.isValid() ? &overImage : &normalImage);
    else if (over && overImage.isValid())
        image = &overImage;

    // Leaves before the text too. It also keeps the width of an empty picture, zero, from being
    // the divisor of the ratio below.
    if (!image->isValid())
        return;

    const int buttonW = getWidth();
    const int buttonH = getHeight();
    const int w = image->getWidth();
    const int h = image->getHeight();

    if (!scaleImageToButton)
    {
        // A picture larger than the button gets a negative offset and overhangs both sides: 30
        // wide in 20 gives -5.
        imageX = (buttonW - w) / 2;
        imageY = (buttonH - h) / 2;
        imageW = w;
        imageH = h;
    }
    else if (!keepImageProportions)
    {
        imageX = 0;
        imageY = 0;
        imageW = buttonW;
        imageH = buttonH;
    }
    else
    {
        // Fit inside, centred across and standing on the bottom edge.
        const float ratio = (float)h / (float)w;
        // In a 40 x 40 button, a 50 x 100 picture (ratio 2 > 1) becomes 20 x 40 at x 10, y 0; a
        // 100 x 50 one (0.5) becomes 40 x 20 at x 0, y 20. The width test avoids a division by
        // zero.
        if (buttonW > 0 && ratio > (float)buttonH / (float)buttonW)
        {
            imageW = juce::roundToInt((float)buttonH / ratio);
            imageH = buttonH;
        }
        else
        {
            imageW = buttonW;
            imageH = juce::roundToInt((float)buttonW * ratio);
        }
        imageX = (buttonW - imageW) / 2;
        imageY = buttonH - imageH;
    }

    g.drawImage(*image, imageX, imageY, imageW, imageH, 0, 0, w, h);

    if (!showButtonText)
        return;

    const int colourId = disabled
                             ? textColourDisabledId
                             : (down ? textColourDownId : (over ? textColourOverId : textColourNormalId));
    // An unset text colour is black, as documented.
    const auto colour = isColourSpecified(colourId) || getLookAndFeel().isColourSpecified(colourId)
                            ? findColour(colourId)
                            : juce::Colours::black;
    g.setFont(textFont);
    g.setColour(colour);
    // The text box is one line high and starts at the top edge, wherever the picture lies.
    g.drawFittedText(getButtonText(), 0, 0, buttonW, (int)(textFont.getHeight() + 4.0f),
                     juce::Justification::centred, 1);
}

void MtImageButton::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A list row opens its item on double-click; the button must not swallow that.
    if (auto* parent = getParentComponent())
        parent->mouseDoubleClick(e.getEventRelativeTo(parent));
}

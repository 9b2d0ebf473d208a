// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVImageComponent.h"

// Holds the image and redraws when it or a colour changes; paint scales it to the current bounds.
QVImageComponent::QVImageComponent(const juce::String& componentName) : juce::Component(componentName) {}

void QVImageComponent::setImage(const juce::Image& newImage)
{
    // Equality compares the shared pixel data, so an image redrawn in place counts as unchanged.
    if (newImage == image)
        return;
    image = newImage;
    repaint();
}

void QVImageComponent::paint(juce::Graphics& g)
{
    const bool silhouette = isColourSpecified(silhouetteColourId);
    if (silhouette)
        g.setColour(findColour(silhouetteColourId).withAlpha(1.0f));
    // Opacity also applies to an image drawn in its own colours.
    g.setOpacity(1.0f);

    if (image.isValid())
        g.drawImageTransformed(
            image, placement.getTransformToFit(image.getBounds().toFloat(), getLocalBounds().toFloat()),
            silhouette);
}

void QVImageComponent::colourChanged()
{
    repaint();
}

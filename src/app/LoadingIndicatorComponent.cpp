// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoadingIndicatorComponent.h"

// Ties the animation to visibility: showing starts the timer, each tick advances the angle and
// requests a repaint, and paint strokes the arc there.
LoadingIndicatorComponent::~LoadingIndicatorComponent()
{
    stopTimer();
}

void LoadingIndicatorComponent::visibilityChanged()
{
    if (isVisible())
    {
        if (!isTimerRunning())
            startTimer(25);
    }
    else
    {
        stopTimer();
    }
}

void LoadingIndicatorComponent::timerCallback()
{
    angle += 0.1f;
    repaint();
}

void LoadingIndicatorComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff808080));
    // The 10 pixels leave room for the 8 pixel stroke: width 100 gives radius 45 and an outer edge
    // at 49.
    const int radiusX = (getWidth() - 10) / 2;
    if (radiusX <= 0)
        return;
    const int radiusY = (getHeight() - 10) / 2;
    juce::Path arc;
    arc.addCentredArc((float)getWidth() / 2.0f, (float)getHeight() / 2.0f, (float)radiusX, (float)radiusY,
                      0.0f, angle, angle + 0.1f, true);
    g.strokePath(arc, juce::PathStrokeType(8.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A busy spinner: a short grey arc that runs around a circle while the component is
    visible (0.1 rad every 25 ms). Hiding it stops the timer and keeps the angle, so it
    resumes where it stopped. */
class LoadingIndicatorComponent : public juce::Component, private juce::Timer
{
public:
    LoadingIndicatorComponent() = default;
    ~LoadingIndicatorComponent() override;

    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;

    /** The spinner angle in radians; only ever grows. */
    float getAngle() const { return angle; }
    bool isSpinning() const { return isTimerRunning(); }

private:
    void timerCallback() override;

    float angle = 0.0f;

    JUCE_DECLARE_NON_COPYABLE(LoadingIndicatorComponent)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

/** How a pedal view's knob position (0 to 1) and a parameter value map onto each other.
    An ordinary parameter runs from 0 to its maximum; a tempo knob from 40 to 250 BPM. */
namespace EffectKnobMapping
{
constexpr int tempoMinimum = 40;
constexpr int tempoMaximum = 250;

/** The value for a knob position: rounded in single precision, halves away from zero, so
    that a position one step short of a whole value by float error still reaches it. */
inline int valueForPosition(double position, int minimum, int maximum)
{
    const float scaled = static_cast<float>(maximum - minimum) * static_cast<float>(position);
    return static_cast<int>(std::roundf(scaled + static_cast<float>(minimum)));
}

/** The knob position of a value; 0 when the range is empty or the value lies above it. */
inline double positionForValue(int value, int minimum, int maximum)
{
    const int range = maximum - minimum;
    if (range <= 0 || value > maximum)
        return 0.0;
    return static_cast<double>(value - minimum) / range;
}
} // namespace EffectKnobMapping

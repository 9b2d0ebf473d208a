// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Whether a colour icon's drawing reaches coordinates the framework's SVG reader cannot
    hold. The reader turns shapes, groups and their transforms into integer component
    bounds while it parses, and a number beyond an int there (an ellipse with rx="1e38", a
    small path under a large scale) overflows inside it. Every geometric number is carried
    through the transforms, view boxes and "use" references that enclose it (each counted
    twice, as the reader applies them twice on the way to a repaint), and the icon is
    refused when any reaches past `limit` or the walk itself grows past its bound. A text of
    several runs or spans is refused too when its turn makes the reader's placing of them
    drift further with each run. */
namespace SvgIconReach
{
/** Far beyond any icon a page shows (they are drawn at most 256 pixels a side), and far
    enough below an int's range that what the reader adds on top of it still fits. */
constexpr double defaultLimit = 100000.0;

bool reachesTooFar(const juce::XmlElement& root, double limit = defaultLimit);
} // namespace SvgIconReach

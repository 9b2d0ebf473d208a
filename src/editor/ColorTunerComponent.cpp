// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ColorTunerComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/QV.h"
#include "editor/TunerTables.h"

#include <cmath>

namespace
{
// Paints the tuner from the device's current data. One optional deviation, worked out once per
// paint, drives both the arrows and the segments, so they agree; without it no arrow is drawn and
// the segments stay dark. Tuner type 0 leaves out the flat icon and its count.
void drawHalfSize(juce::Graphics& g, const juce::String& name, int x, int y)
{
    g.drawImageTransformed(getEmbeddedImage(name), juce::AffineTransform::scale(0.5f).translated(
                                                       static_cast<float>(x), static_cast<float>(y)));
}
} // namespace

void ColorTunerComponent::paint(juce::Graphics& g)
{
    auto& device = QV::getInstance();
    const int type = tunerType();
    std::optional<float> deviation;
    if (device.colorTunerDisplay.load())
        deviation = TunerTables::colourDeviation(device.getTunerDataMsb());

    // A deviation of exactly 0 passes both tests, so both arrows appear, in green. Otherwise one
    // red arrow is drawn: -0.2 gives the flat one alone.
    if (deviation)
    {
        const bool inTune = *deviation == 0.0f;
        if (*deviation <= 0.0f)
            drawHalfSize(g, inTune ? "TunerC_Arrow_Flat_Green.png" : "TunerC_Arrow_Flat_Red.png", 190, 30);
        if (*deviation >= 0.0f)
            drawHalfSize(g, inTune ? "TunerC_Arrow_Sharp_Green.png" : "TunerC_Arrow_Sharp_Red.png", 264, 30);
    }
    if (type != 0)
        drawHalfSize(g, "TunerC_Flat_icon_lt.png", 420, 27);

    for (int i = 0; i < 9; ++i)
    {
        // Segments are 48 wide with a gap of 4: the last, i = 8, spans 416 to 464.
        const juce::Rectangle<int> segment(52 * i, 2, 48, 24);
        g.setColour(juce::Colour(0xff152130));
        g.fillRect(segment);
        const float intensity = deviation ? TunerTables::segmentIntensity(i, *deviation) : 0.0f;
        // Limited before the cast to eight bits: an intensity of 1.2 gives 306, which would wrap
        // round to 50.
        const auto alpha =
            static_cast<juce::uint8>(juce::jlimit(0, 255, juce::roundToInt(255.0f * intensity)));
        g.setColour(juce::Colour(i == 4 ? 0xffaaf200 : 0xffff0000).withAlpha(alpha));
        g.fillRect(segment);
    }

    g.setColour(juce::Colours::white);
    g.setFont(getAppFont(24.0f, juce::Font::bold));
    g.drawText(TunerTables::displayName(type, device.getInstrumentKind(), device.getTunerDataLsb()), 208, 28,
               48, 24, juce::Justification::centred, false);
    g.setColour(juce::Colour(0xffe1f8ff));
    g.setFont(getAppFont(14.0f, juce::Font::bold));
    // The calibration is an offset from 435, so 5 is shown as 440.
    g.drawText(juce::String(calibration() + 435), getWidth() - 110, 32, 24, 16, juce::Justification::centred,
               false);
    if (type != 0)
        g.drawText("x" + juce::String(flat()), getWidth() - 36, 32, 16, 16, juce::Justification::centred,
                   false);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/BWTunerComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/QV.h"
#include "editor/TunerTables.h"

namespace
{
void drawImage(juce::Graphics& g, const juce::String& name, int x, int y)
{
    g.drawImageAt(getEmbeddedImage(name), x, y);
}

juce::String onOff(const char* base, bool on)
{
    return juce::String(base) + (on ? "_ON.png" : "_OFF.png");
}
} // namespace

void BWTunerComponent::paint(juce::Graphics& g)
{
    auto& device = QV::getInstance();
    const int msb = device.getTunerDataMsb();
    const int lsb = device.getTunerDataLsb();
    const bool hasNote = lsb != TunerTables::noNote;
    const int type = tunerType();

    {
        // The pictures are made at twice their size; coordinates here are in that space.
        juce::Graphics::ScopedSaveState state(g);
        g.addTransform(juce::AffineTransform::scale(0.5f));
        // The pedal's display is light behind dark ink; the strip behind this view is dark
        // on most pedals, so the view brings its display with it.
        drawImage(g, "Tuner_BW_Display.png", 0, 0);
        for (int k = 0; k < 6; ++k)
            drawImage(g, onOff("Tuner_LED_Rect", msb == k && hasNote), 10 + 61 * k, 0);
        drawImage(g, onOff("Tuner_LED_Left", msb == 6), 376, 0);
        drawImage(g, onOff("Tuner_InTune", msb == 7), 440, 0);
        drawImage(g, onOff("Tuner_LED_Right", msb == 8), 478, 0);
        drawImage(g, onOff("Tuner_Arrow_Flat", msb <= 6 && hasNote), 376, 60);
        drawImage(g, onOff("Tuner_Arrow_Sharp", msb >= 8), 516, 60);
        for (int k = 0; k < 6; ++k)
            drawImage(g, onOff("Tuner_LED_Rect", msb == 9 + k && hasNote), 539 + 61 * k, 0);
        if (type != 0)
            drawImage(g, "Tuner_Flat_Sign.png", 815, 54);
    }

    g.setColour(juce::Colour(0xff343b3d));
    g.setFont(getAppFont(24.0f, juce::Font::bold));
    g.drawText(TunerTables::displayName(type, device.getInstrumentKind(), lsb), 208, 28, 40, 24,
               juce::Justification::centred, false);
    g.setFont(getAppFont(14.0f, juce::Font::bold));
    g.drawText(juce::String(calibration() + 435), getWidth() - 110, 32, 24, 16, juce::Justification::centred,
               false);
    if (type != 0)
        g.drawText("x" + juce::String(flat()), getWidth() - 36, 32, 16, 16, juce::Justification::centred,
                   false);
}

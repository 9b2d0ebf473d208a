// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/IRPageComponent.h"

#include "device/QV.h"

// Lays out the pedal's list and the pool on either side of a draggable divider, gives the list its
// pool, and ends device listening and a running import before the children go.
IRPageComponent::IRPageComponent()
{
    addAndMakeVisible(list);
    addAndMakeVisible(pool);
    list.pool = &pool;
    layout.setItemLayout(0, -0.5, -0.9, -0.75);
    layout.setItemLayout(1, 4, 4, 4);
    layout.setItemLayout(2, 256, 360, 256);
    divider = std::make_unique<juce::StretchableLayoutResizerBar>(&layout, 1, true);
    addAndMakeVisible(divider.get());
    pool.addChangeListener(this);
    listening = QV::getInstance().addListener(this);
}

IRPageComponent::~IRPageComponent()
{
    releaseListeners();
    pool.removeChangeListener(this);
}

void IRPageComponent::releaseListeners()
{
    // The flag makes a repeated call harmless: the destructor calls this again even when the
    // listeners were released earlier.
    if (listening)
    {
        listening = false;
        QV::getInstance().removeListener(this);
    }
    list.cancelImport();
}

void IRPageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1e24));
}

void IRPageComponent::resized()
{
    juce::Component* parts[] = {&list, divider.get(), &pool};
    layout.layOutComponents(parts, 3, 0, 0, getWidth(), getHeight() - 40, false, true);
}

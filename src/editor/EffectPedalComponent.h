// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"
#include "app/QVTransparentButton.h"
#include "device/EffectViewParams.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** One unit of the editing patch drawn as a pedal: a header with the unit number and a
    TYPE field, a display with the effect's name and four parameter readouts, four knobs,
    an LED and a footswitch. A double-width effect has two of them (part 1 the left half,
    part 2 the right half, which shows parameters 5 to 8 and has no TYPE field).

    Turning a knob sends the value to the pedal at once (a tempo knob sets the pedal's
    tempo instead); the footswitch queues press, release and a double press, each sent in
    order and none awaited, and the LED follows the pedal's report. A click on
    TYPE sends a change message: the editor page then opens the effect picker.

    Message thread only, apart from `selected`, which the page sets atomically. */
class EffectPedalComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public juce::Timer,
                             public juce::ChangeBroadcaster
{
public:
    /** The parts. */
    enum Part : int
    {
        singlePart = 0,
        leftHalf = 1,
        rightHalf = 2
    };

    /** The view flags this view acts on. */
    enum ViewFlag : int32_t
    {
        emptyUnitFlag = 0x1,
        missingEffectFlag = 0x10,
        playingFlag = 0x20,
        faderFlag = 0x40,
        looperFlag = 0x80,
        abFlag = 0x100,
        outputVolumeFlag = 0x400,
        unavailableMask = 0x21d ///< empty, missing or process overflow: no parameter row
    };

    /** Reads the unit's data from the device and sets the knobs. */
    EffectPedalComponent(int slotIndex, int unitIndex, int part);
    ~EffectPedalComponent() override;

    /** Set by the editor page for the pedal whose picker is open; colours the unit number. */
    std::atomic<bool> selected{false};

    int getSlotIndex() const { return slotIndex; }
    int getUnitIndex() const { return unitIndex; }
    int getPart() const { return part; }
    const EffectViewParams& getView() const { return view; }
    juce::Slider& getKnob(int index) { return knobs[static_cast<size_t>(index)]; }
    MtImageButton& getFootswitch() { return footswitch; }
    juce::Button& getTypeButton() { return typeButton; }
    bool isShowingParameters() const { return parameterDisplay; }

    /** Fills the view from the device's editing patch (QV::refreshEffectParameters). */
    void reloadParameters();
    /** Sets range, steps and position of each knob from the view; leaves the knobs alone
        while one is dragged. */
    void updateKnobs();
    /** Ends a knob drag the user is holding (the pedal changed a parameter itself). */
    void releaseKnobs();

    /** The value knob i sends for its position; -1 for a knob without parameter. */
    int getKnobValue(int index) const;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;
    void timerCallback() override;

private:
    static constexpr int knobCount = 4;

    void handleKnobValue(int index);
    void handleFootswitch();
    /** The parameter of knob i, or null when the view has none. */
    const EffectViewParamInfo* knobParameter(int index) const;
    void knobRange(const EffectViewParamInfo& parameter, int& minimum, int& maximum) const;
    bool isOn() const;

    void paintBody(juce::Graphics&);
    void paintUnavailable(juce::Graphics&);
    void paintParameterRow(juce::Graphics&);
    void paintParameter(juce::Graphics&, const EffectViewParamInfo&, juce::Rectangle<float> column);
    void paintFader(juce::Graphics&, const EffectViewParamInfo&, juce::Rectangle<float> column);
    void paintNoteValue(juce::Graphics&, const EffectViewParamInfo&, juce::Rectangle<float> column);
    void paintLooper(juce::Graphics&);
    float getValuePosition(const EffectViewParamInfo&) const;
    void drawHalfSize(juce::Graphics&, const juce::String& imageName, float x, float y) const;

    const int slotIndex;
    const int unitIndex;
    const int part;
    double scale = 1.0;
    EffectViewParams view;
    std::array<juce::Slider, knobCount> knobs;
    MtImageButton footswitch{"footswitch"};
    QVTransparentButton typeButton;
    std::atomic<bool> knobDragging{false};
    bool parameterDisplay = false;
    uint32_t lastFootswitchPress = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPedalComponent)
};

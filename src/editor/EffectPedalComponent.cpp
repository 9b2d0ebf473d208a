// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectPedalComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "devicelink/Timing.h"
#include "editor/EffectKnobMapping.h"

#include <cmath>

namespace
{
const juce::Colour bodyColour(0xff364250);
// Doubles as the text colour wherever a caption stands inverted on an ink-coloured box, and as the
// slit in the fader's handle.
const juce::Colour displayColour(0xffd8f7ff);
const juce::Colour inkColour(0xff343b3d);
const juce::Colour headerLineColour(0xff1a1e24);
const juce::Colour selectedColour(0xfff7aa67);
const juce::Colour unitColour(0xffcbdade);

// How long a turned knob keeps the parameter row on show in place of PLAY or the looper's state.
// It goes through scaledMs before it reaches the timer.
constexpr int parameterDisplayMs = 2000;
// The comparison is strict: a second press 499 ms after the first counts as a double press, one at
// 500 ms does not.
constexpr uint32_t doublePressMs = 500;
// Any one of these four bits in a parameter's range flags keeps it from being a fader. updateKnobs
// and paintParameter both test it, so knob and picture agree.
constexpr uint32_t faderExcludedFlags = 0x78000;
/** A fader's caption and value take this share of the column, the fader the rest. */
constexpr float faderTextShare = 0.7f;
/** Between the caption and value and the fader's marks, in pedal pixels (two screen
    pixels at least, which the small pedals of the default window need). */
constexpr float faderGap = 2.5f;

/** The picture of a note code; empty for a code the pedal does not use. */
juce::String noteImageName(int code)
{
    switch (code)
    {
    case 0x16:
        return "Pedal_Note_32nd.png";
    case 0x17:
        return "Pedal_Note_16th.png";
    case 0x18:
        return "Pedal_Note_8th.png";
    // The two codes share a picture; paintNoteValue writes a 3 beside it for 0x1933, and likewise
    // for 0x1A33.
    case 0x19:
    case 0x1933:
        return "Pedal_Note_Quarter.png";
    case 0x1A:
    case 0x1A33:
        return "Pedal_Note_Half.png";
    case 0x172E:
        return "Pedal_Note_16th_Dotted.png";
    case 0x182E:
        return "Pedal_Note_8th_Dotted.png";
    case 0x192E:
        return "Pedal_Note_Quarter_Dotted.png";
    case 0x1A2E:
        return "Pedal_Note_Half_Dotted.png";
    default:
        // paintNoteValue takes the empty name as its sign to log the code and draw nothing.
        return {};
    }
}

/** The looper's state as the pedal's own display names it. */
juce::String looperStateText(int state, int part)
{
    switch (state)
    {
    case 3:
        return "REC";
    case 4:
        return "PLAY";
    case 5:
        return "OVERDUB";
    case 6:
        return "FINISH";
    case 7:
        return "FADE OUT";
    // When stopped, the left half offers what its switch does next, while a single pedal shows the
    // state itself. paintLooper matches this by drawing an arrow instead of a frame for the left
    // half.
    case 8:
        return part == EffectPedalComponent::leftHalf ? "PLAY" : "STOPPED";
    default:
        return "REC";
    }
}

juce::String fromUtf8(const std::string& text)
{
    // Decoded explicitly as UTF-8, because juce::String's plain char* constructor expects ASCII
    // and would garble other characters.
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}
} // namespace

// The children are set up first and the view is filled last, because updateKnobs reads the
// parameters that reloadParameters fetches and also decides whether the footswitch shows.
EffectPedalComponent::EffectPedalComponent(int slot, int unit, int partOfEffect)
    : slotIndex(slot), unitIndex(unit), part(partOfEffect)
{
    for (auto& knob : knobs)
    {
        // A continuous range for now; updateKnobs sets the step once the parameter's own range is
        // known.
        knob.setRange(0.0, 1.0, 0.0);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.addListener(this);
        knob.setScrollWheelEnabled(false);
        addAndMakeVisible(knob);
    }

    const auto up = getEmbeddedImage("Pedal_Footswitch_Up.png");
    footswitch.setImages(up, up, getEmbeddedImage("Pedal_Footswitch_Down.png"), up);
    // The first callback has to come on a press. handleFootswitch then flips this setting at each
    // call, so that the release is reported too.
    footswitch.setTriggeredOnMouseDown(true);
    footswitch.addListener(this);
    addAndMakeVisible(footswitch);

    // A double-width effect has one type button, on its left half; paintBody leaves the TYPE
    // caption off the right half to match.
    if (part != rightHalf)
    {
        typeButton.addListener(this);
        addAndMakeVisible(typeButton);
    }

    reloadParameters();
    updateKnobs();
}

EffectPedalComponent::~EffectPedalComponent()
{
    // The parameter display may still be counting down, and its callback must not reach a pedal
    // that is being torn down.
    stopTimer();
}

// Refills the view but moves no knob and repaints nothing: call updateKnobs afterwards, as the
// constructor does. The lookup goes by unit, whereas handleKnobValue sends changes by slot.
void EffectPedalComponent::reloadParameters()
{
    QV::getInstance().refreshEffectParameters(view, static_cast<uint8_t>(unitIndex));
}

// Null when the effect has fewer parameters than the pedal has knobs, so callers must check. The
// pointer leads into view.params; do not keep it across reloadParameters.
const EffectViewParamInfo* EffectPedalComponent::knobParameter(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= view.params.size())
        return nullptr;
    return &view.params[static_cast<size_t>(index)];
}

// updateKnobs and getKnobValue must both take their limits from here, or a knob position would not
// turn back into the value it was set from.
void EffectPedalComponent::knobRange(const EffectViewParamInfo& parameter, int& minimum, int& maximum) const
{
    if (parameter.showsTempo)
    {
        minimum = EffectKnobMapping::tempoMinimum;
        maximum = EffectKnobMapping::tempoMaximum;
        return;
    }
    minimum = 0;
    maximum = parameter.range.maxValue;
}

bool EffectPedalComponent::isOn() const
{
    // The right half has an on state of its own, which lights its LED independently of the left
    // half.
    return (part == rightHalf ? view.onSecond : view.on) != 0;
}

void EffectPedalComponent::updateKnobs()
{
    // During a drag the knobs are left alone, so that a refresh cannot pull one from under the
    // mouse. The footswitch and the repaint below are not held back, so new texts still appear.
    if (!knobDragging.load())
    {
        const bool symmetricView = (view.flags & faderFlag) != 0;
        for (int i = 0; i < knobCount; ++i)
        {
            const auto* parameter = knobParameter(i);
            if (parameter == nullptr)
                continue;
            auto& knob = knobs[static_cast<size_t>(i)];
            int minimum = 0, maximum = 0;
            knobRange(*parameter, minimum, maximum);
            const int range = maximum - minimum;
            // The knobs run from 0 to 1, so one step of the value is 1 / range: a maximum of 4
            // gives steps of 0.25 and five positions. A range of 0 would divide by zero and gets
            // no step instead.
            knob.setRange(0.0, 1.0, range > 0 ? 1.0 / range : 0.0);
            // A "Dummy" parameter holds a place in the list without being adjustable;
            // paintParameterRow leaves its column empty.
            knob.setEnabled(parameter->name != "Dummy");
            // A skew factor of 1 keeps the travel linear either way. The symmetric flag follows
            // the same test by which paintParameter draws a fader.
            knob.setSkewFactor(1.0, symmetricView && (parameter->range.flags & faderExcludedFlags) == 0);
            // Holding Ctrl, Alt or Command swaps the knob to JUCE's velocity-based dragging.
            knob.setVelocityModeParameters(0.5, 0, 0.0, true, juce::ModifierKeys::ctrlAltCommandModifiers);
            // Pixels of mouse travel for the whole range: ten per step, 125 at most. A range of 4
            // takes 40 px, a range of 100 takes 125 rather than 1000.
            knob.setMouseDragSensitivity(range > 0 ? juce::jmin(range * 10, 125) : 125);
            // The tempo is a global setting, not part of the effect, so it is read afresh from the
            // device instead of from the view.
            const int value =
                parameter->showsTempo ? QV::getInstance().getGlobalSetting(2) : parameter->value;
            // Without a notification, or a value that came from the device would return to it
            // through sliderValueChanged.
            knob.setValue(EffectKnobMapping::positionForValue(value, minimum, maximum),
                          juce::dontSendNotification);
        }
    }
    footswitch.setVisible(view.valid != 0);
    repaint();
}

// Ends a drag without a real mouse release by handing each knob a made-up mouse-up with no buttons
// held. A knob in mid-drag then reports its end through sliderDragEnded, which sends its last
// value.
void EffectPedalComponent::releaseKnobs()
{
    const auto mods = juce::ModifierKeys::getCurrentModifiers().withoutMouseButtons();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    for (auto& knob : knobs)
    {
        const juce::MouseEvent up(source, {}, mods, juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                  this, this, now, {}, now, 1, false);
        knob.mouseUp(up);
    }
    // Cleared here as well, so that updateKnobs moves the knobs again even if none of them
    // reported the end of a drag.
    knobDragging = false;
}

// Turns the knob's 0 to 1 position back into a whole device value; -1 means that no parameter
// belongs to this knob.
int EffectPedalComponent::getKnobValue(int index) const
{
    const auto* parameter = knobParameter(index);
    if (parameter == nullptr)
        return -1;
    int minimum = 0, maximum = 0;
    knobRange(*parameter, minimum, maximum);
    return EffectKnobMapping::valueForPosition(knobs[static_cast<size_t>(index)].getValue(), minimum,
                                               maximum);
}

void EffectPedalComponent::sliderValueChanged(juce::Slider* slider)
{
    // The knobs share one listener, so the sender is found by its address; its place in the array
    // is also the index of its parameter.
    for (int i = 0; i < knobCount; ++i)
        if (slider == &knobs[static_cast<size_t>(i)])
            handleKnobValue(i);
}

void EffectPedalComponent::sliderDragStarted(juce::Slider*)
{
    // Set before the first value of the drag arrives, so the updateKnobs call inside
    // handleKnobValue repaints without resetting the knob that is moving.
    knobDragging = true;
}

void EffectPedalComponent::sliderDragEnded(juce::Slider* slider)
{
    // The final value goes out while the flag is still set; clearing it first would let
    // updateKnobs reset the knobs in the middle of this call.
    sliderValueChanged(slider);
    knobDragging = false;
}

void EffectPedalComponent::handleKnobValue(int index)
{
    auto* parameter = knobParameter(index);
    if (parameter == nullptr)
        return;
    const int value = getKnobValue(index);
    auto& device = QV::getInstance();
    if (parameter->showsTempo)
    {
        device.setGlobalSetting(2, value);
        // The text is written into the view by hand so that the repaint shows the new tempo
        // without waiting for reloadParameters.
        view.params[static_cast<size_t>(index)].valueText = std::to_string(value);
    }
    else
    {
        // The device writes the value into its copy of the patch only where the slot has
        // that parameter, and sends it in any case.
        device.setSlotParameter(static_cast<uint8_t>(slotIndex), parameter->paramIndex, value);
        // Keeps the view in step with what was sent, so that the bar or fader drawn next already
        // stands at the new value.
        view.params[static_cast<size_t>(index)].value = value;
    }
    updateKnobs();

    // These effects normally show a state where the parameters would be, so a turned knob brings
    // the parameter row back for a while. Each further change restarts the countdown.
    if ((view.flags & looperFlag) != 0 || ((view.flags & playingFlag) != 0 && view.on != 0))
    {
        parameterDisplay = true;
        startTimer(quorvel::scaledMs(parameterDisplayMs));
    }
}

void EffectPedalComponent::timerCallback()
{
    // JUCE timers repeat until stopped; this one is meant to fire once per countdown.
    stopTimer();
    parameterDisplay = false;
    repaint();
}

// The footswitch arrives here on press and on release. The type button only informs the change
// listeners, asynchronously, and leaves the choice of a type to them.
void EffectPedalComponent::buttonClicked(juce::Button* button)
{
    if (button == &footswitch)
        handleFootswitch();
    else if (button == &typeButton)
        sendChangeMessage();
}

void EffectPedalComponent::handleFootswitch()
{
    // The button's own down state can outlast the release (it flashes a quick click),
    // the mouse's state cannot.
    const bool pressed = footswitch.isMouseButtonDown();
    // The next callback comes on the release after a press, and on the press after it.
    footswitch.setTriggeredOnMouseDown(!pressed);
    const uint32_t now = juce::Time::getMillisecondCounter();
    auto& device = QV::getInstance();
    const auto category = static_cast<uint32_t>(view.category);
    try
    {
        // Sends 2 for a double press, 1 for a press and 0 for a release. The unsigned difference
        // stays right when the millisecond counter wraps, and 0 in lastFootswitchPress stands for
        // no press yet.
        if (pressed && lastFootswitchPress != 0 && now - lastFootswitchPress < doublePressMs)
        {
            device.toggleEffectOnOff(unitIndex, 2, category);
            // The time of the press is not updated here, so the window still counts from the first
            // one. With presses at 1000, 1300 and 1400 ms the last two both send 2; one at 1550 ms
            // is an ordinary press again.
            return;
        }
        device.toggleEffectOnOff(unitIndex, pressed ? 1 : 0, category);
    }
    catch (const std::exception& e)
    {
        // Not even queued (no such command); the pedal's next report shows what it has.
        debugLog("Footswitch: %s", e.what());
    }
    repaint();
    if (pressed)
        lastFootswitchPress = now;
}

void EffectPedalComponent::resized()
{
    // Positions are given for a pedal 240 px wide, and the paint methods use the same scale. At a
    // width of 120 the scale is 0.5, the margin 4 and the step 29, so the knobs start at x = 4,
    // 33, 62 and 91.
    const double s = getWidth() / 240.0;
    scale = s;
    // Each product is cut to whole pixels on its own, before it is added to or taken from
    // anything, and the halving of the width is not: the pedal's own layout rounds so.
    const auto t = [](double v) { return static_cast<int>(v); };
    const int margin = t(s * 8);
    const int step = t((getWidth() - margin) * 0.25);
    for (int i = 0; i < knobCount; ++i)
        knobs[static_cast<size_t>(i)].setBounds(margin + i * step, t(s * 104), t(54 * s), t(54 * s));
    footswitch.setBounds(t(getWidth() / 2.0 - t(s * 26)), t(s * 206), t(52 * s), t(52 * s));
    typeButton.setBounds(t(s * 100), t(s * 3), t(s * 60), t(s * 16));
}

//==============================================================================
void EffectPedalComponent::drawHalfSize(juce::Graphics& g, const juce::String& imageName, float x,
                                        float y) const
{
    // The pictures are stored at twice the pedal's design size: one 48 px wide covers 24 px at
    // scale 1 and 12 px at 0.5. A picture that cannot be found is skipped.
    const auto image = getEmbeddedImage(imageName);
    if (!image.isValid())
        return;
    const auto s = static_cast<float>(scale);
    g.drawImage(image, {x, y, static_cast<float>(image.getWidth()) * 0.5f * s,
                        static_cast<float>(image.getHeight()) * 0.5f * s});
}

void EffectPedalComponent::paint(juce::Graphics& g)
{
    // The body goes first because it fills the areas that everything else is drawn on.
    paintBody(g);
    const auto s = static_cast<float>(scale);
    const float w = static_cast<float>(getWidth());

    // Drawn before the early returns below, so an unavailable effect or the output volume pedal
    // keeps its LED as long as the unit is valid.
    if (view.valid != 0)
        drawHalfSize(g, isOn() ? "Pedal_LED_ON.png" : "Pedal_LED_OFF.png", w / 2 - 12 * s, 174 * s);

    if ((view.flags & unavailableMask) != 0)
    {
        paintUnavailable(g);
        return;
    }

    g.setColour(inkColour);
    const auto name = fromUtf8(view.name);
    // This pedal has its own picture, drawn at full rather than half size, and shows no name
    // plate, category or parameters.
    if ((view.flags & outputVolumeFlag) != 0)
    {
        const auto image = getEmbeddedImage("Pedal_OutputVP.png");
        if (image.isValid())
            g.drawImage(image, {40 * s, 56 * s, static_cast<float>(image.getWidth()) * s,
                                static_cast<float>(image.getHeight()) * s});
        g.setFont(getAppFont(24 * s, juce::Font::bold));
        g.drawText(name, juce::Rectangle<float>(48 * s, 60 * s, 164 * s, 24 * s),
                   juce::Justification::centred, false);
        return;
    }

    // Name plate and name; a double-width effect splits its name over its two halves.
    const char* plate = part == leftHalf    ? "Pedal_NamePlate_Left.png"
                        : part == rightHalf ? "Pedal_NamePlate_Right.png"
                                            : "Pedal_NamePlate.png";
    drawHalfSize(g, plate, part == rightHalf ? 16 * s : 104 * s, 42 * s);
    juce::String shown = name;
    // An odd letter goes to the left half: a name of 7 characters splits into 4 and 3. Both halves
    // must use the same split point, or a letter would be lost or shown twice.
    if (part == leftHalf)
        shown = name.substring(0, (name.length() + 1) / 2);
    else if (part == rightHalf)
        shown = name.substring((name.length() + 1) / 2);
    g.setColour(displayColour);
    g.setFont(getAppFont(15 * s, juce::Font::bold));
    g.drawText(shown, juce::Rectangle<float>(part == rightHalf ? 32 * s : 110 * s, 42 * s, 96 * s, 16 * s),
               juce::Justification::centred, false);
    g.setColour(inkColour);
    if (part == rightHalf && (view.flags & abFlag) != 0)
        g.drawText(view.secondOff != 0 ? "A" : "B", juce::Rectangle<float>(190 * s, 42 * s, 20 * s, 16 * s),
                   juce::Justification::centred, false);
    if (part != rightHalf)
    {
        g.setFont(getAppFont(14 * s, juce::Font::bold));
        g.drawText("[" + fromUtf8(view.categoryName).trim() + "]",
                   juce::Rectangle<float>(10 * s, 42 * s, 96 * s, 15 * s), juce::Justification::centred,
                   true);
    }

    const bool looper = (view.flags & looperFlag) != 0;
    const bool playing = (view.flags & playingFlag) != 0;
    // The left half of a looper never counts as idle, so it shows its looper display even before a
    // recording, while the right half and a single pedal show their parameters.
    const bool looperIdle = view.looperState < 3 && part != leftHalf;
    // Parameters show when neither a looper state nor PLAY claims the space, or while
    // parameterDisplay overrides both. Of the two, PLAY wins over the looper. A single looper in
    // state 4 therefore shows PLAY from paintLooper, and its parameters for a moment after a knob
    // is turned.
    if ((!looper || looperIdle || parameterDisplay) && (!playing || view.on == 0 || parameterDisplay))
        paintParameterRow(g);
    else if (playing && view.on != 0 && !parameterDisplay)
    {
        const juce::Rectangle<float> area(40 * s, 62 * s, 164 * s, 37 * s);
        g.setFont(getAppFont(30 * s, juce::Font::bold));
        g.drawText("PLAY", area, juce::Justification::centred, false);
        g.drawRect(area, 4 * s);
    }
    else
        paintLooper(g);
}

void EffectPedalComponent::paintBody(juce::Graphics& g)
{
    const auto s = static_cast<float>(scale);
    const float w = static_cast<float>(getWidth());
    g.setColour(bodyColour);
    g.fillRoundedRectangle(0, 0, w, 168 * s, 4.0f);
    if (view.valid != 0)
        g.fillRoundedRectangle(25 * s, 204 * s, 190 * s, 48 * s, 4 * s);
    g.setColour(displayColour);
    g.fillRoundedRectangle(10 * s, 36 * s, 220 * s, 66 * s, 4.0f);
    g.setColour(headerLineColour);
    g.drawLine(0, 22 * s, w, 22 * s, 3 * s);

    // The colour stays set for the TYPE caption and the lines beside it, so selecting the pedal
    // tints the whole header.
    g.setColour(selected.load() ? selectedColour : unitColour);
    g.setFont(getAppFont(15 * s, juce::Font::bold));
    g.drawText(juce::String(unitIndex + 1), juce::Rectangle<float>(8 * s, 3 * s, 16 * s, 16 * s),
               juce::Justification::centred, false);
    if (part == rightHalf)
        return;
    g.drawLine(32 * s, 10 * s, 92 * s, 10 * s, 1.0f);
    // The caption and the three short lines below lie inside typeButton's bounds from resized;
    // move them together.
    g.drawText(TRANS("TYPE"), juce::Rectangle<float>(100 * s, 3 * s, 40 * s, 16 * s),
               juce::Justification::centred, false);
    g.drawLine(164 * s, 10 * s, 220 * s, 10 * s, 1.0f);
    for (float dy : {-2.0f, 0.0f, 2.0f})
        g.drawLine(144 * s, 10 * s + dy * s, 156 * s, 10 * s + dy * s, 1.0f);
}

void EffectPedalComponent::paintUnavailable(juce::Graphics& g)
{
    const auto s = static_cast<float>(scale);
    // The order decides the picture: an empty unit first, then a missing effect, and whatever else
    // is in unavailableMask is shown as a process overflow.
    if ((view.flags & emptyUnitFlag) != 0)
    {
        drawHalfSize(g, "Pedal_EmptyUnit.png", 18 * s, 56 * s);
        return;
    }
    g.setColour(inkColour);
    g.drawRoundedRectangle(14 * s, 40 * s, 212 * s, 58 * s, 4 * s, 1.0f);
    g.setFont(getAppFont(15 * s, juce::Font::bold));
    if ((view.flags & missingEffectFlag) != 0)
    {
        drawHalfSize(g, "Pedal_MissingEffect.png", 26 * s, 54 * s);
        g.drawFittedText(TRANS("MISSING EFFECT\nNOT FOUND"),
                         juce::Rectangle<float>(52 * s, 54 * s, 160 * s, 30 * s).toNearestInt(),
                         juce::Justification::centred, 2);
        return;
    }
    drawHalfSize(g, "Pedal_ProcessOverflow.png", 20 * s, 48 * s);
    g.drawText(fromUtf8(view.name), juce::Rectangle<float>(52 * s, 48 * s, 160 * s, 16 * s),
               juce::Justification::centred, true);
    g.drawFittedText(TRANS("PROCESS OVERFLOW CHANGE EFFECT"),
                     juce::Rectangle<float>(52 * s, 64 * s, 160 * s, 30 * s).toNearestInt(),
                     juce::Justification::centred, 2);
}

void EffectPedalComponent::paintParameterRow(juce::Graphics& g)
{
    const auto s = static_cast<float>(scale);
    const float w = static_cast<float>(getWidth());
    for (int i = 0; i < knobCount; ++i)
    {
        const auto* parameter = knobParameter(i);
        if (parameter == nullptr || parameter->name == "Dummy")
            continue;
        // At a width of 240 the columns start at x = 16, 72, 128 and 184, each 42 wide, which puts
        // them roughly above their knobs.
        paintParameter(g, *parameter,
                       {16 * s + static_cast<float>(i) * (w - 16 * s) / 4, 0, 42 * s, 100 * s});
    }
}

float EffectPedalComponent::getValuePosition(const EffectViewParamInfo& parameter) const
{
    int minimum = 0;
    // With this bit set the drawn position is scaled to secondValue, while the knob itself still
    // runs to maxValue.
    int maximum = (parameter.range.flags & 0x8) != 0 ? parameter.range.secondValue : parameter.range.maxValue;
    int value = parameter.value;
    if (parameter.showsTempo)
    {
        minimum = EffectKnobMapping::tempoMinimum;
        maximum = EffectKnobMapping::tempoMaximum;
        value = QV::getInstance().getGlobalSetting(2);
    }
    return static_cast<float>(EffectKnobMapping::positionForValue(value, minimum, maximum));
}

void EffectPedalComponent::paintParameter(juce::Graphics& g, const EffectViewParamInfo& parameter,
                                          juce::Rectangle<float> column)
{
    const auto s = static_cast<float>(scale);
    const float x = column.getX();
    const float cw = column.getWidth();
    // The value's form is chosen in this order: fader, note picture, bold text alone, and
    // otherwise a bar with text below.
    const bool fader = (view.flags & faderFlag) != 0 && (parameter.range.flags & faderExcludedFlags) == 0;
    const float textWidth = fader ? cw * faderTextShare : cw;
    const auto textJustification = fader ? juce::Justification::centredRight : juce::Justification::centred;

    juce::Rectangle<float> nameArea(x, 61 * s, textWidth, 11 * s);
    if (parameter.flag2 != 0)
    {
        g.setColour(inkColour);
        g.fillRect(x, 61 * s, 9 * s, 11 * s);
        g.setColour(displayColour);
        g.setFont(getAppFont(10 * s, juce::Font::bold));
        g.drawText("P", juce::Rectangle<float>(x, 61 * s, 9 * s, 11 * s), juce::Justification::centred,
                   false);
        // Makes room for the 9 px P box and a gap of 1 px, so that the name, or its inverted
        // background, starts beside it.
        nameArea = nameArea.withTrimmedLeft(10 * s);
    }
    if (parameter.flag3 != 0)
    {
        g.setColour(inkColour);
        g.fillRect(nameArea);
        g.setColour(displayColour);
    }
    else
        g.setColour(inkColour);
    g.setFont(getAppFont(13 * s, juce::Font::plain));
    // A long name is squeezed to at most 60 % of its normal width before it is cut short.
    g.drawFittedText(fromUtf8(parameter.name), nameArea.toNearestInt(), textJustification, 1, 0.6f);

    // An inverted name leaves the display colour set, which would make the value invisible against
    // the display.
    g.setColour(inkColour);
    const juce::Rectangle<float> valueText(x, 88 * s, textWidth, 11 * s);
    if (fader)
    {
        paintFader(g, parameter, column);
        g.setFont(getAppFont(13 * s, juce::Font::plain));
        g.drawFittedText(fromUtf8(parameter.valueText), valueText.toNearestInt(), textJustification, 1, 0.6f);
    }
    else if (parameter.glyph != 0)
        paintNoteValue(g, parameter, column);
    else if (parameter.flag1 != 0)
    {
        g.setFont(getAppFont(14 * s, juce::Font::bold));
        g.drawFittedText(fromUtf8(parameter.valueText), valueText.toNearestInt(),
                         juce::Justification::centred, 1, 0.6f);
    }
    else
    {
        g.drawRect(juce::Rectangle<float>(x, 74 * s, 42 * s, 10 * s), 1.0f);
        g.fillRect(juce::Rectangle<float>(x, 74 * s, getValuePosition(parameter) * 42 * s, 10 * s));
        g.setFont(getAppFont(13 * s, juce::Font::plain));
        g.drawFittedText(fromUtf8(parameter.valueText), valueText.toNearestInt(),
                         juce::Justification::centred, 1, 0.6f);
    }
}

void EffectPedalComponent::paintFader(juce::Graphics& g, const EffectViewParamInfo& parameter,
                                      juce::Rectangle<float> column)
{
    const auto s = static_cast<float>(scale);
    // Right of the caption and value, with a gap, so that neither runs into the marks or
    // the handle at any size.
    const float x = column.getX() + column.getWidth() * faderTextShare + juce::jmax(faderGap * s, 2.0f);
    const float right = column.getRight();
    for (int i = 0; i < 5; ++i)
    {
        const float y = 62 * s + static_cast<float>(i) * 35 * s / 4;
        g.drawLine(x, y, right, y, 1.0f);
    }
    // The y axis points down, so the position is inverted. In design pixels the 6 px handle
    // travels from 62 at the maximum to 91 at the minimum, where its lower edge meets the last
    // mark at 97.
    const float handleY = (1.0f - getValuePosition(parameter)) * (35 * s - 6 * s) + 62 * s;
    // On small pedals the gap's two-pixel minimum leaves less than the handle's usual width: at
    // scale 0.5 about 4.3 px remain instead of 5.
    const float handleWidth = juce::jmin(10 * s, right - x);
    const float handleX = right - handleWidth;
    g.fillRect(handleX, handleY, handleWidth, 6 * s);
    g.setColour(displayColour);
    g.fillRect(handleX + 2 * s, handleY + 2 * s, handleWidth - 4 * s, 2 * s);
    // paintParameter draws the value text straight after this and relies on the ink colour.
    g.setColour(inkColour);
}

void EffectPedalComponent::paintNoteValue(juce::Graphics& g, const EffectViewParamInfo& parameter,
                                          juce::Rectangle<float> column)
{
    const auto s = static_cast<float>(scale);
    const int code = parameter.glyph;
    const auto image = noteImageName(code);
    if (image.isEmpty())
    {
        debugLog("Warning: Unknown note value (0x%X)!\n", static_cast<unsigned>(code));
        return;
    }
    drawHalfSize(g, image, column.getX() + 12 * s, 74 * s);
    g.setFont(getAppFont(12 * s, juce::Font::bold));
    // The multiplier applies to the plain quarter note alone: a multiplier of 2 puts "x2" beside
    // the picture, and 0 adds nothing.
    if (code == 0x19 && parameter.multiplier != 0)
        g.drawText("x" + juce::String(parameter.multiplier),
                   juce::Rectangle<float>(column.getX() + 28 * s, 78 * s, 30 * s, 16 * s),
                   juce::Justification::centredLeft, false);
    else if (code == 0x1933 || code == 0x1A33)
        g.drawText("3", juce::Rectangle<float>(column.getX() + 28 * s, 78 * s, 16 * s, 16 * s),
                   juce::Justification::centredLeft, false);
}

void EffectPedalComponent::paintLooper(juce::Graphics& g)
{
    const auto s = static_cast<float>(scale);
    g.setColour(inkColour);
    // Sets the ink colour again before it returns, since the text and frames drawn afterwards
    // depend on it.
    const auto holdBox = [&](juce::Rectangle<float> box)
    {
        g.setColour(inkColour);
        g.fillRect(box);
        g.setColour(displayColour);
        g.setFont(getAppFont(10 * s, juce::Font::bold));
        g.drawText("HOLD", box, juce::Justification::centred, false);
        g.setColour(inkColour);
    };
    // The right half shows a fixed legend for its switch, press for STOP and hold for CLEAR,
    // whatever the looper's state.
    if (part == rightHalf)
    {
        g.setFont(getAppFont(15 * s, juce::Font::bold));
        g.drawText("STOP", juce::Rectangle<float>(42 * s, 72 * s, 80 * s, 20 * s),
                   juce::Justification::centredLeft, false);
        g.drawText("CLEAR", juce::Rectangle<float>(146 * s, 72 * s, 80 * s, 20 * s),
                   juce::Justification::centredLeft, false);
        drawHalfSize(g, "Pedal_Looper_FS.png", 16 * s, 74 * s);
        drawHalfSize(g, "Pedal_Looper_FS.png", 120 * s, 85 * s);
        holdBox({114 * s, 68 * s, 26 * s, 12 * s});
        return;
    }

    const int state = view.looperState;
    // A single pedal moves the state to the left, ending at 180, to leave room for the second
    // switch's legend from 188 on.
    const juce::Rectangle<float> area(part == singlePart ? 16 * s : 40 * s, 62 * s, 164 * s, 37 * s);
    g.setFont(getAppFont(30 * s, juce::Font::bold));
    g.drawText(looperStateText(state, part), area, juce::Justification::centred, false);
    // The arrow points at the switch while nothing runs; a frame marks an active state. paint
    // sends states below 3 here for the left half only.
    if (state < 3 || (state == 8 && part == leftHalf))
        drawHalfSize(g, "Pedal_Looper_FS_Arrow.png", 70 * s, 68 * s);
    else
        g.drawRect(area, 4 * s);
    if (part != singlePart)
        return;
    drawHalfSize(g, "Pedal_Looper_FS_Arrow.png", 192 * s, 74 * s);
    g.setFont(getAppFont(11 * s, juce::Font::bold));
    // Once stopped, the second switch of a single pedal clears when held; in the other states it
    // stops.
    if (state == 8)
    {
        g.drawText("CLEAR", juce::Rectangle<float>(188 * s, 62 * s, 40 * s, 12 * s),
                   juce::Justification::centred, false);
        holdBox({208 * s, 80 * s, 20 * s, 12 * s});
    }
    else
    {
        g.drawText("STOP", juce::Rectangle<float>(188 * s, 62 * s, 40 * s, 12 * s),
                   juce::Justification::centred, false);
        drawHalfSize(g, "Pedal_Looper_FS.png", 212 * s, 74 * s);
    }
}

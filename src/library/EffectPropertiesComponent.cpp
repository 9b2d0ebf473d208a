// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPropertiesComponent.h"

#include "app/AppFont.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "device/QV.h"

#include <algorithm>

namespace
{
// Shows one installed effect as a page with icon, texts and a parameter table. The constructor
// looks the record up once for the fixed parts and returns early when there is none, which leaves
// the table without a model. Afterwards the component acts as the table's model and fetches a
// fresh copy of the parameters for the row count and for each row painted. The effect id is thus
// the link kept to the device's data, with no record pointer stored. The OK button ends the
// surrounding dialog.
const juce::Colour lightText(0xffd4ecf3);
const juce::Colour background(0xff1c2026);
const juce::Colour outline(0xff364250);

juce::String fromUtf8(const std::string& text)
{
    // The length is passed along, so the conversion does not depend on finding a terminating zero.
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}

void setUpLabel(juce::Label& label, juce::Font font, juce::Justification justification, juce::Colour colour)
{
    label.setFont(font);
    label.setJustificationType(justification);
    label.setEditable(false);
    label.setColour(juce::Label::textColourId, colour);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}

/** A copy of the effect's parameter descriptions, taken under the lock that guards the
    device's list; empty when the effect is not there. */
std::vector<EffectParameterInfo> parametersOf(uint32_t effectId)
{
    if (EffectRecord* record = QV::getInstance().findInstalledEffect(effectId))
    {
        std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
        // The return value is copied while the lock is still held; callers then work on their own
        // vector without it.
        return record->parameters;
    }
    return {};
}
} // namespace

EffectPropertiesComponent::EffectPropertiesComponent(uint32_t id) : effectId(id)
{
    icon.setImagePlacement(juce::RectanglePlacement::centred);
    setUpLabel(nameLabel, getAppFont(30.0f, juce::Font::bold), juce::Justification::centredLeft,
               juce::Colours::white);
    nameLabel.setBounds(162, 36, 340, 32);
    setUpLabel(descriptionLabel, getAppFont(12.0f, juce::Font::plain), juce::Justification::topLeft,
               lightText);
    descriptionLabel.setBounds(162, 70, 340, 40);
    okButton.setButtonText(TRANS("OK"));
    okButton.addListener(this);
    parameterList.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(nameLabel);
    addAndMakeVisible(descriptionLabel);
    addAndMakeVisible(okButton);

    EffectRecord* record = QV::getInstance().findInstalledEffect(effectId);
    // An effect that left the pedal's list before the dialog opened shows an empty page.
    if (record == nullptr)
        return;
    nameLabel.setText(fromUtf8(record->getName(true)), juce::dontSendNotification);
    descriptionLabel.setText(fromUtf8(record->description), juce::dontSendNotification);
    if (auto image = record->loadEffectIcon(); image != nullptr && image->isValid())
    {
        // The icon is shown at half its picture's size. A picture one pixel wide would give 0,
        // which is no size to rescale to, hence the minimum of 1 for the image.
        const int w = image->getWidth() / 2;
        const int h = image->getHeight() / 2;
        icon.setImage(image->rescaled(std::max(1, w), std::max(1, h)));
        // The right edge stays at x = 124 whatever the width: a picture 120 pixels wide gives w =
        // 60 and x = 64. That keeps the icon clear of the vertical rule at 144.
        icon.setBounds(124 - w, 40, w, h);
        addAndMakeVisible(icon);
    }
    descriptionLabel.setBounds(162, 70, 340, 36);

    // A list box has one height for all its rows, so the longest explanation sets it for the whole
    // table.
    size_t longest = 0;
    for (const auto& parameter : parametersOf(effectId))
        longest = std::max(longest, parameter.explanation.size());
    // The description ends at 70 + 36 = 106, so the table starts at 116, just where paint draws
    // the horizontal rule.
    parameterList.setBounds(73, descriptionLabel.getBottom() + 10, 428, 168);
    parameterList.setRowHeight(rowHeightFor(longest));
    // From here on the table may ask for rows, so the model is set after the row height and bounds
    // are known.
    parameterList.setModel(this);
    addAndMakeVisible(parameterList);
}

EffectPropertiesComponent::~EffectPropertiesComponent()
{
    okButton.removeListener(this);
    // The table outlives this destructor's body as a member; without its model it can no longer
    // call back into a component that is being taken down.
    parameterList.setModel(nullptr);
}

int EffectPropertiesComponent::rowHeightFor(size_t longestExplanationBytes)
{
    // Every explanation empty would give rows of no height: keep one line.
    const size_t lines = std::max<size_t>(1, (longestExplanationBytes + 74) / 75);
    // 75 bytes need (75 + 74) / 75 = 1 line and 21 pixels, 76 bytes need 2 lines and 42 pixels.
    // Bytes are counted and not characters, so text with accents reaches the next line sooner.
    return static_cast<int>(lines) * 21;
}

int EffectPropertiesComponent::getNumRows()
{
    return static_cast<int>(parametersOf(effectId).size());
}

void EffectPropertiesComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    const auto parameters = parametersOf(effectId);
    // The parameters are read anew here, so the effect may have left the device or have fewer of
    // them than when the table counted its rows; such a row stays blank.
    if (row < 0 || static_cast<size_t>(row) >= parameters.size())
        return;
    const auto& parameter = parameters[static_cast<size_t>(row)];
    const auto name = fromUtf8(parameter.name);
    // This kind of parameter has its name in dark text on a light box, and the pedal mark is not
    // drawn for it even if its flag is set.
    if (parameter.blackback)
    {
        g.setColour(lightText);
        g.fillRect(2, 2, 54, 14);
        g.setColour(background);
        g.setFont(juce::Font());
        g.drawFittedText(name, 2, 3, 54, 12, juce::Justification::centredTop, 1, 0.0f);
    }
    else
    {
        // The mark takes up the first 10 pixels and the name starts at 13, so the two do not
        // overlap.
        if (parameter.pedal)
        {
            g.setColour(lightText);
            g.fillRect(0, 2, 10, 14);
            g.setColour(background);
            g.setFont(juce::Font());
            g.drawText("P", 0, 3, 10, 12, juce::Justification::centred, false);
        }
        g.setColour(lightText);
        g.setFont(getAppFont(13.0f, juce::Font::bold));
        g.drawFittedText(name, 13, 3, 45, 12, juce::Justification::topRight, 1);
    }
    g.setColour(juce::Colours::white);
    g.setFont(getAppFont(13.0f, juce::Font::plain));
    g.drawFittedText(fromUtf8(parameter.explanation), 90, 3, width - 90, 40, juce::Justification::topLeft, 2);
    g.setColour(outline);
    // The line sits on the row's last pixel row and so separates it from the next one.
    g.drawLine(0.0f, static_cast<float>(height - 1), static_cast<float>(width),
               static_cast<float>(height - 1));
}

void EffectPropertiesComponent::buttonClicked(juce::Button* button)
{
    if (button != &okButton)
        return;
    // The dialog is searched for at the click, so the page needs no pointer to it; outside a
    // dialog window the button does nothing. The dialog's result is 1.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(1);
}

void EffectPropertiesComponent::resized()
{
    // Half of the button's 44 pixels is taken off the middle to centre it: in a page 560 pixels
    // wide it starts at 258.
    okButton.setBounds(getWidth() / 2 - 22, getHeight() - 42, 44, 26);
}

void EffectPropertiesComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
    g.setColour(outline);
    // The rule follows the description's lower edge: 116 with an effect, 120 on the empty page,
    // where the label keeps its first height of 40. It runs from 73 to 501, the 428 pixels of the
    // table's width.
    const float y = static_cast<float>(descriptionLabel.getBottom() + 10);
    g.drawLine(73.0f, y, 501.0f, y, 2.0f);
    g.drawLine(144.0f, 29.0f, 144.0f, 278.0f, 2.0f);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPoolInfoComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "device/EffectRecord.h"
#include "device/QV.h"
#include "library/EffectPoolComponent.h"
#include "online/KdlModel.h"

namespace
{
// Fills the panel with one effect's details and turns a click on its button into a load by the
// pool. An id arrives through showEffect, which looks the record up in the connected model's list,
// fills title and labels from it and sets the button by the record's device state. refresh takes
// the same path again with the stored id, but first asks the pool whether that effect is still
// selected. The stored id therefore decides what is displayed, while what gets loaded is the
// pool's own selection.
const juce::Colour labelGrey(0xffa6a6a6);

void setUpLabel(juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(getAppFont(15.0f, juce::Font::plain));
    label.setJustificationType(justification);
    label.setEditable(false);
    label.setColour(juce::Label::textColourId, labelGrey);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}
} // namespace

EffectPoolInfoComponent::EffectPoolInfoComponent(EffectPoolComponent* owningPool) : pool(owningPool)
{
    setUpLabel(descriptionLabel, TRANS("Description"), juce::Justification::topLeft);
    descriptionLabel.setMinimumHorizontalScale(0.8f);
    setUpLabel(versionLabel, TRANS("Version"), juce::Justification::centredLeft);
    addAndMakeVisible(descriptionLabel);
    addAndMakeVisible(versionLabel);

    setEmbeddedButtonImages(loadButton, "EffectInfo_Load_BTN");
    loadButton.setButtonText(TRANS("Load to Device"));
    for (int id : {MtImageButton::textColourNormalId, MtImageButton::textColourOverId,
                   MtImageButton::textColourDownId, MtImageButton::textColourDisabledId})
        loadButton.setColour(id, juce::Colour(0xff2a323f));
    const auto image = getEmbeddedImage("EffectInfo_Load_BTN_OFF.png");
    // The button is half the picture's size in each direction: a 254 x 46 picture gives 127 x 23.
    // A picture that cannot be found leaves it without any area.
    loadButton.setBounds(16, 144, image.getWidth() / 2, image.getHeight() / 2);
    loadButton.addListener(this);
    addAndMakeVisible(loadButton);

    // The button's own text line is centred on the whole picture, arrow head included; a
    // longer translation then runs over the head. The label keeps to the bar's body.
    loadLabel.setText(loadButton.getButtonText(), juce::dontSendNotification);
    loadLabel.setFont(getAppFont(15.0f, juce::Font::bold));
    loadLabel.setJustificationType(juce::Justification::centred);
    loadLabel.setMinimumHorizontalScale(0.5f);
    loadLabel.setBorderSize({});
    loadLabel.setColour(juce::Label::textColourId, juce::Colour(0xff2a323f));
    // The label lies on top of the button and would otherwise take the clicks meant for it.
    loadLabel.setInterceptsMouseClicks(false, false);
    // Without a valid picture the scale below would divide by zero. With a 254 x 46 picture both
    // factors are 0.5, so the text area (26, 2, 222, 42) becomes (13, 1, 111, 21) in button
    // coordinates.
    if (image.isValid())
    {
        const float scaleX = static_cast<float>(loadButton.getWidth()) / static_cast<float>(image.getWidth());
        const float scaleY =
            static_cast<float>(loadButton.getHeight()) / static_cast<float>(image.getHeight());
        loadLabel.setBounds(getLoadButtonTextArea()
                                .toFloat()
                                .transformedBy(juce::AffineTransform::scale(scaleX, scaleY))
                                .getSmallestIntegerContainer()
                                .getIntersection(loadButton.getLocalBounds()));
    }
    // As a child of the button the label is hidden and shown with it, so showEffect has to switch
    // the button alone.
    loadButton.addAndMakeVisible(loadLabel);
}

EffectPoolInfoComponent::~EffectPoolInfoComponent()
{
    loadButton.removeListener(this);
}

void EffectPoolInfoComponent::showEffect(int id)
{
    effectId = id;
    if (id == -1)
    {
        // The labels keep their old text here and are merely hidden; the next effect found
        // overwrites it before they are shown again.
        title = "Effect Info";
        loadButton.setVisible(false);
        descriptionLabel.setVisible(false);
        versionLabel.setVisible(false);
    }
    else if (KdlModel* entry = QV::getInstance().findModelListEntry())
    {
        if (EffectRecord* record = entry->effects.findLocal(static_cast<uint32_t>(id)))
        {
            title = juce::String::fromUTF8(record->name.c_str()) + " [" +
                    juce::String::fromUTF8(record->categoryName.c_str()) + "]";
            versionLabel.setText(juce::String::fromUTF8(record->versionText.c_str()),
                                 juce::dontSendNotification);
            descriptionLabel.setText(juce::String::fromUTF8(record->description.c_str()),
                                     juce::dontSendNotification);
            loadButton.setVisible(true);
            descriptionLabel.setVisible(true);
            versionLabel.setVisible(true);
            // Both states mean that the pedal does not hold the effect, so there is something to
            // load. In any other state the button stays visible but cannot be pressed.
            const int state = record->deviceState;
            loadButton.setEnabled(state == EffectRecord::removedOnDevice ||
                                  state == EffectRecord::notOnDevice);
        }
    }
    // The title is drawn by paint and not by a label, so a change of it shows only after a
    // repaint.
    repaint();
}

void EffectPoolInfoComponent::refresh()
{
    if (effectId == -1)
        return;
    // Going through showEffect(-1) also resets the stored id, so later calls return at once until
    // an effect is shown again.
    if (pool != nullptr && pool->isEffectSelected(effectId))
        showEffect(effectId);
    else
        showEffect(-1);
}

void EffectPoolInfoComponent::buttonClicked(juce::Button* button)
{
    // The id serves here as a sign that an effect is shown; it is not passed on, because the pool
    // loads its whole selection.
    if (button == &loadButton && effectId != -1 && pool != nullptr)
        pool->loadSelectedToDevice();
}

void EffectPoolInfoComponent::resized()
{
    // Only the widths follow the panel. The load button is missing here because the constructor
    // gives it fixed bounds.
    descriptionLabel.setBounds(14, 40, getWidth() - 22, 80);
    versionLabel.setBounds(16, 120, getWidth() - 24, 15);
}

void EffectPoolInfoComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff292f39));
    g.setColour(juce::Colour(0xff36424f));
    g.fillRect(0, 0, getWidth(), 30);
    // The look and feel's table header drawing needs a header component as an argument; this one
    // is never added to the panel and serves for the call alone.
    getLookAndFeel().drawTableHeaderColumn(g, headerForPainting, title, 1, getWidth(), 35, false, false, 0);
}

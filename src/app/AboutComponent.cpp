// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutComponent.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "app/NavBarComponent.h"
#include "device/QV.h"
#include "online/KdlModel.h"

AboutComponent::AboutComponent()
{
    auto& device = QV::getInstance();
    juce::String model = "---";
    if (device.deviceVersion.modelId == QV::emulatorModelId)
        model = "HVB-8";
    else if (const KdlModel* entry = device.findModelListEntry())
        model = juce::String(entry->modelName);

    applicationVersion.setText(
        TRANS("Application Version: {version}").replace("{version}", NavBarComponent::getProgramVersion()),
        juce::dontSendNotification);
    deviceModel.setText(TRANS("Device Model: {version}").replace("{version}", model),
                        juce::dontSendNotification);
    firmwareVersion.setText(TRANS("Firmware Version: {version}")
                                .replace("{version}", juce::String(device.deviceVersion.modelVersion)),
                            juce::dontSendNotification);
    legalNotice.setText(juce::CharPointer_UTF8("\xc2\xa9 KEST. All rights reserved."),
                        juce::dontSendNotification);

    for (auto* label : {&applicationVersion, &deviceModel, &firmwareVersion, &legalNotice})
    {
        label->setColour(juce::Label::textColourId, juce::Colours::white);
        label->setFont(getAppFont(14.0f, juce::Font::plain));
        label->setEditable(false);
        addAndMakeVisible(label);
    }
}

void AboutComponent::resized()
{
    const int h = getHeight();
    applicationVersion.setBounds(152, h - 140, 200, 16);
    deviceModel.setBounds(152, h - 120, 200, 16);
    firmwareVersion.setBounds(152, h - 100, 200, 16);
    legalNotice.setBounds(16, h - 32, 400, 16);
}

void AboutComponent::paint(juce::Graphics& g)
{
    // Should the window give the box more room than the splash covers, the rest is in the
    // splash's own dark colour, where the white lines stay readable.
    g.fillAll(juce::Colour(0xff1c2026));
    const auto splash = getEmbeddedImage("Splash_Quorvel.png");
    if (splash.isValid())
        g.drawImage(splash, juce::Rectangle<float>(0.0f, 0.0f, (float)splash.getWidth() * 0.5f,
                                                   (float)splash.getHeight() * 0.5f));
}

void AboutComponent::paintOverChildren(juce::Graphics& g)
{
    // An edge of its own: without a window manager the box has no frame around it.
    g.setColour(juce::Colour(0xff364250));
    g.drawRect(getLocalBounds(), 1);
}

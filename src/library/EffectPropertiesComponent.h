// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

/** The content of the "Effect Properties" dialog: an effect's icon, name and
    description, and its parameters with their explanations, as the module describes
    them. Name, description, icon and row height are read once; the parameter rows are
    read from the device's effect list on every paint. */
class EffectPropertiesComponent : public juce::Component,
                                  public juce::ListBoxModel,
                                  public juce::Button::Listener
{
public:
    explicit EffectPropertiesComponent(uint32_t effectId);
    ~EffectPropertiesComponent() override;

    /** One 21-pixel line per started 75 bytes of the longest explanation, at least one. */
    static int rowHeightFor(size_t longestExplanationBytes);

    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getDescriptionLabel() { return descriptionLabel; }
    juce::ListBox& getParameterList() { return parameterList; }
    juce::ImageComponent& getIcon() { return icon; }
    juce::TextButton& getOkButton() { return okButton; }

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void buttonClicked(juce::Button*) override;
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    uint32_t effectId;
    juce::ImageComponent icon;
    juce::Label nameLabel;
    juce::Label descriptionLabel;
    juce::TextButton okButton;
    juce::ListBox parameterList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPropertiesComponent)
};

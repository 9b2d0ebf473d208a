// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MtImageButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EffectPoolComponent;

/** The panel under the effect pool's tree: the effect last selected there (name with
    category, description, version) and a "Load to Device" button that loads the pool's
    whole selection. The button is enabled only for effects that are not on the pedal. */
class EffectPoolInfoComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit EffectPoolInfoComponent(EffectPoolComponent* pool);
    ~EffectPoolInfoComponent() override;

    /** Shows the effect with this id of the connected model's list; -1 shows nothing
        ("Effect Info"). An id the list does not hold changes only the stored id. */
    void showEffect(int effectId);
    /** Shows the stored effect again while the pool still has it selected, else nothing. */
    void refresh();

    int getEffectId() const { return effectId; }
    const juce::String& getTitle() const { return title; }
    juce::Label& getDescriptionLabel() { return descriptionLabel; }
    juce::Label& getVersionLabel() { return versionLabel; }
    MtImageButton& getLoadButton() { return loadButton; }
    /** The button's text, laid out in the bar's body beside its arrow head. */
    juce::Label& getLoadLabel() { return loadLabel; }

    /** The body of the load button's pictures (254 x 46), in picture pixels: the text
        goes there, clear of the arrow head on the left. */
    static juce::Rectangle<int> getLoadButtonTextArea() { return {26, 2, 222, 42}; }

    void buttonClicked(juce::Button*) override;
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    int effectId = -1;
    EffectPoolComponent* pool = nullptr;
    juce::String title;
    juce::Label descriptionLabel;
    juce::Label versionLabel;
    MtImageButton loadButton{"loadToDevice"};
    juce::Label loadLabel;
    juce::TableHeaderComponent headerForPainting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPoolInfoComponent)
};

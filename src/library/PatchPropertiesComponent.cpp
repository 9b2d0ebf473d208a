// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchPropertiesComponent.h"

#include "app/AppFont.h"
#include "app/AppProperties.h"
#include "app/QVCharacterRestrictionFilter.h"
#include "device/QV.h"
#include "library/PatchCharacterSets.h"

namespace
{
// Shows one patch record as a form and writes the edits back only on "OK". The constructor fills
// the name and comment editors from the record and the effect list from describeSlots, once.
// buttonClicked then lets applyChanges compare the editors with the record and turns its answer
// into the modal result. The record is held by pointer, so it must outlive the component.
void styleLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(getAppFont(14.0f, juce::Font::bold));
    label.setColour(juce::Label::textColourId, juce::Colour(0xffd4ecf3));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false);
    label.setWantsKeyboardFocus(false);
}

// Gives one line per effect slot of the device. An effect whose effectId is 0, or a slot past the
// last effect, shows its number in brackets, and a wide effect takes a second line with its name
// in brackets. With 4 slots and the effects A (wide) and B, the lines are "A", "(A)", "B" and
// "(4)".
juce::String describeSlots(const PatchRecord& patch)
{
    auto& device = QV::getInstance();
    const int slotCount = device.getMaxEffectSlots();
    juce::String text;
    if (slotCount <= 0)
        return text;
    const auto effects = patch.getEffects(device.effects, device.bypassEffect, device.invalidEffect);
    int lines = 0;
    size_t j = 0;
    // n is the slot number to show and j the index into effects; they drift apart after a wide
    // effect, so neither can stand in for the other. The loop ends by lines, which keeps the text
    // to slotCount lines.
    for (int n = 1; lines < slotCount; ++n)
    {
        if (j < effects.size())
        {
            const auto* effect = effects[j];
            const auto name = juce::String::fromUTF8(effect->getName(true).c_str());
            if (effect->effectId != 0)
                text << name << "\n";
            else
                text << "(" << n << ")\n";
            ++lines;
            // slots may be shorter than effects, hence the test of j. A wide effect on the last
            // line gets no second one, and n steps on so that later numbers still match their
            // slots.
            if (j < patch.slots.size() && patch.slots[j].wide && lines < slotCount)
            {
                text << "(" << name << ")\n";
                ++lines;
                ++n;
            }
            ++j;
        }
        else
        {
            text << "(" << n << ")\n";
            ++lines;
        }
    }
    return text;
}
} // namespace

// The record is read right away, so patchToEdit must not be null.
PatchPropertiesComponent::PatchPropertiesComponent(PatchRecord* patchToEdit) : patch(patchToEdit)
{
    styleLabel(nameLabel, TRANS("Patch Name"));
    styleLabel(commentLabel, TRANS("Comment"));
    styleLabel(effectLabel, TRANS("Effect"));
    for (auto* label : {&nameLabel, &commentLabel, &effectLabel})
        addAndMakeVisible(*label);

    const bool english = readLanguageSetting("en") == "en";
    nameEditor.setText(juce::String::fromUTF8(patch->name.c_str()), false);
    nameEditor.setSelectAllWhenFocused(true);
    // Lets Escape travel on from the field to the dialog, which gives it to "Cancel".
    nameEditor.setEscapeAndReturnKeysConsumed(false);
    nameEditor.setInputRestrictions(10, getPatchNameCharacters());
    addAndMakeVisible(nameEditor);

    commentEditor.setMultiLine(true, true);
    commentEditor.setReturnKeyStartsNewLine(true);
    commentEditor.setText(juce::String::fromUTF8(patch->comment.c_str()), false);
    commentEditor.setSelectAllWhenFocused(true);
    // The last argument of setInputFilter hands the filter to the editor, which deletes it. Only
    // the English setting passes the comment character set.
    if (english)
        commentEditor.setInputFilter(
            new QVCharacterRestrictionFilter(200, getPatchCommentCharacters(), false), true);
    else
        commentEditor.setInputFilter(new QVCharacterRestrictionFilter(200, {}, true), true);
    addAndMakeVisible(commentEditor);

    effectEditor.setMultiLine(true, false);
    effectEditor.setReadOnly(true);
    effectEditor.setText(describeSlots(*patch), false);
    addAndMakeVisible(effectEditor);

    okButton.setButtonText(TRANS("OK"));
    cancelButton.setButtonText(TRANS("Cancel"));
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    okButton.addListener(this);
    cancelButton.addListener(this);
    // Return stays with the fields: the comment takes it as a new line.
    setKeyButtons(cancelButton, nullptr);
}

// Each field is written only when its text differs, so a second call without further edits returns
// false.
bool PatchPropertiesComponent::applyChanges()
{
    bool changed = false;
    const auto name = nameEditor.getText().toStdString();
    const auto comment = commentEditor.getText().toStdString();
    if (name != patch->name)
    {
        patch->name = name;
        changed = true;
    }
    if (comment != patch->comment)
    {
        patch->comment = comment;
        changed = true;
    }
    return changed;
}

void PatchPropertiesComponent::resized()
{
    nameLabel.setBounds(16, 26, 80, 14);
    commentLabel.setBounds(16, 66, 80, 14);
    effectLabel.setBounds(16, 148, 80, 14);
    nameEditor.setBounds(108, 21, 208, 26);
    commentEditor.setBounds(108, 61, 208, 68);
    effectEditor.setBounds(108, 143, 208, 145);
    // The buttons hang from the bottom edge while the fields are fixed from the top. The effect
    // list ends at 143 + 145 = 288, so the dialog must be at least 330 high for the buttons to
    // stay below it.
    okButton.setBounds(108, getHeight() - 42, 44, 26);
    cancelButton.setBounds(198, getHeight() - 42, 80, 26);
}

void PatchPropertiesComponent::buttonClicked(juce::Button* button)
{
    // 1 means that the record was changed; "OK" without an edit ends with 0, just as "Cancel"
    // does.
    if (button == &okButton)
        endModal(applyChanges() ? 1 : 0);
    else if (button == &cancelButton)
        endModal(0);
}

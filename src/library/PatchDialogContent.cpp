// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/PatchDialogContent.h"

// Paints a dialog's background and turns Escape and Return into clicks on the buttons given to
// setKeyButtons. Until that call both pointers are null and the keys pass on unused. The buttons
// are not owned, so they must live as long as keys can arrive.
void PatchDialogContent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c2026));
}

bool PatchDialogContent::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && escapeButton != nullptr)
    {
        escapeButton->triggerClick();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey && returnButton != nullptr)
    {
        returnButton->triggerClick();
        return true;
    }
    return false;
}

void PatchDialogContent::setKeyButtons(juce::Button& onEscape, juce::Button* onReturn)
{
    escapeButton = &onEscape;
    returnButton = onReturn;
}

void PatchDialogContent::endModal(int result)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

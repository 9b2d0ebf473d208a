// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the patch dialogs' contents share: the dialog background, Escape as a click on
    the cancelling button and, where one is given, Return as a click on the confirming
    button (both delivered asynchronously), and the end of the window's modal state. */
class PatchDialogContent : public juce::Component
{
public:
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;

protected:
    /** returnButton may be null: Return is then not consumed (a field may want it). */
    void setKeyButtons(juce::Button& escapeButton, juce::Button* returnButton);
    /** Ends the modal state of the dialog window around this content with result. */
    void endModal(int result);

private:
    juce::Button* escapeButton = nullptr;
    juce::Button* returnButton = nullptr;
};

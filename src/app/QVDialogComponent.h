// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's small message box: a dark panel 352 pixels wide with one wrapped,
    centred message and, when asked, an "OK" button.

    Without the button it is a busy notice that stays until the code that opened it
    cancels the modal components (or the user presses Escape). */
class QVDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    QVDialogComponent(juce::String message, bool withOkButton);

    /** Opens content (ownership passes to the window) in a modal dialog window that
        runs asynchronously, 352 x height, with the given (already translated) title. */
    static void launch(QVDialogComponent* content, juce::String title, int height);

    /** True for a modal component that tells the user something and waits to be read: a
        dialog of this class with its "OK" button, or a message box with one button. */
    static bool isNoticeToRead(juce::Component* modal);

    /** Ends every open modal component (busy notices, pickers, questions, menus) except
        the notices to read: a failure told to the user stays until its "OK" is pressed. */
    static void closeAllButNoticesToRead();

    /** The text shown; a busy notice may change it while it is open (progress). */
    const juce::String& getMessage() const { return message; }
    void setMessage(juce::String newMessage);

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;

private:
    juce::TextButton okButton;
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVDialogComponent)
};

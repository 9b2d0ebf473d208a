// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVNoticeToRead.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's small message box: a dark panel 352 pixels wide with one wrapped,
    centred message and, when asked, an "OK" button.

    With the button it tells a result or a failure, which waits for its "OK"; without
    it it is a busy notice that stays until the code that opened it cancels the modal
    components (or the user presses Escape). */
class QVDialogComponent : public juce::Component, public juce::Button::Listener, public QVNoticeToRead
{
public:
    /** withOkButton: a told result or failure (with "OK"), else a busy notice. */
    QVDialogComponent(juce::String message, bool withOkButton);

    /** Opens content (ownership passes to the window) in a modal dialog window that
        runs asynchronously, 352 x height, with the given (already translated) title; taller
        when its message needs more (heightFor). While launches are held (below) it opens
        once the hold ends. Dialogs open one at a time on the screen, the newest in front
        (ModalWindowStack). */
    static void launch(QVDialogComponent* content, juce::String title, int height);

    /** The same for any content of width x height (the firmware updater's progress). */
    static void launchWindow(juce::Component* content, juce::String title, int width, int height);

    /** The least height at which the message, wrapped as paint wraps it in the current
        language's font, ends above the "OK" button (or the bottom edge of a busy notice). */
    static int heightFor(const juce::String& message, bool withOkButton);

    /** Holds the launches while the main window is built: opened then, a notice would lie
        under the window once it shows itself and brings itself to the front, and the
        program would look frozen behind it. Holds nest; the last release opens the held
        notices, in order, from the message loop, and brings the modal window then in
        front above the main window, with the keyboard. Message thread only. */
    static void holdLaunches();
    static void releaseHeldLaunches();

    /** True for a modal component that tells the user something and waits to be read: a
        dialog whose content tells a result (QVNoticeToRead), or a message box with one
        button (a question has two or more). */
    static bool isNoticeToRead(juce::Component* modal);

    /** Ends every open modal component (busy notices, pickers, questions, menus) except
        the notices to read: a failure told to the user stays until its "OK" is pressed. */
    static void closeAllButNoticesToRead();

    /** Return or Space: the keys that press a notice's "OK" wherever in it the keyboard is. */
    static bool isOkKey(const juce::KeyPress& key);

    /** The text shown; a busy notice may change it while it is open (progress). */
    const juce::String& getMessage() const { return message; }
    void setMessage(juce::String newMessage);

    void paint(juce::Graphics&) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress&) override;
    void buttonClicked(juce::Button*) override;
    bool tellsResultToRead() const override { return tellsResult; }

private:
    juce::TextButton okButton;
    juce::String message;
    const bool tellsResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QVDialogComponent)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Opens every modal window of the program the one way that works here: the dark dialog
    window with its 24-pixel title bar of ours, not resizable, closed by Escape and the
    content's own buttons (and a close button where asked), centred on the screen, the content at its own
   size, shown on the screen before it turns modal, and then put alone on the screen (ModalWindowStack). When
   the window comes, or comes back, the keyboard goes to the content's first control (a notice's "OK", a
   question's first field). */
class ModalWindowLauncher
{
public:
    struct Options
    {
        /** Already translated. */
        juce::String title;
        /** The content's size, without the title bar; 0 keeps the size the content has. */
        int width = 0;
        int height = 0;
        /** Behind the content, where it leaves the window uncovered. */
        juce::Colour background{0xff1c2026};
        /** A close button in the title bar (a window of settings); else only Escape and
            the content's own buttons close it. */
        bool withCloseButton = false;
        /** The window system's title bar in place of ours (the about box). */
        bool nativeTitleBar = false;
        /** Takes the keyboard when the window comes; nullptr: the content, or its first
            control when the content takes no keys itself. */
        juce::Component* keyboardTarget = nullptr;
        /** Runs once the window has gone, whoever closed it, with what it ended with. */
        std::function<void(int result)> onClosed;
    };

    /** Opens content (ownership passes to the window) modally without waiting; the window
        deletes itself when its modal state ends. */
    static juce::DialogWindow* launchAsync(juce::Component* content, Options options);

    /** Opens content the same way and waits in a modal loop until it closes; returns what
        the content ended the modal state with. */
    static int runModal(juce::Component* content, Options options);

private:
    static std::unique_ptr<juce::DialogWindow> build(juce::Component* content, const Options& options);
};

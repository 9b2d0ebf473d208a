// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Keeps the program's modal windows (notices, message boxes, questions, the firmware
    updater, however they were opened) from lying over one another: only the newest
    stands on the screen, above the others and with the keyboard; the older ones wait
    off the screen and come back, newest first, as those above them close.

    Only the newest modal window takes clicks, and the framework restacks several modal
    windows upside down on X11 (at every click into a blocked window), so two on the
    screen at once would show one that cannot be closed by its own button. With one on
    the screen every notice is whole, and its "OK" is the one that works.

    When the last of them closes while it had the keyboard, the keyboard goes back to the
    program's window beneath: without a window manager it would go to nobody, and the
    program's shortcuts would do nothing until the window is clicked.

    While a window stands in front, nothing beneath it keeps the keyboard: what takes it
    there gives it back to the window in front at once.

    The keyboard is taken only while the program is the active one: a notice that comes
    while the user types in another program waits for the user to come back for it.

    Menus and other modal components that are not windows of their own are left alone,
    as is a window's content that turns modal inside it. Message thread only. */
class ModalWindowStack : private juce::FocusChangeListener,
                         private juce::Timer,
                         public juce::DeletedAtShutdown
{
public:
    /** Puts the newest modal window alone on the screen now, and from then on watches:
        a window that opens or closes is seen within 50 ms, and at once where the focus
        moves. Called as the main window is built, and right after a window of the
        program's own opens, so that no moment shows two. */
    static void update();

    /** Brings the modal window on the screen above every other window and gives it the
        keyboard, as after the main window came up over it. */
    static void raiseFront();

    /** Paints again what lies under a screen area that a window of the program's, which this
        stack does not arrange (a menu), has just left: now and once more at the next tick. */
    static void repaintWhereItStood(juce::Rectangle<int> screenArea);

    /** Whether the keyboard is the program's to move: no other program has it. */
    static bool programIsActive();

    /** Number of modal windows waiting off the screen for their turn. */
    static int getNumWaiting();

    ~ModalWindowStack() override;

private:
    ModalWindowStack();
    static ModalWindowStack& get();

    void arrange();
    void uncover(juce::Rectangle<int> screenArea);
    void repaintUncovered();
    void bringForward(juce::TopLevelWindow& window, juce::Component* toFocus);
    void giveKeyboardBack();
    void globalFocusChanged(juce::Component*) override;
    void timerCallback() override;

    /** A window off the screen, and what had the keyboard in it when it went. */
    struct Waiting
    {
        juce::Component::SafePointer<juce::TopLevelWindow> window;
        juce::Component::SafePointer<juce::Component> focused;
    };
    std::vector<Waiting> waiting;
    juce::Component::SafePointer<juce::TopLevelWindow> front;
    // Ticks left in which the front window is given the keyboard again if it has not
    // got it: a window manager may map a window after the first request.
    int focusTriesLeft = 0;
    bool repaintPending = false;
    // The front window is being put on the screen again (raiseFront).
    bool puttingBack = false;
    // The front window's place, and what windows that went left to paint again.
    juce::Rectangle<int> frontBounds, uncovered;
    int uncoveredRepaints = 0;
    // Whether the front window had the keyboard when last seen, and the ticks left in which
    // the window beneath is given it back after the last modal window closed.
    bool frontHadKeyboard = false;
    int giveBackTriesLeft = 0;
    /** The window that stood in front until it closed: it may still be on the screen, and
        hold the keyboard, for a moment before it is deleted, so it never counts as the
        window the keyboard went back to. */
    juce::Component::SafePointer<juce::TopLevelWindow> closedFront;
    // What takes the keyboard in the front window when it came back; nullptr: the window.
    juce::Component::SafePointer<juce::Component> focusTarget;

    JUCE_DECLARE_NON_COPYABLE(ModalWindowStack)
};

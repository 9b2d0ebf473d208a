// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct _XDisplay;

/** A window of another program on the test's screen: it talks to the X server over a
    connection of its own, so the server sees it as a client apart from the program's. */
class OtherProgramWindow
{
public:
    OtherProgramWindow();
    ~OtherProgramWindow();

    /** False when the screen could not be reached. */
    bool isOpen() const { return display != nullptr; }

    /** Gives the keyboard to this window, as a user clicking into it does. */
    void takeKeyboard();

    /** Gives the keyboard to a window of the program's, as a user coming back to it does. */
    void giveKeyboardTo(void* nativeWindow);

    /** Whether the server has this window holding the keyboard. */
    bool hasKeyboard() const;

    OtherProgramWindow(const OtherProgramWindow&) = delete;
    OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};

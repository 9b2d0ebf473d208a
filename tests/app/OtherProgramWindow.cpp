// SPDX-License-Identifier: GPL-3.0-or-later
#include "OtherProgramWindow.h"

#include <X11/Xlib.h>

// Opens an X connection separate from the one the tested program uses, maps a plain window on it,
// and moves the input focus between that window and others on the same server. When no display can
// be opened, the methods return early and hasKeyboard reports false.
OtherProgramWindow::OtherProgramWindow() : display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        return;
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 1200, 700, 300, 200, 0,
                                 BlackPixel(display, screen), WhitePixel(display, screen));
    XMapWindow(display, window);
    XSync(display, False);
}

OtherProgramWindow::~OtherProgramWindow()
{
    if (display == nullptr)
        return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

void OtherProgramWindow::takeKeyboard()
{
    giveKeyboardTo(reinterpret_cast<void*>(window));
}

void OtherProgramWindow::giveKeyboardTo(void* nativeWindow)
{
    if (display == nullptr)
        return;
    XSetInputFocus(display, (Window) reinterpret_cast<unsigned long>(nativeWindow), RevertToParent,
                   CurrentTime);
    // XSetInputFocus only queues the request. XSync waits until the server has processed it, so a
    // later hasKeyboard asks about the new state.
    XSync(display, False);
}

bool OtherProgramWindow::hasKeyboard() const
{
    if (display == nullptr)
        return false;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display, &focused, &revert);
    return focused == window;
}

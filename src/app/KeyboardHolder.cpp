// SPDX-License-Identifier: GPL-3.0-or-later
// The one file that asks the window system itself: the framework's own word (whether the
// program is in the foreground) stays true on X11 after another program took the keyboard.
// Built without the shared precompiled header, which lacks the window system's headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/KeyboardHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool KeyboardHolder::isAnotherProgram()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;
    auto* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    ::Window focused = 0;
    int revert = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xGetInputFocus(display, &focused, &revert);
    }
    if (focused == None || focused == PointerRoot || focused == x->xDefaultRootWindow(display))
        return false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (juce::ComponentPeer::getPeer(i)->isFocused())
            return false;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Shows a pop-up menu and runs what its choice asks for once the menu has ended: its window
    has gone and what lay beneath it is painted again, and the choice runs from the message
    loop, outside the framework's modal callbacks. A notice the choice opens keeps the
    keyboard (ModalWindowStack), so that its "OK" takes the first Return. */
class MenuChoice
{
public:
    /** onChosen runs from the message loop with the chosen item's id; not at all when the
        menu was dismissed without a choice. Message thread only. */
    static void showAsync(juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                          std::function<void(int)> onChosen);
};

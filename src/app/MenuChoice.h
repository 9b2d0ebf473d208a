// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Shows a pop-up menu and runs what its choice asks for once the menu has ended: its window
    has gone, what lay beneath it is painted again, and the framework has handed the keyboard
    back to what had it before the menu. A notice or dialog the choice opens then takes the
    keyboard after all of that, so that its "OK" takes the first Return. */
class MenuChoice
{
public:
    /** onChosen runs from the message loop with the chosen item's id; not at all when the
        menu was dismissed without a choice. Message thread only. */
    static void showAsync(juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                          std::function<void(int)> onChosen);
};

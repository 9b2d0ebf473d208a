// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

/** The program's dialog windows that are open, the oldest first: the modal ones, also
    those that wait off the screen for their turn behind a newer one (ModalWindowStack),
    then any others on the screen. */
inline std::vector<juce::DialogWindow*> openDialogWindows()
{
    std::vector<juce::DialogWindow*> windows;
    auto add = [&windows](juce::Component* component)
    {
        if (auto* window = dynamic_cast<juce::DialogWindow*>(component))
            if (std::find(windows.begin(), windows.end(), window) == windows.end())
                windows.push_back(window);
    };
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        add(modal->getModalComponent(i));
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        add(desktop.getComponent(i));
    return windows;
}

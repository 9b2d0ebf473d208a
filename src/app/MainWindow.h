// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPageSet.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's only top-level window: installs the look and feel, owns the main
    content component, carries the menus "File", "Edit", "Help" and routes key presses
    to the application command manager. Message thread only. */
class MainWindow : public juce::DocumentWindow, public juce::MenuBarModel
{
public:
    /** The "Quit" item of the "File" menu. */
    static constexpr int menuItemQuit = 102;

    /** Builds, sizes (to the content, 1280 x 700), centres and shows the window; the
        content gets its pages from makePages. */
    MainWindow(const juce::String& name, QVPageFactory makePages);
    ~MainWindow() override;

    juce::StringArray getMenuBarNames() override;
    /** Asked each time a menu opens, so "Edit" follows the model connected then. */
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;
    void menuBarActivated(bool isActive) override;

    void closeButtonPressed() override;
    void resized() override;

    /** The minimum and maximum size of the window. */
    static constexpr int minimumWidth = 1140, minimumHeight = 640, maximumSize = 32768;

private:
    JUCE_DECLARE_NON_COPYABLE(MainWindow)
};

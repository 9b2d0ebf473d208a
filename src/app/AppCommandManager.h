// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application command manager: created on the first call, deleted by the main
    window's destructor (deleteApplicationCommandManager); a later call makes a new one.
    Whatever is left at process exit is deleted then. Message thread only. */
juce::ApplicationCommandManager& getApplicationCommandManager();

/** Deletes the command manager if there is one. */
void deleteApplicationCommandManager();

/** The ids of the application commands shown in the menus and carried out by the main
    content component. */
namespace AppCommandIds
{
enum : juce::CommandID
{
    cmdAbout = 0x2100,
    cmdPreferences = 0x2101,
    cmdManual = 0x2102,
    cmdDeviceSettings = 0x2103,
    cmdUpdateHistory = 0x2104,
    cmdAllInitialize = 0x2105,
    cmdUndo = 0x3100
};
} // namespace AppCommandIds

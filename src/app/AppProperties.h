// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The program's one settings object.

    It is created on first use and lives until the process ends, because the server
    connection's and the device's threads read it (the language) until then; the
    application never deletes it, it only flushes it at shutdown. The framework's
    property set guards its values with its own lock; other threads only read. */
juce::ApplicationProperties& getAppProperties();

/** The storage parameters of the settings file: "KEST Quorvel.settings" in the folder
    "KEST Quorvel" of the user's configuration folder, XML. The file is saved 3000 ms
    after a change by the program's SettingsSaver, not by the framework. */
juce::PropertiesFile::Options getAppPropertiesOptions();

/** Gives the settings object its storage parameters and opens it (before any other use;
    message thread). */
void configureAppProperties();

/** Writes a pending change to the settings file now; false when it could not be written. */
bool flushAppProperties();

/** Called on the message thread with the settings file when a save of a change failed,
    once until a save succeeds again; replaces the handler set before. */
void setAppPropertiesSaveFailureHandler(std::function<void(const juce::File&)> handler);

/** The start told the user that the settings cannot be saved: a failed save says nothing
    more until a save has succeeded. */
void noteAppPropertiesSaveFailureTold();

/** The setting "language", or fallback when it is absent. Safe on any thread. */
juce::String readLanguageSetting(const juce::String& fallback);

/** Keys of the settings file. */
namespace SettingsKeys
{
inline constexpr const char* language = "language";
inline constexpr const char* notifyNewApp = "notifyNewApp";
inline constexpr const char* notifyNewFirmware = "notifyNewFirmware";
/** The default of "language" where the program tells "not set" from a value. */
inline constexpr const char* languageNotSet = "<nonexist>";
} // namespace SettingsKeys

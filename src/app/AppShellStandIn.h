// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

// Temporary local versions of the application font and the settings object, used until
// the application object's own versions are merged in. Same names and meaning.

/** The settings object of the program. */
inline juce::ApplicationProperties& getAppProperties()
{
    static juce::ApplicationProperties properties;
    static const bool configured = []
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "KEST Quorvel";
        options.filenameSuffix = "settings";
        options.folderName = "KEST Quorvel";
        options.osxLibrarySubFolder = "Application Support";
        options.millisecondsBeforeSaving = 3000;
        properties.setStorageParameters(options);
        return true;
    }();
    juce::ignoreUnused(configured);
    return properties;
}

/** The application font: "Arial", or "MS Gothic" while the language is "ja". */
inline juce::Font getAppFont(float height, int styleFlags)
{
    auto* settings = getAppProperties().getUserSettings();
    const auto language =
        settings != nullptr ? settings->getValue("language", "<nonexist>") : juce::String("<nonexist>");
    return juce::Font(language == "ja" ? "MS Gothic" : "Arial", height, styleFlags);
}

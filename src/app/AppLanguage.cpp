// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppLanguage.h"

#include "app/AppFolders.h"
#include "app/AppProperties.h"

// Settles which language the program starts in and turns a language into the framework's
// process-wide text mappings. The marker default tells an absent setting from a stored one.
juce::String chooseAndStoreLanguage()
{
    auto language = readLanguageSetting(SettingsKeys::languageNotSet);
    if (language == SettingsKeys::languageNotSet)
        language = juce::String(getDefaultLanguage());
    if (auto* settings = getAppProperties().getUserSettings())
        settings->setValue(SettingsKeys::language, language);
    return language;
}

bool installTranslationsFor(const juce::String& language)
{
    if (language == "ja")
    {
        const juce::String path(getTranslationFilePath());
        // juce::File expects an absolute path, so the text is checked before a File is made from
        // it.
        if (path.isNotEmpty() && juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile())
        {
            // The framework takes ownership of the mappings and deletes the previous ones.
            juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(juce::File(path), false));
            return true;
        }
    }
    juce::LocalisedStrings::setCurrentMappings(nullptr);
    return false;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppProperties.h"

juce::ApplicationProperties& getAppProperties()
{
    // Never destroyed: detached loader threads of the server connection may still ask
    // for the language while the process ends.
    static auto* properties = new juce::ApplicationProperties();
    return *properties;
}

juce::PropertiesFile::Options getAppPropertiesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KEST Quorvel";
    options.filenameSuffix = "settings";
    // On Linux the framework would put an empty folder name at "~/.KEST Quorvel";
    // the user's configuration folder is where settings belong here.
    options.folderName = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                             .getChildFile("KEST Quorvel")
                             .getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = nullptr;
    return options;
}

void configureAppProperties()
{
    getAppProperties().setStorageParameters(getAppPropertiesOptions());
}

void flushAppProperties()
{
    if (auto* settings = getAppProperties().getUserSettings())
        settings->saveIfNeeded();
}

juce::String readLanguageSetting(const juce::String& fallback)
{
    auto* settings = getAppProperties().getUserSettings();
    return settings != nullptr ? settings->getValue(SettingsKeys::language, fallback) : fallback;
}

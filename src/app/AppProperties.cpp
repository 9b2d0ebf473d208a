// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppProperties.h"

#include "app/SettingsSaver.h"

namespace
{
SettingsSaver& getSettingsSaver()
{
    // Kept as long as the settings object, which is never destroyed either.
    static auto* saver = new SettingsSaver([] { return getAppProperties().getUserSettings(); });
    return *saver;
}
} // namespace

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
    // Never by the framework: its delayed save drops a failed write's result, and it
    // writes past the program's one writer of user files. SettingsSaver saves instead.
    options.millisecondsBeforeSaving = -1;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = nullptr;
    return options;
}

void configureAppProperties()
{
    getAppProperties().setStorageParameters(getAppPropertiesOptions());
    if (auto* settings = getAppProperties().getUserSettings())
        getSettingsSaver().watch(*settings);
}

bool flushAppProperties()
{
    auto* settings = getAppProperties().getUserSettings();
    if (settings == nullptr)
        return true;
    getSettingsSaver().watch(*settings);
    return getSettingsSaver().saveNow(*settings);
}

void setAppPropertiesSaveFailureHandler(std::function<void(const juce::File&)> handler)
{
    getSettingsSaver().setFailureHandler(std::move(handler));
}

void noteAppPropertiesSaveFailureTold()
{
    getSettingsSaver().failureAlreadyTold();
}

juce::String readLanguageSetting(const juce::String& fallback)
{
    auto* settings = getAppProperties().getUserSettings();
    return settings != nullptr ? settings->getValue(SettingsKeys::language, fallback) : fallback;
}

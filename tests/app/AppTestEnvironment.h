// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AppProperties.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A registry file and an install folder of the test's own, and fresh settings in the
    test's temporary home; restores the environment and the translations afterwards. */
class AppTestEnvironment
{
public:
    AppTestEnvironment()
    {
        folder.getFile().createDirectory();
        setenv("QUORVEL_REGISTRY_FILE", registryFile().getFullPathName().toRawUTF8(), 1);
        configureAppProperties();
        getAppProperties().getUserSettings()->clear();
        flushAppProperties();
    }

    ~AppTestEnvironment()
    {
        unsetenv("QUORVEL_REGISTRY_FILE");
        folder.getFile().deleteRecursively();
        juce::LocalisedStrings::setCurrentMappings(nullptr);
    }

    juce::File registryFile() const { return folder.getFile().getChildFile("registry"); }
    juce::File installFolder() const { return folder.getFile().getChildFile("install"); }

    void writeRegistry(const juce::String& text) const
    {
        registryFile().replaceWithText(text, false, false, "\n");
    }

    /** A translation file in the install folder, and the registry pointing at it. */
    void installJapaneseTranslation(const juce::String& language = "ja") const
    {
        auto file = installFolder().getChildFile("Localization").getChildFile("strings.trans");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(
            juce::String::fromUTF8("language: Japanese\n"
                                   "\"No Device Found\" = \"\xe3\x83\x87\xe3\x83\x90\xe3\x82\xa4"
                                   "\xe3\x82\xb9\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe"
                                   "\xe3\x81\x9b\xe3\x82\x93\"\n"),
            false, false, "\n");
        writeRegistry("InstallPath=" + installFolder().getFullPathName() + "\nlanguage=" + language + "\n");
    }

private:
    juce::TemporaryFile folder;
};

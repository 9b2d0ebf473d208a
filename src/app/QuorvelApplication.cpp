// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuorvelApplication.h"

#include "app/AppLanguage.h"
#include "app/AppProperties.h"
#include "app/QVDialogComponent.h"
#include "app/UserStorageCheck.h"
#include "online/ServerConnection.h"

#include <cstdio>

QuorvelApplication::QuorvelApplication() = default;

QuorvelApplication::~QuorvelApplication()
{
    mainWindow = nullptr;
}

void QuorvelApplication::initialise(const juce::String& commandLine)
{
    (void)commandLine;
    configureAppProperties();

    instanceLock = std::make_unique<SingleInstanceLock>(SingleInstanceLock::getDefaultLockFile());
    if (!instanceLock->isHeld())
    {
        // Another copy runs for this user; it ignores later starts, so just go.
        instanceLock = nullptr;
        quit();
        return;
    }

    // Before anything reads the settings: a damaged file is put aside first.
    const auto storageFindings = checkUserStorage();
    // A preference changed now would otherwise be gone at the next start without a word.
    setAppPropertiesSaveFailureHandler(
        [](const juce::File& file)
        {
            QVDialogComponent::launch(
                new QVDialogComponent(
                    TRANS("The settings could not be saved. Changed preferences are kept only "
                          "until the program ends:") +
                        "\n" + file.getFullPathName(),
                    true),
                TRANS("KEST Quorvel"), 188);
        });

    const auto language = chooseAndStoreLanguage();
    installTranslationsFor(language);
    ServerConnection::getInstance().setLanguageSetting(
        [] { return readLanguageSetting(SettingsKeys::languageNotSet).toStdString(); });

    prepareDevice();

    mainWindow = std::make_unique<MainWindow>(getApplicationName(), [this] { return makePages(); });

    // Said once, now, rather than found out when a save fails later.
    if (!storageFindings.isEmpty())
        QVDialogComponent::launch(new QVDialogComponent(storageFindings.joinIntoString("\n\n"), true),
                                  TRANS("KEST Quorvel"), 124 + 64 * storageFindings.size());
}

void QuorvelApplication::shutdown()
{
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // No window is left to tell it in.
    setAppPropertiesSaveFailureHandler(nullptr);
    if (!flushAppProperties())
        std::fprintf(stderr, "The settings could not be saved to %s\n",
                     getAppPropertiesOptions().getDefaultFile().getFullPathName().toRawUTF8());
    instanceLock = nullptr;
}

void QuorvelApplication::systemRequestedQuit()
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        new AsyncQuitRetrier();
        return;
    }
    quit();
}

void QuorvelApplication::AsyncQuitRetrier::timerCallback()
{
    stopTimer();
    delete this;
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

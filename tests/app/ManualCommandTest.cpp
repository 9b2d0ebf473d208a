// SPDX-License-Identifier: GPL-3.0-or-later
// Help's manual item: the installed manual of the language is handed to the desktop's
// viewer; without one the user is told where it was looked for.
#include "AppTestEnvironment.h"
#include "ContainerFixture.h"
#include "FakeOpener.h"
#include "app/AppCommandManager.h"
#include "app/AppFolders.h"
#include "app/QVDialogComponent.h"

namespace
{
QVDialogComponent* openNotice()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(i)))
            if (auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                return notice;
    return nullptr;
}
} // namespace

TEST_F(ContainerTest, ManualOpensWhenInstalledAndIsToldWhenNot)
{
    AppTestEnvironment environment;
    environment.writeRegistry("InstallPath=" + environment.installFolder().getFullPathName() + "\n");
    serve({});
    makeContainer();
    FakeOpener opener;
    const juce::ApplicationCommandTarget::InvocationInfo manualItem(AppCommandIds::cmdManual);

    struct Case
    {
        const char* language;
        const char* folder;
    };
    for (const auto& c : {Case{"en", "documentation/en"}, Case{"ja", "documentation/jp"}})
    {
        SCOPED_TRACE(c.language);
        appSettings().setValue("language", c.language);
        const juce::File manual(juce::String(getManualPath(c.language)));
        ASSERT_TRUE(manual.isAChildOf(environment.installFolder().getChildFile(c.folder)));

        ASSERT_TRUE(content->perform(manualItem));
        ASSERT_TRUE(pumpUntil([] { return openNotice() != nullptr; }, 10000)) << "a missing manual is told";
        EXPECT_EQ(openNotice()->getMessage(),
                  "No manual is installed. It is looked for here:\n" + manual.getFullPathName());
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([] { return openNotice() == nullptr; }, 10000));
        EXPECT_FALSE(opener.record().exists()) << "nothing to open";
    }

    // Installed, it goes to the viewer without a word.
    appSettings().setValue("language", "en");
    const juce::File manual(juce::String(getManualPath("en")));
    ASSERT_TRUE(manual.getParentDirectory().createDirectory());
    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));
    ASSERT_TRUE(content->perform(manualItem));
    EXPECT_EQ(opener.waitForArguments(1), juce::StringArray(manual.getFullPathName()));
    pumpFor(200);
    EXPECT_EQ(openNotice(), nullptr);
}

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
// Runs Help commands through the content component and checks what came of them, either in the
// arguments the fake opener recorded or in the notice the user would see. This helper and
// noticesSaying both search the open modal components for a dialog window whose content is a
// QVDialogComponent, so other modal windows are passed over. A case that raised a notice cancels
// it and pumps messages until openNotice returns null, which keeps a leftover dialog from being
// taken for the next case's answer.
QVDialogComponent* openNotice()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(i)))
            if (auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                return notice;
    return nullptr;
}
/** The open notices whose message begins with the text. */
int noticesSaying(const juce::String& text)
{
    // Counts on past the first match, so a failure told twice gives 2 instead of looking like one
    // notice.
    int found = 0;
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(i)))
            if (auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent()))
                found += notice->getMessage().startsWith(text) ? 1 : 0;
    return found;
}
} // namespace

TEST_F(ContainerTest, ManualOpensWhenInstalledAndIsToldWhenNot)
{
    AppTestEnvironment environment;
    // The manual's path is expected below this install folder, which the assertion on the parent
    // folder checks before the command is run.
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
    // The folder is not always the language code: "ja" has its manual under documentation/jp.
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
        // Cancelled dialogs are taken down by a later message, hence the wait before the next
        // language.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([] { return openNotice() == nullptr; }, 10000));
        EXPECT_FALSE(opener.record().exists()) << "nothing to open";
    }

    // Installed, it goes to the viewer without a word.
    appSettings().setValue("language", "en");
    const juce::File manual(juce::String(getManualPath("en")));
    // The folder must exist first, since writing the file does not create its parents.
    ASSERT_TRUE(manual.getParentDirectory().createDirectory());
    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));
    ASSERT_TRUE(content->perform(manualItem));
    EXPECT_EQ(opener.waitForArguments(1), juce::StringArray(manual.getFullPathName()));
    // Leaves time for a late notice to appear before its absence is taken as the result.
    pumpFor(200);
    EXPECT_EQ(openNotice(), nullptr);
}

TEST_F(ContainerTest, AHelpDocumentNoViewerTookIsToldWithWhereItIs)
{
    AppTestEnvironment environment;
    environment.writeRegistry("InstallPath=" + environment.installFolder().getFullPathName() + "\n");
    serve({});
    makeContainer();
    appSettings().setValue("language", "en");
    const juce::File manual(juce::String(getManualPath("en")));
    ASSERT_TRUE(manual.getParentDirectory().createDirectory());
    ASSERT_TRUE(manual.replaceWithText("%PDF-1.4\n"));
    // Built on the test server's own base address, so the notice can be compared with the full
    // address in it.
    const juce::String history =
        juce::String(server->downloadBase()) + "EffectUpateHistory/Effect_Update_History_EN.pdf";

    // An empty told marks the case that must stay silent; the others give the beginning of the
    // notice they expect.
    struct Case
    {
        const char* what;
        juce::CommandID command;
        int viewerStatus; // -1: no "xdg-open" on the PATH at all
        juce::String told;
    };
    const Case cases[] = {
        {"manual, viewer refused", AppCommandIds::cmdManual, 4,
         "The manual could not be opened:\n" + manual.getFullPathName()},
        {"history, no browser", AppCommandIds::cmdUpdateHistory, 3,
         "The update history could not be opened: no web browser took it. It is here:\n" + history},
        {"history, no opener", AppCommandIds::cmdUpdateHistory, -1,
         "The update history could not be opened: no web browser took it. It is here:\n" + history},
        {"history, opened", AppCommandIds::cmdUpdateHistory, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // For -1 the status becomes 0, but it plays no part there because the opener cannot be
        // found on the changed PATH.
        FakeOpener opener(juce::jmax(0, c.viewerStatus));
        // Copied into a String because the pointer from getenv may no longer hold the old value
        // after setenv.
        const juce::String path = std::getenv("PATH");
        if (c.viewerStatus < 0)
            setenv("PATH", opener.record().getFullPathName().toRawUTF8(), 1); // a folder with nothing in it
        ASSERT_TRUE(content->perform(juce::ApplicationCommandTarget::InvocationInfo(c.command)));
        if (c.told.isEmpty())
        {
            ASSERT_EQ(opener.waitForArguments(1).size(), 1);
            pumpFor(500); // the viewer has ended well before: a notice would be posted by now
            // Counted by text, not with openNotice, because an unrelated offline notice may be
            // open at this point.
            EXPECT_EQ(noticesSaying("The update history could not be opened"), 0);
            continue;
        }
        // (The offline notice of the bar may come meanwhile: the server of this test is empty.)
        ASSERT_TRUE(pumpUntil([&] { return noticesSaying(c.told) == 1; }, 10000)) << "the failure is told";
        // Put back only after the failure was told, as the attempt to open may outlast the call to
        // perform.
        setenv("PATH", path.toRawUTF8(), 1);
        // A second notice for the same failure would arrive in this pause and raise the count to
        // 2.
        pumpFor(200);
        EXPECT_EQ(noticesSaying(c.told), 1) << "told once";
        // Cancels the offline notice too if it came, as the wait below needs every notice gone.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([] { return openNotice() == nullptr; }, 10000));
    }
}

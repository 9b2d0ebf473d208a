// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard on the editor page: a clip cut from the pedal's patch that cannot be
// written (a full disk) lists nothing and is told once.
#include "EditorFixture.h"
#include "app/QVDialogComponent.h"
#include "devicelink/UserFileWriter.h"
#include "editor/ClipboardComponent.h"

namespace
{
/** Removes the disk fault when the test ends, whichever way. */
struct FullDisk
{
    FullDisk()
    {
        UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                           { return f.hasFileExtension(".kpcd") ? 10 : -1; });
    }
    ~FullDisk() { UserFileWriter::setFaultForTesting(nullptr); }
};

juce::String topDialogMessage()
{
    auto* window =
        dynamic_cast<juce::DialogWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    auto* dialog =
        window != nullptr ? dynamic_cast<QVDialogComponent*>(window->getContentComponent()) : nullptr;
    return dialog != nullptr ? dialog->getMessage() : juce::String();
}

int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}
} // namespace

TEST_F(EditorTest, AClipThatCannotBeWrittenListsNothingAndIsToldOnce)
{
    connectAndOpen();
    auto& list = page->getClipboard();
    {
        FullDisk full;
        auto t = juce::Time::currentTimeMillis();
        click(page->getClipButton(), t);
        ASSERT_EQ(page->getOverview().getMode(), EffectOverviewComponent::clipMode);
        page->effectSlotsSelected(1, 3);
        ASSERT_TRUE(pumpUntil([] { return modalCount() > 0; }, 10000));
        pump(300); // a second word or a late row would come now
        EXPECT_EQ(modalCount(), 1);
        EXPECT_EQ(topDialogMessage(), "The clip could not be written to the clipboard folder.");
        EXPECT_EQ(list.getNumRows(), 0);
        EXPECT_EQ(getClipboardFolder().findChildFiles(juce::File::findFiles, false, "*.kpcd").size(), 0);
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    // With room on the disk again the same selection is listed.
    page->effectSlotsSelected(1, 3);
    ASSERT_TRUE(pumpUntil([&] { return list.getNumRows() == 1; }, 10000));
    EXPECT_EQ(list.getClips()[0].name, "Clip 1");
    EXPECT_EQ(modalCount(), 0);
}

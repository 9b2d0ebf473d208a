// SPDX-License-Identifier: GPL-3.0-or-later
// A patch heard on the patch page and then opened in the editor, through the two patch
// lists as the user clicks them.
#include "LibraryFixture.h"
#include "PeerMouseAndMenus.h"
#include "library/PatchListComponent.h"
#include "simpedal/PedalPatchBuilder.h"

namespace
{
/** Clicks a row of the list as a user does. */
void clickRow(PatchListComponent& list, int row)
{
    auto* rowComponent = list.getComponentForRowNumber(row);
    ASSERT_NE(rowComponent, nullptr) << row;
    PeerMouse(list).click(*rowComponent, {40, rowComponent->getHeight() / 2});
}

std::string slotName(SimulatedPedal& pedal, int number)
{
    quorvel::simpedal::PedalPatchContents contents;
    return pedal.getSlotContents(number, contents) ? contents.name : std::string("<not a patch>");
}

class PreviewThenEditorTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        connectPedal();
        pageList = std::make_unique<PatchListComponent>(0);
        editorList = std::make_unique<PatchListComponent>(1);
        int left = 0;
        for (auto* list : {pageList.get(), editorList.get()})
        {
            list->setBounds(left, 20, 760, 800);
            left += 800;
            list->addToDesktop(0);
            list->setVisible(true);
            list->rebuildRows();
        }
        ASSERT_TRUE(settleDeviceNotifications());
    }

    void TearDown() override
    {
        pump(50);
        for (auto* list : {pageList.get(), editorList.get()})
            list->removeFromDesktop();
        pageList.reset();
        editorList.reset();
        LibraryTest::TearDown();
    }

    std::unique_ptr<PatchListComponent> pageList, editorList;
};
} // namespace

// Row 0-6 clicked on the patch page is heard; the editor then opens it as 0-6, unchanged,
// and choosing 0-1 there stores nothing: 0-0 keeps its own patch.
TEST_F(PreviewThenEditorTest, PreviewedPatchOpensUnderItsOwnNumber)
{
    device().storeGlobalSetting(15, 1); // auto save on
    ASSERT_EQ(device().editingPatchIndex, 0);
    const auto firstSlot = pedal->getPatchSlot(0);
    const auto patchSelect = SimulatedPedal::deviceRequest(0x28);

    clickRow(*pageList, 6);
    ASSERT_TRUE(pedal->waitForReceived(patchSelect, 1, 10000));
    pedal->waitUntilIdle();
    pedal->clearReceivedMessages();

    // The editor tab: edit mode on the device's worker, then the editing patch's row.
    device().runInOrder([] { device().enterEditMode(); });
    ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }));
    editorList->reselectEditingPatchRow();
    ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }));
    EXPECT_EQ(device().editingPatchIndex, 6);
    EXPECT_EQ(editorList->getSelectedRow(0), 6);
    EXPECT_EQ(devicePatch(6).name, "Patch 007");
    EXPECT_EQ(devicePatch(0).name, "Patch 001");
    EXPECT_FALSE(device().isEditingPatchModified());

    clickRow(*editorList, 1);
    ASSERT_TRUE(pumpUntil([] { return device().editingPatchIndex == 1 && device().waitForOrderedJobs(0); }));
    pedal->waitUntilIdle();
    EXPECT_EQ(pedal->getPatchSlot(0), firstSlot);
    EXPECT_EQ(slotName(*pedal, 0), "Patch 001");
    EXPECT_EQ(devicePatch(0).name, "Patch 001");
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fxRequest(0x0D)), 0); // no store
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::deviceRequest(0x45)), 0);
}

namespace
{
// A preview, then the editor tab: the editor opens the previewed patch under its own
// number, also the first patch (number 0) while the pedal is on another, and also on the
// entry after one that failed before the previewed patch was selected on the pedal.
struct PreviewEntryCase
{
    const char* what;
    int pedalOn;
    int previewed;
    bool firstEntryUnanswered; ///< the pedal does not answer the first "Exit Async mode"
};

void PrintTo(const PreviewEntryCase& c, std::ostream* os)
{
    *os << c.what;
}

class PreviewEntryTest : public PreviewThenEditorTest, public ::testing::WithParamInterface<PreviewEntryCase>
{
protected:
    void enterEditor()
    {
        device().runInOrder([] { device().enterEditMode(); });
        ASSERT_TRUE(pumpUntil([] { return device().waitForOrderedJobs(0); }, 60000));
        ASSERT_TRUE(pumpUntil([] { return device().waitForBackgroundJobs(0); }, 60000));
    }
};
} // namespace

TEST_P(PreviewEntryTest, EditorOpensThePreviewedPatchUnderItsOwnNumber)
{
    const auto& c = GetParam();
    const auto patchSelect = SimulatedPedal::deviceRequest(0x28);
    if (c.pedalOn != 0)
        pedal->selectPatchOnPedal(c.pedalOn);
    ASSERT_TRUE(
        pumpUntil([&] { return device().editingPatchIndex == c.pedalOn && device().waitForOrderedJobs(0); }));
    pedal->waitUntilIdle();
    pedal->clearReceivedMessages();

    clickRow(*pageList, c.previewed);
    ASSERT_TRUE(pedal->waitForReceived(patchSelect, 1, 10000));
    pedal->waitUntilIdle();

    if (c.firstEntryUnanswered)
    {
        pedal->addFault({SimulatedPedal::deviceRequest(0x53), SimulatedPedal::FaultKind::noReply, 0, 1});
        ASSERT_NO_FATAL_FAILURE(enterEditor());
        EXPECT_EQ(device().editingPatchIndex, c.pedalOn);
    }
    ASSERT_NO_FATAL_FAILURE(enterEditor());
    editorList->reselectEditingPatchRow();
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(device().editingPatchIndex, c.previewed);
    EXPECT_EQ(editorList->getSelectedRow(0), c.previewed);
    {
        std::lock_guard<std::mutex> guard(device().patchLock);
        ASSERT_NE(device().getEditingPatch(), nullptr);
        EXPECT_EQ(device().getEditingPatch()->number, c.previewed);
    }
    EXPECT_EQ(devicePatch(c.previewed).name, "Patch 00" + std::to_string(c.previewed + 1));
    EXPECT_EQ(devicePatch(c.pedalOn).name, "Patch 00" + std::to_string(c.pedalOn + 1));
    EXPECT_FALSE(device().isEditingPatchModified());
}

INSTANTIATE_TEST_SUITE_P(Previews, PreviewEntryTest,
                         ::testing::Values(PreviewEntryCase{"firstPatchWhileThePedalIsOnAnother", 5, 0,
                                                            false},
                                           PreviewEntryCase{"afterAnEntryThePedalDidNotAnswer", 0, 6, true}),
                         [](const ::testing::TestParamInfo<PreviewEntryCase>& param)
                         { return std::string(param.param.what); });

// SPDX-License-Identifier: GPL-3.0-or-later
// Copies from the patch pool to the pedal that cannot happen in full say so: a patch whose
// file went behind the program's back, chosen from its menu, and patches that fall past
// the end of the pedal's list.
#include "PeerMouseAndMenus.h"
#include "PoolSafetyFixture.h"
#include "library/DevicePatchText.h"

using namespace poolsafety;

namespace
{
class PatchPoolDeviceCopyTest : public PoolSafetyTest
{
protected:
    void SetUp() override
    {
        PoolSafetyTest::SetUp();
        connectPedal();
        getApplicationUndoManager()->clearUndoHistory();
        pool = std::make_unique<PatchPoolComponent>();
        holder.setBounds(60, 60, 360, 600);
        holder.addAndMakeVisible(*pool);
        pool->setBounds(holder.getLocalBounds());
        holder.addToDesktop(0);
        holder.setVisible(true);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(50);
        holder.removeFromDesktop();
        pool.reset();
        PoolSafetyTest::TearDown();
    }

    /** A group of the pedal's first n patches, open, its rows laid out. */
    juce::ValueTree addOpenGroup(int n)
    {
        auto records = firstPatches(n);
        pool->addPatches(pointersTo(records), -1, false, "G");
        EXPECT_TRUE(settle(*pool));
        auto group = pool->getRootTree().getChild(0);
        itemOf(*pool, group)->setOpen(true);
        EXPECT_TRUE(settle(*pool));
        EXPECT_TRUE(drainMessageThread());
        return group;
    }

    juce::String slotName(int slot)
    {
        quorvel::simpedal::PedalPatchContents contents;
        return pedal->getSlotContents(slot, contents) ? juce::String(contents.name).trimEnd()
                                                      : juce::String();
    }

    juce::Component holder;
    std::unique_ptr<PatchPoolComponent> pool;
};

TEST_F(PatchPoolDeviceCopyTest, CopyToDeviceOfAPatchWhoseFileWentTellsAndMarksIt)
{
    const auto group = addOpenGroup(3);
    const auto patch = group.getChild(1);
    ASSERT_TRUE(getPoolPatchFile(pool->getPoolFolder(), patch["filename"]).deleteFile());
    // The user has picked the pedal's slot 5 in its list.
    pool->selectedDeviceSlot = 5;
    const auto before = slotName(5);
    auto* item = itemOf(*pool, patch);
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->isFileMissing()) << "the pool already knew";

    const auto row = item->getItemPosition(false);
    PeerMouse(holder).click(*pool->getTreeView().getViewport()->getViewedComponent(),
                            {row.getX() + 20, row.getCentreY()}, true);
    ASSERT_TRUE(pumpUntil([] { return findOpenMenu() != nullptr; }, 5000));
    ASSERT_TRUE(pickFromMenu(1)); // "Copy to Device", offered

    const auto told = "The file of the patch \"" + patch["name"].toString() +
                      "\" is missing, so it was not copied to the pedal.";
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining(told) == 1; }, 10000))
        << noticesShown().joinIntoString(" | ");
    item = itemOf(*pool, patch);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isFileMissing());
    EXPECT_FALSE(item->canCopyToDevice());
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(slotName(5), before);
    EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
}

// Five patches dropped two slots before the end: the two that fit are written, and the
// three that do not, a missing file among them, are named with why.
TEST_F(PatchPoolDeviceCopyTest, PatchesPastTheEndOfThePedalsListAreNamedAsNotWritten)
{
    const auto group = addOpenGroup(5);
    ASSERT_TRUE(getPoolPatchFile(pool->getPoolFolder(), group.getChild(3)["filename"]).deleteFile());
    const int count = DevicePatchText::count();
    ASSERT_GT(count, 5);
    selectOnly(*pool, group);
    pool->writeSelectedPatchesToDevice(count - 2);

    juce::StringArray cut;
    for (int i = 2; i < 5; ++i)
        cut.add("\"" + group.getChild(i)["name"].toString() + "\"");
    const auto told = "3 patches were not written: the pedal's patch list ends at " +
                      DevicePatchText::numberText(count - 1) + ". Not written: " + cut.joinIntoString(", ") +
                      ".";
    EXPECT_TRUE(pumpUntil([&] { return noticesContaining(told) == 1; }, 10000))
        << noticesShown().joinIntoString(" | ");
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            return slotName(count - 2) == group.getChild(0)["name"].toString() &&
                   slotName(count - 1) == group.getChild(1)["name"].toString();
        },
        10000));
    ASSERT_TRUE(settleDeviceNotifications());
    EXPECT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
}
} // namespace

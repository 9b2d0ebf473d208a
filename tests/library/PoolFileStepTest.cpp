// SPDX-License-Identifier: GPL-3.0-or-later
// The patch pool's file steps failed one by one, each action in turn.
#include "PoolSafetyFixture.h"
#include "library/IRPoolComponent.h"
#include "library/PatchPoolItem.h"
#include "support/FileStepFault.h"

#include <iostream>
#include <set>

using namespace poolsafety;

namespace
{
/** The rows of the pool as "name|file", without the group of files a start recovers. */
std::set<juce::String> patchRowsOf(const juce::ValueTree& tree, bool withRecovered)
{
    std::set<juce::String> rows;
    std::function<void(const juce::ValueTree&)> walk = [&](const juce::ValueTree& node)
    {
        for (const auto& child : node)
            if (child.hasType("PatchGroup"))
            {
                if (withRecovered || child["name"].toString() != "Recovered Patches")
                    walk(child);
            }
            else
                rows.insert(child["name"].toString() + "|" + child["filename"].toString());
    };
    walk(tree);
    return rows;
}

juce::String fileOfRow(const juce::String& row)
{
    return row.fromFirstOccurrenceOf("|", false, false);
}
} // namespace

// Every file step of every patch pool action that changes what the user keeps, failed in
// turn as a full disk, a cut write, a refused move and a read-only folder would fail it: no
// row is left without its file, no file leaves while a step can bring it back, each failure
// is told once, and a new start shows what was told.
TEST_F(PoolSafetyTest, EveryFileStepOfEveryActionFailsSafelyAndIsToldOnce)
{
    connectPedal();
    enum class Action
    {
        add,
        import,
        remove,
        undoRemove,
        rename,
        move
    };
    using Fault = FileStepFault;
    const std::pair<Action, const char*> actions[] = {
        {Action::add, "add"},       {Action::import, "import"},
        {Action::remove, "delete"}, {Action::undoRemove, "undo of a delete"},
        {Action::rename, "rename"}, {Action::move, "move"}};
    const std::pair<Fault, const char*> faults[] = {{Fault::itemRefused, "a patch file refused (full disk)"},
                                                    {Fault::itemCut, "a patch file cut after 10 bytes"},
                                                    {Fault::listNotSaved, "the list not saved"},
                                                    {Fault::moveRefused, "a move refused"},
                                                    {Fault::readOnlyFolder, "a read-only pool folder"}};
    auto* undo = getApplicationUndoManager();
    auto records = firstPatches(4);
    const auto outside =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("sweep-import");
    outside.deleteRecursively();
    const auto importFile = writePatchFile(records[3], outside, false, "Imported ");
    ASSERT_TRUE(importFile.existsAsFile());
    juce::StringArray table;
    for (const auto& [action, actionName] : actions)
        for (const auto& [fault, faultName] : faults)
        {
            const juce::String row = juce::String(actionName) + " / " + faultName;
            SCOPED_TRACE(row);
            startAfresh();
            undo->clearUndoHistory();
            std::set<juce::String> before, shown;
            juce::StringArray told;
            bool done = false, expectTold = false;
            // The fault lasts until the pool has closed, so its last save meets it too.
            std::unique_ptr<ArmedFileStepFault> armed;
            {
                PatchPoolComponent pool;
                ASSERT_TRUE(addThreePatches(pool));
                if (action == Action::undoRemove)
                {
                    selectOnly(pool, pool.getRootTree().getChild(0));
                    pool.deleteSelected();
                    ASSERT_TRUE(settle(pool));
                }
                before = patchRowsOf(pool.getRootTree(), true);
                const auto treeBefore = pool.getRootTree().createCopy();

                armed = std::make_unique<ArmedFileStepFault>(fault, ".kptc", "PatchPool.db",
                                                             getPatchPoolFolder());
                if (!armed->isArmed())
                {
                    table.add(row + ": not run (the folder cannot be made read-only here)");
                    continue;
                }
                switch (action)
                {
                case Action::add:
                {
                    std::vector<PatchRecord*> one{&records[3]};
                    pool.addPatches(one, -1, false, {});
                    break;
                }
                case Action::import:
                    pool.importPatchFiles({importFile.getFullPathName()}, {}, false);
                    break;
                case Action::remove:
                    selectOnly(pool, pool.getRootTree().getChild(0));
                    pool.deleteSelected();
                    break;
                case Action::undoRemove:
                    undo->undo();
                    break;
                case Action::rename:
                    undo->beginNewTransaction();
                    pool.getRootTree().getChild(0).getChild(0).setProperty("name", "Renamed", undo);
                    break;
                case Action::move:
                {
                    undo->beginNewTransaction();
                    juce::OwnedArray<juce::ValueTree> moved;
                    moved.add(new juce::ValueTree(pool.getRootTree().getChild(0).getChild(1)));
                    PatchPoolItem::moveItems(pool.getTreeView(), moved, pool.getRootTree(), 0, undo);
                    break;
                }
                }
                ASSERT_TRUE(settle(pool));
                shown = patchRowsOf(pool.getRootTree(), true);
                done = shown != before || !pool.getRootTree().isEquivalentTo(treeBefore);
                // A step refused is told, and so is a change whose list the disk refused.
                const bool saveRefused = fault == Fault::listNotSaved || fault == Fault::readOnlyFolder;
                expectTold = !done || saveRefused;
                if (expectTold)
                    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
                pump(200); // nothing further comes
                told = noticesShown();
                closeNotices();

                for (const auto& patch : shown)
                    EXPECT_TRUE(getPatchPoolFolder().getChildFile(fileOfRow(patch)).existsAsFile())
                        << "a row without its file: " << patch;
                {
                    IRPoolComponent other; // its close empties the trash of what no step holds
                }
                // A file of a row gone is in the trash while Undo can bring it back.
                for (const auto& patch : before)
                    if (shown.count(patch) == 0)
                    {
                        EXPECT_TRUE(undo->canUndo());
                        EXPECT_TRUE(getPatchPoolFolder().getChildFile(fileOfRow(patch)).existsAsFile() ||
                                    getPoolTrashFolder().getChildFile(fileOfRow(patch)).existsAsFile())
                            << "gone for good: " << patch;
                    }
            }
            armed.reset();
            const bool toldLost = told.joinIntoString("\n").contains("would be lost at the next start");
            // A refused or unsaved step is told once; a step that went through tells nothing.
            EXPECT_EQ(told.size(), expectTold ? 1 : 0) << told.joinIntoString(" | ");
            EXPECT_EQ(toldLost, done && expectTold) << told.joinIntoString(" | ");

            PatchPoolComponent again;
            ASSERT_TRUE(settle(again));
            pump(100);
            const auto recovered = noticesShown();
            closeNotices();
            EXPECT_EQ(patchRowsOf(again.getRootTree(), false), toldLost ? before : shown)
                << "after a restart";
            for (const auto& patch : patchRowsOf(again.getRootTree(), true))
                EXPECT_TRUE(getPatchPoolFolder().getChildFile(fileOfRow(patch)).existsAsFile())
                    << "a row without its file after a restart: " << patch;
            table.add(
                row + ": " + (done ? "done" : "nothing changed") + ", " +
                (told.isEmpty() ? juce::String("nothing told")
                                : "told \"" + told[0].upToFirstOccurrenceOf("\n", false, false) + "\"") +
                (recovered.isEmpty() ? juce::String()
                                     : ", at the restart \"" +
                                           recovered[0].upToFirstOccurrenceOf("\n", false, false) + "\""));
        }
    outside.deleteRecursively();
    std::cout << table.joinIntoString("\n") << std::endl;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The IR pool's file steps failed one by one, each action in turn.
#include "IRPoolFixture.h"
#include "support/FileStepFault.h"

#include <iostream>
#include <set>

using namespace irpool;

namespace
{
/** The rows of a pool tree as "name|file", groups' rows too, without the group of copies
    that a start recovers. */
std::set<juce::String> rowsOf(const juce::ValueTree& tree, const juce::String& recoveredGroup)
{
    std::set<juce::String> rows;
    std::function<void(const juce::ValueTree&)> walk = [&](const juce::ValueTree& node)
    {
        for (const auto& child : node)
        {
            if (child.getNumChildren() > 0 || !child.hasProperty("filename"))
            {
                if (child["name"].toString() != recoveredGroup)
                    walk(child);
                continue;
            }
            rows.insert(child["name"].toString() + "|" + child["filename"].toString());
        }
    };
    walk(tree);
    return rows;
}
} // namespace

// Every file step of every IR pool action that changes what the user keeps, failed in turn
// as a full disk, a cut write, a refused move and a read-only folder would fail it: no row
// is left without its file, no file leaves while a step can bring it back, each failure is
// told once, and a new start shows what was told.
TEST_F(IRPoolTest, EveryFileStepOfEveryActionFailsSafelyAndIsToldOnce)
{
    enum class Action
    {
        add,
        remove,
        undoRemove,
        rename
    };
    using Fault = FileStepFault;
    const std::pair<Action, const char*> actions[] = {{Action::add, "add"},
                                                      {Action::remove, "delete"},
                                                      {Action::undoRemove, "undo of a delete"},
                                                      {Action::rename, "rename"}};
    const std::pair<Fault, const char*> faults[] = {{Fault::itemRefused, "a copy refused (full disk)"},
                                                    {Fault::itemCut, "a copy cut after 10 bytes"},
                                                    {Fault::listNotSaved, "the list not saved"},
                                                    {Fault::moveRefused, "a move refused"},
                                                    {Fault::readOnlyFolder, "a read-only pool folder"}};
    auto* undo = getApplicationUndoManager();
    juce::StringArray table;
    for (const auto& [action, actionName] : actions)
        for (const auto& [fault, faultName] : faults)
        {
            const juce::String row = juce::String(actionName) + " / " + faultName;
            SCOPED_TRACE(row);
            getDocumentsFolder().deleteRecursively();
            closeNotices();
            undo->clearUndoHistory();
            std::set<juce::String> before, shown;
            juce::StringArray told;
            bool done = false, expectTold = false;
            // The fault lasts until the pool has closed, so its last save meets it too.
            std::unique_ptr<ArmedFileStepFault> armed;
            {
                IRPoolComponent pool;
                pool.addFiles({makeWave("Hall")}, -1);
                pool.addFiles({makeWave("Room")}, -1);
                ASSERT_EQ(pool.getRootTree().getNumChildren(), 2);
                if (action == Action::undoRemove)
                {
                    selectOnly(pool, pool.getRootTree().getChild(0));
                    pool.deleteSelected();
                    ASSERT_EQ(pool.getRootTree().getNumChildren(), 1);
                }
                before = rowsOf(pool.getRootTree(), {});
                const auto source = makeWave("Cave");

                armed = std::make_unique<ArmedFileStepFault>(fault, ".wav", "IRPool.db", getIrPoolFolder());
                if (!armed->isArmed())
                {
                    table.add(row + ": not run (the folder cannot be made read-only here)");
                    continue;
                }
                switch (action)
                {
                case Action::add:
                    pool.addFiles({source}, -1);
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
                    pool.getRootTree().getChild(0).setProperty("name", "Renamed", undo);
                    break;
                }
                shown = rowsOf(pool.getRootTree(), {});
                done = shown != before;
                // A step refused is told, and so is a change whose list the disk refused.
                const bool saveRefused = fault == Fault::listNotSaved || fault == Fault::readOnlyFolder;
                expectTold = !done || saveRefused;
                if (expectTold)
                    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
                pump(200); // nothing further comes
                told = noticesShown();
                closeNotices();

                for (const auto& ir : rowsOf(pool.getRootTree(), {}))
                    EXPECT_TRUE(getIrPoolFolder()
                                    .getChildFile(ir.fromFirstOccurrenceOf("|", false, false))
                                    .existsAsFile())
                        << "a row without its file: " << ir;
                {
                    PatchPoolComponent other; // its close empties the trash of what no step holds
                    other.ensureLoaded();
                }
                // A file of a row gone is in the trash while Undo can bring it back.
                for (const auto& ir : before)
                    if (shown.count(ir) == 0)
                    {
                        const auto name = ir.fromFirstOccurrenceOf("|", false, false);
                        EXPECT_TRUE(undo->canUndo());
                        EXPECT_TRUE(getIrPoolFolder().getChildFile(name).existsAsFile() ||
                                    getPoolTrashFolder().getChildFile(name).existsAsFile())
                            << "gone for good: " << name;
                    }
            }
            armed.reset();
            const bool toldLost = told.joinIntoString("\n").contains("would be lost at the next start");
            // A refused or unsaved step is told once; a step that went through tells nothing.
            EXPECT_EQ(told.size(), expectTold ? 1 : 0) << told.joinIntoString(" | ");
            EXPECT_EQ(toldLost, done && expectTold) << told.joinIntoString(" | ");

            IRPoolComponent again;
            pump(100);
            const auto recovered = noticesShown();
            closeNotices();
            const auto restarted = rowsOf(again.getRootTree(), "Recovered IRs");
            EXPECT_EQ(restarted, toldLost ? before : shown) << "after a restart";
            for (const auto& ir : rowsOf(again.getRootTree(), {}))
                EXPECT_TRUE(getIrPoolFolder()
                                .getChildFile(ir.fromFirstOccurrenceOf("|", false, false))
                                .existsAsFile())
                    << "a row without its file after a restart: " << ir;
            table.add(
                row + ": " + (done ? "done" : "nothing changed") + ", " +
                (told.isEmpty() ? juce::String("nothing told")
                                : "told \"" + told[0].upToFirstOccurrenceOf("\n", false, false) + "\"") +
                (recovered.isEmpty() ? juce::String()
                                     : ", at the restart \"" +
                                           recovered[0].upToFirstOccurrenceOf("\n", false, false) + "\""));
        }
    std::cout << table.joinIntoString("\n") << std::endl;
}

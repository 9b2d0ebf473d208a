// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard's file steps failed one by one, each action in turn.
#include "ClipboardFixture.h"
#include "support/FileStepFault.h"

#include <iostream>

using namespace clipboardtest;

// Every file step of the clipboard's actions that change what the user keeps (a dropped
// clip's copy, a rename's rewrite, a delete and the list's save) failed in turn as a full
// disk, a cut write and a read-only folder would fail it: no row is left without its file,
// each failure is told once, and a new start shows what was told.
TEST_F(ClipboardTest, EveryFileStepOfEveryActionFailsSafelyAndIsToldOnce)
{
    enum class Action
    {
        add,
        remove,
        rename
    };
    using Fault = FileStepFault;
    const std::pair<Action, const char*> actions[] = {
        {Action::add, "add"}, {Action::remove, "delete"}, {Action::rename, "rename"}};
    const std::pair<Fault, const char*> faults[] = {{Fault::itemRefused, "a clip file refused (full disk)"},
                                                    {Fault::itemCut, "a clip file cut after 10 bytes"},
                                                    {Fault::listNotSaved, "the list not saved"},
                                                    {Fault::readOnlyFolder, "a read-only clipboard folder"}};
    const auto desktop = getDocumentsFolder().getSiblingFile("Desktop");
    const auto song = writeClip(desktop.getChildFile("Song.kpcd"), "Song");
    // A row as its file's name and content, so that a rewritten clip counts as changed.
    const auto rowsOf = [](const ClipboardComponent& list)
    {
        std::vector<juce::String> rows;
        for (const auto& name : filenames(list))
            rows.push_back(
                name + "|" +
                juce::String(bytesOf(folder().getChildFile(name)).toBase64Encoding().hashCode64()));
        return rows;
    };
    juce::StringArray table;
    for (const auto& [action, actionName] : actions)
        for (const auto& [fault, faultName] : faults)
        {
            const juce::String row = juce::String(actionName) + " / " + faultName;
            SCOPED_TRACE(row);
            folder().deleteRecursively();
            std::vector<juce::String> before, shown;
            std::vector<juce::String> told;
            bool expectTold = false;
            std::unique_ptr<ArmedFileStepFault> armed;
            {
                auto list = makeListOfFour();
                before = rowsOf(*list);
                armed = std::make_unique<ArmedFileStepFault>(fault, ".kpcd", "Clips.db", folder());
                if (!armed->isArmed())
                {
                    table.add(row + ": not run (the folder cannot be made read-only here)");
                    continue;
                }
                switch (action)
                {
                case Action::add:
                    list->filesDropped({song.getFullPathName()}, 100, 40);
                    break;
                case Action::remove:
                    list->deleteClip(1, 1);
                    break;
                case Action::rename:
                    list->renameClip(2, 1, "New");
                    break;
                }
                shown = rowsOf(*list);
                // A step refused is told, and so is a change whose list the disk refused (a
                // rename rewrites the clip alone).
                const bool saveRefused = (fault == Fault::listNotSaved || fault == Fault::readOnlyFolder) &&
                                         action != Action::rename;
                expectTold = shown == before || saveRefused;
                if (expectTold)
                    EXPECT_TRUE(pumpUntil([] { return !dialogMessages().empty(); }, 10000));
                pump(100); // nothing further comes
                told = dialogMessages();
                for (const auto& name : filenames(*list))
                    EXPECT_TRUE(folder().getChildFile(name).existsAsFile())
                        << "a row without its file: " << name;
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                pump(20);
            }
            armed.reset();
            const bool done = shown != before;
            bool toldLost = false;
            for (const auto& text : told)
                toldLost = toldLost || text.contains("list could not be saved");
            EXPECT_EQ(told.size(), expectTold ? 1u : 0u);
            EXPECT_EQ(toldLost, done && expectTold);

            ClipboardComponent again;
            // The copy an unsaved list left out is listed again at the start, and told.
            const bool relisted = toldLost && action == Action::add;
            if (relisted)
                EXPECT_TRUE(pumpUntil([] { return !dialogMessages().empty(); }, 10000));
            const auto atRestart = dialogMessages();
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump(20);
            const auto restarted = rowsOf(again);
            // An unsaved list is the old one at the next start, but for copies it lists again and tells of
            // then.
            EXPECT_EQ(restarted, toldLost && !relisted ? before : shown) << "after a restart";
            for (const auto& name : filenames(again))
                EXPECT_TRUE(folder().getChildFile(name).existsAsFile())
                    << "a row without its file after a restart: " << name;
            table.add(row + ": " + (done ? "done" : "nothing changed") + ", " +
                      (told.empty() ? juce::String("nothing told") : "told \"" + told[0] + "\"") +
                      (atRestart.empty() ? juce::String() : ", at the restart \"" + atRestart[0] + "\""));
        }
    std::cout << table.joinIntoString("\n") << std::endl;
}

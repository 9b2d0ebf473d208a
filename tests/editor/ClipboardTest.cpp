// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard list against the clip files and "Clips.db" in the test's temporary home,
// driven through its rows with mouse events and through the drag-and-drop callbacks the
// framework calls.
#include "ClipboardFixture.h"
#include "app/AppFont.h"
#include "app/QVDialogComponent.h"
#include "app/SnapshotPixels.h"
#include "app/TranslatedTextFit.h"
#include "device/PatchClipFile.h"
#include "devicelink/UserFileWriter.h"
#include "editor/ClipboardComponent.h"
#include "editor/ClipboardLabelCellComponent.h"
#include "editor/ClipsDatabase.h"
#include "support/UnopenedPipe.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace clipboardtest;

namespace
{
std::vector<juce::String> filenamesOnDisk()
{
    ClipboardComponent reopened;
    return filenames(reopened);
}

void writeDatabase(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    folder().createDirectory();
    ASSERT_TRUE(folder().getChildFile("Clips.db").replaceWithData(out.getData(), out.getDataSize()));
}
} // namespace

using quorvel::simpedal::PedalPatchContents;

TEST_F(ClipboardTest, FirstStartCreatesTheFolderAndAnEmptyList)
{
    ASSERT_FALSE(folder().exists());
    ClipboardComponent list;
    const auto db = folder().getChildFile("Clips.db");
    ASSERT_TRUE(db.existsAsFile());
    juce::MemoryBlock data;
    ASSERT_TRUE(db.loadFileAsData(data));
    const auto tree = ClipsDatabase::read(data.getData(), data.getSize());
    ASSERT_TRUE(tree.isValid());
    EXPECT_TRUE(tree.hasType("root"));
    EXPECT_EQ(tree.getNumChildren(), 0);
    EXPECT_EQ(list.getNumRows(), 0);
    EXPECT_EQ(list.getSelectedClipFilename(), "");
    EXPECT_EQ(list.getSelectedClipUsage(), 0);
}

TEST_F(ClipboardTest, AddedClipsAreListedWithTheirUsageAndSurviveANewInstance)
{
    {
        ClipboardComponent list;
        layOut(list);
        list.addClip(writeClip(folder().getChildFile("Wide.kpcd"), "Wide", {0x01000010, 1, 0}));
        list.addClip(writeClip(folder().getChildFile("One.kpcd"), "One"));
        // A file outside the clipboard folder is not listed.
        list.addClip(writeClip(folder().getSiblingFile("Outside.kpcd"), "Outside"));
        ASSERT_EQ(list.getNumRows(), 2);
        EXPECT_EQ(list.getClips()[0].name, "Wide");
        clickCell(list, 0, 1);
        EXPECT_EQ(list.getSelectedRow(), 0);
        EXPECT_EQ(list.getSelectedClipFilename(), "Wide.kpcd");
        EXPECT_EQ(list.getSelectedClipUsage(), 3);
    }
    // A kill in the middle of a save left the writer's temporary file beside the list.
    const auto stale = folder().getChildFile(".Clips.db.part1.tmp");
    ASSERT_TRUE(stale.replaceWithText("half a list"));
    ClipboardComponent reopened;
    EXPECT_FALSE(stale.exists());
    EXPECT_EQ(filenames(reopened), (std::vector<juce::String>{"Wide.kpcd", "One.kpcd"}));
    // Names come from the files, once the clips are read.
    EXPECT_EQ(reopened.getClips()[1].name, "");
    reopened.reloadClips();
    EXPECT_EQ(reopened.getClips()[1].name, "One");
}

TEST_F(ClipboardTest, RowsDroppedInTheListMoveAsTheDropRowSays)
{
    struct Case
    {
        int from, dropRow;
        std::vector<juce::String> order;
    };
    const Case cases[] = {
        {0, 3, {"B", "C", "A", "D"}}, {3, 0, {"D", "A", "B", "C"}}, {1, 1, {"A", "B", "C", "D"}},
        {1, 2, {"A", "B", "C", "D"}}, {0, 4, {"B", "C", "D", "A"}}, {2, 1, {"A", "C", "B", "D"}},
    };
    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        auto list = makeListOfFour();
        const auto saved = folder().getChildFile("Clips.db").getLastModificationTime();
        folder().getChildFile("Clips.db").setLastModificationTime(saved - juce::RelativeTime::seconds(10));
        dragRow(*list, c.from, c.dropRow);

        std::vector<juce::String> expected;
        for (const auto& name : c.order)
            expected.push_back(name + ".kpcd");
        EXPECT_EQ(filenames(*list), expected) << "from " << c.from << " to " << c.dropRow;
        std::vector<std::string> names;
        for (const auto& clip : list->getClips())
            names.push_back(clip.name);
        EXPECT_EQ(names.size(), 4u);
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(juce::String(names[i]), c.order[i]) << "from " << c.from << " to " << c.dropRow;
        EXPECT_EQ(filenamesOnDisk(), expected) << "from " << c.from << " to " << c.dropRow;
        // Saved even when nothing moved.
        EXPECT_GT(folder().getChildFile("Clips.db").getLastModificationTime(),
                  saved - juce::RelativeTime::seconds(5));
        // The dragged clip stays the selected one.
        EXPECT_EQ(list->getSelectedClipFilename(),
                  juce::String(std::string(1, char('A' + c.from))) + ".kpcd");
    }
}

TEST_F(ClipboardTest, SelectionStaysOnItsClipAcrossMovesAndDeletes)
{
    auto list = makeListOfFour();
    clickCell(*list, 2, 2); // C
    ASSERT_EQ(list->getSelectedClipFilename(), "C.kpcd");

    dragRow(*list, 0, 4);   // B C D A
    list->deleteClip(1, 0); // C D A: a row before it goes
    clickCell(*list, 1, 2); // D
    dragRow(*list, 1, 0);   // D C A
    clickCell(*list, 1, 1); // C
    list->moveRow(2, 0);    // A D C: another row moves past it
    EXPECT_EQ(filenames(*list), (std::vector<juce::String>{"A.kpcd", "D.kpcd", "C.kpcd"}));
    EXPECT_EQ(list->getSelectedRow(), 2);
    EXPECT_EQ(list->getSelectedClipFilename(), "C.kpcd");
    ASSERT_NE(list->getSelectedClip(), nullptr);
    EXPECT_EQ(list->getSelectedClip()->name, "C");

    // A drop while the framework has no selected row moves nothing.
    list->deselectAllRows();
    juce::DragAndDropTarget::SourceDetails details("ClipboardItem", list.get(), {100, 50});
    list->itemDragEnter(details);
    list->itemDropped(details);
    EXPECT_EQ(filenames(*list), (std::vector<juce::String>{"A.kpcd", "D.kpcd", "C.kpcd"}));

    // Deleting the selected clip leaves no selection.
    list->deleteClip(1, 2);
    EXPECT_EQ(list->getSelectedRow(), -1);
    EXPECT_EQ(list->getSelectedClipFilename(), "");
    EXPECT_EQ(list->getSelectedClip(), nullptr);
}

TEST_F(ClipboardTest, DeletingARowDeletesItsFileAtOnce)
{
    auto list = makeListOfFour();
    list->deleteClip(0, 1); // any other menu result does nothing
    EXPECT_EQ(list->getNumRows(), 4);
    list->deleteClip(1, 1);
    EXPECT_FALSE(folder().getChildFile("B.kpcd").exists());
    EXPECT_EQ(filenames(*list), (std::vector<juce::String>{"A.kpcd", "C.kpcd", "D.kpcd"}));
    EXPECT_EQ(list->getClips().size(), 3u);
    EXPECT_EQ(filenamesOnDisk(), (std::vector<juce::String>{"A.kpcd", "C.kpcd", "D.kpcd"}));
    // A row whose file is gone is still deleted from the list.
    folder().getChildFile("C.kpcd").deleteFile();
    list->deleteClip(1, 1);
    EXPECT_EQ(filenamesOnDisk(), (std::vector<juce::String>{"A.kpcd", "D.kpcd"}));
}

TEST_F(ClipboardTest, RenamingInPlaceRewritesTheClipFileOnly)
{
    {
        auto list = makeListOfFour();
        doubleClickCell(*list, 1, 2);
        auto& label = list->getNameEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(label.isVisible());
        EXPECT_EQ(editor->getText(), "B");
        editor->selectAll();
        editor->insertTextAtCaret("Lead*/Solo:Twelve34");
        EXPECT_EQ(editor->getText(), "LeadSoloTw");
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_TRUE(pumpUntil([&] { return label.getCurrentTextEditor() == nullptr; }, 10000));
        EXPECT_FALSE(label.isVisible());
        EXPECT_EQ(list->getClips()[1].name, "LeadSoloTw");
    }
    ClipboardComponent reopened;
    EXPECT_EQ(filenames(reopened)[1], "B.kpcd");
    reopened.reloadClips();
    EXPECT_EQ(reopened.getClips()[1].name, "LeadSoloTw");
}

TEST_F(ClipboardTest, RenameLeavesUnreadableClipsAndFailedWritesAsTheyWere)
{
    auto list = makeListOfFour();
    const auto damaged = folder().getChildFile("B.kpcd");
    ASSERT_TRUE(damaged.replaceWithText("not a clip"));
    list->reloadClips();
    list->renameClip(2, 1, "New");
    EXPECT_EQ(damaged.loadFileAsString(), "not a clip");

    // A write that fails half-way leaves the old file whole and tells the user.
    const auto clipC = folder().getChildFile("C.kpcd");
    juce::MemoryBlock before;
    ASSERT_TRUE(clipC.loadFileAsData(before));
    const int told = modalCount();
    UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                       { return f.hasFileExtension(".kpcd") ? 5 : -1; });
    list->renameClip(2, 2, "New");
    juce::MemoryBlock after;
    ASSERT_TRUE(clipC.loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(list->getClips()[2].name, "C");
    EXPECT_EQ(modalCount(), told + 1);
}

// Every action that changes the list and cannot save it keeps the old list on disk and
// tells the user once, each time.
TEST_F(ClipboardTest, EachActionThatCannotSaveTheListIsToldOnce)
{
    struct Case
    {
        const char* what;
        std::function<void(ClipboardComponent&, int round)> act;
        int rowsAfterTwo;
    };
    const Case cases[] = {
        {"add",
         [](ClipboardComponent& list, int round)
         { list.addClip(writeClip(folder().getChildFile("E" + juce::String(round) + ".kpcd"), "E")); },
         6},
        {"delete", [](ClipboardComponent& list, int) { list.deleteClip(1, 0); }, 2},
        {"reorder", [](ClipboardComponent& list, int) { dragRow(list, 0, 3); }, 4},
    };
    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        auto list = makeListOfFour();
        const auto db = folder().getChildFile("Clips.db");
        const auto before = bytesOf(db);
        UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                           { return f.getFileName() == "Clips.db" ? 3 : -1; });
        for (int round = 1; round <= 2; ++round)
        {
            c.act(*list, round);
            EXPECT_EQ(bytesOf(db), before) << c.what;
            EXPECT_EQ(dialogMessages(), std::vector<juce::String>(static_cast<size_t>(round),
                                                                  "The clipboard list could not be saved."))
                << c.what << " " << round;
        }
        EXPECT_EQ(list->getNumRows(), c.rowsAfterTwo) << c.what;
        UserFileWriter::setFaultForTesting(nullptr);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(20);
    }
}

// A deleted clip's file stays until a list without its row is saved: when that save
// fails, the next start still lists the row, and its clip is there.
TEST_F(ClipboardTest, ADeletedClipKeepsItsFileUntilTheListIsSaved)
{
    auto list = makeListOfFour();
    UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                       { return f.getFileName() == "Clips.db" ? 0 : -1; });
    list->deleteClip(1, 1); // B
    EXPECT_EQ(modalCount(), 1);
    EXPECT_TRUE(folder().getChildFile("B.kpcd").existsAsFile());
    {
        ClipboardComponent nextStart;
        EXPECT_EQ(filenames(nextStart), (std::vector<juce::String>{"A.kpcd", "B.kpcd", "C.kpcd", "D.kpcd"}));
        nextStart.reloadClips();
        EXPECT_EQ(nextStart.getClips()[1].name, "B");
    }

    // The next save that works forgets B for good, and only then is its file deleted.
    UserFileWriter::setFaultForTesting(nullptr);
    list->deleteClip(1, 0); // A
    EXPECT_FALSE(folder().getChildFile("A.kpcd").exists());
    EXPECT_FALSE(folder().getChildFile("B.kpcd").exists());
    EXPECT_EQ(filenamesOnDisk(), (std::vector<juce::String>{"C.kpcd", "D.kpcd"}));

    // A hand-edited list may name one file in two rows: deleting one row keeps the file.
    juce::ValueTree root("root");
    for (const char* name : {"C.kpcd", "C.kpcd"})
    {
        juce::ValueTree item("ClipboardItem");
        item.setProperty("filename", name, nullptr);
        item.setProperty("usage", 1, nullptr);
        root.appendChild(item, nullptr);
    }
    writeDatabase(root);
    ClipboardComponent shared;
    shared.deleteClip(1, 0);
    EXPECT_TRUE(folder().getChildFile("C.kpcd").existsAsFile());
    shared.deleteClip(1, 0);
    EXPECT_FALSE(folder().getChildFile("C.kpcd").exists());
}

// A clip that could not be written (the editor page hands over no file, or one that is
// not there) adds no row and is told once.
TEST_F(ClipboardTest, AClipThatWasNotWrittenAddsNoRow)
{
    auto list = makeListOfFour();
    UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                       { return f.hasFileExtension(".kpcd") ? 10 : -1; });
    const auto file = folder().getChildFile("Clip 5_1.kpcd");
    EXPECT_FALSE(list->addClip(writeClip(file, "E")));
    EXPECT_FALSE(list->addClip(file));
    EXPECT_EQ(dialogMessages(),
              std::vector<juce::String>(2, "The clip could not be written to the clipboard folder."));
    EXPECT_EQ(list->getNumRows(), 4);
    EXPECT_EQ(list->getClips().size(), 4u);
    EXPECT_FALSE(file.exists());
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_EQ(filenamesOnDisk().size(), 4u);
}

TEST_F(ClipboardTest, ADroppedClipFileIsCopiedInUnderATimeStampedName)
{
    ClipboardComponent list;
    layOut(list);
    const auto desktop = getDocumentsFolder().getSiblingFile("Desktop");
    const auto song = writeClip(desktop.getChildFile("Song.kpcd"), "Song");
    const auto other = writeClip(desktop.getChildFile("Other.KPCD"), "Other");

    EXPECT_FALSE(list.isInterestedInFileDrag({song.getFullPathName(), other.getFullPathName()}));
    EXPECT_FALSE(list.isInterestedInFileDrag({desktop.getChildFile("Song.txt").getFullPathName()}));
    EXPECT_TRUE(list.isInterestedInFileDrag({other.getFullPathName()}));

    const auto start = juce::Time::currentTimeMillis();
    list.fileDragEnter({song.getFullPathName()}, 100, 40);
    list.filesDropped({song.getFullPathName()}, 100, 40);
    const auto end = juce::Time::currentTimeMillis();
    ASSERT_EQ(list.getNumRows(), 1);
    const auto name = filenames(list)[0];
    ASSERT_TRUE(name.startsWith("Song_") && name.endsWith(".kpcd")) << name;
    const auto stamp = name.fromFirstOccurrenceOf("_", false, false).upToLastOccurrenceOf(".", false, false);
    EXPECT_TRUE(stamp.containsOnly("0123456789")) << name;
    EXPECT_GE(stamp.getLargeIntValue(), start);
    EXPECT_LE(stamp.getLargeIntValue(), end);
    EXPECT_TRUE(folder().getChildFile(name).existsAsFile());
    EXPECT_TRUE(song.existsAsFile());
    EXPECT_EQ(list.getClips()[0].name, "Song");
    EXPECT_EQ(list.getDropRow(), -1);

    // A file that vanished before the drop adds nothing, and says so.
    ASSERT_TRUE(other.deleteFile());
    list.filesDropped({other.getFullPathName()}, 100, 40);
    EXPECT_EQ(list.getNumRows(), 1);
    EXPECT_EQ(filenamesOnDisk(), std::vector<juce::String>{name});
    EXPECT_EQ(dialogMessages(),
              std::vector<juce::String>{"\"Other.KPCD\" could not be copied into the clipboard folder."});
}

// A drop that cannot be copied in (a full disk, a plain file where the clipboard folder
// should be) or that is no clip adds no row, leaves no file behind, and is told once.
TEST_F(ClipboardTest, DroppedFilesThatCannotBeCopiedOrAreNoClipAreRefusedAndTold)
{
    const auto desktop = getDocumentsFolder().getSiblingFile("Desktop");
    const auto song = writeClip(desktop.getChildFile("Song.kpcd"), "Song");
    ClipboardClip wide;
    wide.blocks.assign(2, juce::MemoryBlock(24, true));
    wide.effectIds = {0x01000010, 1};
    const auto cut = desktop.getChildFile("Cut.kpcd");
    ASSERT_TRUE(cut.replaceWithData(makeClipFileData(wide).getData(), makeClipFileData(wide).getSize() - 2));
    const auto random = desktop.getChildFile("Random.kpcd");
    juce::MemoryBlock noise(300);
    juce::Random(7).fillBitsRandomly(noise.getData(), noise.getSize());
    ASSERT_TRUE(random.replaceWithData(noise.getData(), noise.getSize()));
    const auto empty = desktop.getChildFile("Empty.kpcd");
    ASSERT_TRUE(empty.create());
    // Opening it would hold the window until something writes to it.
    UnopenedPipe pipe(desktop.getChildFile("Pipe.kpcd"));
    ASSERT_TRUE(pipe.wasMade());

    const auto copied = "\"Song.kpcd\" could not be copied into the clipboard folder.";
    const auto noClip = [](const char* file)
    { return "\"" + juce::String(file) + "\" is not a clip file and was not added to the clipboard."; };
    struct Case
    {
        const char* what;
        juce::File dropped;
        std::function<void()> fault;
        juce::String told;
    };
    const Case cases[] = {
        {"full disk", song,
         []
         {
             UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                                { return f.hasFileExtension(".kpcd") ? 10 : -1; });
         },
         copied},
        {"folder is a file", song,
         []
         {
             folder().deleteRecursively();
             ASSERT_TRUE(folder().replaceWithText("in the way"));
         },
         copied},
        {"cut clip", cut, [] {}, noClip("Cut.kpcd")},
        {"random bytes", random, [] {}, noClip("Random.kpcd")},
        {"empty file", empty, [] {}, noClip("Empty.kpcd")},
        {"named pipe", juce::File(pipe.path()), [] {}, noClip("Pipe.kpcd")},
    };
    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        ClipboardComponent list;
        layOut(list);
        c.fault();
        const int toldBefore = modalCount();
        list.filesDropped({c.dropped.getFullPathName()}, 100, 40);
        EXPECT_EQ(list.getNumRows(), 0) << c.what;
        EXPECT_EQ(modalCount(), toldBefore + 1) << c.what;
        EXPECT_EQ(dialogMessages().back(), c.told) << c.what;
        EXPECT_EQ(folder().findChildFiles(juce::File::findFiles, true, "*.kpcd").size(), 0) << c.what;
        EXPECT_EQ(list.getDropRow(), -1) << c.what;
        UserFileWriter::setFaultForTesting(nullptr);
        folder().deleteRecursively();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(20);
    }
    EXPECT_FALSE(pipe.wasOpened());
}

// Listed clips that cannot be read (missing, empty, random, cut, a folder of that name)
// are told once, with their count; a later reload tells only clips newly unreadable.
TEST_F(ClipboardTest, UnreadableListedClipsAreToldOnce)
{
    auto list = makeListOfFour();
    ASSERT_TRUE(folder().getChildFile("A.kpcd").deleteFile());
    ASSERT_TRUE(folder().getChildFile("B.kpcd").replaceWithText(""));
    juce::MemoryBlock noise(200);
    juce::Random(3).fillBitsRandomly(noise.getData(), noise.getSize());
    ASSERT_TRUE(folder().getChildFile("C.kpcd").replaceWithData(noise.getData(), noise.getSize()));
    const auto folderClip = folder().getChildFile("Folder.kpcd");
    ASSERT_TRUE(folderClip.createDirectory());
    juce::ValueTree root = list->getRootTree().createCopy();
    juce::ValueTree item("ClipboardItem");
    item.setProperty("filename", "Folder.kpcd", nullptr);
    item.setProperty("usage", 1, nullptr);
    root.appendChild(item, nullptr);
    writeDatabase(root);

    ClipboardComponent reopened;
    layOut(reopened);
    EXPECT_EQ(modalCount(), 0); // nothing is read before the pedal connects
    reopened.reloadClips();
    EXPECT_EQ(dialogMessages(),
              std::vector<juce::String>{
                  "4 of the 5 clips of the clipboard could not be read (missing, empty, cut or "
                  "not a clip). Their rows stay until they are deleted."});
    EXPECT_EQ(reopened.getNumRows(), 5);
    EXPECT_EQ(reopened.getClips()[3].name, "D");
    reopened.reloadClips();
    EXPECT_EQ(modalCount(), 1);

    // D is cut: only the newly unreadable clip brings a word.
    const auto d = folder().getChildFile("D.kpcd");
    const auto whole = bytesOf(d);
    ASSERT_TRUE(d.replaceWithData(whole.getData(), whole.getSize() - 1));
    reopened.reloadClips();
    EXPECT_EQ(modalCount(), 2);
    EXPECT_TRUE(dialogMessages().back().startsWith("5 of the 5 clips")) << dialogMessages().back();
}

TEST_F(ClipboardTest, NamesFromTheListOrFromClipsNeverLeaveTheFolder)
{
    const auto outside = getDocumentsFolder().getChildFile("outside.kpcd");
    writeClip(outside, "Outside");
    juce::ValueTree root("root");
    for (const char* name : {"../outside.kpcd", "Temp/../../outside.kpcd", "", "..", "Good.kpcd"})
    {
        juce::ValueTree item("ClipboardItem");
        item.setProperty("filename", name, nullptr);
        item.setProperty("usage", 1, nullptr);
        root.appendChild(item, nullptr);
    }
    juce::ValueTree absolute("ClipboardItem");
    absolute.setProperty("filename", outside.getFullPathName(), nullptr);
    root.appendChild(absolute, nullptr);
    writeDatabase(root);
    writeClip(folder().getChildFile("Good.kpcd"), "../../Evil");

    ClipboardComponent list;
    layOut(list);
    list.reloadClips();
    ASSERT_EQ(list.getNumRows(), 6);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(list.getClips()[static_cast<size_t>(row)].name, row == 4 ? "../../Evil" : "") << row;

    // Dragged out, the clip's file is copied into the clipboard's Temp folder only.
    clickCell(list, 4, 2);
    const auto copy = list.makeDragOutCopy();
    EXPECT_EQ(copy.getParentDirectory(), folder().getChildFile("Temp"));
    EXPECT_TRUE(copy.existsAsFile());
    EXPECT_EQ(copy.getFileName(), "_.._Evil.kpcd");
    // On a full disk there is no copy to offer, and no cut one is left behind.
    UserFileWriter::setFaultForTesting([](const juce::File&) { return (juce::int64)10; });
    EXPECT_EQ(list.makeDragOutCopy(), juce::File());
    UserFileWriter::setFaultForTesting(nullptr);
    EXPECT_EQ(folder().getChildFile("Temp").getNumberOfChildFiles(juce::File::findFiles), 1);
    clickCell(list, 0, 2);
    EXPECT_EQ(list.makeDragOutCopy(), juce::File());

    for (int row = 5; row >= 0; --row)
        list.deleteClip(1, row);
    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_EQ(list.getNumRows(), 0);
}

TEST(ClipsDatabaseNames, PlainNamesOnly)
{
    struct Case
    {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"Clip 1_1700000000000.kpcd", true},
        {"Lead (2).kpcd", true},
        {"..", false},
        {".", false},
        {"", false},
        {"../x.kpcd", false},
        {"a/b.kpcd", false},
        {"a\\b.kpcd", false},
        {"C:x.kpcd", false},
        {"/etc/passwd", false},
        {"tab\there", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipsDatabase::isPlainFileName(c.name), c.plain) << c.name;
    EXPECT_FALSE(ClipsDatabase::isPlainFileName(juce::String::repeatedString("x", 256)));

    EXPECT_EQ(ClipsDatabase::toFileName("Lead"), "Lead");
    EXPECT_EQ(ClipsDatabase::toFileName("a/b\\c:d"), "a_b_c_d");
    EXPECT_EQ(ClipsDatabase::toFileName(".."), "Clip");
    EXPECT_EQ(ClipsDatabase::toFileName("  .hidden "), "hidden");
    EXPECT_EQ(ClipsDatabase::toFileName(""), "Clip");
}

TEST_F(ClipboardTest, ADamagedListIsKeptAsideAndAFreshOneStarted)
{
    folder().createDirectory();
    const auto db = folder().getChildFile("Clips.db");
    // A cut stream: the child count promises more than the bytes hold.
    const char junk[] = {'r', 'o', 'o', 't', 0, 0, 1, 0x7f};
    ASSERT_TRUE(db.replaceWithData(junk, sizeof junk));
    {
        ClipboardComponent list;
        layOut(list);
        EXPECT_EQ(modalCount(), 1);
        EXPECT_EQ(list.getNumRows(), 0);
        const auto kept = folder().getChildFile("Clips.unreadable.db");
        ASSERT_TRUE(kept.existsAsFile());
        // Told as the pools tell theirs: the kept file by its whole path.
        const auto told = dialogMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told.front().contains("\"" + kept.getFullPathName() + "\"")) << told.front();
        juce::MemoryBlock keptData;
        ASSERT_TRUE(kept.loadFileAsData(keptData));
        EXPECT_EQ(keptData, juce::MemoryBlock(junk, sizeof junk));
        list.addClip(writeClip(folder().getChildFile("New.kpcd"), "New"));
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_EQ(filenamesOnDisk(), std::vector<juce::String>{"New.kpcd"});
    EXPECT_EQ(modalCount(), 0);

    // Another kind of damage: a readable tree of the wrong kind.
    juce::ValueTree wrong("PoolRoot");
    writeDatabase(wrong);
    ClipboardComponent again;
    // The fresh list takes the clip file the damaged one named back in.
    EXPECT_EQ(filenames(again), std::vector<juce::String>{"New.kpcd"});
    EXPECT_EQ(folder().findChildFiles(juce::File::findFiles, false, "Clips.unreadable*.db").size(), 2);
}

// The notice of a damaged list and recovered clip files tells both in one notice: it is as
// tall as its text, in English and in Japanese, and the text stands clear of its OK; one
// recovered file reads as one.
TEST_F(ClipboardTest, TheRecoveryNoticeIsAsTallAsItsText)
{
    for (const bool japanese : {false, true})
    {
        SCOPED_TRACE(japanese ? "ja" : "en");
        std::unique_ptr<textfit::ShippedJapanese> translation;
        if (japanese)
            translation = std::make_unique<textfit::ShippedJapanese>();
        folder().deleteRecursively();
        folder().createDirectory();
        ASSERT_TRUE(folder().getChildFile("Clips.db").replaceWithText("not a list"));
        writeClip(folder().getChildFile("Song_1700000000000.kpcd"), "Song");
        {
            ClipboardComponent list;
            layOut(list);
            auto* modal = juce::ModalComponentManager::getInstance();
            ASSERT_EQ(modalCount(), 1);
            auto* window = dynamic_cast<juce::DialogWindow*>(modal->getModalComponent(0));
            ASSERT_NE(window, nullptr);
            auto* notice = dynamic_cast<QVDialogComponent*>(window->getContentComponent());
            ASSERT_NE(notice, nullptr);
            const auto told = notice->getMessage();
            EXPECT_TRUE(told.contains("\n")) << told;
            if (!japanese)
                EXPECT_TRUE(
                    told.endsWith("1 clip file of the clipboard folder that the clipboard did not list was "
                                  "added at its end."))
                    << told;
            EXPECT_GT(notice->getHeight(), 124);
            EXPECT_EQ(textfit::unreadableNoticePixels(*notice), 0) << told << " at " << notice->getHeight();
        }
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump(20);
    }
}

// The Number column counts the rows from 001, with at least three digits.
TEST_F(ClipboardTest, TheNumberColumnCountsFromOneWithThreeDigits)
{
    juce::ValueTree tree("root");
    for (int i = 0; i < 1235; ++i)
    {
        juce::ValueTree item("ClipboardItem");
        item.setProperty("filename", "Clip" + juce::String(i) + ".kpcd", nullptr);
        item.setProperty("usage", 1, nullptr);
        tree.appendChild(item, nullptr);
    }
    writeDatabase(tree);
    ClipboardComponent list;
    layOut(list);
    ASSERT_EQ(list.getNumRows(), 1235);
    const int width = list.getHeader().getColumnWidth(1), height = ClipboardComponent::rowHeight;
    const auto cell = [&](int row)
    {
        auto image = snapshot::blank(width, height);
        juce::Graphics g(image);
        list.paintCell(g, row, 1, width, height, false);
        return image;
    };
    // The same text drawn where the column draws it; unread clips are drawn faded.
    const auto text = [&](const juce::String& shown, juce::Colour ink)
    {
        auto image = snapshot::blank(width, height);
        juce::Graphics g(image);
        g.setFont(getAppFont(20.0f, juce::Font::bold));
        g.setColour(ink);
        g.drawText(shown, 8, 0, width - 16, height, juce::Justification::centred, false);
        return image;
    };
    const auto same = [&](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    const struct
    {
        int row;
        const char* shown;
    } cases[] = {{0, "001"}, {12, "013"}, {98, "099"}, {1234, "1235"}};
    for (const auto& c : cases)
    {
        const auto drawn = cell(c.row);
        EXPECT_TRUE(same(drawn, text(c.shown, juce::Colour(0x4c000000))) ||
                    same(drawn, text(c.shown, juce::Colours::black)))
            << "row " << c.row << " should show " << c.shown;
    }
}

// A kill after a clip file was copied or written, before the list was saved, leaves the
// file with no row: the next start lists it again at the end and says how many.
TEST_F(ClipboardTest, ClipFilesTheListDoesNotNameAreListedAgainAndTold)
{
    {
        ClipboardComponent list;
        list.addClip(writeClip(folder().getChildFile("Listed.kpcd"), "Listed"));
    }
    writeClip(folder().getChildFile("Song_1700000000000.kpcd"), "Song", {0x01000010, 1, 0});
    writeClip(folder().getChildFile("Clip 2_1700000000001.kpcd"), "Clip 2");
    // Not clips, or not the clipboard's: they stay as they are, unlisted.
    ASSERT_TRUE(folder().getChildFile("Cut.kpcd").replaceWithText("half a clip"));
    ASSERT_TRUE(folder().getChildFile("Notes.txt").replaceWithText("mine"));
    ASSERT_TRUE(folder().getChildFile("Temp").createDirectory());
    writeClip(folder().getChildFile("Temp").getChildFile("Dragged.kpcd"), "Dragged");
    {
        ClipboardComponent list;
        layOut(list);
        EXPECT_EQ(filenames(list), (std::vector<juce::String>{"Listed.kpcd", "Clip 2_1700000000001.kpcd",
                                                              "Song_1700000000000.kpcd"}));
        EXPECT_EQ(dialogMessages(),
                  std::vector<juce::String>{"2 clip files of the clipboard folder that the clipboard did not "
                                            "list were added at its end."});
        clickCell(list, 2, 1);
        EXPECT_EQ(list.getSelectedClipUsage(), 3);
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump(20);
    // Saved at once: the next start has nothing to recover and says nothing.
    ClipboardComponent nextStart;
    EXPECT_EQ(nextStart.getNumRows(), 3);
    EXPECT_EQ(modalCount(), 0);
    EXPECT_TRUE(folder().getChildFile("Cut.kpcd").existsAsFile());
}

// A damaged list of which no copy can be kept is never written over: the dialog says so,
// and each later change is told as not saved, until a start at which the copy works.
TEST_F(ClipboardTest, ADamagedListThatCannotBeKeptIsNeverWrittenOver)
{
    folder().createDirectory();
    const auto db = folder().getChildFile("Clips.db");
    const char junk[] = {'r', 'o', 'o', 't', 0, 0, 1, 0x7f};
    ASSERT_TRUE(db.replaceWithData(junk, sizeof junk));
    const juce::MemoryBlock damaged(junk, sizeof junk);
    UserFileWriter::setFaultForTesting([](const juce::File& f) -> juce::int64
                                       { return f.getFileName().startsWith("Clips.unreadable") ? 0 : -1; });
    {
        ClipboardComponent list;
        layOut(list);
        EXPECT_EQ(dialogMessages(),
                  std::vector<juce::String>{
                      "The clipboard list could not be read, and no copy of it could be kept. "
                      "It is left as it is, and changes to the clipboard are not saved."});
        EXPECT_EQ(bytesOf(db), damaged);
        EXPECT_TRUE(list.addClip(writeClip(folder().getChildFile("New.kpcd"), "New")));
        EXPECT_EQ(list.getNumRows(), 1);
        list.deleteClip(1, 0);
        EXPECT_EQ(bytesOf(db), damaged);
        EXPECT_EQ(modalCount(), 3);
        EXPECT_EQ(dialogMessages().back(), "The clipboard list could not be saved.");
        // Nothing may be deleted for a list that was never saved.
        EXPECT_TRUE(folder().getChildFile("New.kpcd").existsAsFile());
        EXPECT_EQ(folder().findChildFiles(juce::File::findFiles, false, "Clips.unreadable*").size(), 0);
    }
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump(20);

    UserFileWriter::setFaultForTesting(nullptr);
    ClipboardComponent nextStart;
    EXPECT_EQ(bytesOf(folder().getChildFile("Clips.unreadable.db")), damaged);
    EXPECT_EQ(modalCount(), 1);
}

// What the chain's drop pastes is the selected row's clip: after a reorder and deletes it
// is still the clip the user clicked, and that clip is the one the pedal then holds.
TEST_F(ClipboardTest, TheClipPastedAfterAReorderAndDeletesIsTheClickedOne)
{
    connectPedal();
    device().selectEditingPatch(3, false, false);
    pedal->waitUntilIdle();
    PedalPatchContents buffer;
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    const auto countOf = [](const PedalPatchContents& contents, uint32_t id)
    {
        int n = 0;
        for (const auto& position : contents.positions)
            n += position.effectId == id ? 1 : 0;
        return n;
    };

    ClipboardComponent list;
    layOut(list);
    std::vector<int32_t> clipIds;
    for (int slot = 1; slot <= 3; ++slot)
    {
        const auto file =
            folder().getChildFile("Clip " + juce::String(slot) + "_" + juce::String(slot) + ".kpcd");
        ASSERT_EQ(device().createClipFile(file, "Slot" + std::to_string(slot), static_cast<uint8_t>(slot),
                                          static_cast<uint8_t>(slot + 1)),
                  file);
        list.addClip(file);
        ASSERT_EQ(list.getClips().back().effectIds.size(), 1u);
        clipIds.push_back(list.getClips().back().effectIds[0]);
    }
    ASSERT_NE(clipIds[0], clipIds[1]);
    ASSERT_NE(clipIds[0], clipIds[2]);

    clickCell(list, 0, 2); // the clip of slot 1
    dragRow(list, 2, 0);   // slot 3, slot 1, slot 2
    list.deleteClip(1, 0); // slot 1, slot 2
    list.deleteClip(1, 1); // slot 1
    dragRow(list, 0, 1);   // a drag that leaves the order as it is
    ASSERT_EQ(list.getSelectedRow(), 0);

    ClipboardClip clip;
    ASSERT_TRUE(readClipFile(device(), folder().getChildFile(list.getSelectedClipFilename()), clip));
    const auto before = buffer;
    const auto enableUi = SimulatedPedal::fxRequest(0x0F); // ends the import into the edit buffer
    const int imports = pedal->countReceived(enableUi);
    ASSERT_TRUE(device().insertClip(clip, 4));
    ASSERT_TRUE(pedal->waitForReceived(enableUi, imports + 1, 10000));
    pedal->waitUntilIdle();
    ASSERT_TRUE(pedal->getEditBufferContents(buffer));
    EXPECT_EQ(countOf(buffer, static_cast<uint32_t>(clipIds[0])),
              countOf(before, static_cast<uint32_t>(clipIds[0])) + 1);
    EXPECT_EQ(countOf(buffer, static_cast<uint32_t>(clipIds[2])),
              countOf(before, static_cast<uint32_t>(clipIds[2])));
}

// The load line turns dark red once the clip's load and the shown patch's load pass the
// pedal's capacity.
TEST_F(ClipboardTest, LoadLineShowsWhenTheClipWouldNotFit)
{
    auto list = makeListOfFour();
    const auto nameCell = list->getHeader().getColumnPosition(1);
    const juce::Rectangle<int> loadArea(nameCell.getX() + 12, 42, 80, 16);
    const auto paintRow = [&]
    {
        juce::Image image(juce::Image::ARGB, 430, ClipboardComponent::rowHeight, true);
        juce::Graphics g(image);
        list->paintRowBackground(g, 0, 430, ClipboardComponent::rowHeight, false);
        g.setOrigin(nameCell.getX(), 0);
        list->paintCell(g, 0, 2, nameCell.getWidth(), ClipboardComponent::rowHeight, false);
        return image;
    };
    const auto darkRed = juce::Colour(0xff8b0000), normal = juce::Colour(0xff33404b);
    list->patchLoad = 0.5f;
    auto fits = paintRow();
    EXPECT_EQ(snapshot::count(fits, loadArea, darkRed, 12), 0);
    EXPECT_GT(snapshot::count(fits, loadArea, normal, 12), 0);
    list->patchLoad = 1.01f;
    auto tooMuch = paintRow();
    EXPECT_GT(snapshot::count(tooMuch, loadArea, darkRed, 12), 0);
    EXPECT_EQ(snapshot::count(tooMuch, loadArea, normal, 12), 0);
}

// Until the pedal connects the rows come from the list alone; the connection reads the
// clip files in (on the message thread, handed over from the device's thread).
TEST_F(ClipboardTest, ClipsAreReadWhenThePedalConnects)
{
    folder().createDirectory();
    {
        ClipboardComponent first;
        first.addClip(writeClip(folder().getChildFile("Lead.kpcd"), "Lead"));
    }
    ClipboardComponent list;
    layOut(list);
    ASSERT_EQ(list.getNumRows(), 1);
    EXPECT_EQ(list.getClips()[0].name, "");
    connectPedal();
    EXPECT_TRUE(pumpUntil([&] { return list.getClips()[0].name == "Lead"; }, 10000));
}

// A clip's strip, centred in the Icons column: a missing effect as its picture between two
// line pieces, an empty slot as a line piece of its own.
TEST_F(ClipboardTest, IconStripDrawsMissingAndEmptyEffects)
{
    ClipboardComponent list;
    layOut(list);
    ClipboardClip clip;
    clip.effects = {&device().invalidEffect, &device().bypassEffect};
    const auto strip = list.createIconStrip(clip);
    ASSERT_TRUE(strip.isValid());
    ASSERT_EQ(strip.getWidth(), list.getHeader().getColumnWidth(3));
    ASSERT_EQ(strip.getHeight(), ClipboardComponent::rowHeight);
    const int x = (strip.getWidth() - (99 + 12)) / 2; // the effects' span, centred
    const int lineY = (ClipboardComponent::rowHeight - 6) / 2 + 2;
    const auto ink = juce::Colour(0xff282f39);
    struct Probe
    {
        int dx, y;
        bool inked;
    };
    const Probe probes[] = {
        {-3, lineY, false}, // before the first effect
        {4, lineY, true},   // the missing effect's first line piece
        {9, 20, true},      // its picture
        {9, 6, false},      // above the picture
        {52, lineY, true},  // the empty slot's line piece
        {52, 20, false},    // above that line
        {60, lineY, false}, // past the last effect
    };
    for (const auto& p : probes)
        EXPECT_EQ(snapshot::near(strip.getPixelAt(x + p.dx, p.y), ink, 10), p.inked)
            << "dx " << p.dx << " y " << p.y << " " << snapshot::hex(strip.getPixelAt(x + p.dx, p.y));

    // Nothing to draw for a clip without effects.
    const auto empty = list.createIconStrip(ClipboardClip());
    for (int px = 0; px < empty.getWidth(); px += 7)
        EXPECT_EQ(empty.getPixelAt(px, lineY).getAlpha(), 0);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The IR page against the simulated pedal: the pedal's slots as rows, ".wav" files
// dropped on the list loaded one after another, drops that load nothing, and a page that
// goes while an import runs.
#include "IRPageFixture.h"
#include "library/IRPoolItem.h"
#include "support/MessageThreadGapProbe.h"

#include <set>
#include <thread>

TEST_F(IRListTest, FactoryAndUserRowsFromThePedalAndGoneWithIt)
{
    connectIrPedal();
    makePage();
    EXPECT_EQ(list().getFactoryCount(), 50);
    EXPECT_EQ(list().getCellText(3, 0), "IR_1");
    EXPECT_EQ(list().getCellText(3, 2), "");

    // Factory rows and user rows are told apart by their cells' colour.
    auto colourOfRow = [this](int row)
    {
        list().scrollToEnsureRowIsOnscreen(row);
        const auto area = list().getRowPosition(row, true);
        auto image = list().createComponentSnapshot(list().getLocalBounds());
        return image.getPixelAt(132, area.getY() + 4);
    };
    EXPECT_EQ(colourOfRow(49), juce::Colour(0xff425c71));
    EXPECT_EQ(colourOfRow(50), juce::Colour(0xff60809a));

    device().disconnect();
    EXPECT_TRUE(pumpUntil([this] { return list().getNumRows() == 0; }, 10000));
}

// Notifications travel on threads of their own: one that was sent while the pedal was
// gone may arrive after it is back. The list shows the state the device is in when the
// notice is handled, not the one it was sent in.
TEST_F(IRListTest, ALateStateNoticeShowsTheStateTheDeviceIsIn)
{
    connectIrPedal();
    makePage();
    // The stored state alone (no announcement of its own), as a thread sees it for a moment.
    device().KestDevice::setState(DeviceState::Disconnected);
    std::thread notifier([this] { list().deviceStateChanged(); });
    notifier.join();
    device().KestDevice::setState(DeviceState::Connected);
    // Messages run in the order posted: once this one has run, the notice has too.
    bool handled = false;
    juce::MessageManager::callAsync([&handled] { handled = true; });
    ASSERT_TRUE(pumpUntil([&handled] { return handled; }, 10000));
    EXPECT_EQ(list().getNumRows(), 100);
}

TEST_F(IRListTest, ThreeFilesDroppedAtIndex61LoadIntoSlots60To62InOrder)
{
    connectIrPedal();
    makePage();
    const juce::StringArray files{writeFile("Alpha.wav", waveBytes(1)), writeFile("Beta.WAV", waveBytes(2)),
                                  writeFile("Gamma.wav", waveBytes(3))};
    ASSERT_TRUE(list().isInterestedInFileDrag(files));
    list().fileDragEnter(files, 20, yForIndex(61));
    EXPECT_EQ(list().getInsertIndex(), 61);

    // The rows the drop would fill are framed while the drag is over them.
    list().scrollToEnsureRowIsOnscreen(62);
    auto image = list().createComponentSnapshot(list().getLocalBounds());
    const juce::Colour frame(0xfff6ab6d);
    for (int row : {59, 60, 61, 62, 63})
        EXPECT_EQ(image.getPixelAt(0, list().getRowPosition(row, true).getY() + 20) == frame,
                  row >= 60 && row <= 62)
            << row;

    list().filesDropped(files, 20, yForIndex(61));
    ASSERT_TRUE(waitForImportEnd());
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{60, 61, 62}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pedal->getImpulseResponseData(60 + k), waveBytes(static_cast<uint8_t>(k + 1))) << k;
    EXPECT_EQ(pedal->getImpulseResponseNames()[61], "Beta");
    EXPECT_EQ(list().getCellText(3, 62), "Gamma");
    EXPECT_EQ(findDialog("Error"), nullptr);
}

TEST_F(IRListTest, RefusedSecondFileStopsTheImportAndIsShown)
{
    connectIrPedal();
    makePage();
    const juce::StringArray files{writeFile("Alpha.wav", waveBytes(1)),
                                  writeFile("Broken.wav", std::vector<uint8_t>(200, 0x42)),
                                  writeFile("Gamma.wav", waveBytes(3))};
    list().fileDragEnter(files, 20, yForIndex(61));
    list().filesDropped(files, 20, yForIndex(61));
    ASSERT_TRUE(waitForImportEnd());
    ASSERT_TRUE(pumpUntil([] { return findDialog("Error") != nullptr; }, 10000));
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{60, 61}));
    EXPECT_EQ(pedal->getImpulseResponseData(60), waveBytes(1));
    EXPECT_TRUE(pedal->getImpulseResponseData(62).empty());
}

TEST_F(IRListTest, DropsThatLoadNothing)
{
    connectIrPedal();
    makePage();
    const juce::StringArray waves{writeFile("Alpha.wav", waveBytes(1)), writeFile("Beta.wav", waveBytes(2))};
    struct Case
    {
        const char* what;
        int x, index;
    };
    // Onto a factory row; at the boundary after the last factory row (its target is the
    // last factory slot); beside the list.
    for (const Case& c :
         {Case{"factory row", 20, 30}, Case{"factory boundary", 20, 50}, Case{"outside", 5000, 70}})
    {
        SCOPED_TRACE(c.what);
        list().fileDragEnter(waves, c.x, yForIndex(c.index));
        list().filesDropped(waves, c.x, yForIndex(c.index));
        EXPECT_FALSE(list().isImporting());
        EXPECT_EQ(findDialog("KEST Quorvel"), nullptr);
    }
    // One file of another kind refuses the whole drop.
    EXPECT_FALSE(list().isInterestedInFileDrag({waves[0], writeFile("Notes.txt", waveBytes(4))}));
    pump(300);
    EXPECT_EQ(startedLoads(), 0);
}

// The page goes while the pedal is still analysing the first file: the import stops
// after it, and nothing calls into the destroyed list (checked under AddressSanitizer in
// the sanitizer tree).
TEST_F(IRListTest, QuitDuringImportEndsCleanly)
{
    connectIrPedal(
        [](SimulatedPedal& p)
        {
            SimulatedPedal::Fault slowAnalysis;
            slowAnalysis.prefix = analyzeIrPrefix;
            slowAnalysis.kind = SimulatedPedal::FaultKind::delay;
            slowAnalysis.value = 1500;
            p.addFault(slowAnalysis);
        });
    makePage();
    const juce::StringArray files{writeFile("Alpha.wav", waveBytes(1)), writeFile("Beta.wav", waveBytes(2)),
                                  writeFile("Gamma.wav", waveBytes(3))};
    list().fileDragEnter(files, 20, yForIndex(61));
    list().filesDropped(files, 20, yForIndex(61));
    ASSERT_TRUE(list().isImporting());
    ASSERT_TRUE(pumpUntil([this] { return analyzedSlots().size() == 1; }, 30000));

    page->releaseListeners();
    page.reset();
    pump(4000);
    EXPECT_EQ(analyzedSlots(), std::vector<int>{60});
    EXPECT_EQ(startedLoads(), 1);
}

// A user slot renamed in place keeps what the pedal keeps (9 bytes); a factory slot is
// not renamed.
TEST_F(IRListTest, RenamesReachThePedalForUserSlotsOnly)
{
    connectIrPedal();
    makePage();
    list().cellTextChanged(3, 70, "LongerName12");
    ASSERT_TRUE(pumpUntil([this] { return !list().isRenaming(); }, 30000));
    EXPECT_EQ(pedal->getImpulseResponseNames()[70], "LongerNam");
    EXPECT_EQ(list().getCellText(3, 70), "LongerNam");

    list().cellTextChanged(3, 10, "Mine");
    EXPECT_FALSE(list().isRenaming());
    pump(300);
    EXPECT_EQ(analyzedSlots(), std::vector<int>{70});
}

// The pedal analyses for 1.5 s before it answers a rename: the window keeps turning
// behind the busy notice, and the row shows the name once the pedal has it. A rename the
// pedal refuses is told once, and the row keeps the name the pedal still has.
TEST_F(IRListTest, RenameWaitsForASlowPedalOffTheMessageThread)
{
    connectIrPedal();
    makePage();
    const auto oldName = list().getCellText(3, 71);
    constexpr int slowAnalysisMs = 1500;
    SimulatedPedal::Fault slowAnalysis;
    slowAnalysis.prefix = analyzeIrPrefix;
    slowAnalysis.kind = SimulatedPedal::FaultKind::delay;
    slowAnalysis.value = slowAnalysisMs;
    slowAnalysis.times = 1;
    pedal->addFault(slowAnalysis);

    list().cellTextChanged(3, 70, "Slow One");
    // Back before the pedal answered (the device takes the name only from its answer),
    // with the busy notice open; the window turns until the answer.
    EXPECT_NE(device().getIrSlots()[70].name, "Slow One");
    EXPECT_TRUE(list().isRenaming());
    EXPECT_EQ(noticesContaining("Renaming IR..."), 1);
    // Measured from after the notice's window came up: mapping and first painting a window
    // waits for the X server, which a loaded machine starves (seen: 66 ms); the pedal's
    // 1.5 s analysis is still running afterwards.
    MessageThreadGapProbe probe;
    pump(300);
    ASSERT_TRUE(list().isRenaming());
    probe.restart();
    ASSERT_TRUE(pumpUntil([this] { return !list().isRenaming(); }, 60000));
    EXPECT_LT(probe.longestGapMs(), MessageThreadGapProbe::allowedGapMs(slowAnalysisMs));
    EXPECT_EQ(pedal->getImpulseResponseNames()[70], "Slow One");
    EXPECT_EQ(list().getRows()[70].name, "Slow One");
    EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ").toStdString();

    pedal->addFault({analyzeIrPrefix, SimulatedPedal::FaultKind::errorStatus, 14, 1});
    list().cellTextChanged(3, 71, "Refused");
    ASSERT_TRUE(pumpUntil([this] { return !list().isRenaming(); }, 30000));
    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    pump(200); // a second notice would come now
    EXPECT_EQ(noticesShown().joinIntoString(" | "), "The IR could not be renamed on the pedal.");
    EXPECT_EQ(list().getCellText(3, 71), oldName);
    EXPECT_NE(pedal->getImpulseResponseNames()[71], "Refused");
}

// A rename whose answer does not come is never told as not done: the pedal may have
// taken the name (its answer lost on the way) or not (it never answered). Either way the
// user reads that it is not known, and the row shows what the pedal's list says when it
// is read again, not the name the program sent.
TEST_F(IRListTest, ARenameWithoutItsAnswerIsToldUnknownAndTheRowShowsThePedalsName)
{
    struct Case
    {
        const char* what;
        SimulatedPedal::FaultKind fault;
        bool pedalTakesIt;
    };
    connectIrPedal();
    makePage();
    const juce::String unknown = "may have taken the new name";
    int slot = 70;
    for (const auto& c : {Case{"answer lost", SimulatedPedal::FaultKind::replyLost, true},
                          Case{"no answer", SimulatedPedal::FaultKind::noReply, false}})
    {
        SCOPED_TRACE(c.what);
        const std::string before = pedal->getImpulseResponseNames()[static_cast<size_t>(slot)];
        pedal->addFault({analyzeIrPrefix, c.fault, 0, 1});
        list().cellTextChanged(3, slot, "Sent");
        ASSERT_TRUE(pumpUntil([this] { return !list().isRenaming(); }, 60000));
        ASSERT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
        pump(200); // a second notice would come now
        ASSERT_EQ(noticesShown().size(), 1) << noticesShown().joinIntoString(" | ");
        EXPECT_TRUE(noticesShown()[0].contains(unknown)) << noticesShown()[0];
        EXPECT_FALSE(noticesShown()[0].contains("could not be renamed")) << noticesShown()[0];
        const std::string held = pedal->getImpulseResponseNames()[static_cast<size_t>(slot)];
        EXPECT_EQ(held, c.pedalTakesIt ? "Sent" : before);
        EXPECT_EQ(list().getCellText(3, slot).toStdString(), held);
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        ASSERT_TRUE(pumpUntil([] { return noticesShown().isEmpty(); }, 10000));
        ++slot;
    }
}

// A wave file longer than a slot holds is loaded cut to its first 81,920 bytes, and the
// user hears so: alone, in words of its own; in a batch, counted in its one result notice.
TEST_F(IRListTest, ALongerWaveIsLoadedCutAndSaidOnce)
{
    connectIrPedal();
    makePage();
    auto longWave = waveBytes(7);
    longWave.resize(static_cast<size_t>(QV::largestImpulseResponseBytes) + 1000, 7);
    const std::vector<uint8_t> cut(longWave.begin(), longWave.begin() + QV::largestImpulseResponseBytes);
    const auto longFile = writeFile("Long.wav", longWave);

    list().fileDragEnter({longFile}, 20, yForIndex(61));
    list().filesDropped({longFile}, 20, yForIndex(61));
    ASSERT_TRUE(waitForImportEnd());
    EXPECT_EQ(pedal->getImpulseResponseData(60), cut);
    EXPECT_TRUE(pumpUntil([] { return !noticesShown().isEmpty(); }, 10000));
    pump(200); // a second notice would come now
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "The IR was longer than a slot of the pedal holds: only its first 81,920 bytes were loaded.");
    EXPECT_EQ(findDialog("Error"), nullptr);
    closeNotices();

    // On the second-to-last row: the long file and a short one load, the third finds no row.
    const juce::StringArray three{longFile, writeFile("Short.wav", waveBytes(8)),
                                  writeFile("Left.wav", waveBytes(9))};
    list().fileDragEnter(three, 20, yForIndex(99));
    list().filesDropped(three, 20, yForIndex(99));
    ASSERT_TRUE(waitForImportEnd(2));
    EXPECT_EQ(analyzedSlots(), (std::vector<int>{60, 98, 99}));
    EXPECT_EQ(pedal->getImpulseResponseData(98), cut);
    EXPECT_EQ(pedal->getImpulseResponseData(99), waveBytes(8));
    EXPECT_EQ(noticesShown().joinIntoString(" | "),
              "1 of 3 IRs was longer than a slot of the pedal holds: only its first 81,920 bytes were "
              "loaded.\n1 of 3 IRs was not loaded: there are no more slots below the row they were dropped "
              "on.");
}

// A wave file of exactly what a slot holds is loaded whole, and nothing is said of it.
TEST_F(IRListTest, AWaveOfExactlyASlotIsLoadedWholeAndNotToldAsCut)
{
    connectIrPedal();
    makePage();
    auto wave = waveBytes(5);
    wave.resize(static_cast<size_t>(QV::largestImpulseResponseBytes), 5);
    const auto file = writeFile("Exact.wav", wave);
    list().fileDragEnter({file}, 20, yForIndex(61));
    list().filesDropped({file}, 20, yForIndex(61));
    ASSERT_TRUE(waitForImportEnd());
    EXPECT_EQ(pedal->getImpulseResponseData(60), wave);
    pump(200);
    EXPECT_TRUE(noticesShown().isEmpty()) << noticesShown().joinIntoString(" | ");
}

// An import that fails for the pedal's sake says so, not "Invalid IR data.": a pedal
// unplugged during the transfer, a pedal whose file system is full, a pedal that does not
// answer at the start of the load or to its analysis. A batch cut short says how far it got.
enum class PedalFault
{
    full,
    fullAtTheClose,
    unplugged,
    unpluggedAtTheFirstAnalysis,
    silentAtStart,
    silentAtAnalysis
};

struct ImportFailureCase
{
    const char* what;
    PedalFault fault;
    int files;
    const char* told;
    int held; ///< slots from 60 on that hold their file afterwards
};

static void PrintTo(const ImportFailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class IRImportFailureTest : public IRListTest, public ::testing::WithParamInterface<ImportFailureCase>
{
};

TEST_P(IRImportFailureTest, ImportToAGoneFullOrSilentPedalSaysWhatHappened)
{
    const auto& c = GetParam();
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    connectIrPedal();
    makePage();
    switch (c.fault)
    {
    case PedalFault::full:
        pedal->setFileSystemFull(true);
        break;
    case PedalFault::unplugged:
        // The transfer of a lone file, or the start of the last file's load, is not
        // answered before the pedal goes (an answer in a fixed time could come before a
        // loaded machine's unplug).
        if (c.files == 1)
            pedal->addFault({write, SimulatedPedal::FaultKind::noReply, 0, -1});
        else
            pedal->addFault({startIrLoadPrefix, SimulatedPedal::FaultKind::noReply, 0, -1, c.files - 1});
        break;
    case PedalFault::fullAtTheClose:
        // Every chunk went in; the pedal finds no room when the file is closed.
        pedal->addFault(
            {SimulatedPedal::fileSystemRequest(0x21), SimulatedPedal::FaultKind::errorStatus, -4, 1});
        break;
    case PedalFault::unpluggedAtTheFirstAnalysis:
        // The pedal takes the first wave file into its slot and goes before it answers.
        pedal->addFault({analyzeIrPrefix, SimulatedPedal::FaultKind::delay, 400, 1});
        break;
    case PedalFault::silentAtStart:
        pedal->addFault({startIrLoadPrefix, SimulatedPedal::FaultKind::noReply, 0, -1});
        break;
    case PedalFault::silentAtAnalysis:
        pedal->addFault({analyzeIrPrefix, SimulatedPedal::FaultKind::noReply, 0, -1});
        break;
    }
    std::thread unplugger(
        [this, &c, write]
        {
            if (c.fault == PedalFault::unpluggedAtTheFirstAnalysis)
            {
                if (pedal->waitForReceived(analyzeIrPrefix, 1, 20000))
                    pedal->vanishPorts();
                return;
            }
            if (c.fault != PedalFault::unplugged)
                return;
            if (c.files == 1 ? pedal->waitForReceived(write, 1, 20000)
                             : pedal->waitForReceived(startIrLoadPrefix, c.files, 20000))
                pedal->vanishPorts();
        });
    juce::StringArray files;
    for (int k = 0; k < c.files; ++k)
        files.add(writeFile("Wave" + juce::String(k) + ".wav", waveBytes(static_cast<uint8_t>(k + 1))));
    list().fileDragEnter(files, 20, yForIndex(61));
    list().filesDropped(files, 20, yForIndex(61));
    const bool ended = waitForImportEnd();
    unplugger.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(pumpUntil([] { return findDialog("Error") != nullptr; }, 10000));
    pump(200); // a second notice would come now
    EXPECT_EQ(noticesShown().joinIntoString(" | "), juce::String(c.told));
    for (int k = 0; k < c.held; ++k)
        EXPECT_EQ(pedal->getImpulseResponseData(60 + k), waveBytes(static_cast<uint8_t>(k + 1))) << k;
    EXPECT_TRUE(pedal->getImpulseResponseData(60 + c.held).empty());
}

INSTANTIATE_TEST_SUITE_P(
    PedalFaults, IRImportFailureTest,
    ::testing::Values(
        ImportFailureCase{"full", PedalFault::full, 1,
                          "There is not enough space on the pedal, so the IR was not loaded.", 0},
        ImportFailureCase{"fullAtTheClose", PedalFault::fullAtTheClose, 1,
                          "There is not enough space on the pedal, so the IR was not loaded.", 0},
        ImportFailureCase{"unplugged", PedalFault::unplugged, 1,
                          "The pedal was disconnected, so the IR was not loaded.", 0},
        ImportFailureCase{"unpluggedAtTheThirdOfThree", PedalFault::unplugged, 3,
                          "The pedal was disconnected, so the IR was not loaded.\n2 of 3 IRs were loaded.",
                          2},
        // The first file is on the pedal, unconfirmed: the count must not say it is not.
        ImportFailureCase{
            "unpluggedAtTheFirstAnalysisOfThree", PedalFault::unpluggedAtTheFirstAnalysis, 3,
            "The pedal was disconnected before it confirmed the IR for slot 061, so the slot may "
            "or may not hold it.\n0 of 3 IRs were loaded, and one more reached the pedal without "
            "being confirmed.",
            1},
        ImportFailureCase{"silentAtStart", PedalFault::silentAtStart, 1,
                          "The pedal did not answer, so the IR was not loaded.", 0},
        // Its wave file went over whole: the pedal may have taken it.
        ImportFailureCase{
            "silentAtAnalysis", PedalFault::silentAtAnalysis, 1,
            "The pedal did not confirm the IR for slot 061, so the slot may or may not hold it.", 0}),
    [](const ::testing::TestParamInfo<ImportFailureCase>& row) { return std::string(row.param.what); });

// While IRs are dragged over the list, the frame marks the user rows a drop would fill
// and nothing else: not the last factory row under a drop at the factory boundary, not a
// factory row above the target, and only as many rows as IRs are dragged.
TEST_F(IRListTest, DragFramesOnlyTheUserRowsADropWouldFill)
{
    connectIrPedal();
    makePage();
    const juce::StringArray two{writeFile("Alpha.wav", waveBytes(1)), writeFile("Beta.wav", waveBytes(2))};
    const auto framedRows = [this](int from, int to)
    {
        std::vector<int> framed;
        for (int row = from; row <= to; ++row)
        {
            list().scrollToEnsureRowIsOnscreen(row);
            auto image = list().createComponentSnapshot(list().getLocalBounds());
            if (image.getPixelAt(0, list().getRowPosition(row, true).getY() + 20) == juce::Colour(0xfff6ab6d))
                framed.push_back(row);
        }
        return framed;
    };
    struct Case
    {
        const char* what;
        int index;
        std::vector<int> framed;
    };
    for (const Case& c :
         {Case{"at the factory boundary", 50, {}}, Case{"on the first user row", 51, {50, 51}},
          Case{"on a factory row", 40, {}}, Case{"on the last row", 100, {99}}})
    {
        SCOPED_TRACE(c.what);
        list().scrollToEnsureRowIsOnscreen(0);
        list().fileDragEnter(two, 20, yForIndex(c.index));
        ASSERT_EQ(list().getInsertIndex(), c.index);
        EXPECT_EQ(framedRows(std::max(0, c.index - 3), std::min(99, c.index + 3)), c.framed);
        list().fileDragExit(two);
        EXPECT_TRUE(framedRows(std::max(0, c.index - 3), std::min(99, c.index + 3)).empty());
    }

    // IRs of the pool: as many rows as the selection holds IRs, a selected group with its IRs.
    auto& pool = page->getPool();
    pool.addFiles({writeFile("Hall.wav", waveBytes(21)), writeFile("Room.wav", waveBytes(22)),
                   writeFile("Cave.wav", waveBytes(23))},
                  -1);
    ASSERT_EQ(pool.getRootItem()->getNumSubItems(), 1);
    auto* group = pool.getRootItem()->getSubItem(0);
    group->setSelected(true, true);
    for (const Case& c :
         {Case{"group at the factory boundary", 50, {}}, Case{"group on a user row", 60, {59, 60, 61}}})
    {
        SCOPED_TRACE(c.what);
        list().scrollToEnsureRowIsOnscreen(0);
        const juce::DragAndDropTarget::SourceDetails details(juce::var("IRPoolGroup"), &pool.getTreeView(),
                                                             {20, yForIndex(c.index)});
        ASSERT_TRUE(list().isInterestedInDragSource(details));
        list().itemDragEnter(details);
        ASSERT_EQ(list().getInsertIndex(), c.index);
        EXPECT_EQ(framedRows(c.index - 3, c.index + 3), c.framed);
        list().itemDragExit(details);
    }
    pump(200);
    EXPECT_EQ(startedLoads(), 0);
}

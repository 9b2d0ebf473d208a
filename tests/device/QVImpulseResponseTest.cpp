// SPDX-License-Identifier: GPL-3.0-or-later
// Wave files loaded into the pedal's impulse-response slots, slot names, and files the
// pedal hands over into the dump folder, against the simulated pedal.
#include "QVTestFixture.h"
#include "WaveFixture.h"

#include <chrono>
#include <thread>

namespace
{
juce::File writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
}

class QVImpulseResponseTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        connectQuietGuitarPedal();
    }

    std::vector<uint8_t> readLocal(const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        const auto* p = static_cast<const uint8_t*>(block.getData());
        return std::vector<uint8_t>(p, p + block.getSize());
    }
};

TEST_F(QVImpulseResponseTest, WaveFilesLoadIntoSlotsAndSlotsRename)
{
    ASSERT_GE(device().getImpulseResponseSlots().size(), 6u);
    const struct
    {
        int slot;
        size_t samples;
        const char* name;
        const char* stored;
    } loads[] = {{3, 1000, "Small Room", "Small Roo"}, {4, 20000, "Amp", "Amp"}, {5, 60000, "Hall", "Hall"}};

    for (const auto& load : loads)
    {
        const auto wave = makeWave(load.samples, static_cast<uint8_t>(load.slot));
        const auto file = writeTempFile("ir" + std::to_string(load.slot) + ".wav", wave);
        ASSERT_TRUE(device().loadImpulseResponse(load.slot, file, load.name)) << device().getLastError();

        // Longer waves are cut to what the pedal's buffer takes.
        const size_t sent = std::min<size_t>(wave.size(), 81920);
        const auto held = pedal->getImpulseResponseData(load.slot);
        ASSERT_EQ(held.size(), sent);
        EXPECT_TRUE(std::equal(held.begin(), held.end(), wave.begin()));
        EXPECT_EQ(pedal->getImpulseResponseNames()[static_cast<size_t>(load.slot)], load.stored);
        EXPECT_EQ(device().getImpulseResponseSlots()[static_cast<size_t>(load.slot)], load.stored);
    }

    ASSERT_TRUE(device().renameImpulseResponse(4, "Vintage").ok());
    EXPECT_EQ(pedal->getImpulseResponseNames()[4], "Vintage");
    EXPECT_EQ(device().getImpulseResponseSlots()[4], "Vintage");
    EXPECT_EQ(pedal->getImpulseResponseData(4).size(), 40044u); // the wave stays
}

TEST_F(QVImpulseResponseTest, NamesTravelAsSevenBitBytes)
{
    // "Grüße" in UTF-8: the bytes above 0x7F would otherwise break the message.
    ASSERT_TRUE(device()
                    .renameImpulseResponse(2, "Gr\xC3\xBC\xC3\x9F"
                                              "e")
                    .ok());
    EXPECT_EQ(pedal->countRejected(), 0);
    EXPECT_EQ(pedal->getImpulseResponseNames()[2], "Gr____e");
    EXPECT_EQ(device().getImpulseResponseSlots()[2], "Gr____e");
}

TEST_F(QVImpulseResponseTest, LoadFailures)
{
    // An empty file: nothing after the start of the load.
    const auto empty = writeTempFile("empty.wav", {});
    EXPECT_FALSE(device().loadImpulseResponse(3, empty, "Empty"));
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fxRequest(0x27)), 0);
    EXPECT_EQ(pedal->countReceived(SimulatedPedal::fileSystemRequest(0x20)), 0);

    // Data the pedal cannot analyse: its refusal is the result.
    const auto notWave = writeTempFile("noise.wav", std::vector<uint8_t>(4000, 0x55));
    EXPECT_FALSE(device().loadImpulseResponse(3, notWave, "Noise"));
    EXPECT_TRUE(pedal->getImpulseResponseData(3).empty());
}

// A pedal unplugged while the wave file goes over: the load fails at once and the
// device's error list, which the page shows, says the pedal went.
TEST_F(QVImpulseResponseTest, UnpluggedDuringALoadIsAFailureThatSaysSo)
{
    const auto wave = writeTempFile("unplugged.wav", makeWave(20000, 9));
    const auto write = SimulatedPedal::fileSystemRequest(0x23);
    pedal->addFault({write, SimulatedPedal::FaultKind::delay, 400, -1});
    std::thread unplugger(
        [this, write]
        {
            if (pedal->waitForReceived(write, 1, 20000))
                pedal->vanishPorts();
        });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(device().loadImpulseResponse(4, wave, "Gone"));
    unplugger.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_NE(device().getLastError().find("disconnected"), std::string::npos) << device().getLastError();
    EXPECT_TRUE(pedal->getImpulseResponseData(4).empty());
}

//==============================================================================
class QVFileDumpTest : public QVImpulseResponseTest
{
protected:
    void SetUp() override
    {
        QVImpulseResponseTest::SetUp();
        const auto area = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("dump");
        area.deleteRecursively(); // what an earlier test of this process left, links included
        dumpFolder = area.getChildFile("inner");
        device().setDeviceDumpFolder(dumpFolder);
    }

    /** Hands a file over and waits until the host has finished with it. */
    void handOver(const std::string& name, const std::vector<uint8_t>& contents)
    {
        const int done = pedal->countReceived(SimulatedPedal::fxRequest(0x2F));
        pedal->handOverFile(name, contents);
        ASSERT_TRUE(pedal->waitForReceived(SimulatedPedal::fxRequest(0x2F), done + 1, 10000));
    }

    juce::File dumpFolder;
};

TEST_F(QVFileDumpTest, HandedOverFilesLandByExtension)
{
    const auto contents = makeWave(900, 7); // several chunks, every byte value
    const struct
    {
        const char* name;
        const char* place;
    } cases[] = {{"COMP.KD2", "QV/COMP.KD2"},
                 {"icon.svg", "EffectIcons/icon.svg"},
                 {"ICON.SVG", "ICON.SVG"},
                 {"NODOT", "NODOT"},
                 {"a/b\\LOG.TXT", "LOG.TXT"}};
    for (const auto& c : cases)
    {
        handOver(c.name, contents);
        const auto file = dumpFolder.getChildFile(c.place);
        EXPECT_EQ(readLocal(file), contents) << c.name;
    }
    EXPECT_EQ(pedal->getHandedOverAcknowledged(), contents.size());

    // A second file of the same name replaces the first.
    handOver("NODOT", {1, 2, 3});
    EXPECT_EQ(readLocal(dumpFolder.getChildFile("NODOT")), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(QVFileDumpTest, HostileNamesStayInsideTheDumpFolder)
{
    const auto outside = dumpFolder.getParentDirectory();
    for (const char* name : {"../ESCAPE", "..", ".", "x/..", "/etc/", "..\\..\\UP.KD2"})
    {
        // Kept or refused, the host is done with a file once it told the pedal so, or
        // noted why it would not take it.
        const int done = pedal->countReceived(SimulatedPedal::fxRequest(0x2F));
        const size_t noted = deviceErrors().size();
        pedal->handOverFile(name, {9, 9, 9});
        EXPECT_TRUE(pumpUntil(
            [&] {
                return pedal->countReceived(SimulatedPedal::fxRequest(0x2F)) > done ||
                       deviceErrors().size() > noted;
            },
            10000))
            << name;
    }
    EXPECT_FALSE(outside.getChildFile("ESCAPE").exists());
    EXPECT_FALSE(outside.getParentDirectory().getChildFile("UP.KD2").exists());
    // Only the last component survives: "UP.KD2" lands where its extension says.
    EXPECT_TRUE(dumpFolder.getChildFile("QV/UP.KD2").existsAsFile());
    EXPECT_TRUE(dumpFolder.getChildFile("ESCAPE").existsAsFile());

    juce::Array<juce::File> everything;
    outside.findChildFiles(everything, juce::File::findFilesAndDirectories, true);
    for (const auto& f : everything)
        EXPECT_TRUE(f == dumpFolder || f.isAChildOf(dumpFolder)) << f.getFullPathName();
}

TEST_F(QVFileDumpTest, FileOverTheSizeLimitIsNotKept)
{
    device().setDeviceDumpSizeLimit(2000);
    pedal->handOverFile("BIG.BIN", std::vector<uint8_t>(60000, 0x41));
    // The file is not there before it comes, nor once it is removed: the end of the
    // transfer is the device's note of the refusal.
    const std::string refused = "File from the pedal is larger than allowed: BIG.BIN";
    EXPECT_TRUE(pumpUntil(
        [this, &refused]
        {
            const auto errors = deviceErrors();
            return std::find(errors.begin(), errors.end(), refused) != errors.end();
        },
        10000));
    EXPECT_FALSE(dumpFolder.getChildFile("BIG.BIN").exists());
    // The host refuses the first block past the limit instead of taking the whole file.
    EXPECT_LE(pedal->getHandedOverAcknowledged(), 2000u);

    // The device goes on working afterwards.
    device().setDeviceDumpSizeLimit(1 << 20);
    handOver("SMALL.BIN", {4, 5, 6});
    EXPECT_EQ(readLocal(dumpFolder.getChildFile("SMALL.BIN")), (std::vector<uint8_t>{4, 5, 6}));
}

// A hand-over the host refuses or that arrives broken is reported with what happened, what
// arrived of it is not kept, and the pedal is not told that the update is done.
TEST_F(QVFileDumpTest, RefusedOrBrokenHandOversAreReportedAndNotCompleted)
{
    using Fault = SimulatedPedal::HandOverFault;
    const struct
    {
        const char* name;
        size_t size;
        Fault fault;
        const char* error;
    } cases[] = {
        {"BIG.BIN", 60000, Fault::none, "File from the pedal is larger than allowed: BIG.BIN"},
        {"LONG.BIN", 1500, Fault::lengthPastEnd,
         "File from the pedal has a block longer than its data: LONG.BIN"},
        {"CUT.BIN", 1500, Fault::cutBeforeLength, "File from the pedal has a block cut short: CUT.BIN"},
        {"..", 10, Fault::none, "Unusable file name from the pedal: .."},
        {"~X.BIN", 10, Fault::none, "Unusable file name from the pedal: ~X.BIN"},
    };
    device().setDeviceDumpSizeLimit(2000);
    for (const auto& c : cases)
    {
        const int done = pedal->countReceived(SimulatedPedal::fxRequest(0x2F));
        pedal->handOverFile(c.name, std::vector<uint8_t>(c.size, 0x41), c.fault);
        EXPECT_TRUE(pumpUntil(
            [this, &c]
            {
                const auto errors = deviceErrors();
                return std::find(errors.begin(), errors.end(), c.error) != errors.end();
            },
            10000))
            << c.name;
        EXPECT_FALSE(dumpFolder.getChildFile(c.name).existsAsFile()) << c.name;
        EXPECT_EQ(pedal->countReceived(SimulatedPedal::fxRequest(0x2F)), done) << c.name;
    }
    // Nothing of a "~" name went through the home folder either.
    EXPECT_FALSE(
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("X.BIN").exists());

    // The device goes on working afterwards.
    handOver("SMALL.BIN", {4, 5, 6});
    EXPECT_EQ(readLocal(dumpFolder.getChildFile("SMALL.BIN")), (std::vector<uint8_t>{4, 5, 6}));
}

// A block that cannot be stored locally is reported as such; the pedal's part went
// through, so it is told the update is done.
TEST_F(QVFileDumpTest, LocalWriteFailureIsReportedAndThePedalStillFinishes)
{
    // The host's answer to the first block is held back while the folder goes away.
    auto answer = SimulatedPedal::fileSystemRequest(0x04);
    answer.push_back(0x23);
    pedal->addFault({answer, SimulatedPedal::FaultKind::delay, 1000, 1});
    const int done = pedal->countReceived(SimulatedPedal::fxRequest(0x2F));
    pedal->handOverFile("LOST.BIN", std::vector<uint8_t>(1500, 0x42));
    ASSERT_TRUE(pedal->waitForReceived(answer, 1, 10000));
    ASSERT_TRUE(dumpFolder.deleteRecursively());

    ASSERT_TRUE(pedal->waitForReceived(SimulatedPedal::fxRequest(0x2F), done + 1, 10000));
    const auto errors = deviceErrors();
    const std::string expected = "Unable to write the file from the pedal: " +
                                 dumpFolder.getChildFile("LOST.BIN").getFullPathName().toStdString();
    EXPECT_NE(std::find(errors.begin(), errors.end(), expected), errors.end());
    for (const auto& e : errors)
        EXPECT_EQ(e.find("larger than allowed"), std::string::npos) << e;
    EXPECT_FALSE(dumpFolder.getChildFile("LOST.BIN").exists());
}

// A link where a handed-over file or its sub-folder goes is removed, never written through.
TEST_F(QVFileDumpTest, LinksInTheWayAreReplacedNotFollowed)
{
    const auto outside = dumpFolder.getParentDirectory().getChildFile("outside");
    ASSERT_TRUE(outside.createDirectory());
    const auto victim = outside.getChildFile("victim.bin");
    ASSERT_TRUE(dumpFolder.getChildFile("QV").createDirectory());
    // A dangling link for the module, a link to a real folder for the icon folder.
    ASSERT_TRUE(victim.createSymbolicLink(dumpFolder.getChildFile("QV/COMP.KD2"), true));
    ASSERT_TRUE(outside.createSymbolicLink(dumpFolder.getChildFile("EffectIcons"), true));
    const std::vector<uint8_t> contents{1, 2, 3, 4};

    for (const char* name : {"COMP.KD2", "icon.svg"})
        handOver(name, contents);

    EXPECT_FALSE(victim.exists());
    EXPECT_FALSE(outside.getChildFile("icon.svg").exists());
    for (const char* place : {"QV/COMP.KD2", "EffectIcons/icon.svg"})
    {
        const auto file = dumpFolder.getChildFile(place);
        EXPECT_FALSE(file.isSymbolicLink()) << place;
        EXPECT_FALSE(file.getParentDirectory().isSymbolicLink()) << place;
        EXPECT_EQ(readLocal(file), contents) << place;
    }
}
} // namespace

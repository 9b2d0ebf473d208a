// SPDX-License-Identifier: GPL-3.0-or-later
// Wave files loaded into the pedal's impulse-response slots, slot names, and files the
// pedal hands over into the dump folder, against the simulated pedal.
#include "QVTestFixture.h"

namespace
{
/** A mono 16-bit PCM wave file: "RIFF" size "WAVE", a "fmt " chunk, a "data" chunk. */
std::vector<uint8_t> makeWave(size_t samples, uint8_t seed)
{
    std::vector<uint8_t> out;
    const auto u32 = [&out](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&out](uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (size_t i = 0; i < samples; ++i)
        u16(static_cast<uint16_t>(i * 977 + seed * 31u));
    return out;
}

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

    ASSERT_TRUE(device().renameImpulseResponse(4, "Vintage"));
    EXPECT_EQ(pedal->getImpulseResponseNames()[4], "Vintage");
    EXPECT_EQ(device().getImpulseResponseSlots()[4], "Vintage");
    EXPECT_EQ(pedal->getImpulseResponseData(4).size(), 40044u); // the wave stays
}

TEST_F(QVImpulseResponseTest, NamesTravelAsSevenBitBytes)
{
    // "Grüße" in UTF-8: the bytes above 0x7F would otherwise break the message.
    ASSERT_TRUE(device().renameImpulseResponse(2, "Gr\xC3\xBC\xC3\x9F"
                                                  "e"));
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

//==============================================================================
class QVFileDumpTest : public QVImpulseResponseTest
{
protected:
    void SetUp() override
    {
        QVImpulseResponseTest::SetUp();
        dumpFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("dump/inner");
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
        pedal->handOverFile(name, {9, 9, 9});
        pumpUntil([] { return false; }, 300);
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
    EXPECT_TRUE(pumpUntil([this] { return pedal->getHandedOverAcknowledged() > 0; }, 10000));
    EXPECT_TRUE(pumpUntil([this] { return !dumpFolder.getChildFile("BIG.BIN").exists(); }, 10000));
    // The host refuses the first block past the limit instead of taking the whole file.
    EXPECT_LE(pedal->getHandedOverAcknowledged(), 2000u);

    // The device goes on working afterwards.
    device().setDeviceDumpSizeLimit(1 << 20);
    handOver("SMALL.BIN", {4, 5, 6});
    EXPECT_EQ(readLocal(dumpFolder.getChildFile("SMALL.BIN")), (std::vector<uint8_t>{4, 5, 6}));
}
} // namespace

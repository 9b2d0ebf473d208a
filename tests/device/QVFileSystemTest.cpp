// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's flash file system through the device object, against the simulated pedal.
#include "QVTestFixture.h"

#include "device/TransferWatch.h"
#include "devicelink/NoAnswerError.h"
#include "devicelink/PedalGoneError.h"
#include "devicelink/Timing.h"

#include <stdexcept>
#include <thread>

namespace
{
constexpr uint64_t ffsFind = 0x6025;
constexpr uint64_t ffsRead = 0x6022;
constexpr uint64_t ffsUnlink = 0x6024;
constexpr uint64_t ffsSpace = 0x6029;

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed) & 0xFF); // every bit pattern, 8-bit values included
    return bytes;
}

class QVFileSystemTest : public QVPedalTest
{
protected:
    void SetUp() override
    {
        QVPedalTest::SetUp();
        connectQuietGuitarPedal();
    }

    Command& write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        auto* block = new juce::MemoryBlock(bytes.data(), bytes.size());
        return device().writeDeviceFile(name, true, block, 0);
    }

    /** Reads a file back the way the effect installation does: find, then read. */
    std::vector<uint8_t> readBack(const std::string& name)
    {
        Command& found = device().executeAndWait(CommandRequest(ffsFind, name));
        const int size = found.scratch.number;
        EXPECT_EQ(found.scratch.text, name);

        CommandRequest read;
        read.commandId = ffsRead;
        read.size = size;
        read.timeoutMs = 10000;
        read.data.push_back(2);
        for (size_t i = 0; i < 13; ++i)
            read.data.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        Command& command = device().executeAndWait(read);
        const auto* p = static_cast<const uint8_t*>(command.scratch.buffer.getData());
        return std::vector<uint8_t>(p, p + command.scratch.buffer.getSize());
    }

    int chunksSent() { return pedal->countReceived(SimulatedPedal::fileSystemRequest(0x23)); }
    int closesSent() { return pedal->countReceived(SimulatedPedal::fileSystemRequest(0x21)); }
};

struct SizeCase
{
    size_t size;
    int chunks;
};

void PrintTo(const SizeCase& file, std::ostream* out)
{
    *out << file.size << "Bytes";
}

class QVFileSizes : public QVFileSystemTest, public ::testing::WithParamInterface<SizeCase>
{
};

// A written file arrives whole, in chunks of at most 760 bytes between one open and one
// close, and reads back equal.
TEST_P(QVFileSizes, WrittenFileReadsBackEqual)
{
    const auto bytes = pattern(GetParam().size, 7);
    Command& command = write("TEST.KD2", bytes);

    EXPECT_EQ(command.scratch.bytes[5], 0);
    EXPECT_EQ(pedal->getFile("TEST.KD2"), bytes);
    EXPECT_EQ(chunksSent(), GetParam().chunks);
    EXPECT_EQ(closesSent(), 1);
    EXPECT_EQ(pedal->countRejected(), 0);
    if (!bytes.empty())
        EXPECT_EQ(readBack("TEST.KD2"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, QVFileSizes,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 1}, SizeCase{760, 1},
                                           SizeCase{1000, 2}, SizeCase{2281, 4}),
                         ::testing::PrintToStringParamName());

// Writing replaces an existing file; names are cut to the pedal's 13 bytes.
TEST_F(QVFileSystemTest, WriteReplacesAndCutsLongNames)
{
    pedal->putFile("ABCDEFGHIJKLM", pattern(3000, 1));
    const auto bytes = pattern(100, 2);
    write("ABCDEFGHIJKLMNOPQRST", bytes);
    EXPECT_EQ(pedal->getFile("ABCDEFGHIJKLM"), bytes);
    EXPECT_FALSE(pedal->hasFile("ABCDEFGHIJKLMNOPQRST"));
}

// A full file system closes the file, tells the listeners and fails the write.
TEST_F(QVFileSystemTest, FullFileSystemFailsTheWriteAndTellsListeners)
{
    pedal->setFileSystemFull(true);
    EXPECT_THROW(write("BIG.KD2", pattern(1500, 3)), std::runtime_error);
    EXPECT_EQ(closesSent(), 1);
    EXPECT_TRUE(pumpUntil([this] { return delegate.count("storage:full") == 1; }));

    // The next write on a file system with room works again.
    pedal->setFileSystemFull(false);
    const auto bytes = pattern(900, 4);
    write("BIG.KD2", bytes);
    EXPECT_EQ(pedal->getFile("BIG.KD2"), bytes);
}

// Any other failed status fails the write too, instead of reporting success. What the
// pedal holds of the file is not the whole: it is removed without being closed, since a
// close would hand it over as complete.
TEST_F(QVFileSystemTest, ChunkErrorStatusFailsTheWriteAndRemovesTheFileUnclosed)
{
    pedal->addFault(
        {SimulatedPedal::fileSystemRequest(0x23), SimulatedPedal::FaultKind::errorStatus, -100, 1, 1});
    EXPECT_THROW(write("CRC.KD2", pattern(2000, 5)), std::runtime_error);
    EXPECT_EQ(closesSent(), 0);
    EXPECT_FALSE(pedal->hasFile("CRC.KD2"));
    EXPECT_EQ(delegate.count("storage:full"), 0);

    // The next write of that name starts anew and arrives whole.
    const auto bytes = pattern(900, 6);
    write("CRC.KD2", bytes);
    EXPECT_EQ(pedal->getFile("CRC.KD2"), bytes);
}

// A local file goes to the pedal; a missing local file is refused without a request.
TEST_F(QVFileSystemTest, CopyFileToDevice)
{
    const auto bytes = pattern(1234, 6);
    const juce::File local =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("qv-copy.bin");
    ASSERT_TRUE(local.replaceWithData(bytes.data(), bytes.size()));

    EXPECT_TRUE(device().copyFileToDevice("COPY.BIN", local.getFullPathName().toStdString(), 0));
    EXPECT_EQ(pedal->getFile("COPY.BIN"), bytes);
    local.deleteFile();

    // A local file that cannot be read is told apart from a pedal without room.
    pedal->clearReceivedMessages();
    bool localFailed = false;
    EXPECT_FALSE(
        device().copyFileToDevice("NONE.BIN", local.getFullPathName().toStdString(), 0, &localFailed));
    EXPECT_TRUE(localFailed);
    EXPECT_TRUE(pedal->getReceivedMessages().empty());
}

// However a copy fails on the pedal's side, what it wrote of the file does not stay.
TEST_F(QVFileSystemTest, FailedCopyLeavesNoPartialFile)
{
    const auto bytes = pattern(2000, 10);
    const juce::File local =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("qv-partial.bin");
    ASSERT_TRUE(local.replaceWithData(bytes.data(), bytes.size()));
    const std::string path = local.getFullPathName().toStdString();

    // A chunk refused with an error status: the copy throws to its caller.
    pedal->addFault(
        {SimulatedPedal::fileSystemRequest(0x23), SimulatedPedal::FaultKind::errorStatus, -100, 1});
    EXPECT_THROW(device().copyFileToDevice("PART.KD2", path, 0), std::runtime_error);
    EXPECT_FALSE(pedal->hasFile("PART.KD2"));

    // The pedal's memory is full.
    pedal->setFileSystemFull(true);
    try
    {
        bool localFailed = true;
        EXPECT_FALSE(device().copyFileToDevice("FULL.KD2", path, 0, &localFailed));
        EXPECT_FALSE(localFailed);
    }
    catch (const std::runtime_error&)
    {
    }
    pedal->setFileSystemFull(false);
    EXPECT_FALSE(pedal->hasFile("FULL.KD2"));
    local.deleteFile();
}

// Find of a missing file, delete, and the space figures.
TEST_F(QVFileSystemTest, FindDeleteAndSpace)
{
    EXPECT_THROW(device().executeAndWait(CommandRequest(ffsFind, "NOPE.KD2")), std::runtime_error);

    write("GONE.KD2", pattern(10, 8));
    device().executeAndWait(CommandRequest(ffsUnlink, "GONE.KD2"));
    EXPECT_FALSE(pedal->hasFile("GONE.KD2"));

    pedal->putFile("SPACE.BIN", pattern(5000, 9));
    CommandRequest space;
    space.commandId = ffsSpace;
    device().executeAndWait(space);
    EXPECT_EQ(device().fsTotalBytes, pedal->getTotalBytes());
    EXPECT_EQ(device().fsFreeBytes, pedal->getFreeBytes());
}
} // namespace

// A request given up by the no-progress watch while the pedal, slow but still there, owes
// its answer (here a refusal): the next request is answered in its own words, not with
// the refusal that arrives late.
TEST_F(QVFileSystemTest, ARequestAfterOneGivenUpForNoProgressTakesItsOwnAnswer)
{
    constexpr uint64_t enterSync = 0x50;
    constexpr int limitMs = 2000; // before test scaling
    pedal->setReplyDelayMs(quorvel::scaledMs(limitMs) * 4);
    pedal->addFault({SimulatedPedal::deviceRequest(0x50), SimulatedPedal::FaultKind::errorStatus, 5, 1});
    {
        TransferWatch watch(
            device(), [] { return 0; }, limitMs);
        EXPECT_THROW(device().executeAndWait(CommandRequest(enterSync, "")), std::runtime_error);
        EXPECT_NE(watch.getFinding().find("no progress"), std::string::npos) << watch.getFinding();
    }
    EXPECT_NO_THROW(device().executeAndCheck(CommandRequest(enterSync, "")));
    pedal->setReplyDelayMs(0);
    EXPECT_NO_THROW(device().executeAndCheck(CommandRequest(enterSync, "")));
}

// How a failed write ended is told by its type: one given up for making no progress was
// not answered (the pedal may still answer it), one cut off by an unplug met a pedal
// that went.
TEST_F(QVFileSystemTest, AFailedWriteSaysByItsTypeHowItEnded)
{
    const auto chunk = SimulatedPedal::fileSystemRequest(0x23);
    pedal->addFault({chunk, SimulatedPedal::FaultKind::noReply, 0, 1, 1}); // the second block
    {
        TransferWatch watch(
            device(), [] { return 0; }, 2000);
        EXPECT_THROW(write("GIVENUP.BIN", pattern(4 * 760, 1)), NoAnswerError);
    }

    pedal->addFault({chunk, SimulatedPedal::FaultKind::delay, 400, -1});
    const int before = chunksSent();
    std::thread unplugger(
        [this, &chunk, before]
        {
            if (pedal->waitForReceived(chunk, before + 2, 30000))
                pedal->vanishPorts();
        });
    EXPECT_THROW(write("GONE.BIN", pattern(4 * 760, 2)), PedalGoneError);
    unplugger.join();
}

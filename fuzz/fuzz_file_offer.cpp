// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's offer of a file and the hand-over that follows, fed in sequence to one
// connected device through its real MIDI input. The file lands in a dump folder inside
// the target's own temporary home.
// Input: a sequence of records, each an operation byte, a length byte and that many
// argument bytes:
//   0 an offer from the pedal (7D 00 6E 60 20, then the argument bytes)
//   1 a well-formed offer: size (four bytes), name (the rest, at most 12 bytes)
//   2 a real hand-over by the pedal: fault, repeat count, name length, name, contents
//   3 a file-system message from the pedal (7D 00 6E 60, then the argument bytes)
//   4 a data block: handle byte, claimed-length change (signed), data
//   5 wait until the pedal has sent what it queued
//   6 the size limit of a hand-over: 16 << (byte % 9), at most the usual 4096
#include "FuzzPedalSession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using namespace quorvel::simpedal;
constexpr int64_t defaultLimit = 4096;

/** Nothing the pedal hands over may stand outside the dump folder, be a link, or stay
    larger than the limit. The walk does not follow links, so whatever it meets lies inside. */
void checkDumpFolder(const juce::File& folder, int64_t limit)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder.getFullPathName().toStdString(), error), end;
         !error && it != end; it.increment(error))
    {
        const auto status = it->symlink_status(error);
        if (error || std::filesystem::is_symlink(status) ||
            (std::filesystem::is_regular_file(status) && static_cast<int64_t>(it->file_size(error)) > limit))
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzPedalSession& session = FuzzPedalSession::get();
    QV& device = session.device;
    const juce::File dumpFolder = session.home.getChildFile("dump");
    device.setDeviceDumpSizeLimit(defaultLimit);

    size_t pos = 0;
    while (pos + 2 <= size)
    {
        const uint8_t op = data[pos] % 7;
        const size_t length = std::min<size_t>(data[pos + 1], size - pos - 2);
        const uint8_t* arg = data + pos + 2;
        pos += 2 + length;
        switch (op)
        {
        case 0:
        case 3:
        {
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x60};
            if (op == 0)
                body.push_back(0x20);
            body.insert(body.end(), arg, arg + length);
            session.sendFromPedal(body);
            break;
        }
        case 1:
        {
            if (length < 4)
                break;
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x60, 0x20};
            appendUInt32L7(body, static_cast<uint32_t>(arg[0]) << 24 | static_cast<uint32_t>(arg[1]) << 16 |
                                     static_cast<uint32_t>(arg[2]) << 8 | arg[3]);
            appendUInt32L7(body, 0);
            appendFixedText(body, std::string(arg + 4, arg + length), 12);
            session.sendFromPedal(body);
            break;
        }
        case 2:
        {
            if (length < 3)
                break;
            const auto fault = static_cast<SimulatedPedal::HandOverFault>(arg[0] % 3);
            const size_t nameLength = std::min<size_t>(arg[2] % 13, length - 3);
            const std::string name(arg + 3, arg + 3 + nameLength);
            const std::vector<uint8_t> piece(arg + 3 + nameLength, arg + length);
            std::vector<uint8_t> contents;
            for (int i = 0; i <= arg[1] % 64; ++i)
                contents.insert(contents.end(), piece.begin(), piece.end());
            session.pedal->handOverFile(name, contents, fault);
            break;
        }
        case 4:
        {
            if (length < 2)
                break;
            const std::vector<uint8_t> block(arg + 2, arg + length);
            std::vector<uint8_t> body{0x7D, 0x00, 0x6E, 0x60, 0x23};
            appendUInt32L7(body, arg[0]);
            appendUInt32L7(body, static_cast<uint32_t>(static_cast<int64_t>(block.size()) +
                                                       static_cast<int8_t>(arg[1])));
            const auto packed = pack7(block);
            body.insert(body.end(), packed.begin(), packed.end());
            appendUInt32L7(body, pedalCrc32(block));
            session.sendFromPedal(body);
            break;
        }
        case 5:
            session.pedal->waitUntilIdle(5000);
            break;
        case 6:
            device.setDeviceDumpSizeLimit(int64_t{16} << (length > 0 ? arg[0] % 9 : 0));
            break;
        }
    }
    session.settle();
    checkDumpFolder(dumpFolder, defaultLimit);
    // Files kept from earlier inputs would make every later check walk them all, and make
    // an input behave differently when run again alone.
    std::error_code error;
    std::vector<std::filesystem::path> left;
    for (const auto& entry :
         std::filesystem::directory_iterator(dumpFolder.getFullPathName().toStdString(), error))
        left.push_back(entry.path());
    for (const auto& path : left)
        std::filesystem::remove_all(path, error);
    return 0;
}

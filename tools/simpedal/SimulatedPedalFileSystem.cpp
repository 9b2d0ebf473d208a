// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's flash file system: info, descriptor, space, find, open, read, write,
// close, delete and flush, with the continuation message that paces two-part answers.
#include "devicelink/DebugLog.h"
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <cctype>

namespace quorvel::simpedal
{
namespace
{
constexpr int32_t fsOk = 0;
constexpr int32_t fsStatusError = -1;
constexpr int32_t fsParameter = -2;
constexpr int32_t fsNoSpace = -4;
constexpr int32_t fsInvalidFormat = -5;
constexpr int32_t fsNotFound = -6;
constexpr int32_t fsEndOfFile = -8;
constexpr int32_t fsBadCrc = -100;
constexpr int32_t fsTooLarge = -101;

// The width of a name field in the messages; "FLST_SEQ.KT2" takes 12 of the 13 bytes.
constexpr size_t nameLength = 13;
constexpr uint32_t blockLength = 760; // the firmware's transfer buffer: one block per message

const char* const effectListName = "FLST_SEQ.KT2";
const std::vector<uint32_t> defaultCategories{0x01, 0x02, 0x05, 0x07, 0x08, 0x09, 0x0B};

// Names are matched as the file system stores them: case-insensitive, with * and ?.
bool nameMatches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    // A star either stands for nothing or swallows one character and is tried again. For "*.KD2"
    // and "COMP.KD2" it swallows "COMP", then the rest matches. It is tested before the end of the
    // name, so that a trailing star can match nothing.
    if (*pattern == '*')
        return nameMatches(pattern + 1, name) || (*name != '\0' && nameMatches(pattern, name + 1));
    if (*name == '\0')
        return false;
    if (*pattern != '?' &&
        std::toupper(static_cast<unsigned char>(*pattern)) != std::toupper(static_cast<unsigned char>(*name)))
        return false;
    return nameMatches(pattern + 1, name + 1);
}

bool readHandle(const std::vector<uint8_t>& body, size_t& pos, uint32_t& handle)
{
    return readUInt32L7(body, pos, handle);
}
} // namespace

// Writes one 52-byte record per category (4 + 4 + 18 + 4 + 22), with the category number between
// the two markers. The seven default categories make 364 bytes.
std::vector<uint8_t> SimulatedPedal::makeEffectListFile(const std::vector<uint32_t>& categories)
{
    std::vector<uint8_t> list;
    for (uint32_t category : categories)
    {
        list.insert(list.end(), {'>', '>', '>', 0});
        appendUInt32LE(list, category);
        list.insert(list.end(), 18, 0);
        list.insert(list.end(), {'<', '<', '<', 0});
        list.insert(list.end(), 22, 0);
    }
    return list;
}

void SimulatedPedal::buildDefaultFiles()
{
    files.clear();
    files[effectListName] = makeEffectListFile(defaultCategories);
}

// The caller must hold the mutex. The sum is made in 64 bits and capped at the total, so the
// subtraction in freeBytesLocked cannot wrap: 1200 bytes stored in a total of 1000 count as 1000
// used and leave 0 free.
uint32_t SimulatedPedal::usedBytesLocked() const
{
    uint64_t used = 0;
    for (const auto& [name, contents] : files)
        used += contents.size();
    return static_cast<uint32_t>(std::min<uint64_t>(used, config.fsTotalBytes));
}

uint32_t SimulatedPedal::freeBytesLocked() const
{
    // fileSystemFull makes each otherwise valid write fail with fsNoSpace, however little is
    // stored.
    return fileSystemFull ? 0 : config.fsTotalBytes - usedBytesLocked();
}

std::vector<uint8_t> SimulatedPedal::fsStatus(int32_t status) const
{
    std::vector<uint8_t> reply{0xF0, 0x7D, 0x00, 0x6E, 0x60, 0x03};
    // A negative status travels as its 32-bit two's complement, so fsNotFound (-6) is sent as
    // 0xFFFFFFFA in 7-bit groups.
    appendUInt32L7(reply, static_cast<uint32_t>(status));
    reply.push_back(0xF7);
    return reply;
}

std::vector<uint8_t> SimulatedPedal::fsDataReply(uint8_t kind, const std::vector<uint8_t>& fields) const
{
    // 7D dd 6E 60 04, the request it answers, two reserved bytes, the length of the
    // fields, the fields.
    std::vector<uint8_t> reply{0xF0, 0x7D, config.deviceNumber, 0x6E, 0x60, 0x04, kind, 0x00, 0x00};
    // The length counts the fields as they are sent, after their 7-bit coding, not the values they
    // stand for.
    appendUInt16L7(reply, static_cast<uint32_t>(fields.size()));
    reply.insert(reply.end(), fields.begin(), fields.end());
    reply.push_back(0xF7);
    return reply;
}

// The body comes without the F0 and F7 around it, so body[4] is the command. False means that the
// message was not taken as a file-system command; true only means that it was handled, and the
// reply may still be an error status.
bool SimulatedPedal::handleFileSystemCommand(const std::vector<uint8_t>& body, Replies& replies)
{
    if (body.size() < 5)
        return false;
    switch (body[4])
    {
    case 0x11:
    {
        std::vector<uint8_t> fields;
        appendUInt16L7(fields, 1);    // file-system version
        appendUInt16L7(fields, 4096); // sector size
        appendUInt16L7(fields, static_cast<uint32_t>(files.size()));
        appendUInt16L7(fields, 256); // most files
        replies.push_back(fsDataReply(0x11, fields));
        return true;
    }
    case 0x02:
    {
        std::vector<uint8_t> fields{0, 0, 0, 0};
        appendUInt32L7(fields, config.fsTotalBytes);
        appendUInt32L7(fields, freeBytesLocked());
        appendUInt32L7(fields, static_cast<uint32_t>(files.size()));
        replies.push_back(fsDataReply(0x02, fields));
        return true;
    }
    case 0x29:
    {
        std::vector<uint8_t> fields;
        appendUInt32L7(fields, config.fsTotalBytes);
        appendUInt32L7(fields, freeBytesLocked());
        replies.push_back(fsDataReply(0x29, fields));
        return true;
    }
    case 0x25:
        fsFind(body, replies);
        return true;
    case 0x27: // end of a find
        // fsFind keeps no state between messages, so there is nothing to release here.
        replies.push_back(fsStatus(fsOk));
        return true;
    case 0x20:
        fsOpen(body, replies);
        return true;
    case 0x22:
        fsRead(body, replies);
        return true;
    case 0x23:
        fsWrite(body, replies);
        return true;
    case 0x21:
        fsClose(body, replies);
        return true;
    case 0x24:
        fsUnlink(body, replies);
        return true;
    case 0x09:
        fsFlush(replies);
        return true;
    case 0x05:
        if (body.size() != 6)
            return false;
        fsContinue(replies);
        return true;
    case 0x03: // the host's status and data answers belong to transfers the pedal starts
    case 0x04:
        handleHandOverAnswer(body, replies);
        return true;
    default:
        return false;
    }
}

// Answers with the first file that matches, in the order of `files`, and remembers no position:
// the same pattern sent again gives the same file while the files stay unchanged.
void SimulatedPedal::fsFind(const std::vector<uint8_t>& body, Replies& replies)
{
    if (body.size() < 7 + nameLength)
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    const std::string pattern = readFixedText(body, 7, nameLength);
    for (const auto& [name, contents] : files)
        if (nameMatches(pattern.c_str(), name.c_str()))
        {
            std::vector<uint8_t> fields{0, 0, 0, 0}; // attributes
            appendFixedText(fields, name, nameLength);
            fields.push_back(0);
            fields.push_back(0);
            appendUInt32L7(fields, static_cast<uint32_t>(contents.size()));
            replies.push_back(fsDataReply(0x25, fields));
            return;
        }
    replies.push_back(fsStatus(fsNotFound));
}

// Mode 1 opens for writing and mode 2 for reading. Reading needs an existing file; writing creates
// a missing one.
void SimulatedPedal::fsOpen(const std::vector<uint8_t>& body, Replies& replies)
{
    // 7D 00 6E 60 20 mode, nine reserved bytes, the 13-byte name.
    if (body.size() < 15 + nameLength)
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    const int mode = body[5];
    const std::string name = readFixedText(body, 15, nameLength);
    if (name.empty() || (mode != 1 && mode != 2))
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    if (mode == 2 && files.find(name) == files.end())
    {
        replies.push_back(fsStatus(fsNotFound));
        return;
    }
    // The index creates a missing entry and clear() drops old contents, so writing starts from an
    // empty file. From here on a find already reports it, with 0 bytes.
    if (mode == 1)
        files[name].clear();
    const uint32_t handle = nextHandle++;
    handles[handle] = OpenFile{name, mode, 0};
    std::vector<uint8_t> fields;
    appendUInt32L7(fields, handle);
    replies.push_back(fsDataReply(0x20, fields));
}

// On failure the error reply has already been added, so the caller only has to return. An unknown
// handle gives fsParameter, a handle opened in the other mode fsStatusError. The pointer refers
// into `handles` and is valid until that entry is erased.
SimulatedPedal::OpenFile* SimulatedPedal::findOpenFile(uint32_t handle, int mode, Replies& replies)
{
    auto it = handles.find(handle);
    if (it == handles.end())
    {
        replies.push_back(fsStatus(fsParameter));
        return nullptr;
    }
    if (it->second.mode != mode)
    {
        replies.push_back(fsStatus(fsStatusError));
        return nullptr;
    }
    return &it->second;
}

void SimulatedPedal::fsRead(const std::vector<uint8_t>& body, Replies& replies)
{
    size_t pos = 5;
    uint32_t handle = 0, length = 0;
    // Five bytes up to the command, then handle and length at five 7-bit bytes each, make exactly
    // 15.
    if (body.size() != 15 || !readHandle(body, pos, handle) || !readUInt32L7(body, pos, length))
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    OpenFile* open = findOpenFile(handle, 2, replies);
    if (open == nullptr)
        return;
    if (length == 0 || length > blockLength)
    {
        replies.push_back(fsStatus(length == 0 ? fsParameter : fsTooLarge));
        return;
    }
    const auto& contents = files[open->name];
    // This also catches a file that has become shorter than the position, which would make the
    // subtraction below wrap.
    if (open->position >= contents.size())
    {
        replies.push_back(fsStatus(fsEndOfFile));
        return;
    }
    // A 1000-byte file read in blocks of 760 gives 760 bytes, then 240, and the third read answers
    // fsEndOfFile.
    const size_t n = std::min<size_t>(length, contents.size() - open->position);
    const uint8_t* chunk = contents.data() + open->position;
    // The position moves on as soon as the block is prepared, not when the host fetches it with
    // its continuation.
    open->position += n;

    // First how much follows; the bytes themselves come after the host's continuation.
    std::vector<uint8_t> header;
    appendUInt32L7(header, static_cast<uint32_t>(n));
    replies.push_back(fsDataReply(0x22, header));
    std::vector<uint8_t> fields = pack7(chunk, n);
    // The CRC covers the bytes before packing, as fsWrite checks it too.
    appendUInt32L7(fields, pedalCrc32(chunk, n));
    // There is room for one waiting reply, so another successful read before the continuation
    // replaces this one.
    pendingAfterAck = fsDataReply(0x22, fields);
}

// Every check comes before the append, so a refused chunk leaves the file as it was and the host
// can send it again on the same handle.
void SimulatedPedal::fsWrite(const std::vector<uint8_t>& body, Replies& replies)
{
    size_t pos = 5;
    uint32_t handle = 0, length = 0;
    if (!readHandle(body, pos, handle) || !readUInt32L7(body, pos, length))
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    OpenFile* open = findOpenFile(handle, 1, replies);
    if (open == nullptr)
        return;
    if (length == 0 || length > blockLength)
    {
        replies.push_back(fsStatus(length == 0 ? fsParameter : fsTooLarge));
        return;
    }
    const size_t packed = packedLength(length);
    // After the handle and length exactly the packed data and a five-byte CRC must remain. This
    // also keeps the reads below within the body.
    if (body.size() - pos != packed + 5)
    {
        replies.push_back(fsStatus(fsInvalidFormat));
        return;
    }
    std::vector<uint8_t> data;
    if (!unpack7(body.data() + pos, packed, data) || data.size() != length)
    {
        replies.push_back(fsStatus(fsInvalidFormat));
        return;
    }
    size_t crcAt = pos + packed;
    uint32_t crc = 0;
    readUInt32L7(body, crcAt, crc);
    if (crc != pedalCrc32(data))
    {
        debugLog("Simulated pedal: chunk for %s has a bad CRC", open->name.c_str());
        replies.push_back(fsStatus(fsBadCrc));
        return;
    }
    // The file's earlier chunks already count as used, so only the new bytes are compared with the
    // free space.
    if (length > freeBytesLocked())
    {
        replies.push_back(fsStatus(fsNoSpace));
        return;
    }
    auto& contents = files[open->name];
    // Chunks go to the end of the file in the order they arrive; OpenFile's position serves reads
    // only.
    contents.insert(contents.end(), data.begin(), data.end());
    std::vector<uint8_t> fields;
    appendUInt32L7(fields, length);
    replies.push_back(fsDataReply(0x23, fields));
}

void SimulatedPedal::fsClose(const std::vector<uint8_t>& body, Replies& replies)
{
    size_t pos = 5;
    uint32_t handle = 0;
    if (body.size() != 10 || !readHandle(body, pos, handle) || handles.count(handle) == 0)
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    // A copy, because the name and mode are still needed after the entry is erased.
    const OpenFile closed = handles[handle];
    handles.erase(handle);
    // Drops the second half of a read that was never fetched, so a later continuation cannot
    // deliver data from before the close. It does so whichever handle is closed.
    pendingAfterAck.reset();
    replies.push_back(fsStatus(fsOk));
    // Only a file opened for writing can start an installation; closing a firmware file that was
    // read does not. The close has its reply queued first.
    if (closed.mode == 1)
        finishFirmwareFile(closed.name);
}

void SimulatedPedal::fsUnlink(const std::vector<uint8_t>& body, Replies& replies)
{
    if (body.size() != 5 + nameLength)
    {
        replies.push_back(fsStatus(fsParameter));
        return;
    }
    const std::string name = readFixedText(body, 5, nameLength);
    // With this setting a file open for writing cannot be removed, while one open for reading can.
    // Without it the removal goes ahead and the handles stay.
    if (config.keepsOpenFilesOnRemoval)
        for (const auto& [handle, open] : handles)
            if (open.name == name && open.mode == 1)
            {
                replies.push_back(fsStatus(fsStatusError));
                return;
            }
    replies.push_back(fsStatus(files.erase(name) != 0 ? fsOk : fsNotFound));
}

// Releases the block that fsRead prepared, once. A continuation with nothing waiting is answered
// with fsOk.
void SimulatedPedal::fsContinue(Replies& replies)
{
    if (pendingAfterAck)
    {
        replies.push_back(std::move(*pendingAfterAck));
        // Moving the contents out leaves the optional set, so without the reset the next
        // continuation would send the moved-from reply.
        pendingAfterAck.reset();
        return;
    }
    replies.push_back(fsStatus(fsOk));
}

void SimulatedPedal::fsFlush(Replies& replies)
{
    // The firmware rebuilds a missing effect list from its modules when it syncs.
    if (files.find(effectListName) == files.end())
        files[effectListName] = makeEffectListFile(defaultCategories);
    // The answer has the form of a continuation message (command 05 with one byte after it), not
    // of a status.
    replies.push_back({0xF0, 0x7D, 0x00, 0x6E, 0x60, 0x05, 0x00, 0xF7});
}

// ---- accessors ------------------------------------------------------------------------------

std::vector<std::string> SimulatedPedal::getFileNames() const
{
    // The accessors take the mutex themselves, unlike the command handlers above. It is not
    // recursive, so code that already holds it must use `files` or the Locked helpers directly.
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> names;
    for (const auto& [name, contents] : files)
        names.push_back(name);
    return names;
}

bool SimulatedPedal::hasFile(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return files.find(name) != files.end();
}

std::vector<uint8_t> SimulatedPedal::getFile(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(name);
    // Returns a copy. A missing file and an empty one look the same here; hasFile tells them
    // apart.
    return it == files.end() ? std::vector<uint8_t>{} : it->second;
}

void SimulatedPedal::putFile(const std::string& name, const std::vector<uint8_t>& contents)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces the whole file without checking the free space. The name is cut to what a message
    // can carry: "FIRMWARE12.KUF" is kept as "FIRMWARE12.KU".
    files[name.substr(0, nameLength)] = contents;
}

// Removes the file even while it is open for writing, whatever keepsOpenFilesOnRemoval says; a
// missing name is ignored.
void SimulatedPedal::removeFile(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    files.erase(name);
}

uint32_t SimulatedPedal::getTotalBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return config.fsTotalBytes;
}

uint32_t SimulatedPedal::getFreeBytes() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return freeBytesLocked();
}
} // namespace quorvel::simpedal

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Archives written entry by entry with the framework's zip writer (names exactly as
// given, hostile ones included), the fixture script, and a served temporary folder.

#include "online/ServerConnection.h"
#include "support/ContentServer.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace downloads
{
using Entries = std::vector<std::pair<std::string, std::string>>; ///< stored name, bytes

inline void writeZip(const juce::File& file, const Entries& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 6, juce::String(name),
                         juce::Time::getCurrentTime());
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    builder.writeToStream(out, nullptr);
}

/** An archive of stored (not deflated) entries whose last entry has bytes in its middle
    changed after its checksum was taken: the changed bytes reach the checksum, not the
    decompressor. */
inline void writeDamagedZip(const juce::File& file, const Entries& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, bytes] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 0, juce::String(name),
                         juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    ASSERT_TRUE(builder.writeToStream(out, nullptr));
    std::string zip(static_cast<const char*>(out.getData()), out.getDataSize());
    const auto& last = entries.back().second;
    const auto at = zip.find(last);
    ASSERT_NE(at, std::string::npos);
    const size_t length = std::min<size_t>(16, last.size());
    for (size_t i = 0; i < length; ++i)
        zip[at + (last.size() - length) / 2 + i] =
            static_cast<char>(~zip[at + (last.size() - length) / 2 + i]);
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(zip.data(), zip.size()));
}

/** Makes the archive's end record count the given number of entries. */
inline void setEntryCount(const juce::File& zip, uint16_t count)
{
    juce::MemoryBlock block;
    ASSERT_TRUE(zip.loadFileAsData(block));
    auto* bytes = static_cast<uint8_t*>(block.getData());
    ASSERT_GE(block.getSize(), 22u);
    const size_t end = block.getSize() - 22;
    ASSERT_EQ(bytes[end], 0x50);
    ASSERT_EQ(bytes[end + 3], 0x06);
    for (size_t field : {end + 8, end + 10})
    {
        bytes[field] = (uint8_t)(count & 0xff);
        bytes[field + 1] = (uint8_t)(count >> 8);
    }
    ASSERT_TRUE(zip.replaceWithData(block.getData(), block.getSize()));
}

/** Runs tools/make_content_fixtures.py; true when it succeeded. The tag keeps these
    modules apart from records that other tests of the process made from the shipped list. */
inline bool makeContentFixtures(const juce::File& out, const std::string& base, bool missing,
                                const std::string& tag)
{
    juce::StringArray args{pythonInterpreter(), QUORVEL_SOURCE_DIR "/tools/make_content_fixtures.py"};
    args.addArray({"--out", out.getFullPathName(), "--base", juce::String(base), "--tag", juce::String(tag)});
    if (missing)
        args.add("--missing");
    juce::ChildProcess process;
    return process.start(args) && process.waitForProcessToFinish(60000) && process.getExitCode() == 0;
}

/** Bytes that do not compress, so that an archive is about as large as its content. */
inline std::string noise(size_t size)
{
    juce::Random random((juce::int64)size);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = (char)random.nextInt(256);
    return bytes;
}

/** Makes every entry of the archive claim the given unpacked size in its central
    directory record, which is what the unpacker goes by. */
inline void claimUnpackedSize(const juce::File& zip, uint32_t size)
{
    juce::MemoryBlock block;
    ASSERT_TRUE(zip.loadFileAsData(block));
    auto* bytes = static_cast<uint8_t*>(block.getData());
    for (size_t i = 0; i + 28 <= block.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            for (int b = 0; b < 4; ++b)
                bytes[i + 24 + (size_t)b] = (uint8_t)(size >> (8 * b));
    ASSERT_TRUE(zip.replaceWithData(block.getData(), block.getSize()));
}

inline bool waitUntil(const std::function<bool()>& condition, int limitMs = 20000)
{
    for (int waited = 0; waited < limitMs; waited += 10)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

inline bool hasError(ServerConnection& connection, const std::string& text)
{
    std::vector<std::string> errors;
    connection.getErrors(errors);
    for (const auto& e : errors)
        if (e == text)
            return true;
    return false;
}

/** A temporary folder served below /download/ and the connection pointed at it. */
class ServedFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile("served");
        ASSERT_TRUE(root.createDirectory());
        server = std::make_unique<ContentServer>(root.getFullPathName().toStdString());
        ASSERT_TRUE(server->start());
        connection.setServerAddresses(server->webRoot(), server->downloadBase());
        connection.setRequestDeadline(30000);
        connection.setTransferLimits({});
        if (connection.getStatus() == ServerStatusError)
            connection.setStatus(ServerStatusUnknown);
        connection.clearErrors();
    }

    void TearDown() override
    {
        connection.setRequestDeadline(30000);
        connection.setTransferLimits({});
        server.reset();
        root.deleteRecursively();
    }

    std::string url(const std::string& path) const { return server->downloadBase() + path; }

    size_t countRequests(const std::string& path)
    {
        size_t n = 0;
        for (const auto& p : server->requestedPaths())
            n += p == path ? 1 : 0;
        return n;
    }

    ServerConnection& connection = ServerConnection::getInstance();
    juce::File root;
    std::unique_ptr<ContentServer> server;
};
} // namespace downloads

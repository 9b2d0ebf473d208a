// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/EffectModuleDownloads.h"
#include "DownloadTestSupport.h"
#include "OnlineTestFiles.h"
#include "device/EffectCollection.h"
#include "device/EffectFixtures.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "online/LocalFolders.h"

#include <gtest/gtest.h>

using namespace downloads;

namespace
{
// Tests how a listed effect's module and icon reach the local folder, against a server that serves
// a temporary directory. Each test makes a record, prepares the local file or the served archive,
// runs the fetch and then checks the record, the disk and the server's request log. The log tells
// a local read from a download, so the order of steps matters: a file has to be in place before
// the fetch that should find it.
std::string moduleBytes(uint32_t effectId)
{
    fixtures::ModuleSpec spec;
    spec.effectId = effectId;
    const auto bytes = fixtures::makeModule(spec);
    return std::string(bytes.begin(), bytes.end());
}

class ModuleFetch : public ServedFolder
{
protected:
    EffectRecord* record(const std::string& fileName, uint64_t version = 10203)
    {
        return EffectRegistry::findOrCreate(records, fileName, version);
    }

    juce::File local(const std::string& path) { return juce::File(juce::String(path)); }

    EffectCollection records;
};

TEST_F(ModuleFetch, AModuleOnDiskIsParsedWithoutTheServer)
{
    auto* r = record("ONDISK.KD2");
    // The local name is base name, underscore, version number and a lower-case extension, so two
    // versions of a module can lie side by side.
    EXPECT_EQ(makeKdlFileName("ONDISK", 10203), getLocalFolderPath(0) + "ONDISK_10203.kd2");
    writeBytes(local(makeKdlFileName("ONDISK", 10203)), moduleBytes(0x0B000123));
    // With the connection in the error state, success can come from the disk alone. The state is
    // put back before the later fetches.
    connection.setStatus(ServerStatusError);
    EXPECT_TRUE(fetchEffectModule(connection, r));
    connection.setStatus(ServerStatusUnknown);
    EXPECT_EQ(r->effectId, 0x0B000123u);
    EXPECT_EQ(r->parameters.size(), 3u);
    EXPECT_TRUE(server->requestedPaths().empty());

    // Fetching again starts from an empty parameter list.
    EXPECT_TRUE(fetchEffectModule(connection, r));
    EXPECT_EQ(r->parameters.size(), 3u);

    auto* deviceIr = record("DEVIR.KD2");
    // This test writes no file for the flagged record, so success without a request means the flag
    // alone ends the fetch.
    deviceIr->isDeviceImpulseResponse = true;
    EXPECT_TRUE(fetchEffectModule(connection, deviceIr));
    EXPECT_TRUE(server->requestedPaths().empty());
}

TEST_F(ModuleFetch, ACorruptModuleIsDeletedAndDownloadedNextTime)
{
    auto* r = record("CORRUPT.KD2");
    const auto path = local(makeKdlFileName("CORRUPT", 10203));
    writeBytes(path, "not a module");
    EXPECT_FALSE(fetchEffectModule(connection, r));
    EXPECT_FALSE(path.exists());

    writeZip(root.getChildFile("KDLF7_2/CORRUPT.zip"), {{"CORRUPT.KD2", moduleBytes(0x0B000123)}});
    EXPECT_TRUE(fetchEffectModule(connection, r));
    EXPECT_EQ(r->modulePath, path.getFullPathName().toStdString());
    // One request in all: the failed first call deleted the file without trying a download itself.
    EXPECT_EQ(countRequests("/download/KDLF7_2/CORRUPT.zip"), 1u);

    // A module carrying another id than the list announced fails and is not kept.
    auto* wrong = record("WRONGID.KD2");
    // The served module carries 0x0B000123, so this differing id makes the check after parsing
    // fail.
    wrong->expectedId = 0x0B000999;
    writeZip(root.getChildFile("KDLF7_2/WRONGID.zip"), {{"WRONGID.KD2", moduleBytes(0x0B000123)}});
    EXPECT_FALSE(fetchEffectModule(connection, wrong));
    EXPECT_FALSE(local(makeKdlFileName("WRONGID", 10203)).exists());
}

TEST_F(ModuleFetch, AnEmptyKicIconIsAnErrorAndIsFetchedAgain)
{
    auto* r = record("KICX.KD2");
    r->iconFolder = "KFOLDER";
    r->iconUrl = server->downloadBase() + "KIC/KFOLDER";
    r->expectedId = 0x1B000010; // an impulse response: its icon is "IR"
    const auto path = local(getLocalFolderPath(0) + "KIC/KFOLDER/IR.KIC");
    // An empty file, also where an earlier run of this test left the fetched icon.
    path.deleteFile();
    ASSERT_TRUE(path.create());
    EXPECT_FALSE(fetchEffectIcon(connection, r));
    EXPECT_TRUE(hasError(connection, "KIC file size error"));
    EXPECT_FALSE(path.exists());

    writeZip(root.getChildFile("KIC/KFOLDER/IR.zip"), {{"IR.KIC", "icon"}});
    EXPECT_TRUE(fetchEffectIcon(connection, r));
    EXPECT_EQ(r->kicIconPath, path.getFullPathName().toStdString());
    EXPECT_EQ(readBytes(path), "icon");

    // A list-given folder that is not a plain name names nothing.
    r->iconFolder = "..";
    EXPECT_FALSE(fetchEffectIcon(connection, r));
    // The refusal also clears the path that the successful fetch had set.
    EXPECT_EQ(r->kicIconPath, "");
    EXPECT_EQ(countRequests("/download/KIC/KFOLDER/IR.zip"), 1u);
}
} // namespace

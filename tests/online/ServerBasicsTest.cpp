// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/LocalFolders.h"
#include "online/ServerConstants.h"
#include "online/VersionNumber.h"

#include <gtest/gtest.h>

// Checks the plain helpers the online code builds on, each from fixed inputs and without shared
// state: version texts turned into comparable numbers, path splitting, local folders and server
// addresses.
TEST(VersionNumber, WeightsFieldsByPowersOfHundred)
{
    // "1.2.3" is 1*10000 + 2*100 + 3 = 10203. Fields are not capped, so "1.100" equals "2.0", and
    // "2b" counts as 0 but "b2" as 2.
    const std::pair<const char*, uint64_t> cases[] = {
        {"1.2.3", 10203}, {"2.0", 200},         {"1.10", 110},          {"3", 3},
        {"", 0},          {"1.2.3.4", 1020304}, {"1.100", 200},         {"1.2b", 100},
        {"1.b2", 102},    {"1..2", 10002},      {"7.2.0.124", 7020124}, {"1.0.10", 10010},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(versionToNumber(text), expected) << text;
}

TEST(LocalFolders, LastPathComponent)
{
    EXPECT_EQ(getLastPathComponent("http://h/archive/AllKDL7_2.lst"), "AllKDL7_2.lst");
    EXPECT_EQ(getLastPathComponent("a\\b/c"), "c");
    EXPECT_EQ(getLastPathComponent("a/b/"), "");
    EXPECT_EQ(getLastPathComponent(""), "");
    EXPECT_EQ(getLastPathComponent("plain"), "plain");
}

TEST(LocalFolders, KindsAndFallback)
{
    // An unknown kind falls back to kind 0.
    EXPECT_EQ(getLocalFolderPath(5), getLocalFolderPath(0));
    EXPECT_NE(getLocalFolderPath(0), getLocalFolderPath(2));
    EXPECT_NE(getLocalFolderPath(1).find("KEST Quorvel/HVB-8PatchBackup/"), std::string::npos);
    // testCacheFolder appends the cache folder's name directly, so this slash must stay.
    EXPECT_EQ(getLocalFolderPath(0).back(), '/');
}

TEST(ServerConstants, BasesEndInSlashAndDeriveFromDownloadBase)
{
    EXPECT_EQ(ServerConstants::downloadBase.back(), '/');
    EXPECT_EQ(ServerConstants::webRoot.back(), '/');
    EXPECT_EQ(ServerConstants::kdlModuleBase, ServerConstants::downloadBase + "KDLF7_2/");
    EXPECT_EQ(ServerConstants::hvbBase, ServerConstants::downloadBase + "HVB/");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppFolders.h"
#include "AppTestEnvironment.h"

#include <gtest/gtest.h>

// Pins down how paths are joined, how the install folder, language and manual are looked up in the
// registry file, and how user folders are created. The registry tests go through
// AppTestEnvironment, which points QUORVEL_REGISTRY_FILE at a file in a temporary folder;
// rewriting that file between checks is enough for the next lookup to see the new values. The
// environment variable and the working directory belong to the whole process, so a test that
// changes the directory puts it back itself, while the environment's destructor unsets the
// variable.
TEST(AppFolders, JoinPathAddsOneSeparatorPerComponent)
{
    struct Case
    {
        std::string base;
        std::vector<std::string> parts;
        std::string expected;
    };
    // An empty base still gets its separator, so "" with "a" becomes the absolute "/a". With no
    // parts joinPath is never called and the base comes back unchanged.
    const Case cases[] = {
        {"/opt/q", {"Localization", "strings.trans"}, "/opt/q/Localization/strings.trans"},
        {"/opt/q/", {"documentation", "en"}, "/opt/q/documentation/en"},
        {"C:\\Q\\", {"x"}, "C:\\Q\\x"},
        {"", {"a"}, "/a"},
        {"/a", {}, "/a"},
    };
    for (const auto& c : cases)
    {
        auto joined = c.base;
        for (const auto& part : c.parts)
            joined = joinPath(joined, part);
        EXPECT_EQ(joined, c.expected) << c.base;
    }
    EXPECT_EQ(joinPath("/i", "documentation", "jp", "f.pdf"), "/i/documentation/jp/f.pdf");

    // The pairs are bound by value because ensureTrailingSeparator edits its argument in place. A
    // final backslash counts as a separator, so "a\" gains nothing.
    for (auto [in, out] :
         {std::pair<std::string, std::string>{"", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"a\\", "a\\"}})
    {
        ensureTrailingSeparator(in);
        EXPECT_EQ(in, out);
    }
}

TEST(AppFolders, RegistryFileGivesInstallFolderAndLanguageWithFallbacks)
{
    AppTestEnvironment environment;
    const auto exeFolder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                               .getParentDirectory()
                               .getFullPathName();

    // No file: the executable's folder, never the working directory, and English.
    const auto elsewhere = environment.installFolder().getChildFile("cwd");
    // The environment has set the variable but written no registry yet. Starting from a folder
    // other than the executable's makes a fallback to the working directory show up as a mismatch.
    elsewhere.createDirectory();
    const auto previous = juce::File::getCurrentWorkingDirectory();
    elsewhere.setAsCurrentWorkingDirectory();
    EXPECT_EQ(getInstallPath(), exeFolder.toStdString());
    EXPECT_EQ(getTranslationFilePath(), (exeFolder + "/Localization/strings.trans").toStdString());
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ(getDefaultLanguage(), "en");

    environment.writeRegistry("; written by the installer\n"
                              "InstallPath = /opt/kest/Quorvel/\n"
                              "language=ja\n"
                              "Other=1\n");
    EXPECT_EQ(readRegistryString("InstallPath"), "/opt/kest/Quorvel/");
    // Keys match by exact case, and a key that isn't found reads as an empty string.
    EXPECT_EQ(readRegistryString("installpath"), "");
    EXPECT_EQ(readRegistryString("Missing"), "");
    // InstallPath already ends in a slash here, and the joined path must not double it.
    EXPECT_EQ(getTranslationFilePath(), "/opt/kest/Quorvel/Localization/strings.trans");
    EXPECT_EQ(getDefaultLanguage(), "ja");

    // Only exactly "en" takes the English manual.
    EXPECT_EQ(getManualPath("en"), "/opt/kest/Quorvel/documentation/en/Kest Quorvel Reference Guidel_e.pdf");
    for (const char* other : {"EN", "de", "ja", ""})
        EXPECT_EQ(getManualPath(other),
                  "/opt/kest/Quorvel/documentation/jp/Kest Quorvel Reference Guidel_j.pdf")
            << other;

    // A value too long for the system's buffer counts as absent.
    environment.writeRegistry("InstallPath=/" + juce::String::repeatedString("x", 259) + "\n");
    // The slash plus 259 letters makes 260 characters, one more than is accepted.
    EXPECT_EQ(readRegistryString("InstallPath"), "");
    EXPECT_EQ(getInstallPath(), exeFolder.toStdString());
    environment.writeRegistry("InstallPath=/" + juce::String::repeatedString("x", 258) + "\n");
    // One letter fewer gives 259 characters, the longest value that still comes back whole.
    EXPECT_EQ(readRegistryString("InstallPath").size(), 259u);
}

TEST(AppFolders, UserFoldersLieInTheHome)
{
    // juce::File expands "~" to the home folder, so both sides compare as absolute paths.
    EXPECT_EQ(getDocumentsFolder().getFullPathName(),
              juce::File("~/Documents/KEST Quorvel").getFullPathName());
    EXPECT_EQ(getLegacyPatchPoolPath().getFullPathName(),
              juce::File("~/.local/share/KEST Quorvel/FromPC/PatchPool").getFullPathName());
}

// A user's plain file in the way of a folder, or of one of its parents, is renamed, never
// deleted; a second one of the same name does not replace the first.
TEST(AppFolders, UserFilesInTheWayOfAFolderAreKeptAside)
{
    juce::TemporaryFile place;
    const auto root = place.getFile();
    ASSERT_TRUE(root.createDirectory());
    const auto outer = root.getChildFile("KEST Quorvel"), folder = outer.getChildFile("Temp");
    ASSERT_TRUE(outer.replaceWithText("outer"));
    std::vector<std::pair<juce::File, juce::File>> kept;
    // The plain file sits where the parent must be, so it has to move aside before Temp can be
    // created. Each pair in kept holds the old path, then the new one.
    ASSERT_TRUE(createUserFolder(folder, &kept));
    EXPECT_TRUE(folder.isDirectory());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, outer);
    EXPECT_EQ(kept[0].second.loadFileAsString(), "outer");

    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.replaceWithText("inner"));
    // Emptied so that the size check below counts this call's renames alone.
    kept.clear();
    ASSERT_TRUE(createUserFolder(folder, &kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].second, outer.getChildFile("Temp.kept"));
    EXPECT_EQ(kept[0].second.loadFileAsString(), "inner");
    EXPECT_EQ(root.getChildFile("KEST Quorvel.kept").loadFileAsString(), "outer");

    // Nothing to do for a folder that is there.
    kept.clear();
    EXPECT_TRUE(createUserFolder(folder, &kept));
    EXPECT_TRUE(kept.empty());
    // Deleted by hand because TemporaryFile removes its path as a single file, which fails for a
    // folder with contents.
    root.deleteRecursively();
}

// A newcomer's "QUORVEL_REGISTRY_FILE=./registry": the file beside where the program was
// started, as the shell means it.
TEST(AppFolders, RelativeRegistryFileIsTakenFromTheWorkingDirectory)
{
    AppTestEnvironment environment;
    environment.writeRegistry("language=ja\n");
    const auto previous = juce::File::getCurrentWorkingDirectory();
    environment.registryFile().getParentDirectory().setAsCurrentWorkingDirectory();
    for (const char* relative : {"registry", "./registry"})
    {
        SCOPED_TRACE(relative);
        // Replaces the absolute path that the environment's constructor had set.
        setenv("QUORVEL_REGISTRY_FILE", relative, 1);
        EXPECT_EQ(getRegistryFile(), environment.registryFile());
        EXPECT_EQ(getDefaultLanguage(), "ja");
    }
    // Has to happen before the environment goes out of scope, since its destructor deletes the
    // folder that is the working directory until here.
    previous.setAsCurrentWorkingDirectory();
}

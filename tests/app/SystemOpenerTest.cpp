// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SystemOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
/** A stand-in "xdg-open" first on the PATH that writes each argument on a line. */
class FakeOpener
{
public:
    FakeOpener()
    {
        folder.getFile().createDirectory();
        auto script = folder.getFile().getChildFile("xdg-open");
        script.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                   record().getFullPathName() + "\"\n",
                               false, false, "\n");
        script.setExecutePermission(true);
        const char* path = std::getenv("PATH");
        previousPath = path != nullptr ? path : "";
        setenv("PATH", (folder.getFile().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }
    ~FakeOpener()
    {
        setenv("PATH", previousPath.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::File record() const { return folder.getFile().getChildFile("opened.txt"); }
    juce::File folderFile() const { return folder.getFile(); }

    /** The arguments received so far, waiting up to 20 s for `count` of them. */
    juce::StringArray waitForArguments(int count) const
    {
        juce::StringArray lines;
        for (int i = 0; i < 400; ++i)
        {
            lines.clear();
            if (record().existsAsFile())
                lines.addLines(record().loadFileAsString().trimEnd());
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }

private:
    juce::TemporaryFile folder;
    juce::String previousPath;
};
} // namespace

TEST(SystemOpener, HandsAnExistingFileOrWebAddressOverAsOneArgument)
{
    FakeOpener opener;
    auto manual = opener.folderFile().getChildFile("Guide; rm -rf $HOME `x`.pdf");
    ASSERT_TRUE(manual.replaceWithText("pdf"));

    ASSERT_TRUE(SystemOpener::open(manual.getFullPathName()));
    ASSERT_EQ(opener.waitForArguments(1), juce::StringArray(manual.getFullPathName()));
    ASSERT_TRUE(SystemOpener::open("https://download.example.invalid/archive/History_EN.pdf"));
    const auto arguments = opener.waitForArguments(2);
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[1], "https://download.example.invalid/archive/History_EN.pdf");
}

TEST(SystemOpener, RefusesEverythingElseWithoutStartingAProcess)
{
    FakeOpener opener;
    const auto folder = opener.folderFile();
    const juce::String refused[] = {
        folder.getChildFile("missing.pdf").getFullPathName(),
        folder.getFullPathName(), // a folder
        "relative/Guide.pdf",
        "--help",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "https://host.invalid/a b",
        "https://",
        "",
    };
    for (const auto& target : refused)
    {
        EXPECT_FALSE(SystemOpener::isOpenable(target)) << target;
        EXPECT_FALSE(SystemOpener::open(target)) << target;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(opener.record().exists());
}

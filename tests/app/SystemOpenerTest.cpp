// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SystemOpener.h"
#include "FakeOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Checks which targets SystemOpener passes on, with a FakeOpener whose record shows what was
// started. Accepted targets must arrive there unchanged, and refused ones must leave no record at
// all.
TEST(SystemOpener, HandsAnExistingFileOrWebAddressOverAsOneArgument)
{
    FakeOpener opener;
    // A shell would split this name at its spaces and semicolon and expand $HOME and the
    // backticks, so an unchanged single argument shows that none interpreted it.
    auto manual = opener.folderFile().getChildFile("Guide; rm -rf $HOME `x`.pdf");
    ASSERT_TRUE(manual.replaceWithText("pdf"));

    ASSERT_TRUE(SystemOpener::open(manual.getFullPathName()));
    ASSERT_EQ(opener.waitForArguments(1), juce::StringArray(manual.getFullPathName()));
    ASSERT_TRUE(SystemOpener::open("https://download.example.invalid/archive/History_EN.pdf"));
    // The record accumulates over both calls, so the address is the second entry.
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
    // A process started by mistake needs time to write its record; checking at once could miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(opener.record().exists());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per user, whatever can be written: the settings folder, else the user's
// runtime folder, else no file at all.
#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
/** Sets or clears XDG_RUNTIME_DIR for the scope. */
class RuntimeFolderSetting
{
public:
    explicit RuntimeFolderSetting(const juce::String& value)
    {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            previous = old, hadValue = true;
        if (value.isEmpty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", value.toRawUTF8(), 1);
    }
    ~RuntimeFolderSetting()
    {
        if (hadValue)
            setenv("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

private:
    juce::String previous;
    bool hadValue = false;
};
} // namespace

TEST(SingleInstanceLock, SecondLockOnTheSameFileIsRefusedAndFreedWithTheFirst)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    RuntimeFolderSetting runtime({});
    const auto file = folder.getFile().getChildFile("settings/instance.lock");
    auto first = std::make_unique<SingleInstanceLock>(file);
    EXPECT_TRUE(first->isHeld());
    EXPECT_FALSE(SingleInstanceLock(file).isHeld());
    EXPECT_TRUE(SingleInstanceLock(folder.getFile().getChildFile("other.lock")).isHeld());
    first.reset();
    EXPECT_TRUE(SingleInstanceLock(file).isHeld());
    folder.getFile().deleteRecursively();
}

// A settings folder that cannot be made (its parent is a file): the runtime folder's lock,
// or with no usable runtime folder a name no file system holds, keeps the one instance.
TEST(SingleInstanceLock, UnwritableSettingsFolderStillAllowsOneInstance)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto blocker = folder.getFile().getChildFile("home-is-a-file");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    const auto unreachable = blocker.getChildFile("settings/instance.lock");

    auto privateRuntime = folder.getFile().getChildFile("runtime");
    ASSERT_TRUE(privateRuntime.createDirectory());
    ASSERT_TRUE(privateRuntime.setExecutePermission(true));
    chmod(privateRuntime.getFullPathName().toRawUTF8(), 0700);
    const auto unusableRuntime = folder.getFile().getChildFile("missing");
    struct Case
    {
        const char* name;
        juce::String runtimeFolder;
    };
    for (const auto& c : {Case{"runtime folder", privateRuntime.getFullPathName()},
                          Case{"no runtime folder", unusableRuntime.getFullPathName()}})
    {
        SCOPED_TRACE(c.name);
        RuntimeFolderSetting runtime(c.runtimeFolder);
        SingleInstanceLock first(unreachable);
        EXPECT_TRUE(first.isHeld());
        EXPECT_FALSE(SingleInstanceLock(unreachable).isHeld());
        if (c.runtimeFolder == privateRuntime.getFullPathName())
            EXPECT_TRUE(first.getRuntimeLockFile().isAChildOf(privateRuntime));
    }
    folder.getFile().deleteRecursively();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <thread>

/** A stand-in "xdg-open" first on the PATH that writes each argument on a line and ends
    with the given status (xdg-open's 3: no program found to open it). */
class FakeOpener
{
public:
    explicit FakeOpener(int exitStatus = 0)
    {
        folder.getFile().createDirectory();
        auto script = folder.getFile().getChildFile("xdg-open");
        script.replaceWithText("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                                   record().getFullPathName() + "\"\nexit " + juce::String(exitStatus) + "\n",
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

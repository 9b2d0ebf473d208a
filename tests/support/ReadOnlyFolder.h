// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes a folder refuse every change while this lives: by its mode for a normal user, and,
// as the mode does not stop root, by a read-only bind mount of the folder onto itself.
// isReadOnly tells whether a write is really refused (a file cannot be made there).

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(juce::File where) : folder(std::move(where))
    {
        const auto path = folder.getFullPathName().toStdString();
        struct stat before
        {
        };
        if (::stat(path.c_str(), &before) != 0)
            return;
        mode = before.st_mode & 07777;
        ::chmod(path.c_str(), 0555);
        if (geteuid() == 0 && ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0)
        {
            mounted = true;
            ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
        }
        const auto probe = folder.getChildFile(".read-only-probe");
        readOnly = !probe.create();
        probe.deleteFile();
    }

    ~ReadOnlyFolder()
    {
        const auto path = folder.getFullPathName().toStdString();
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
        ::chmod(path.c_str(), mode);
    }

    bool isReadOnly() const { return readOnly; }

private:
    juce::File folder;
    mode_t mode = 0755;
    bool mounted = false, readOnly = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A named pipe under a file's name that tells whether the program opened it. The open of
// a pipe for reading waits for a writer; a watcher thread keeps trying to open it for
// writing without waiting, which succeeds only while a reader holds it open, and then lets
// the reader go (so a fault shows as a failed test, not a hung one).

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class UnopenedPipe
{
public:
    explicit UnopenedPipe(juce::File where) : file(std::move(where))
    {
        file.deleteFile();
        made = mkfifo(file.getFullPathName().toRawUTF8(), 0644) == 0;
        watcher = std::thread(
            [this]
            {
                while (!stopping)
                {
                    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0)
                    {
                        opened = true;
                        ::close(fd);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
    }

    ~UnopenedPipe()
    {
        stopping = true;
        watcher.join();
        file.deleteFile();
    }

    bool wasMade() const { return made; }
    /** True once anything opened the pipe for reading. */
    bool wasOpened() const { return opened; }
    juce::String path() const { return file.getFullPathName(); }

private:
    juce::File file;
    bool made = false;
    std::atomic<bool> stopping{false}, opened{false};
    std::thread watcher;
};

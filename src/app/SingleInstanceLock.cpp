// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstanceLock.h"

#include "app/AppProperties.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** Opens the file and takes a write lock on it without waiting. */
SingleInstanceLock::Attempt lockFile(const juce::File& file, int& handle)
{
    if (file == juce::File())
        return SingleInstanceLock::Attempt::unavailable;
    file.getParentDirectory().createDirectory();
    handle = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0)
        return SingleInstanceLock::Attempt::unavailable;
    // An open-file-description lock: it belongs to this handle, not to the process, so
    // closing another handle on the file keeps it, and a second lock object conflicts.
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result;
    do
        result = ::fcntl(handle, F_OFD_SETLK, &request);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return SingleInstanceLock::Attempt::taken;
    const bool busy = errno == EACCES || errno == EAGAIN;
    ::close(handle);
    handle = -1;
    return busy ? SingleInstanceLock::Attempt::heldByAnother : SingleInstanceLock::Attempt::unavailable;
}

/** A folder of this user's alone: the runtime folder the session names, the system's one
    for the user, or a private folder in /tmp that this user owns (and no one else can
    have put there for it). */
juce::File userRuntimeFolder()
{
    const auto isOwnPrivateFolder = [](const juce::File& folder)
    {
        struct stat info = {};
        return ::lstat(folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode) &&
               info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
    };
    if (const char* named = std::getenv("XDG_RUNTIME_DIR"); named != nullptr && *named == '/')
        if (isOwnPrivateFolder(juce::File(named)))
            return juce::File(named);
    const juce::File system("/run/user/" + juce::String(::getuid()));
    if (isOwnPrivateFolder(system))
        return system;
    const juce::File own("/tmp/quorvel-" + juce::String(::getuid()));
    ::mkdir(own.getFullPathName().toRawUTF8(), 0700);
    return isOwnPrivateFolder(own) ? own : juce::File();
}
} // namespace

SingleInstanceLock::SingleInstanceLock(const juce::File& lockFile_)
{
    // Named after the main lock file, so that copies of the program meeting there are the
    // same ones that would meet at the main file.
    const auto key = juce::String::toHexString(lockFile_.getFullPathName().hashCode64());
    if (const auto runtimeFolder = userRuntimeFolder(); runtimeFolder != juce::File())
        runtimeLockFile = runtimeFolder.getChildFile("quorvel-" + key + ".lock");

    // Both locks, where each can be had: a copy that started while the settings folder
    // could not be written holds only the second one.
    const auto main = lockFile(lockFile_, handle);
    const auto runtime = lockFile(runtimeLockFile, runtimeHandle);
    if (main == Attempt::heldByAnother || runtime == Attempt::heldByAnother)
    {
        held = false;
        return;
    }
    if (main == Attempt::taken || runtime == Attempt::taken)
    {
        held = true;
        return;
    }

    // No file at all can be had: a name in the abstract socket namespace, which needs no
    // file system and goes with the process.
    socketHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0)
    {
        held = true;
        return;
    }
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const auto name = ("quorvel-" + juce::String(::getuid()) + "-" + key).toStdString();
    std::memcpy(address.sun_path + 1, name.data(), juce::jmin(name.size(), sizeof(address.sun_path) - 2));
    const auto length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(socketHandle, reinterpret_cast<struct sockaddr*>(&address), length) == 0)
    {
        held = true;
        return;
    }
    held = errno != EADDRINUSE;
    ::close(socketHandle);
    socketHandle = -1;
}

SingleInstanceLock::~SingleInstanceLock()
{
    for (int h : {handle, runtimeHandle, socketHandle})
        if (h >= 0)
            ::close(h);
}

juce::File SingleInstanceLock::getDefaultLockFile()
{
    return juce::File(getAppPropertiesOptions().folderName).getChildFile("instance.lock");
}

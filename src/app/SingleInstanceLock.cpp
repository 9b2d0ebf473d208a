// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstanceLock.h"

#include "app/AppProperties.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const juce::File& lockFile)
{
    lockFile.getParentDirectory().createDirectory();
    handle = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0)
    {
        held = true;
        return;
    }
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    int result;
    do
        result = ::fcntl(handle, F_SETLK, &request);
    while (result < 0 && errno == EINTR);
    held = result == 0 || (errno != EACCES && errno != EAGAIN);
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (handle >= 0)
        ::close(handle);
}

juce::File SingleInstanceLock::getDefaultLockFile()
{
    return juce::File(getAppPropertiesOptions().folderName).getChildFile("instance.lock");
}

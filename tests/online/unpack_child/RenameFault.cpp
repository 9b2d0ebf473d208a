// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a child process, this makes its n-th file rename go wrong as a failing
// disk or a sudden end would: QUORVEL_RENAME_FAULT="fail:n" fails the n-th rename and
// every later one (EACCES, as in a folder turned read-only), "kill:n" ends the process
// with SIGKILL just before the n-th rename.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<long> renames{0};

/** Whether this rename is to go wrong; kills the process when that is the fault. */
bool faulty()
{
    const char* fault = std::getenv("QUORVEL_RENAME_FAULT");
    if (fault == nullptr)
        return false;
    const bool kill = std::strncmp(fault, "kill:", 5) == 0;
    if (!kill && std::strncmp(fault, "fail:", 5) != 0)
        return false;
    const long at = std::strtol(fault + 5, nullptr, 10);
    const long count = ++renames;
    if (kill && count == at)
        std::raise(SIGKILL);
    return !kill && count >= at;
}
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    if (faulty())
    {
        errno = EACCES;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    return real(from, to);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A firmware archive from the server: whatever the bytes, either the expected file
// appears whole at its target or nothing does.
#include "online/FirmwareArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One folder per process: parallel fuzzing workers must not see each other's files.
    static const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                          .getChildFile("quorvel-fuzz-firmware-" + juce::String(getpid()));
    scratch.deleteRecursively();
    scratch.createDirectory();
    const auto target = scratch.getChildFile("QV-G11.KUF");

    const juce::MemoryBlock archive(data, size);
    try
    {
        const auto file = extractFirmwareFile(archive, "fuzz.zip", "QV-G11.KUF", target);
        if (file != juce::File() && (file != target || !target.existsAsFile()))
            std::abort();
        if (file == juce::File() && target.exists())
            std::abort();
    }
    catch (const std::runtime_error&)
    {
        if (target.exists())
            std::abort();
    }
    // Nothing but the target may be left behind.
    if (scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 1)
        std::abort();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Downloaded archives are unpacked as they come; whatever the bytes, nothing may be
// written outside the destination folder, and an archive that fails leaves no file in it.
#include "online/ZipUnpacking.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One folder per process: parallel fuzzing workers must not see each other's files.
    static const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                          .getChildFile("quorvel-fuzz-zip-" + juce::String(getpid()));
    const auto archive = scratch.getChildFile("in.zip");
    const auto destination = scratch.getChildFile("out");
    scratch.createDirectory();
    destination.deleteRecursively();
    destination.createDirectory();
    {
        // Written in place: the framework's replaceWithData goes through a temporary file.
        juce::FileOutputStream out(archive);
        out.setPosition(0);
        out.truncate();
        out.write(data, size);
    }

    try
    {
        // Limits far below the real ones: a few hundred bytes deflate to a megabyte, and
        // small limits make the taking back of an oversized archive common.
        const auto files = unpackZipFile(archive, "fuzz", destination.getFullPathName().toStdString(),
                                         64 * 1024, 256 * 1024);
        for (const auto& file : files)
            if (file != destination && !file.isAChildOf(destination))
                std::abort();
    }
    catch (const std::runtime_error&)
    {
        if (!destination.findChildFiles(juce::File::findFiles, true).isEmpty())
            std::abort();
    }
    // Anything beside the two working files means an entry escaped.
    if (scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 2)
        std::abort();
    return 0;
}

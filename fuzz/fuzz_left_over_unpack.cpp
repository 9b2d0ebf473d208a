// SPDX-License-Identifier: GPL-3.0-or-later
// The list of moves in a staging folder left over by an unpack is read back from the disk
// by the next unpack into that folder; whatever it holds, taking it back moves nothing
// outside the destination and leaves the next unpack's files whole or told.
#include "online/ZipUnpacking.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One folder per process: parallel fuzzing workers must not see each other's files.
    static const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                          .getChildFile("quorvel-fuzz-leftover-" + juce::String(getpid()));
    const auto archive = scratch.getChildFile("in.zip");
    const auto destination = scratch.getChildFile("dest");
    const auto outside = scratch.getChildFile("outside");
    const auto staging = scratch.getChildFile(".dest.unpacking-0f3c2a10-5b7e-4c1d-9a2b-3c4d5e6f7a8b");
    scratch.deleteRecursively();
    for (const auto& folder :
         {destination, outside, staging.getChildFile("old"), staging.getChildFile("new")})
        folder.createDirectory();
    destination.getChildFile("a.kptc").replaceWithText("old a");
    outside.getChildFile("keep.txt").replaceWithText("outside");
    staging.getChildFile("old/0").replaceWithText("kept");
    staging.getChildFile("old/1").replaceWithText("kept");
    {
        juce::FileOutputStream out(staging.getChildFile("moves"));
        out.write(data, size);
    }
    {
        // A zip entry's date counts from 1980: the framework's writer shifts a negative year
        // for an earlier one.
        const juce::Time stamp(2024, 0, 1, 0, 0);
        juce::ZipFile::Builder builder;
        builder.addEntry(new juce::MemoryInputStream("x", 1, true), 0, "x.kptc", stamp);
        builder.addEntry(new juce::MemoryInputStream("y", 1, true), 0, "y.kptc", stamp);
        juce::FileOutputStream out(archive);
        builder.writeToStream(out, nullptr);
    }
    std::filesystem::last_write_time(staging.getFullPathName().toStdString(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    try
    {
        const auto files = unpackZipFile(archive, "fuzz", destination.getFullPathName().toStdString());
        if (files.size() != 2 || destination.getChildFile("x.kptc").loadFileAsString() != "x")
            std::abort();
    }
    catch (const std::runtime_error&)
    {
        // Told, and the left-over kept for the user.
        if (!staging.isDirectory() || destination.getChildFile("x.kptc").exists())
            std::abort();
    }
    if (outside.getNumberOfChildFiles(juce::File::findFilesAndDirectories) != 1 ||
        outside.getChildFile("keep.txt").loadFileAsString() != "outside" ||
        scratch.getNumberOfChildFiles(juce::File::findFilesAndDirectories) > 4)
        std::abort();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacks one archive into a destination in a process of its own, so that a test can end
// it between two steps. Usage: unpack_child <archive> <destination> <report file>. Exits 0
// when it unpacked, 1 when the unpack failed (the report then holds the failure's text).
#include "online/DownloadFailure.h"
#include "online/ZipUnpacking.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    try
    {
        unpackZipFile(juce::File(juce::String::fromUTF8(argv[1])), "child.zip", argv[2]);
        return 0;
    }
    catch (const DownloadFailure& failure)
    {
        // Not through the program's writer: its renames are the ones counted.
        if (auto* report = std::fopen(argv[3], "w"))
        {
            std::fputs(failure.what(), report);
            std::fclose(report);
        }
        return 1;
    }
}

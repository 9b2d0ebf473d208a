// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/FsRespondence.h"

#include "devicelink/SevenBit.h"

FsRespondence::FsRespondence(const SysExMessage& r) : RespondenceParser(r)
{
    statusTexts = {
        {0, "Correctly processed"},
        {-1, "Error: Status"},
        {-2, "Error: Parameter"},
        {-3, "Error: Disk access"},
        {-4, "Error: Not enough disk space"},
        {-5, "Error: Invalid format"},
        {-6, "Error: File not found"},
        {-7, "Error: Already"},
        {-8, "Error: End of file"},
        {-100, "Error: CRC"},
        {-101, "Error: Too large size"},
    };
}

int FsRespondence::getStatusCode() const
{
    // A reply too short to hold the five groups has no readable code; report it as
    // an unknown one rather than read past the body.
    const size_t start = static_cast<size_t>(reply.getWildcardPosition(0));
    if (start + 5 > reply.bytes.size())
        return -0x7FFFFFFF - 1;
    return static_cast<int32_t>(decodeUINT32_L7(reply.bytes.data() + start));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/BasicRespondence.h"

// Supplies the texts for the status codes 0 to 16, where 0 is the only success, and reads the code
// out of the captured reply. The table is inherited from the parser, so it is filled in the body
// once the base exists.
BasicRespondence::BasicRespondence(const SysExMessage& r) : RespondenceParser(r)
{
    statusTexts = {
        {0, "Correctly processed"},
        {1, "Error: Erasing flash -- defect of flash (not mounted, etc.)"},
        {2, "Error: Erasing flash -- incorrectly erased (values other than 0xFFFF were found)"},
        {3, "Error: Writing flash -- defect of flash (not mounted, etc.)"},
        {4, "Error: Writing flash -- memory incorrectly erased"},
        {5, "Error: Timeout"},
        {6, "Error: Illegal flash memory address"},
        {7, "Error: Illegal data size"},
        {8, "Error: CRC32 isn't correct"},
        {9, "Error: Communications error"},
        {10, "Error: Illegal patch number"},
        {11, "Error: Impossible to upgrade"},
        {12, "Error: EfxErase invalid data"},
        {13, "Error: Not PC MODE"},
        {14, "Error: Invalid IR data format"},
        {15, "Error: IR data size is too large"},
        {16, "Error: No Empty Patch"},
    };
}

// The code is returned without a look at the table, so one that has no text, such as 17, comes
// back as it is.
int BasicRespondence::getStatusCode() const
{
    return reply.getByte(static_cast<uint32_t>(reply.getWildcardPosition(0)));
}

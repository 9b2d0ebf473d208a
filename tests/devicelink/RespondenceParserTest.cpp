// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelink/BasicRespondence.h"
#include "devicelink/FsRespondence.h"
#include "devicelink/SysExTemplates.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
/** The reply as a command would hold it: a copy of the pattern that captured it. */
SysExMessage captured(size_t templateNumber, const std::string& body)
{
    // Matching stores the captured bytes in the message itself, so it works on a copy and leaves
    // the shared template unchanged for the next case.
    SysExMessage pattern = SysExTemplates[templateNumber];
    // A mismatch is recorded as a failure with the body text, but the pattern is still returned
    // and the test goes on.
    EXPECT_TRUE(pattern.matchAndCapture(sysEx(body))) << body;
    return pattern;
}

std::string statusByte(int code)
{
    std::ostringstream out;
    // std::hex writes no leading zero, so code 5 ends the text with "5" and code 16 with "10";
    // sysEx has to accept one-digit bytes.
    out << "7D 00 6E 00 " << std::hex << code;
    return out.str();
}
} // namespace

TEST(BasicRespondence, CodesAndTexts)
{
    // Codes 0 to 16 have their own texts. 17 is the first one past the end, and 0x7F is the
    // largest value a MIDI data byte can hold.
    const std::pair<int, const char*> table[] = {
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
        {17, "Unknown response code!"},
        {0x7F, "Unknown response code!"},
    };
    for (const auto& [code, text] : table)
    {
        const BasicRespondence r(captured(0, statusByte(code)));
        EXPECT_EQ(r.getStatusCode(), code);
        EXPECT_EQ(r.getStatusText(), text);
        EXPECT_EQ(r.isSuccess(), code == 0);
    }
}

TEST(BasicRespondence, WithoutWildcardReadsFirstByte)
{
    // Nothing was captured here, so the code comes from the first byte, 0x7D, which is 125 and has
    // no text of its own.
    const BasicRespondence r(SysExMessage(hex("7D 00 6E 50"), false, true));
    EXPECT_EQ(r.getStatusCode(), 0x7D);
    EXPECT_EQ(r.getStatusText(), "Unknown response code!");
}

TEST(FsRespondence, SignedCodesAndTexts)
{
    // The value is a signed 32-bit number sent in groups of seven bits, lowest first; the fifth
    // byte supplies the top four bits. "1C 7F 7F 7F 0F" gives 0xFFFFFF9C, which is -100. With 07
    // as the last byte the sign bit stays clear, giving the largest positive value. Positive codes
    // are not successes: 1 is unknown.
    const std::tuple<const char*, int, const char*> table[] = {
        {"00 00 00 00 00", 0, "Correctly processed"},
        {"7F 7F 7F 7F 0F", -1, "Error: Status"},
        {"7E 7F 7F 7F 0F", -2, "Error: Parameter"},
        {"7D 7F 7F 7F 0F", -3, "Error: Disk access"},
        {"7C 7F 7F 7F 0F", -4, "Error: Not enough disk space"},
        {"7B 7F 7F 7F 0F", -5, "Error: Invalid format"},
        {"7A 7F 7F 7F 0F", -6, "Error: File not found"},
        {"79 7F 7F 7F 0F", -7, "Error: Already"},
        {"78 7F 7F 7F 0F", -8, "Error: End of file"},
        {"1C 7F 7F 7F 0F", -100, "Error: CRC"},
        {"1B 7F 7F 7F 0F", -101, "Error: Too large size"},
        {"01 00 00 00 00", 1, "Unknown response code!"},
        {"7F 7F 7F 7F 07", 0x7FFFFFFF, "Unknown response code!"},
    };
    for (const auto& [value, code, text] : table)
    {
        // The fixed prefix must match template 17, leaving the five value bytes to be captured.
        const FsRespondence r(captured(17, std::string("7D 00 6E 60 03 ") + value));
        EXPECT_EQ(r.getStatusCode(), code) << value;
        EXPECT_EQ(r.getStatusText(), text) << value;
        EXPECT_EQ(r.isSuccess(), code == 0) << value;
    }
}

TEST(FsRespondence, TooShortReplyIsUnknownNotARead)
{
    // Three bytes cannot hold the five-byte value, so the reply must count as failed and unknown
    // without reading past its end.
    const FsRespondence r(SysExMessage(hex("7D 00 6E"), false, true));
    EXPECT_FALSE(r.isSuccess());
    EXPECT_EQ(r.getStatusText(), "Unknown response code!");
}

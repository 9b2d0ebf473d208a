// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/ShiftJis.h"

#include <cerrno>
#include <iconv.h>

namespace
{
// glibc's "SHIFT_JIS" maps 0x5C to the yen sign and rejects the NEC rows the pedal
// uses; "CP932" matches what the pedal writes.
constexpr const char* codePage932 = "CP932";

/** Bytes to skip past one character that could not be converted. */
size_t badCharacterLength(const unsigned char* p, size_t left, bool fromCodePage932)
{
    if (left <= 1)
        return left;
    if (fromCodePage932)
    {
        const bool leadByte = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
        const bool trailByte = (p[1] >= 0x40 && p[1] <= 0x7E) || (p[1] >= 0x80 && p[1] <= 0xFC);
        return leadByte && trailByte ? 2 : 1;
    }
    size_t length = 1;
    if ((p[0] & 0xE0) == 0xC0)
        length = 2;
    else if ((p[0] & 0xF0) == 0xE0)
        length = 3;
    else if ((p[0] & 0xF8) == 0xF0)
        length = 4;
    // Never swallow a following character when the sequence is cut short.
    for (size_t i = 1; i < length; ++i)
        if (i >= left || (p[i] & 0xC0) != 0x80)
            return i;
    return length;
}
} // namespace

std::string convertShiftJisToUtf8(const std::string& text, bool toUtf8)
{
    if (text.empty())
        return {};

    iconv_t converter = toUtf8 ? iconv_open("UTF-8", codePage932) : iconv_open(codePage932, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return "?";

    std::string result;
    std::string input = text;
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[1024];

    while (inLeft > 0)
    {
        char* out = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<size_t>(out - buffer));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ (no counterpart or broken sequence) or EINVAL (cut at the end).
        const size_t skip =
            errno == EINVAL ? inLeft
                            : badCharacterLength(reinterpret_cast<const unsigned char*>(in), inLeft, toUtf8);
        result += '?';
        in += skip == 0 ? 1 : skip;
        inLeft -= skip == 0 ? 1 : skip;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return result;
}

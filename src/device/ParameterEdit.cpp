// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/ParameterEdit.h"

namespace
{
// A marker byte keeps a text of some other origin from being taken for an edit.
constexpr char marker = 'E';
constexpr size_t encodedLength = 8;
} // namespace

std::string ParameterEdit::encode() const
{
    // The text can hold zero bytes, so its length must travel with it; read as a C string it would
    // be cut short.
    std::string text(encodedLength, '\0');
    text[0] = marker;
    text[1] = static_cast<char>(select);
    text[2] = static_cast<char>(unit);
    text[3] = static_cast<char>(param);
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i)
        text[4 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return text;
}

bool ParameterEdit::decode(const std::string& text, ParameterEdit& edit)
{
    // Both checks come before the first write to edit, which keeps it unchanged on failure.
    if (text.size() != encodedLength || text[0] != marker)
        return false;
    edit.select = static_cast<uint8_t>(text[1]);
    edit.unit = static_cast<uint8_t>(text[2]);
    edit.param = static_cast<uint8_t>(text[3]);
    uint32_t bits = 0;
    // Each char passes through uint8_t first, since a signed char of 0xFF would otherwise widen to
    // 0xFFFFFFFF and overwrite the higher bytes.
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(text[4 + i])) << (8 * i);
    edit.value = static_cast<int32_t>(bits);
    return true;
}

std::string ParameterEdit::key() const
{
    // The value starts at byte 4, so edits differing only in value share a key.
    return encode().substr(0, 4);
}

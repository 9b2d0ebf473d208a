// SPDX-License-Identifier: GPL-3.0-or-later
// The pedal's installed modules and their rows in its effect list.
#include "simpedal/SimulatedPedal.h"

#include <cstring>

namespace quorvel::simpedal
{
namespace
{
// Installs a module by storing its contents in files and adding a 26-byte row to the list file
// there. The row goes into the section for the top byte of its effect id, in front of the first id
// that is not smaller. If there is no such section, a new one is appended.
constexpr size_t rowLength = 26;
const char* const listName = "FLST_SEQ.KT2";

uint32_t readLE(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
} // namespace

void SimulatedPedal::installEffectModule(const std::string& moduleFileName, const std::string& versionText,
                                         uint32_t effectId, const std::vector<uint8_t>& contents,
                                         bool favorite, bool active)
{
    // Bytes 0 to 12 hold the file name, 13 to 16 the version, 17 and 18 the flags and 19 to 22 the
    // id, low byte first; the rest stays zero.
    std::vector<uint8_t> row(rowLength, 0);
    std::memcpy(row.data(), moduleFileName.data(), std::min<size_t>(13, moduleFileName.size()));
    std::memcpy(row.data() + 13, versionText.data(), std::min<size_t>(4, versionText.size()));
    row[17] = favorite ? 1 : 0;
    row[18] = active ? 1 : 0;
    for (size_t i = 0; i < 4; ++i)
        row[19 + i] = static_cast<uint8_t>(effectId >> (8 * i));

    std::lock_guard<std::mutex> lock(mutex);
    // Cut to 13 characters like the name in the row, so that both match.
    files[moduleFileName.substr(0, 13)] = contents;
    auto& list = files[listName];

    // Rows follow their section's start row, 26 bytes each, up to the section's end row.
    const uint32_t category = effectId >> 24;
    for (size_t at = 0; at + rowLength <= list.size(); at += rowLength)
    {
        // Comparing four bytes includes the zero after ">>>".
        if (std::memcmp(list.data() + at, ">>>", 4) != 0 || readLE(list, at + 4) != category)
            continue;
        size_t insertAt = at + rowLength;
        while (insertAt + rowLength <= list.size() && list[insertAt] != '<' &&
               readLE(list, insertAt + 19) < effectId)
            insertAt += rowLength;
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertAt), row.begin(), row.end());
        return;
    }
    // The new row goes directly behind the section's start row.
    auto section = makeEffectListFile({category});
    section.insert(section.begin() + static_cast<std::ptrdiff_t>(rowLength), row.begin(), row.end());
    list.insert(list.end(), section.begin(), section.end());
}
} // namespace quorvel::simpedal

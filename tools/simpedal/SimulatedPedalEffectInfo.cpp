// SPDX-License-Identifier: GPL-3.0-or-later
// What the pedal shows on its screens for the units of its edit buffer: per unit the
// on/off state and, for a module it knows, each parameter's name and value.
#include "simpedal/PedalPatchBuilder.h"
#include "simpedal/PedalWireCoding.h"
#include "simpedal/SimulatedPedal.h"

#include <algorithm>

namespace quorvel::simpedal
{
namespace
{
constexpr size_t displayTextWidth = 10;

void appendRecord(std::vector<uint8_t>& reply, const SimulatedPedal::DisplayRecord& record)
{
    reply.push_back(record.unit & 0x7F);
    reply.push_back(record.param & 0x7F);
    reply.push_back(record.flags & 0x7F);
    reply.push_back(0);
    std::string text = record.text;
    for (char& c : text)
        c = static_cast<char>(c & 0x7F);
    appendFixedText(reply, text, displayTextWidth);
}
} // namespace

void SimulatedPedal::setDisplayRecords(const std::vector<DisplayRecord>& records)
{
    std::lock_guard<std::mutex> lock(mutex);
    displayRecords = records;
}

std::vector<uint8_t> SimulatedPedal::displayParamReply(const std::vector<uint8_t>& body) const
{
    // 7D dd 6E 64 02 first last 00
    const uint8_t first = body.size() > 5 ? body[5] : 0;
    const uint8_t last = body.size() > 6 ? body[6] : first;

    auto reply = numberedHeader(0x64);
    reply.push_back(0x01);

    PedalPatchContents contents;
    const bool haveBuffer = parsePedalPatchData(editBuffer, contents);
    for (int unit = first; unit <= last; ++unit)
    {
        if (!haveBuffer || static_cast<size_t>(unit) >= contents.positions.size())
            continue;
        const PedalPatchPosition& position = contents.positions[static_cast<size_t>(unit)];
        if (position.effectId == 0)
            continue;
        const auto u = static_cast<uint8_t>(unit);
        appendRecord(reply, {u, 0, 0, position.on ? "1" : "0"});
        // The second unit of a double-width effect shows the effect's parameters from the
        // fifth on, numbered from 2 like a unit of its own; the values are the first unit's.
        const bool secondHalf = position.effectId == 1 && unit > 0;
        const PedalPatchPosition& owner =
            secondHalf ? contents.positions[static_cast<size_t>(unit - 1)] : position;
        const size_t firstShown = secondHalf ? 4 : 0;
        const auto module = std::find_if(modules.begin(), modules.end(),
                                         [&owner](const EffectModuleInfo& m)
                                         { return m.effectId > 1 && m.effectId == owner.effectId; });
        if (module == modules.end())
            continue;
        for (size_t k = firstShown; k < module->paramNames.size() && k < owner.params.size(); ++k)
        {
            const auto number = static_cast<uint8_t>(k - firstShown + 2);
            appendRecord(reply, {u, number, 1, module->paramNames[k]});
            appendRecord(reply, {u, number, 0, std::to_string(owner.params[k])});
        }
    }
    for (const DisplayRecord& record : displayRecords)
        if (record.unit >= first && record.unit <= last)
            appendRecord(reply, record);

    reply.push_back(0xF7);
    return reply;
}
} // namespace quorvel::simpedal

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectListRow.h"

#include "device/EffectRecord.h"

#include <algorithm>
#include <tuple>

namespace
{
// Turns device records into self-contained table rows, decides which effect ids the list leaves
// out, and orders the rows by a chosen column. An effect id carries its category in the top byte
// and a number within that category in the low 24 bits, so 0x05000012 is category 5, number 18.
// The tie-breaks of the sort compare these two parts, which gives ascending id order.
uint32_t idWithinCategory(const EffectListRow& row)
{
    return row.effectId & 0xFFFFFFu;
}

/** The keys that break ties, always ascending. */
auto categoryThenId(const EffectListRow& row)
{
    return std::make_tuple(row.category, idWithinCategory(row));
}
} // namespace

EffectListRow EffectListRow::fromRecord(EffectRecord& record)
{
    EffectListRow row;
    row.effectId = record.effectId;
    row.category = static_cast<int32_t>(record.effectId >> 24);
    row.categoryName = record.categoryName;
    row.name = record.getName(true);
    row.description = record.description;
    row.load = record.processLoad;
    row.useCount = record.useCount;
    row.favorite = record.favorite != 0;
    row.state = record.deviceState;
    row.colour = juce::Colour(record.colour[0], record.colour[1], record.colour[2]);
    // Without an icon the row keeps its default juce::Image, which is invalid, so users of the row
    // must allow for that.
    if (auto icon = record.loadEffectIcon(); icon != nullptr)
        row.icon = *icon;
    return row;
}

bool EffectListRow::isListed(uint32_t effectId)
{
    const uint32_t category = effectId >> 24;
    return effectId != 0 && category != 26 && category != 27 && category != 30 && category != 31;
}

void sortEffectListRows(std::vector<EffectListRow>& rows, int columnId, bool forwards)
{
    using Row = EffectListRow;
    switch (columnId)
    {
    case 1:
        std::sort(rows.begin(), rows.end(),
                  [forwards](const Row& a, const Row& b)
                  {
                      if (a.category != b.category)
                          return forwards ? a.category < b.category : a.category > b.category;
                      return idWithinCategory(a) < idWithinCategory(b);
                  });
        break;
    case 2:
        std::sort(
            rows.begin(), rows.end(),
            [forwards](const Row& a, const Row& b)
            {
                // The comparison is case-sensitive, so "Zoom" sorts before "amp" when ascending.
                // Equal names have no tie-break and std::sort is not stable, so their order among
                // themselves is not fixed.
                const int order =
                    juce::String::fromUTF8(a.name.c_str()).compare(juce::String::fromUTF8(b.name.c_str()));
                return forwards ? order < 0 : order > 0;
            });
        break;
    case 3:
        std::sort(rows.begin(), rows.end(),
                  [forwards](const Row& a, const Row& b)
                  { return forwards ? a.load < b.load : a.load > b.load; });
        break;
    case 5:
        std::sort(rows.begin(), rows.end(),
                  [forwards](const Row& a, const Row& b)
                  {
                      if (a.useCount != b.useCount)
                          return forwards ? a.useCount < b.useCount : a.useCount > b.useCount;
                      return categoryThenId(a) < categoryThenId(b);
                  });
        break;
    case 6:
        std::sort(rows.begin(), rows.end(),
                  [forwards](const Row& a, const Row& b)
                  {
                      // Ascending puts the favourites first. The flags differ here, so exactly one
                      // is true and a goes first just when it is the favourite; equal flags go on
                      // to the tie-break, which keeps the ordering strict.
                      if (a.favorite != b.favorite)
                          return forwards ? a.favorite : b.favorite;
                      return categoryThenId(a) < categoryThenId(b);
                  });
        break;
    default:
        break;
    }
}

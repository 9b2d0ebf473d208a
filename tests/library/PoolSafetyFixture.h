// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The patch pool against its database and files in the test's temporary home, with the
// pedal's patches to add.

#include "LibraryFixture.h"
#include "library/PatchPoolItem.h"

#include <functional>
#include <vector>

namespace poolsafety
{
inline PatchPoolItem* itemOf(PatchPoolComponent& pool, const juce::ValueTree& node)
{
    std::function<PatchPoolItem*(juce::TreeViewItem*)> find = [&](juce::TreeViewItem* item) -> PatchPoolItem*
    {
        if (auto* p = dynamic_cast<PatchPoolItem*>(item); p != nullptr && p->getTree() == node)
            return p;
        for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
            if (auto* found = find(item->getSubItem(i)))
                return found;
        return nullptr;
    };
    return find(pool.getTreeView().getRootItem());
}

inline void selectOnly(PatchPoolComponent& pool, const juce::ValueTree& node)
{
    pool.getTreeView().clearSelectedItems();
    if (auto* item = itemOf(pool, node))
        item->setSelected(true, false);
}
} // namespace poolsafety

class PoolSafetyTest : public LibraryTest
{
protected:
    /** The pedal's first n patches, as records the pool may take. */
    std::vector<PatchRecord> firstPatches(int n)
    {
        std::vector<PatchRecord> records;
        for (int i = 0; i < n; ++i)
            records.push_back(devicePatch(i));
        return records;
    }

    static std::vector<PatchRecord*> pointersTo(std::vector<PatchRecord>& records)
    {
        std::vector<PatchRecord*> pointers;
        for (auto& record : records)
            pointers.push_back(&record);
        return pointers;
    }

    /** A fresh home, with no notice open, for each case of a table. */
    static void startAfresh()
    {
        getDocumentsFolder().deleteRecursively();
        closeNotices();
    }

    /** The pedal's first three patches added as one group; true once the pool is idle. */
    bool addThreePatches(PatchPoolComponent& pool, const juce::String& group = "Three")
    {
        auto records = firstPatches(3);
        pool.addPatches(pointersTo(records), -1, false, group);
        return settle(pool);
    }
};

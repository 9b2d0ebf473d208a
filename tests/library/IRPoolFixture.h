// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The IR pool against its database and wave files in the test's temporary home.

#include "LibraryFixture.h"
#include "devicelink/UserFileWriter.h"
#include "library/IRPoolComponent.h"
#include "library/IRPoolItem.h"
#include "library/IRPropertiesComponent.h"

namespace irpool
{
/** A small wave file of this name in a source folder outside the pool. */
inline juce::String makeWave(const juce::String& name)
{
    return makeSourceWave("ir-sources", name, 0x11);
}

inline IRPoolItem* findItem(juce::TreeViewItem* item, const juce::ValueTree& node)
{
    if (auto* poolItem = dynamic_cast<IRPoolItem*>(item); poolItem != nullptr && poolItem->getTree() == node)
        return poolItem;
    for (int i = 0; item != nullptr && i < item->getNumSubItems(); ++i)
        if (auto* found = findItem(item->getSubItem(i), node))
            return found;
    return nullptr;
}

/** Opens the node's parents and selects only the node's item. */
inline IRPoolItem* selectOnly(IRPoolComponent& pool, const juce::ValueTree& node)
{
    pool.getTreeView().clearSelectedItems();
    if (auto parent = node.getParent(); parent.isValid() && parent.getParent().isValid())
        if (auto* parentItem = findItem(pool.getRootItem(), parent))
            parentItem->setOpen(true);
    auto* item = findItem(pool.getRootItem(), node);
    if (item != nullptr)
        item->setSelected(true, true);
    return item;
}
} // namespace irpool

class IRPoolTest : public LibraryTest
{
protected:
    void TearDown() override
    {
        UserFileWriter::setFaultForTesting(nullptr);
        LibraryTest::TearDown();
    }

    /** The content of the open "Rename IR" dialog, if there is one. */
    static IRPropertiesComponent* openRenameDialog()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* window =
                    dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
                if (auto* content = dynamic_cast<IRPropertiesComponent*>(window->getContentComponent()))
                    return content;
        return nullptr;
    }
};

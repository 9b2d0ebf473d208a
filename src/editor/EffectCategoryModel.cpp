// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EffectCategoryModel.h"

#include "app/AppFont.h"
#include "device/QV.h"
#include "devicelink/DebugLog.h"
#include "editor/EffectTypeModel.h"

namespace
{
/** Orders effects by the low 24 bits of their ids: the category byte takes no part. */
struct ByIdWithinCategory
{
    static int compareElements(const juce::ValueTree& a, const juce::ValueTree& b)
    {
        // The property holds the id as a signed int, so an id with its top bit set reads back
        // negative; the casts recover the same 32 bits before masking. For example 0x03000012 and
        // 0x05000012 both give 0x12 and compare equal.
        const auto keyA = static_cast<uint32_t>(static_cast<int>(a["effectId"])) & 0xFFFFFFu;
        const auto keyB = static_cast<uint32_t>(static_cast<int>(b["effectId"])) & 0xFFFFFFu;
        return keyA < keyB ? -1 : (keyA > keyB ? 1 : 0);
    }
};
} // namespace

EffectCategoryModel::EffectCategoryModel(EffectTypeModel& typeModel, int slotIndex) : types(&typeModel)
{
    // This node takes type "0" ahead of the loop, so an effect whose top id byte is 0 joins it and
    // leaves the name BYPASS in place.
    juce::ValueTree bypass("0");
    bypass.setProperty("name", "BYPASS", nullptr);
    effectTree.appendChild(bypass, nullptr);

    auto& device = QV::getInstance();
    const int maximumLoad = device.processingCapacity;
    for (EffectRecord* effect : device.getEffects())
    {
        if (effect == nullptr || effect->deviceState != EffectRecord::onDevice)
            continue;
        // The top byte, printed in decimal, is the lookup key: id 0x0B000020 falls into the
        // category typed "11".
        const juce::String categoryType(static_cast<int>(effect->effectId >> 24));
        auto category = effectTree.getChildWithName(categoryType);
        if (!category.isValid())
        {
            category = juce::ValueTree(categoryType);
            effectTree.appendChild(category, nullptr);
        }
        // An effect with an empty category name leaves the name open, and the next one of the same
        // category can still supply it.
        if (category["name"].toString().isEmpty())
            category.setProperty("name", juce::String::fromUTF8(effect->categoryName.c_str()), nullptr);

        const auto name = juce::String::fromUTF8(effect->getName(true).c_str());
        // A tree node needs a non-empty type, so a nameless effect is typed "Effect" while its
        // "name" property stays empty.
        juce::ValueTree node(name.isNotEmpty() ? name : juce::String("Effect"));
        node.setProperty("name", name, nullptr);
        node.setProperty("load", formatLoad(effect->processLoad, maximumLoad), nullptr);
        node.setProperty("effectId", static_cast<int>(effect->effectId), nullptr);
        // This answer is taken once, here; the tree does not follow later edits of the patch.
        node.setProperty("enabled", device.canInsertEffect(effect->effectId, slotIndex), nullptr);
        category.appendChild(node, nullptr);
        debugLog("Adding %s\n", name.toRawUTF8());
    }

    ByIdWithinCategory order;
    // The loop copies a handle to a shared node, so the sort reaches the tree itself. Equal keys
    // keep their device order, and the categories stay in the order they were first met.
    for (auto category : effectTree)
        category.sort(order, nullptr, true);
}

juce::String EffectCategoryModel::formatLoad(float load, int maximumLoad)
{
    // A pedal that has not reported its capacity gives no share to show.
    if (maximumLoad <= 0)
        return "0%";
    // Adding 0.5 before the cut rounds to the nearest percent: a load of 2 out of 3 gives 67.17
    // and shows "67%".
    return juce::String(static_cast<int>(load / static_cast<float>(maximumLoad) * 100.0f + 0.5f)) + "%";
}

int EffectCategoryModel::getNumRows()
{
    return effectTree.getNumChildren();
}

void EffectCategoryModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto category = effectTree.getChild(row);
    if (!category.isValid())
        return;
    if (selected)
    {
        g.setColour(juce::Colour(0xff364250));
        g.fillRect(0, 0, width, height);
    }
    g.setFont(getAppFont(14.0f, juce::Font::bold));
    g.setColour(juce::Colour(0xffd4ecf3));
    g.drawText(category["name"].toString(), 6, 3, 120, 14, juce::Justification::centredLeft, true);
}

void EffectCategoryModel::selectedRowsChanged(int lastRowSelected)
{
    // A deselection arrives as a negative row and passes on an invalid tree. The type model is
    // switched before the message goes out, so listeners already find it at the new category.
    types->setCategory(lastRowSelected >= 0 ? effectTree.getChild(lastRowSelected) : juce::ValueTree());
    sendChangeMessage();
}

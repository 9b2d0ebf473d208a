// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/EffectPoolComponent.h"

#include "app/CountedText.h"
#include "app/MessageThreadHandOff.h"
#include "app/QVDialogComponent.h"
#include "device/EffectPlacementRules.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "device/QV.h"
#include "device/QVCommandIds.h"
#include "devicelink/ScopedCount.h"
#include "library/EffectPoolItem.h"
#include "library/LibraryNotice.h"
#include "online/KdlModel.h"

#include <algorithm>
#include <memory>

namespace
{
// Shows the effects known for the connected pedal model as a tree grouped by category, and loads
// the selected ones onto the pedal. Connecting builds the tree from the device's records; later
// effect changes only update the flags on its nodes. A load collects records on the message
// thread, runs the blocking update on a device thread, and posts its outcome back to the message
// thread, where failures are reported. The tree, the busy notice and the count of running loads
// are touched on the message thread only, so device callbacks are handed over first.
void setFlag(juce::ValueTree& node, const char* name, bool applies)
{
    // A flag is told by the property being there, not by its value, so one that no longer applies
    // is removed instead of set to 0. The null undo manager keeps flag changes out of the undo
    // history.
    if (applies)
        node.setProperty(name, 1, nullptr);
    else if (node.hasProperty(name))
        node.removeProperty(name, nullptr);
}

/** Asks the pedal for its free space (which the notice names): false when it does not
    answer, so that a pedal that fell silent with its ports still there is told as gone
    rather than as full. */
bool pedalStillAnswers(QV& pedal)
{
    // The reply itself is not used here; a failed command shows as an exception. The call blocks
    // until it is done, so it belongs on a device thread.
    try
    {
        CommandRequest space;
        space.commandId = QVCommandId::ffsSpace;
        pedal.executeAndWait(space);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

EffectPoolComponent::EffectPoolComponent()
{
    prepareForHandOff(*this);
    addAndMakeVisible(treeView);
    addAndMakeVisible(info);
    listening = QV::getInstance().addListener(this);
}

EffectPoolComponent::~EffectPoolComponent()
{
    if (listening)
        QV::getInstance().removeListener(this);
    // The load itself is not stopped here; its completion finds the pool gone through a
    // SafePointer and does nothing.
    closeLoadNotice();
    // A TreeView does not own its root item, so the item is detached before the members are
    // destroyed.
    treeView.setRootItem(nullptr);
}

juce::ValueTree EffectPoolComponent::getRootTree() const
{
    // A disconnect detaches the root item but keeps it alive, so having an item is not enough: it
    // must also be the one on show.
    return rootItem != nullptr && treeView.getRootItem() == rootItem.get() ? rootItem->getTree()
                                                                           : juce::ValueTree();
}

//==============================================================================
void EffectPoolComponent::rebuildTree()
{
    // Detached first, so that the view never points at the old item when rootItem is replaced
    // below, and so that the tree is left empty when the device has no model entry.
    treeView.setRootItem(nullptr);
    auto& device = QV::getInstance();
    KdlModel* entry = device.findModelListEntry();
    if (entry == nullptr)
        return;

    EffectCollection records;
    {
        // The lock covers only the copy of the collection; sorting and building the tree work on
        // that copy.
        std::lock_guard<std::mutex> lock(EffectRegistry::getMutex());
        records = entry->effects;
    }
    // Effects are appended to their groups in this order, so each group ends up sorted by the
    // stored name.
    std::sort(records.begin(), records.end(),
              [](const EffectRecord* a, const EffectRecord* b) { return a->name < b->name; });

    juce::ValueTree root("root");
    root.setProperty("name", juce::String(static_cast<juce::uint64>(device.deviceVersion.modelId)), nullptr);
    std::vector<juce::ValueTree> groups;
    for (EffectRecord* record : records)
    {
        if (record == nullptr)
            continue;
        const auto groupName = record->categoryName.empty()
                                   ? juce::String("<unknown>")
                                   : juce::String::fromUTF8(record->categoryName.c_str());
        // Groups are matched by name, not by category number: categories sharing a name, or having
        // none, fall into one group, which takes its number from the first record met.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&groupName](const juce::ValueTree& g)
                                  { return g["name"].toString() == groupName; });
        if (group == groups.end())
        {
            juce::ValueTree node{juce::Identifier(groupName)};
            node.setProperty("name", groupName, nullptr);
            node.setProperty("id", static_cast<int>(record->effectId >> 24), nullptr);
            groups.push_back(node);
            // push_back may have moved the vector's storage, so the iterator is taken again.
            group = groups.end() - 1;
        }
        juce::ValueTree effect("effect");
        effect.setProperty("name", juce::String::fromUTF8(record->getName(true).c_str()), nullptr);
        // Stored as a signed int; ids from 0x80000000 up turn negative here, and readers cast back
        // to uint32_t to get the same id.
        effect.setProperty("id", static_cast<int>(record->effectId), nullptr);
        group->appendChild(effect, nullptr);
    }
    std::sort(groups.begin(), groups.end(),
              [](const juce::ValueTree& a, const juce::ValueTree& b) { return int(a["id"]) < int(b["id"]); });
    for (auto& group : groups)
        root.appendChild(group, nullptr);
    refreshFlags(root);

    rootItem = std::make_unique<EffectPoolItem>(root, &info, &undoManager);
    treeView.setRootItem(rootItem.get());
    // The hidden root shows its groups only while open; the tree view may have opened it.
    rootItem->setOpen(true);
    if (rootItem->getNumSubItems() == 0)
        rootItem->refreshSubItems();
}

// Walks down to the leaves and sets the flags there, matching each node to its record by id. The
// root of an empty tree has no id and is left alone.
void EffectPoolComponent::refreshFlags(juce::ValueTree node)
{
    if (node.getNumChildren() > 0)
    {
        for (auto child : node)
            refreshFlags(child);
        return;
    }
    auto& device = QV::getInstance();
    KdlModel* entry = device.findModelListEntry();
    if (entry == nullptr || !node.hasProperty("id"))
        return;
    EffectRecord* record = entry->effects.findLocal(static_cast<uint32_t>(static_cast<int>(node["id"])));
    if (record == nullptr)
        return;
    // Compatibility with the connected pedal is decided before the record's own state and
    // overrides it.
    if (!isEffectCompatible(record->compatibility, device.kdlCompatibility))
    {
        node.setProperty("incompatible", 1, nullptr);
        return;
    }
    const int state = record->deviceState;
    setFlag(node, "deleted", state == EffectRecord::removedOnDevice);
    setFlag(node, "new", state == EffectRecord::notOnDevice);
    setFlag(node, "incompatible", state == EffectRecord::incompatible);
}

//==============================================================================
std::vector<juce::ValueTree> EffectPoolComponent::getSelectedNodes()
{
    std::vector<juce::ValueTree> nodes;
    for (int i = 0; i < treeView.getNumSelectedItems(); ++i)
        if (auto* item = dynamic_cast<EffectPoolItem*>(treeView.getSelectedItem(i)))
            nodes.push_back(item->getTree());
    return nodes;
}

bool EffectPoolComponent::isEffectSelected(int effectId)
{
    for (const auto& node : getSelectedNodes())
        if (node.hasProperty("id") && static_cast<int>(node["id"]) == effectId)
            return true;
    return false;
}

void EffectPoolComponent::removeSelectedItems()
{
    // The selection is copied first, because removing nodes changes the items it is read from.
    // Going backwards takes effects out before the group that holds them. Each removal goes
    // through the undo manager; a node without a parent is skipped.
    auto nodes = getSelectedNodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    {
        auto parent = it->getParent();
        if (parent.isValid())
            parent.removeChild(*it, &undoManager);
    }
}

void EffectPoolComponent::loadSelectedToDevice()
{
    auto& device = QV::getInstance();
    const auto nodes = getSelectedNodes();
    EffectCollection records;
    if (KdlModel* entry = device.findModelListEntry())
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (it->getNumChildren() == 0)
                if (EffectRecord* record =
                        entry->effects.findLocal(static_cast<uint32_t>(static_cast<int>((*it)["id"]))))
                    records.push_back(record);

    device.paramInfoRead = false;
    if (records.empty())
    {
        // Still flushes the pedal's files, reads its free space and its list again.
        device.updateEffects({}, 2, false);
        return;
    }

    // The upload writes every module and icon one after the other with pauses; it runs
    // on a device thread (one effect update at a time, as the list's own loads) while
    // the window stays live and shows the busy notice.
    ++loadsRunning;
    // Overlapping loads share one notice. It is opened again if it was closed while an earlier
    // load was still running.
    if (loadNotice == nullptr)
    {
        auto* notice = new QVDialogComponent(TRANS("Updating Effects..."), false);
        QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
        loadNotice = notice;
    }
    // Effects already on the pedal or not for it are passed over by the update; the others
    // must each reach the pedal, or the user hears how many did not.
    int wanted = 0;
    for (const EffectRecord* record : records)
        if (record->deviceState == EffectRecord::removedOnDevice ||
            record->deviceState == EffectRecord::notOnDevice)
            ++wanted;
    // The pool may be deleted while the job runs, so the job carries a SafePointer and looks
    // through it only on the message thread.
    juce::Component::SafePointer<EffectPoolComponent> self(this);
    // Made before the job is handed over and held by its closure, so it covers the wait before the
    // start too. The shared pointer is needed because the closure may be copied.
    auto counted = std::make_shared<ScopedCount>(device.effectUpdateCount);
    device.runInBackground(
        [records, counted, self, wanted]
        {
            auto& pedal = QV::getInstance();
            LoadOutcome outcome;
            outcome.wanted = wanted;
            outcome.loaded = pedal.updateEffects(records, 2, true);
            outcome.unconfirmed = static_cast<int>(pedal.countCutBeforeListed());
            outcome.pedalGone = pedal.arePedalPortsGone() || !pedal.isConnected();
            // The extra question is asked only when effects are missing and the pedal still seems
            // present. It comes before the free space is read below, since the notice names that
            // figure.
            if (!outcome.pedalGone && outcome.loaded < outcome.wanted)
                outcome.pedalGone = !pedalStillAnswers(pedal);
            outcome.freeBytes = pedal.fsFreeBytes;
            juce::MessageManager::callAsync(
                [self, outcome]
                {
                    if (auto* pool = self.getComponent())
                        pool->loadFinished(outcome);
                });
        });
}

void EffectPoolComponent::loadFinished(const LoadOutcome& outcome)
{
    // Each finished load takes back its own count, and the notice goes with the last one.
    loadsRunning = std::max(0, loadsRunning - 1);
    if (loadsRunning == 0)
        closeLoadNotice();
    // With 3 wanted and 2 loaded, one failed. Nothing is said when all wanted effects arrived,
    // even if the pedal has gone since.
    const int failed = outcome.wanted - outcome.loaded;
    if (failed <= 0)
        return;
    // An effect whose files were written whole as the pedal went may be offered by it once
    // the next connect writes its list: that is not known now.
    const int unknown = outcome.pedalGone ? std::min(outcome.unconfirmed, failed) : 0;
    const auto counts =
        partText(failed - unknown, outcome.wanted, TRANS("The effect was not loaded to the device."),
                 TRANS("%1 of %2 effects was not loaded to the device."),
                 TRANS("%1 of %2 effects were not loaded to the device."));
    if (outcome.pedalGone)
    {
        juce::String text = TRANS("The device was disconnected.");
        // When every missing effect is in doubt, the failure count would be 0 and its sentence is
        // left out.
        if (failed > unknown)
            text << " " << counts;
        if (unknown > 0)
            text << " "
                 << TRANS(
                        "The effect written as it went may be on the device: check the device's effect list "
                        "once it is connected again.");
        showLibraryNotice(text);
    }
    else
        showLibraryNotice(
            counts + " " +
            TRANS("Its memory may be full (%1 KB free): delete effects from the device and try again.")
                .replace("%1", juce::String(outcome.freeBytes / 1024)));
}

void EffectPoolComponent::closeLoadNotice()
{
    if (auto* notice = loadNotice.getComponent())
    {
        // Cleared before the window is told to close, so a load started meanwhile opens a new
        // notice instead of relying on the closing one. Calling this with no notice open does
        // nothing.
        loadNotice = nullptr;
        if (auto* window = notice->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
}

//==============================================================================
bool EffectPoolComponent::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::deleteKey && !mods.isShiftDown() && !mods.isCtrlDown() &&
        !mods.isAltDown())
    {
        // The key counts as handled even when nothing is selected.
        removeSelectedItems();
        return true;
    }
    return false;
}

void EffectPoolComponent::resized()
{
    // At a height of 600 the tree spans 48 to 408 and the info panel 412 to 600. The background in
    // paint starts at 30 and also ends at 408, so the offsets in both methods must change
    // together.
    treeView.setBounds(8, 48, getWidth() - 8, getHeight() - 240);
    info.setBounds(0, getHeight() - 188, getWidth(), 188);
}

void EffectPoolComponent::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff292f39));
    g.fillRect(0, 30, getWidth(), getHeight() - 222);
    treeView.paintHeading(g, getWidth(), TRANS("Effect Pool"));
}

//==============================================================================
void EffectPoolComponent::onDeviceState(int state)
{
    // Any state other than connected takes the notice down, but loadsRunning stays as it is: a
    // load under way still ends in loadFinished, which counts it off and reports.
    if (state != DeviceState::Connected)
        closeLoadNotice();
    if (state == DeviceState::Connected)
        rebuildTree();
    else if (state == DeviceState::Disconnected)
    {
        // Only the view lets go of the tree. rootItem stays until the next rebuild, so
        // effectsChanged can still refresh its flags.
        treeView.setRootItem(nullptr);
        info.showEffect(-1);
    }
}

void EffectPoolComponent::deviceStateChanged()
{
    // The state is read when the handler runs on the message thread, not when the callback came,
    // so after quick changes the pool acts on the latest one.
    handOffToMessageThread(this, [](EffectPoolComponent& pool)
                           { pool.onDeviceState(QV::getInstance().getState()); });
}

void EffectPoolComponent::effectsChanged()
{
    handOffToMessageThread(this,
                           [](EffectPoolComponent& pool)
                           {
                               if (pool.rootItem != nullptr)
                               {
                                   // Only flags change here; an effect that is new to the records
                                   // gets its node at the next rebuildTree.
                                   pool.refreshFlags(pool.rootItem->getTree());
                                   pool.info.refresh();
                               }
                               pool.repaint();
                           });
}

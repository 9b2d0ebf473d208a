// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The patch pool's writes to the pedal: pool files into consecutive slots as one step of
    the application undo manager, and a backup's restore behind its "Restoring backup..."
    notice, which the batch's end (or the pedal's leaving) closes. Message thread. */
class PatchPoolDeviceWrites
{
public:
    ~PatchPoolDeviceWrites();

    /** The files of the patch nodes (groups left out) in their order, a missing file kept
        in its place so the others still go to their own slots; missing counts those. */
    static std::vector<juce::String> filesOf(const std::vector<juce::ValueTree>& nodes,
                                             const juce::File& folder, int& missing);

    /** Writes files from firstSlot on; withNotice shows the restore's notice meanwhile. */
    void write(std::vector<juce::String> files, int firstSlot, bool withNotice, int missing);
    /** Closes the restore's notice, if it is open. */
    void closeNotice();
    /** True while the "Restoring backup..." notice is open. */
    bool isRestorePending() const { return notice != nullptr; }

private:
    juce::Component::SafePointer<juce::Component> notice;
    /** Lets a batch that ends after this went find nothing. */
    std::shared_ptr<PatchPoolDeviceWrites*> self = std::make_shared<PatchPoolDeviceWrites*>(this);
};

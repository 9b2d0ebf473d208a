// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/EffectListComponent.h"
#include "library/EffectPoolComponent.h"

#include <memory>

/** The effect page: the pedal's effect modules on the left, the effect pool on the right,
    and under them the share of the pedal's file storage in use ("Used Memory" with a
    bar). Pool items dropped on the list are loaded onto the pedal. */
class EffectPageComponent : public QVPage, public juce::DragAndDropContainer, public QuorvelDeviceDelegate
{
public:
    EffectPageComponent();
    ~EffectPageComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void releaseListeners() override;

    /** From a device thread: repaints on the message thread, without waiting. */
    void deviceStateChanged() override;

    EffectListComponent& getList() { return list; }
    EffectPoolComponent& getPool() { return pool; }
    juce::Label& getMemoryLabel() { return memoryLabel; }

    /** The used share of the pedal's file storage (0 to 1) while connected, else 0; a
        negative value when the pedal reported a total of 0 (no bar is drawn then). */
    static float getUsedStorage();

private:
    EffectPoolComponent pool;
    EffectListComponent list{&pool};
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> resizerBar;
    juce::Label memoryLabel;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectPageComponent)
};

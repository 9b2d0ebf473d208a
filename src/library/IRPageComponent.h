// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/IRListComponent.h"
#include "library/IRPoolComponent.h"

#include <memory>

/** The impulse-response page: the pedal's IR list on the left, the IR pool on the right,
    a resizer bar between them. */
class IRPageComponent : public QVPage,
                        public juce::Button::Listener,
                        public juce::DragAndDropContainer,
                        public juce::ChangeListener,
                        public QuorvelDeviceDelegate
{
public:
    IRPageComponent();
    ~IRPageComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    /** Stops listening and ends a running import before the container waits for the
        device's threads. */
    void releaseListeners() override;

    void buttonClicked(juce::Button*) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void deviceStateChanged() override {}

    IRListComponent& getList() { return list; }
    IRPoolComponent& getPool() { return pool; }

private:
    IRListComponent list;
    IRPoolComponent pool;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> divider;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(IRPageComponent)
};

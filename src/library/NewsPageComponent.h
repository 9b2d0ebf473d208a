// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/QVPage.h"
#include "device/QuorvelDeviceDelegate.h"
#include "library/NewsBrowserComponent.h"
#include "library/NewsNavComponent.h"
#include "online/ConnectionListener.h"

#include <memory>

class PatchPoolComponent;

/** The news page: the maker's news pages in a web view, the "Updates" navigation beside
    it. When a pedal connects, its model's start page opens. */
class NewsPageComponent : public QVPage, public ConnectionListener, public QuorvelDeviceDelegate
{
public:
    /** pool: where patch collections from the news go; may be null. */
    explicit NewsPageComponent(PatchPoolComponent* pool);
    ~NewsPageComponent() override;

    /** Opens the connected model's start page, when the news tree has one. */
    void showModelNews();

    void paint(juce::Graphics&) override;
    void resized() override;
    void releaseListeners() override;

    /** From the list loader's thread; handed to the message thread without waiting. */
    void newsTreeReceived(juce::ValueTree tree) override;
    /** From a device thread; handed to the message thread without waiting. */
    void deviceStateChanged() override;

private:
    NewsBrowserComponent browser;
    NewsNavComponent nav;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> divider;
    bool newsTreeLoaded = false;
    bool listeningToServer = false;
    bool listeningToDevice = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NewsPageComponent)
};

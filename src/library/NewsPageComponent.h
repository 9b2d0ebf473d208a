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
    it. When a pedal connects, its model's start page opens.

    The web view (a child process of about 360 MB that takes seconds to start) is made
    the first time the page is shown, not before; pages asked for until then are kept,
    and the newest one opens once the view exists. When the view's process ends (killed,
    or crashed), the page says that the page cannot be shown, and the next page asked for
    makes a new view. */
class NewsPageComponent : public QVPage, public ConnectionListener, public QuorvelDeviceDelegate
{
public:
    /** pool: where patch collections from the news go; may be null. */
    explicit NewsPageComponent(PatchPoolComponent* pool);
    ~NewsPageComponent() override;

    /** Opens the connected model's start page, when the news tree has one. */
    void showModelNews();
    /** Goes to url in the web view, or keeps it for the view until the page is shown. */
    void openPage(const juce::String& url);

    /** The web view, or null before the page was first shown and after its process ended. */
    NewsBrowserComponent* getBrowser() const { return browser.get(); }
    /** The page the navigation or a connection asked for last (empty when none). */
    const juce::String& getRequestedPage() const { return requestedPage; }
    /** True while the page tells that the page cannot be shown (the view's process ended). */
    bool isTellingViewLost() const { return viewLost; }
    NewsNavComponent& getNav() { return nav; }

    void paint(juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void releaseListeners() override;

    /** From the list loader's thread; handed to the message thread without waiting. */
    void newsTreeReceived(juce::ValueTree tree) override;
    /** From a device thread; handed to the message thread without waiting. */
    void deviceStateChanged() override;

private:
    /** Makes the web view once the page is on the screen. */
    void createBrowserWhenShown();
    /** The view's process ended: the view goes, and the page tells so. */
    void browserGone();

    PatchPoolComponent* pool;
    std::unique_ptr<NewsBrowserComponent> browser;
    NewsNavComponent nav;
    juce::StretchableLayoutManager layout;
    std::unique_ptr<juce::StretchableLayoutResizerBar> divider;
    juce::String requestedPage;
    bool newsTreeLoaded = false;
    // The view's process ended and no page was asked for since.
    bool viewLost = false;
    bool listeningToServer = false;
    bool listeningToDevice = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NewsPageComponent)
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsPageComponent.h"

#include "app/AppFont.h"
#include "app/MessageThreadHandOff.h"
#include "device/QV.h"
#include "online/ServerConnection.h"

// Lays a web view and the news tree side by side and makes the view only while the page is
// showing. Clicks in the tree and a connecting pedal both go through openPage, which records the
// address, so createBrowserWhenShown can go there once it has made a view. News and device
// notifications are handed to the message thread, where the tree, the view and the flags change.
// After browserGone, viewLost holds back a new view until the next openPage.
NewsPageComponent::NewsPageComponent(PatchPoolComponent* poolForArchives)
    : pool(poolForArchives), nav([this](const juce::String& url) { openPage(url); })
{
    prepareForHandOff(*this);
    addAndMakeVisible(nav);
    // Negative sizes are shares of the whole, positive ones pixels: minimum, maximum, preferred.
    // The view takes 50 to 90 percent, the bar 4 pixels, the navigation 240 to 320.
    layout.setItemLayout(0, -0.5, -0.9, -0.75);
    layout.setItemLayout(1, 4, 4, 4);
    layout.setItemLayout(2, 240, 320, 256);
    divider = std::make_unique<juce::StretchableLayoutResizerBar>(&layout, 1, true);
    addAndMakeVisible(divider.get());
    listeningToServer = ServerConnection::getInstance().addListener(this);
    listeningToDevice = QV::getInstance().addListener(this);
}

NewsPageComponent::~NewsPageComponent()
{
    releaseListeners();
}

void NewsPageComponent::releaseListeners()
{
    if (listeningToServer)
    {
        // Cleared before the removal, so the destructor's call after an earlier release does not
        // remove the listener twice.
        listeningToServer = false;
        ServerConnection::getInstance().removeListener(this);
    }
    if (listeningToDevice)
    {
        listeningToDevice = false;
        QV::getInstance().removeListener(this);
    }
}

void NewsPageComponent::showModelNews()
{
    const auto modelId = static_cast<juce::int64>(QV::getInstance().deviceVersion.modelId.load());
    for (const auto& model : nav.getNewsTree())
        if (model.hasProperty("modelid") && static_cast<juce::int64>(model["modelid"]) == modelId)
        {
            if (model.hasProperty("defaultUrl"))
                openPage(model["defaultUrl"].toString());
            return;
        }
}

void NewsPageComponent::openPage(const juce::String& url)
{
    // Recorded first, because createBrowserWhenShown reads it below; if the page is not showing
    // then, the address waits for the next call.
    requestedPage = url;
    if (browser != nullptr)
        browser->goToURL(url);
    else if (viewLost)
    {
        viewLost = false;
        createBrowserWhenShown();
        repaint();
    }
}

void NewsPageComponent::visibilityChanged()
{
    createBrowserWhenShown();
}

void NewsPageComponent::parentHierarchyChanged()
{
    createBrowserWhenShown();
}

void NewsPageComponent::createBrowserWhenShown()
{
    if (browser != nullptr || viewLost || !isShowing())
        return;
    // The view goes to the start page as it is made; a page asked for before then
    // (a click in the navigation, a pedal that connected) follows it.
    browser = std::make_unique<NewsBrowserComponent>(pool);
    browser->onViewGone = [this] { browserGone(); };
    addAndMakeVisible(*browser);
    if (requestedPage.isNotEmpty())
        browser->goToURL(requestedPage);
    resized();
}

void NewsPageComponent::browserGone()
{
    if (browser == nullptr)
        return;
    viewLost = true;
    // Deleted once the view's own call has returned.
    std::shared_ptr<NewsBrowserComponent> gone(browser.release());
    removeChildComponent(gone.get());
    // The empty lambda is there for its copy of the pointer: the view is deleted when the message
    // loop lets go of the callback.
    juce::MessageManager::callAsync([gone] {});
    resized();
    repaint();
}

void NewsPageComponent::newsTreeReceived(juce::ValueTree tree)
{
    handOffToMessageThread(this,
                           [tree](NewsPageComponent& page)
                           {
                               page.nav.setNewsTree(tree);
                               page.newsTreeLoaded = true;
                           });
}

void NewsPageComponent::deviceStateChanged()
{
    handOffToMessageThread(this,
                           [](NewsPageComponent& page)
                           {
                               if (QV::getInstance().getState() == DeviceState::Connected &&
                                   page.newsTreeLoaded)
                                   page.showModelNews();
                           });
}

void NewsPageComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1a1e24));
    if (viewLost)
    {
        g.setColour(juce::Colour(0xffd4ecf3));
        g.setFont(getAppFont(16.0f, juce::Font::bold));
        g.drawFittedText(TRANS("The page cannot be shown: the web view has stopped. Choose a page under "
                               "Updates to open it again."),
                         getLocalBounds().withWidth(divider->getX()).reduced(32),
                         juce::Justification::centred, 4);
    }
}

void NewsPageComponent::resized()
{
    // Before the web view exists its share of the page stays empty.
    juce::Component* parts[] = {browser.get(), divider.get(), &nav};
    // The order of the parts has to match the item indices 0 to 2 set in the constructor. False
    // puts them side by side, true gives each the full height.
    layout.layOutComponents(parts, 3, 0, 0, getWidth(), getHeight(), false, true);
}

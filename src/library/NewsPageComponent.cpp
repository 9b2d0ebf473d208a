// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsPageComponent.h"

#include "app/MessageThreadHandOff.h"
#include "device/QV.h"
#include "online/ServerConnection.h"

NewsPageComponent::NewsPageComponent(PatchPoolComponent* pool) : browser(pool), nav(&browser)
{
    prepareForHandOff(*this);
    addAndMakeVisible(browser);
    addAndMakeVisible(nav);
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
                browser.goToURL(model["defaultUrl"].toString());
            return;
        }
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
}

void NewsPageComponent::resized()
{
    juce::Component* parts[] = {&browser, divider.get(), &nav};
    layout.layOutComponents(parts, 3, 0, 0, getWidth(), getHeight(), false, true);
}

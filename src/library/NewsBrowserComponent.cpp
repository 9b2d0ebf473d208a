// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/NewsBrowserComponent.h"

#include "app/AppProperties.h"
#include "app/SystemOpener.h"

// Puts the decisions of NewsLinkPolicy into effect for the web view. The sites are read once, at
// construction, and each later decision uses that copy.
NewsBrowserComponent::NewsBrowserComponent(PatchPoolComponent* pool)
    : sites(NewsLinkPolicy::configuredSites()), archiveImport(pool)
{
    goToURL(NewsLinkPolicy::startPage(readLanguageSetting("en"), sites));
}

bool NewsBrowserComponent::pageAboutToLoad(const juce::String& newURL)
{
    switch (NewsLinkPolicy::decidePageLoad(newURL, sites))
    {
    case NewsLinkPolicy::PageLoad::allow:
        return true;
    case NewsLinkPolicy::PageLoad::importArchive:
        // While another import runs, start returns false and the click has no effect; the view
        // stays on its page either way.
        archiveImport.start(newURL);
        return false;
    case NewsLinkPolicy::PageLoad::refuse:
        break;
    }
    return false;
}

void NewsBrowserComponent::newWindowAttemptingToLoad(const juce::String& newURL)
{
    switch (NewsLinkPolicy::decideNewWindow(newURL, sites))
    {
    case NewsLinkPolicy::NewWindow::openHere:
        // This load passes through pageAboutToLoad in turn, where a ".zip" address becomes an
        // import.
        goToURL(newURL);
        break;
    case NewsLinkPolicy::NewWindow::openInSystemBrowser:
        SystemOpener::open(newURL);
        break;
    case NewsLinkPolicy::NewWindow::ignore:
        break;
    }
}

void NewsBrowserComponent::windowCloseRequest()
{
    if (onViewGone)
        onViewGone();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/NewsArchiveImport.h"
#include "library/NewsLinkPolicy.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

class PatchPoolComponent;

/** The news page's web view. It loads only what NewsLinkPolicy allows; archive links
    are imported into the patch pool instead of shown. Starts on the news start page of
    the user-interface language. */
class NewsBrowserComponent : public juce::WebBrowserComponent
{
public:
    /** pool may be null: archives are then downloaded but not imported. */
    explicit NewsBrowserComponent(PatchPoolComponent* pool);

    bool pageAboutToLoad(const juce::String& newURL) override;
    void newWindowAttemptingToLoad(const juce::String& newURL) override;
    /** Also how the view tells that its process has ended (killed, or crashed): the page
        it showed is gone, and the view shows nothing more. */
    void windowCloseRequest() override;

    /** Runs on the message thread when the view has closed or its process has ended; the
        view may be deleted from there once the call has returned. */
    std::function<void()> onViewGone;

private:
    NewsLinkPolicy::Sites sites;
    NewsArchiveImport archiveImport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NewsBrowserComponent)
};

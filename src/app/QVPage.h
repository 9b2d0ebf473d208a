// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A page of the main window, as the page container sees it.

    The container shows one page at a time below the navigation bar and knows the pages
    only through this interface, so the application layer never depends on the editor
    or library pages themselves. The hooks have empty defaults; the editor page, whose
    patch list follows the pedal's editing patch, is the one that fills them. */
class QVPage : public juce::Component
{
public:
    ~QVPage() override = default;

    /** The device has just entered edit mode for this page: select the editing patch's
        row again. */
    virtual void reselectEditingPatchRow() {}

    /** The device (re)connected while this page is shown: select the editing patch's
        row when it exists. */
    virtual void selectEditingPatchRow() {}

    /** Another page is shown: drop the current row and every selection of the list that
        follows the editing patch. */
    virtual void clearEditingPatchRow() {}

    /** The device is being made ready for this page (edit mode entered on the device's
        worker): show the page busy until this comes again with false. Message thread. */
    virtual void showPreparing(bool preparing) { juce::ignoreUnused(preparing); }

    /** Stop listening to the device and the server. Called by the container before it
        waits for their threads on shutdown; the page stays usable for painting. */
    virtual void releaseListeners() {}
};

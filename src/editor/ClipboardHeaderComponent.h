// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The clipboard's table header: one caption, "Clipboard", over the whole width in place
    of the column titles, above a band in the panel colour. */
class ClipboardHeaderComponent : public juce::TableHeaderComponent
{
public:
    ClipboardHeaderComponent() = default;

    void paint(juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClipboardHeaderComponent)
};

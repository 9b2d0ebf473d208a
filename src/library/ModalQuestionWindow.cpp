// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ModalQuestionWindow.h"

#include "app/ModalWindowLauncher.h"

// Packs the title and size into the launcher's options and hands its modal result back unchanged.
int runModalQuestionWindow(juce::Component* content, const juce::String& title, int width, int height)
{
    ModalWindowLauncher::Options options;
    options.title = title;
    options.width = width;
    options.height = height;
    return ModalWindowLauncher::runModal(content, std::move(options));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Temporary local versions of application-shell services the page container uses, until
// the application object's own versions are merged in. Same names and meaning.

#include "app/AppShellStandIn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

// Supplies simple inline forms of shell services: one command manager shared by its callers and
// made on the first request, a centred status headline chosen by device state, and path and opener
// functions with fixed results. Callers have to cope with an empty path and with a refusal to
// open.
inline juce::ApplicationCommandManager& getApplicationCommandManager()
{
    static std::unique_ptr<juce::ApplicationCommandManager> manager;
    if (manager == nullptr)
        manager = std::make_unique<juce::ApplicationCommandManager>();
    return *manager;
}

inline void drawDeviceStatusMessage(juce::Graphics& g, int width, int height, int deviceState)
{
    g.setColour(juce::Colour(0xffa6a6a6));
    g.setFont(getAppFont(32.0f, juce::Font::bold));
    // States 1 and 2 share a headline; a state not tested here, such as 0 or 4, falls through to
    // the last text.
    const char* text = deviceState == 1 || deviceState == 2 ? "Device Found, Loading..."
                       : deviceState == 7                   ? "ALL Initialize, Processing..."
                       : deviceState == 6                   ? "Error"
                                                            : "No Device Found";
    g.drawText(TRANS(text), 0, 0, width, height, juce::Justification::centred);
}

class LoadingIndicatorComponent : public juce::Component
{
};

inline std::string getManualPath(std::string)
{
    return {};
}

inline std::string getTranslationFilePath()
{
    return {};
}

inline bool openWithDefaultHandler(const juce::String&)
{
    return false;
}

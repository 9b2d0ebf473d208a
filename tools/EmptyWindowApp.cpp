// SPDX-License-Identifier: GPL-3.0-or-later
// An application that only opens an empty window, the program's size and background. The
// measurements run it beside the program on the same screen, so that the framework's own
// idle cost (its per-window frame timer) is measured under the same load and can be told
// apart from ours, and alone for the framework's own first frame and memory.
//   quorvel_empty_window [X Y]   (the window's top left; centred when not given)
#include <juce_gui_basics/juce_gui_basics.h>

class EmptyWindowApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        window = std::make_unique<juce::DocumentWindow>("Empty Window", juce::Colour(0xff1c2026),
                                                        juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar(false);
        const auto place = juce::StringArray::fromTokens(commandLine, false);
        if (place.size() == 2)
            window->setBounds(place[0].getIntValue(), place[1].getIntValue(), 1280, 730);
        else
            window->centreWithSize(1280, 730);
        window->setVisible(true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION(EmptyWindowApp)

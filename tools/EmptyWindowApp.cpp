// SPDX-License-Identifier: GPL-3.0-or-later
// An application that only opens an empty window. The idle measurement runs it beside
// the program on the same screen, so that the framework's own idle cost (its per-window
// frame timer) is measured under the same load and can be told apart from ours.
#include <juce_gui_basics/juce_gui_basics.h>

class EmptyWindowApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow>("Empty Window", juce::Colours::black,
                                                        juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar(false);
        window->centreWithSize(1280, 800);
        window->setVisible(true);
    }

    void shutdown() override { window = nullptr; }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION(EmptyWindowApp)

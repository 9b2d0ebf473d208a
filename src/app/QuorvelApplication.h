// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainWindow.h"
#include "app/SingleInstanceLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application object: single instance per user, settings, language and
    translations, the main window, quitting and the order of shutdown.

    The settings object is not owned here: it lives until the process ends (see
    getAppProperties), and shutdown only writes a pending change. */
class QuorvelApplication : public juce::JUCEApplication
{
public:
    QuorvelApplication();
    ~QuorvelApplication() override;

    const juce::String getApplicationName() override { return "KEST Quorvel"; }
    const juce::String getApplicationVersion() override { return "7.2.0.124"; }
    /** The framework's lock would be machine-wide on Linux; initialise takes the
        per-user SingleInstanceLock in its place. */
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    /** A later start hands nothing over on Linux and is ignored: no use of its command
        line, no raising of the window. */
    void anotherInstanceStarted(const juce::String& commandLine) override { (void)commandLine; }
    /** Cancels open modal components first; while any was open the quit is asked again
        200 ms later. */
    void systemRequestedQuit() override;

    /** Asks the running application to quit again, 200 ms after it was created. */
    class AsyncQuitRetrier : public juce::Timer
    {
    public:
        AsyncQuitRetrier() { startTimer(200); }
        void timerCallback() override;
    };

protected:
    /** Runs after the settings and the language are in place and before the window is
        made; the executable starts the simulated pedal here when asked to. */
    virtual void prepareDevice() {}

    /** The pages of the main window; the executable, which knows the editor and library
        pages, builds them. Without it the window shows empty pages. */
    virtual QVPageSet makePages() { return {}; }

private:
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;
};

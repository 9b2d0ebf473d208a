// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/AppCommandManager.h"
#include "app/MainContentComponent.h"
#include "app/ModalWindowStack.h"
#include "app/QVDialogComponent.h"
#include "app/QuorvelLookAndFeel.h"
#include "device/QV.h"

namespace
{
/** The program's one look and feel, made on first use, destroyed at process exit. */
QuorvelLookAndFeel& getProgramLookAndFeel()
{
    static QuorvelLookAndFeel lookAndFeel;
    return lookAndFeel;
}

/** Holds the notices that the pages raise while they are built (a damaged database)
    until the window is on the screen in front, so that they open above it. */
struct NoticesHeldWhileBuilt
{
    NoticesHeldWhileBuilt() { QVDialogComponent::holdLaunches(); }
    ~NoticesHeldWhileBuilt() { QVDialogComponent::releaseHeldLaunches(); }
};
} // namespace

MainWindow::MainWindow(const juce::String& name, QVPageFactory makePages)
    : juce::DocumentWindow(name, juce::Colour(0xffd3d3d3), juce::DocumentWindow::allButtons, false)
{
    const NoticesHeldWhileBuilt held;

    juce::LookAndFeel::setDefaultLookAndFeel(&getProgramLookAndFeel());

    setUsingNativeTitleBar(true);
    setContentOwned(new MainContentComponent(std::move(makePages)), true);

    setResizable(true, true);
    setResizeLimits(minimumWidth, minimumHeight, maximumSize, maximumSize);
    centreWithSize(getWidth(), getHeight());
    // Onto the desktop only now: with a native title bar, each change of the title bar or
    // of resizability before this would have made a new system window.
    addToDesktop();
    setVisible(true);

    setApplicationCommandManagerToWatch(&getApplicationCommandManager());
    setMenuBar(this);

    toFront(true);
    addKeyListener(getApplicationCommandManager().getKeyMappings());
}

MainWindow::~MainWindow()
{
    setMenuBar(nullptr);
    clearContentComponent();
    setApplicationCommandManagerToWatch(nullptr);
    removeKeyListener(getApplicationCommandManager().getKeyMappings());
    deleteApplicationCommandManager();
}

juce::StringArray MainWindow::getMenuBarNames()
{
    // Translated when asked: after a change of language the bar shows the new one's names.
    return {TRANS("File"), TRANS("Edit"), TRANS("Help")};
}

juce::PopupMenu MainWindow::getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName)
{
    (void)menuName;
    juce::PopupMenu menu;
    auto* commands = &getApplicationCommandManager();
    switch (topLevelMenuIndex)
    {
    case 0:
        menu.addItem(menuItemQuit, TRANS("Quit"), true, false);
        break;
    case 1:
        menu.addCommandItem(commands, AppCommandIds::cmdUndo);
        menu.addCommandItem(commands, AppCommandIds::cmdPreferences);
        if (QV::getInstance().deviceVersion.modelId == QV::emulatorModelId)
        {
            menu.addCommandItem(commands, AppCommandIds::cmdDeviceSettings);
            menu.addCommandItem(commands, AppCommandIds::cmdAllInitialize);
        }
        break;
    case 2:
        menu.addCommandItem(commands, AppCommandIds::cmdManual);
        menu.addCommandItem(commands, AppCommandIds::cmdUpdateHistory);
        menu.addCommandItem(commands, AppCommandIds::cmdAbout);
        break;
    default:
        break;
    }
    return menu;
}

void MainWindow::menuItemSelected(int menuItemID, int topLevelMenuIndex)
{
    (void)topLevelMenuIndex;
    if (menuItemID == menuItemQuit)
        juce::JUCEApplicationBase::quit();
}

void MainWindow::menuBarActivated(bool isActive)
{
    // The bar's drop-down has gone: the window beneath was seen to go on showing it under a
    // dialog chosen from it, as after a pop-up menu's choice (MenuChoice).
    if (!isActive)
        ModalWindowStack::repaintWhereItStood(getScreenBounds());
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    // The framework takes a size made from outside as it comes (and overwrites the size
    // hints that would keep a window manager from making it), so a window made smaller
    // than the minimum lays its tabs over the model picture: grow it back, once the
    // framework has finished with this change.
    if (isOnDesktop() && (getWidth() < minimumWidth || getHeight() < minimumHeight))
        juce::MessageManager::callAsync(
            [safe = juce::Component::SafePointer<MainWindow>(this)]
            {
                if (auto* window = safe.getComponent())
                    if (window->getWidth() < minimumWidth || window->getHeight() < minimumHeight)
                        window->setSize(juce::jmax(window->getWidth(), (int)minimumWidth),
                                        juce::jmax(window->getHeight(), (int)minimumHeight));
            });
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ModalWindowStack.h"

#include "app/KeyboardHolder.h"

#include <algorithm>

namespace
{
ModalWindowStack* instance = nullptr;

constexpr int watchIntervalMs = 50;
// About a second of ticks for a window manager to map the front window.
constexpr int focusTries = 20;

/** The modal component as a window of its own, or nullptr (a menu, a call-out box, a
    component inside a window). */
juce::TopLevelWindow* asModalWindow(juce::Component* modal)
{
    auto* window = dynamic_cast<juce::TopLevelWindow*>(modal);
    return window != nullptr && window->getParentComponent() == nullptr ? window : nullptr;
}
} // namespace

ModalWindowStack::ModalWindowStack()
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
    // The framework's timer thread before its modal manager (made by the first arrange):
    // at shutdown the manager then goes first, and the windows it still holds stop their
    // timers while the thread is there.
    startTimer(watchIntervalMs);
}

ModalWindowStack::~ModalWindowStack()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    stopTimer();
    instance = nullptr;
}

ModalWindowStack& ModalWindowStack::get()
{
    if (instance == nullptr)
    {
        // The desktop first: objects deleted at shutdown go in the reverse order of their
        // making, and the watcher leaves the desktop's listeners as it goes.
        juce::Desktop::getInstance();
        instance = new ModalWindowStack();
    }
    return *instance;
}

void ModalWindowStack::update()
{
    get().arrange();
}

void ModalWindowStack::raiseFront()
{
    auto& stack = get();
    stack.arrange();
    if (auto* window = stack.front.getComponent())
    {
        // Without a window manager a raise request moves nothing, and a window that was on
        // the screen before the main window came up lies under it: it goes on the screen
        // again, on top, the way a waiting window comes back.
        // The focus moves as it goes: the stack is left as it is meanwhile.
        const juce::ScopedValueSetter<bool> putBack(stack.puttingBack, true);
        window->removeFromDesktop();
        window->addToDesktop();
        stack.bringForward(*window, nullptr);
    }
}

void ModalWindowStack::repaintWhereItStood(juce::Rectangle<int> screenArea)
{
    auto& stack = get();
    stack.uncover(screenArea);
    if (!stack.uncovered.isEmpty())
    {
        stack.repaintUncovered();
        stack.startTimer(watchIntervalMs);
    }
}

bool ModalWindowStack::programIsActive()
{
    return !KeyboardHolder::isAnotherProgram();
}

int ModalWindowStack::getNumWaiting()
{
    if (instance == nullptr)
        return 0;
    return (int)std::count_if(instance->waiting.begin(), instance->waiting.end(),
                              [](const Waiting& entry) { return entry.window != nullptr; });
}

void ModalWindowStack::arrange()
{
    if (puttingBack)
        return;
    auto findWaiting = [this](juce::TopLevelWindow* window)
    {
        return std::find_if(waiting.begin(), waiting.end(),
                            [window](const Waiting& entry) { return entry.window == window; });
    };

    // The manager lists the newest first. A window counts once it is on the screen (or
    // was put off it here): one still being built is its owner's to show.
    auto* manager = juce::ModalComponentManager::getInstance();
    juce::TopLevelWindow* newest = nullptr;
    std::vector<juce::TopLevelWindow*> older;
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* window = asModalWindow(manager->getModalComponent(i)))
            if (window->isOnDesktop() || findWaiting(window) != waiting.end())
            {
                if (newest == nullptr)
                    newest = window;
                else if (std::find(older.begin(), older.end(), window) == older.end())
                    older.push_back(window);
            }

    // A waiting window that is no longer modal was ended by code while off the screen; it
    // goes back, hidden, so that its owner finds it as a window again.
    for (auto& entry : waiting)
        if (auto* window = entry.window.getComponent();
            window != nullptr && window != newest &&
            std::find(older.begin(), older.end(), window) == older.end())
        {
            window->setVisible(false);
            window->addToDesktop();
            entry.window = nullptr;
        }

    for (auto* window : older)
        if (window->isOnDesktop())
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (focused != nullptr && !window->isParentOf(focused) && focused != window)
                focused = nullptr;
            waiting.push_back({window, focused});
            uncover(window->getScreenBounds());
            window->removeFromDesktop();
        }

    if (auto entry = findWaiting(newest); newest != nullptr && entry != waiting.end())
    {
        juce::Component::SafePointer<juce::Component> focused = entry->focused;
        entry->window = nullptr;
        newest->addToDesktop();
        bringForward(*newest, focused.getComponent());
    }
    else if (newest != nullptr && newest != front.getComponent())
    {
        // Newly opened: it has asked for the keyboard itself; see that it gets it.
        focusTriesLeft = focusTries;
        focusTarget = nullptr;
    }
    // The window in front closed, or waits now: where it stood is to be painted again.
    if (front.getComponent() != newest)
    {
        uncover(frontBounds);
        closedFront = front;
    }
    if (newest == nullptr && !frontBounds.isEmpty() && frontHadKeyboard)
        giveBackTriesLeft = focusTries;
    else if (newest != nullptr)
        giveBackTriesLeft = 0;
    front = newest;
    if (newest != nullptr)
        if (auto* peer = newest->getPeer())
            frontHadKeyboard = peer->isFocused();
    frontBounds = newest != nullptr ? newest->getScreenBounds() : juce::Rectangle<int>();
    if (!uncovered.isEmpty())
        repaintUncovered();

    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [](const Waiting& entry) { return entry.window == nullptr; }),
                  waiting.end());
    if (newest != nullptr || !waiting.empty() || !uncovered.isEmpty() || giveBackTriesLeft > 0)
        startTimer(watchIntervalMs);
    else
        stopTimer();
}

void ModalWindowStack::repaintUncovered()
{
    // Where a window went, the windows beneath show what it showed until they paint
    // there again, and the window system's word for it can come before the window has
    // gone: painted now and once more at the next tick.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* beneath = desktop.getComponent(i); beneath != nullptr && beneath != front.getComponent())
            if (beneath->isShowing() && beneath->getScreenBounds().intersects(uncovered))
                beneath->repaint(beneath->getLocalArea(nullptr, uncovered));
    if (--uncoveredRepaints <= 0)
        uncovered = {};
}

void ModalWindowStack::uncover(juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return;
    uncovered = uncovered.isEmpty() ? area : uncovered.getUnion(area);
    uncoveredRepaints = 2;
}

void ModalWindowStack::bringForward(juce::TopLevelWindow& window, juce::Component* toFocus)
{
    focusTarget = toFocus;
    focusTriesLeft = focusTries;
    repaintPending = true;
    const bool active = programIsActive();
    window.toFront(active);
    if (active && focusTarget != nullptr && window.isParentOf(focusTarget))
        focusTarget->grabKeyboardFocus();
}

void ModalWindowStack::globalFocusChanged(juce::Component* focused)
{
    arrange();
    // A component the window in front blocks has taken the keyboard (the framework hands it
    // back to what had it before a menu, which may come after a notice took it): the keys
    // would go nowhere, so the keyboard goes back into the window in front.
    auto* window = front.getComponent();
    if (window == nullptr || focused == nullptr || window->isParentOf(focused) ||
        juce::Component::getCurrentlyModalComponent() != window ||
        !focused->isCurrentlyBlockedByAnotherModalComponent() || !programIsActive())
        return;
    focusTriesLeft = focusTries;
    if (focusTarget != nullptr && window->isParentOf(focusTarget))
        focusTarget->grabKeyboardFocus();
    else
        window->grabKeyboardFocus();
}

void ModalWindowStack::giveKeyboardBack()
{
    --giveBackTriesLeft;
    if (!programIsActive())
    {
        // Another program has the keyboard now: it stays there.
        giveBackTriesLeft = 0;
        return;
    }
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer(i);
            peer->isFocused() && &peer->getComponent() != closedFront.getComponent())
        {
            // One of the program's windows has it (a window manager gave it back).
            giveBackTriesLeft = 0;
            return;
        }
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(i);
            window != nullptr && window != closedFront.getComponent() &&
            window->getParentComponent() == nullptr && window->isShowing() &&
            !window->isCurrentlyModal(false))
            if (auto* peer = window->getPeer())
            {
                peer->grabFocus();
                return;
            }
}

void ModalWindowStack::timerCallback()
{
    arrange();
    if (giveBackTriesLeft > 0)
        giveKeyboardBack();
    if (!uncovered.isEmpty())
        repaintUncovered();
    if (front == nullptr || !front->isShowing())
        return;
    auto* peer = front->getPeer();
    const bool focused = peer != nullptr && peer->isFocused();
    if (repaintPending)
    {
        // A window put back on the screen can be painted before the window system (or
        // its manager) has mapped it, and show what lay there before: painted again
        // until it has the keyboard, which it gets only once mapped.
        repaintPending = !focused && focusTriesLeft > 0;
        front->repaint();
    }
    if (focusTriesLeft <= 0 || peer == nullptr)
        return;
    --focusTriesLeft;
    // Never from another program: when the user comes back to the program, the framework
    // gives the keyboard to the window in front.
    if (!focused && !programIsActive())
        return;
    if (!focused)
    {
        // At the window's level only: what the window gives the keyboard to inside is
        // its own business once it has it.
        peer->toFront(true);
        peer->grabFocus();
        return;
    }
    focusTriesLeft = 0;
    if (focusTarget != nullptr && front->isParentOf(focusTarget) && !focusTarget->hasKeyboardFocus(true))
        focusTarget->grabKeyboardFocus();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Mouse events through the peer of a component on the virtual screen, as a user's
// arrive, and the framework's pop-up menus driven with their own keys.

#include <juce_gui_basics/juce_gui_basics.h>

class PeerMouse
{
public:
    /** top must be on the desktop (it has a peer). */
    explicit PeerMouse(juce::Component& topLevel) : top(topLevel) {}

    void click(juce::Component& in, juce::Point<int> at, bool rightButton = false)
    {
        const auto button =
            rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        send(in, at, {});
        send(in, at, button);
        send(in, at, {});
        time += 1000; // two clicks in a row would count as a double click
    }

    void doubleClick(juce::Component& in, juce::Point<int> at)
    {
        send(in, at, {});
        send(in, at, juce::ModifierKeys::leftButtonModifier);
        send(in, at, {});
        send(in, at, juce::ModifierKeys::leftButtonModifier);
        send(in, at, {});
        time += 1000;
    }

private:
    void send(juce::Component& in, juce::Point<int> at, juce::ModifierKeys mods)
    {
        using Source = juce::MouseInputSource;
        time += 30;
        const auto inPeer = top.getLocalPoint(&in, at).toFloat();
        top.getPeer()->handleMouseEvent(Source::InputSourceType::mouse, inPeer, mods, Source::defaultPressure,
                                        Source::defaultOrientation, time);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }

    juce::Component& top;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** The framework's pop-up menu window now open, if any. */
inline juce::Component* findOpenMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

/** Picks an item of the open menu as a user does with the keys: Down `downs` times
    (disabled items are stepped over), then Return. False when no menu is open. */
inline bool pickFromMenu(int downs)
{
    auto* menu = findOpenMenu();
    if (menu == nullptr)
        return false;
    for (int i = 0; i < downs; ++i)
        menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    return true;
}

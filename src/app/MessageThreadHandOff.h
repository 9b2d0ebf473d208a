// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes the component's weak-reference master now, on the message thread. The framework
    makes it lazily and without a lock, so the first safe pointer must not be made on a
    device or server thread; every component that receives hand-offs calls this in its
    constructor, and the hand-off below then only copies it. */
inline void prepareForHandOff(juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Component::SafePointer<juce::Component> made(&component);
    juce::ignoreUnused(made);
}

/** Runs fn(component) on the message thread: at once when called there, otherwise
    later, without making the calling thread wait, and only while the component still
    exists. The device's and the server's threads notify the components through this,
    so they never wait for the message thread (which may itself be waiting for them).
    fn gets copies of what it needs, never pointers into the device's lists. */
template <typename ComponentType, typename Fn>
void handOffToMessageThread(ComponentType* component, Fn fn)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        fn(*component);
        return;
    }
    juce::Component::SafePointer<ComponentType> safe(component);
    juce::MessageManager::callAsync(
        [safe, fn]() mutable
        {
            if (auto* self = safe.getComponent())
                fn(*self);
        });
}

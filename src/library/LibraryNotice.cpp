// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryNotice.h"

// Opens and closes the program's notice dialogs. A busy notice is held through a SafePointer,
// which turns null when the dialog is deleted, so closing it late does no harm.
void showLibraryNotice(const juce::String& message)
{
    // The message is captured by value because the posted call may outlive the caller's string.
    auto open = [message]
    { QVDialogComponent::launch(new QVDialogComponent(message, true), TRANS("KEST Quorvel"), 160); };
    if (juce::MessageManager::existsAndIsCurrentThread())
        open();
    else
        juce::MessageManager::callAsync(open);
}

juce::Component::SafePointer<QVDialogComponent> openBusyNotice(const juce::String& message)
{
    auto* notice = new QVDialogComponent(message, false);
    QVDialogComponent::launch(notice, TRANS("KEST Quorvel"), 124);
    return notice;
}

void closeBusyNotice(juce::Component::SafePointer<QVDialogComponent>& notice)
{
    if (auto* shown = notice.getComponent())
    {
        notice = nullptr;
        if (auto* window = shown->findParentComponentOfClass<juce::DialogWindow>())
            window->exitModalState(0);
    }
}

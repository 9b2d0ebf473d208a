// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MenuChoice.h"

#include "app/ModalWindowStack.h"

void MenuChoice::showAsync(juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                           std::function<void(int)> onChosen)
{
    // The menu's window is the newest modal component once it shows; its place is kept for
    // when it has gone.
    auto area = std::make_shared<juce::Rectangle<int>>();
    menu.showMenuAsync(options,
                       [area, onChosen = std::move(onChosen)](int result)
                       {
                           // Where the menu stood is painted again: the window beneath is not
                           // always told by the window system.
                           ModalWindowStack::repaintWhereItStood(*area);
                           if (result == 0 || !onChosen)
                               return;
                           // Posted: the framework hands the keyboard back to what had it
                           // before the menu after its callbacks, and it would take it from
                           // a notice the choice opens.
                           juce::MessageManager::callAsync([onChosen, result] { onChosen(result); });
                       });
    if (auto* window = juce::Component::getCurrentlyModalComponent();
        window != nullptr && window->isOnDesktop())
        *area = window->getScreenBounds();
}

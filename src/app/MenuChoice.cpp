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
                           // Where the menu stood is painted again: the window beneath was seen
                           // to go on showing the menu there beside a notice the choice opened.
                           ModalWindowStack::repaintWhereItStood(*area);
                           if (result == 0 || !onChosen)
                               return;
                           // Posted: out of the framework's modal callbacks, so that a question
                           // the choice asks can run a modal loop of its own.
                           juce::MessageManager::callAsync([onChosen, result] { onChosen(result); });
                       });
    if (auto* window = juce::Component::getCurrentlyModalComponent();
        window != nullptr && window->isOnDesktop())
        *area = window->getScreenBounds();
}

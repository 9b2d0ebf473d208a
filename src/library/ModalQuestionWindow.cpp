// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/ModalQuestionWindow.h"

#include "app/ModalWindowStack.h"

#include <memory>

int runModalQuestionWindow(juce::Component* content, const juce::String& title, int width, int height)
{
    content->setSize(width, height);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour(0xff1c2026);
    options.content.setOwned(content);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    std::unique_ptr<juce::DialogWindow> window(options.create());
    window->setTitleBarHeight(24);
    // The title bar is taken from the window, not from the content.
    window->setContentComponentSize(width, height);
    // Hiding the button is not enough: the window makes its title-bar buttons again
    // whenever it is put on the desktop. Escape still closes it (DialogWindow::keyPressed).
    window->setTitleBarButtonsRequired(0, false);
#if JUCE_MODAL_LOOPS_PERMITTED
    // The window takes the focus as it goes modal; hand it on to the content so that
    // Return and Escape reach the content's own keys (or its first field's).
    window->enterModalState(true);
    // A notice open behind waits off the screen until the question is answered.
    ModalWindowStack::update();
    content->grabKeyboardFocus();
    return window->runModalLoop();
#else
    return 0;
#endif
}

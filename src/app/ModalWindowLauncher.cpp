// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ModalWindowLauncher.h"

#include "app/ModalWindowStack.h"

namespace
{
constexpr int titleBarHeight = 24;

class LaunchedWindow : public juce::DialogWindow
{
public:
    LaunchedWindow(const juce::String& title, juce::Colour background, bool nativeTitleBar,
                   juce::Component* target)
        : juce::DialogWindow(title, background, true, true), keyboardTarget(target)
    {
        setUsingNativeTitleBar(nativeTitleBar);
        setResizable(false, false);
    }

    void closeButtonPressed() override { setVisible(false); }

    void visibilityChanged() override
    {
        // The framework raises a window that appears and gives it the keyboard, taking it
        // from another program the user is typing in: raised only, then; it gets the
        // keyboard when the user comes back to the program.
        if (ModalWindowStack::programIsActive())
            juce::DialogWindow::visibilityChanged();
        else if (isShowing())
            toFront(false);
    }

    void focusGained(FocusChangeType cause) override
    {
        // The window itself takes the keyboard when it comes; its content's first control
        // is what Return, Space and Tab are meant for.
        juce::DialogWindow::focusGained(cause);
        giveKeyboardToContent();
    }

    void giveKeyboardToContent()
    {
        if (auto* target = keyboardTarget.getComponent(); target != nullptr && isParentOf(target))
            target->grabKeyboardFocus();
        else if (auto* content = getContentComponent())
            content->grabKeyboardFocus();
    }

private:
    juce::Component::SafePointer<juce::Component> keyboardTarget;
};
} // namespace

std::unique_ptr<juce::DialogWindow> ModalWindowLauncher::build(juce::Component* content,
                                                               const Options& options)
{
    auto window = std::make_unique<LaunchedWindow>(options.title, options.background, options.nativeTitleBar,
                                                   options.keyboardTarget);
    const int width = options.width > 0 ? options.width : content->getWidth();
    const int height = options.height > 0 ? options.height : content->getHeight();
    content->setSize(width, height);
    window->setContentOwned(content, true);
    window->setTitleBarHeight(titleBarHeight);
    // Sized for the framework's taller title bar until now: the lower one would otherwise
    // give the content the difference.
    window->setContentComponentSize(width, height);
    // Hiding the close button would not last: the window makes its title-bar buttons again
    // whenever it is put back on the screen after waiting for its turn.
    window->setTitleBarButtonsRequired(options.withCloseButton ? juce::DocumentWindow::closeButton : 0,
                                       false);
    // Centred on the screen: one modal window stands there at a time.
    window->centreAroundComponent(nullptr, window->getWidth(), window->getHeight());
    // Every change above is made before the window turns modal, and it is shown first: on
    // a desktop without a window manager, a window peer that appears (or is made again by
    // a title-bar change) while its component is already modal ends the modal state, and
    // deletes the window, at once. For the same reason a waiting window is taken off the
    // screen by ModalWindowStack without setVisible or re-parenting.
    window->setVisible(true);
    return window;
}

juce::DialogWindow* ModalWindowLauncher::launchAsync(juce::Component* content, Options options)
{
    auto* window = build(content, options).release();
    auto onClosed = std::move(options.onClosed);
    window->enterModalState(ModalWindowStack::programIsActive(),
                            onClosed ? juce::ModalCallbackFunction::create(std::move(onClosed)) : nullptr,
                            true);
    // Whatever was open waits off the screen, so no moment shows two.
    ModalWindowStack::update();
    if (ModalWindowStack::programIsActive())
        static_cast<LaunchedWindow*>(window)->giveKeyboardToContent();
    return window;
}

int ModalWindowLauncher::runModal(juce::Component* content, Options options)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    auto window = build(content, options);
    window->enterModalState(ModalWindowStack::programIsActive());
    ModalWindowStack::update();
    if (ModalWindowStack::programIsActive())
        static_cast<LaunchedWindow*>(window.get())->giveKeyboardToContent();
    const int result = window->runModalLoop();
    window.reset();
    if (options.onClosed)
        options.onClosed(result);
    return result;
#else
    juce::ignoreUnused(options);
    delete content;
    return 0;
#endif
}

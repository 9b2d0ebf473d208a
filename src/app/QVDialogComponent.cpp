// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QVDialogComponent.h"

#include "app/AppFont.h"
#include "app/ModalWindowLauncher.h"
#include "app/ModalWindowStack.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
const juce::Colour dialogBackground(0xff1c2026);
const juce::Colour dialogText(0xffd4ecf3);
constexpr int dialogWidth = 352;
// Where the message is drawn, and the room below it.
constexpr float messageFontHeight = 15.0f, messageLeft = 8.0f, messageTop = 32.0f;
constexpr float okButtonRoom = 42.0f, messageGap = 8.0f;

/** A launch that waits for the end of the hold. */
struct HeldLaunch
{
    std::unique_ptr<juce::Component> content;
    juce::String title;
    int width;
    int height;
};

// Message thread only.
int launchHolds = 0;
std::vector<HeldLaunch> heldLaunches;
} // namespace

QVDialogComponent::QVDialogComponent(juce::String messageToShow, bool withOkButton)
    : message(std::move(messageToShow)), tellsResult(withOkButton)
{
    if (withOkButton)
    {
        okButton.setButtonText(TRANS("OK"));
        addAndMakeVisible(okButton);
        okButton.addListener(this);
    }
}

void QVDialogComponent::launch(QVDialogComponent* content, juce::String title, int height)
{
    height = juce::jmax(height, heightFor(content->message, content->tellsResult));
    launchWindow(content, std::move(title), dialogWidth, height);
}

void QVDialogComponent::launchWindow(juce::Component* content, juce::String title, int width, int height)
{
    ModalWindowStack::update();
    if (launchHolds > 0)
    {
        heldLaunches.push_back({std::unique_ptr<juce::Component>(content), std::move(title), width, height});
        return;
    }
    ModalWindowLauncher::Options options;
    options.title = std::move(title);
    options.width = width;
    options.height = height;
    ModalWindowLauncher::launchAsync(content, std::move(options));
}

void QVDialogComponent::holdLaunches()
{
    ModalWindowStack::update();
    ++launchHolds;
}

void QVDialogComponent::releaseHeldLaunches()
{
    if (launchHolds == 0 || --launchHolds > 0)
        return;
    // Posted: the window that was being built is on the screen by the time this runs.
    juce::MessageManager::callAsync(
        []
        {
            auto held = std::move(heldLaunches);
            heldLaunches.clear();
            for (auto& launchNow : held)
                launchWindow(launchNow.content.release(), launchNow.title, launchNow.width, launchNow.height);
            // Also what opened meanwhile without this class (a message box), which the
            // main window came up over.
            ModalWindowStack::raiseFront();
        });
}

bool QVDialogComponent::isNoticeToRead(juce::Component* modal)
{
    if (auto* notice = dynamic_cast<QVNoticeToRead*>(modal))
        return notice->tellsResultToRead();
    if (auto* window = dynamic_cast<juce::DialogWindow*>(modal))
        if (auto* notice = dynamic_cast<QVNoticeToRead*>(window->getContentComponent()))
            return notice->tellsResultToRead();
    if (auto* box = dynamic_cast<juce::AlertWindow*>(modal))
        return box->getNumButtons() == 1;
    return false;
}

void QVDialogComponent::closeAllButNoticesToRead()
{
    // From the bottom of the stack up, as the framework's own cancel goes: ending one
    // leaves the positions of those above it as they were.
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = manager->getNumModalComponents(); --i >= 0;)
        if (auto* modal = manager->getModalComponent(i))
            if (!isNoticeToRead(modal))
                modal->exitModalState(0);
}

void QVDialogComponent::setMessage(juce::String newMessage)
{
    message = std::move(newMessage);
    const int needed = heightFor(message, tellsResult);
    if (needed > getHeight())
    {
        if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
            window->setContentComponentSize(dialogWidth, needed);
        else
            setSize(getWidth(), needed);
    }
    repaint();
}

namespace
{
juce::GlyphArrangement layOutMessage(const juce::String& message, float width)
{
    juce::GlyphArrangement lines;
    lines.addJustifiedText(getAppFont(messageFontHeight, juce::Font::bold), message, messageLeft, messageTop,
                           width - 2 * messageLeft, juce::Justification::horizontallyCentred, 0.0f);
    return lines;
}
} // namespace

int QVDialogComponent::heightFor(const juce::String& message, bool withOkButton)
{
    const auto lines = layOutMessage(message, static_cast<float>(dialogWidth));
    const float textBottom =
        lines.getNumGlyphs() > 0 ? lines.getBoundingBox(0, -1, true).getBottom() : messageTop;
    // The button stands 42 pixels above the bottom edge; a busy notice keeps a margin.
    const float below = withOkButton ? okButtonRoom + messageGap : messageGap;
    return static_cast<int>(std::ceil(textBottom + below));
}

void QVDialogComponent::paint(juce::Graphics& g)
{
    g.fillAll(dialogBackground);
    g.setColour(dialogText);
    layOutMessage(message, static_cast<float>(getWidth())).draw(g);
}

void QVDialogComponent::resized()
{
    okButton.setBounds((getWidth() - 44) / 2, getHeight() - 42, 44, 26);
}

bool QVDialogComponent::isOkKey(const juce::KeyPress& key)
{
    return key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey;
}

bool QVDialogComponent::keyPressed(const juce::KeyPress& key)
{
    // The "OK" is the notice's default button: Return presses it where it has the keyboard
    // (the button's own key), and Return or Space wherever in the notice the keyboard is.
    if (tellsResult && isOkKey(key))
    {
        okButton.triggerClick();
        return true;
    }
    return false;
}

void QVDialogComponent::buttonClicked(juce::Button*)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(1);
}

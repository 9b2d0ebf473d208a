// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuorvelLookAndFeel.h"

#include "app/AppFont.h"
#include "app/EmbeddedImage.h"
#include "app/QuorvelWindowButton.h"

using juce::Colour;

namespace
{
// The title bar and the window border both use this colour, so a dialog's edge and bar read as one
// frame.
const Colour titleBarColour(0xff364250);
const Colour headerColour(0xff36424f);
const Colour headerBandColour(0xff282f39);
const Colour headerTextColour(0xffa9a9a9);
const Colour sortArrowColour(0xff808080);
const Colour sliderTextColour(0xffa9bbcb);
// The alpha of 0x80 makes a disabled knob's pointer half transparent, so the knob picture shows
// through it.
const Colour disabledPointerColour(0x80808080);

// A stroke is centred on its path, so a width of two reaches one pixel to either side;
// drawButtonBackground insets its outline to leave room for that.
const juce::PathStrokeType outlineStroke(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

// The hover and press shading of buttons and bars.
Colour shadeForMouse(Colour colour, bool down)
{
    // The pressed state is tested first and always brightens. Mere hovering moves the colour away
    // from its own extreme: bright colours get darker and dark ones brighter, so the change shows
    // on both.
    if (down)
        return colour.brighter(0.4f);
    return colour.getBrightness() > 0.5f ? colour.darker(0.1f) : colour.brighter(0.1f);
}

// A disabled slider keeps its hue but loses half its saturation. Both the bar and the square thumb
// take their colour from here, so they fade alike.
Colour thumbColour(juce::Slider& slider)
{
    return slider.findColour(juce::Slider::thumbColourId)
        .withMultipliedSaturation(slider.isEnabled() ? 1.0f : 0.5f);
}
} // namespace

// Fills the colour table that components fall back on; a colour set on a component itself still
// wins. Several entries feed the drawing methods below: the alert outline colour fills the strip
// at the top of alert boxes, the focused outline marks the editor being typed in, and the rotary
// fill colours the knob pointer. Ids not set here keep the values of the base class.
QuorvelLookAndFeel::QuorvelLookAndFeel()
{
    setColour(juce::PopupMenu::backgroundColourId, Colour(0xff1c2026));
    setColour(juce::PopupMenu::textColourId, Colour(0xffdff8ff));
    setColour(juce::PopupMenu::highlightedTextColourId, Colour(0xffdff8ff));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Colour(0xff364258));
    setColour(juce::TextEditor::backgroundColourId, Colour(0xff1c2026));
    setColour(juce::TextEditor::outlineColourId, Colour(0xff364250));
    setColour(juce::TextEditor::textColourId, Colour(0xffffffff));
    setColour(juce::TextEditor::highlightColourId, Colour(0xffd4ecf3));
    setColour(juce::TextEditor::highlightedTextColourId, Colour(0xff000000));
    setColour(juce::TextEditor::focusedOutlineColourId, Colour(0xfff7aa67));
    setColour(juce::CaretComponent::caretColourId, Colour(0xff8c8c8c));
    setColour(juce::TextButton::buttonColourId, Colour(0xff282f39));
    setColour(juce::TextButton::textColourOffId, Colour(0xffd4ecf3));
    setColour(juce::ComboBox::buttonColourId, Colour(0xff282f39));
    setColour(juce::ComboBox::textColourId, Colour(0xff8c8c8c));
    setColour(juce::ComboBox::arrowColourId, Colour(0xff8c8c8c));
    setColour(juce::ComboBox::outlineColourId, Colour(0xff5c5c5c));
    setColour(juce::AlertWindow::backgroundColourId, Colour(0xff1c2026));
    setColour(juce::AlertWindow::textColourId, Colour(0xffd4ecf3));
    setColour(juce::AlertWindow::outlineColourId, Colour(0xff364250));
    setColour(juce::DocumentWindow::textColourId, Colour(0xffd4ecf3));
    setColour(juce::ResizableWindow::backgroundColourId, Colour(0xff1c2026));
    setColour(juce::ProgressBar::backgroundColourId, Colour(0xff282f39));
    setColour(juce::ProgressBar::foregroundColourId, Colour(0xff8c8c8c));
    setColour(juce::BubbleComponent::backgroundColourId, Colour(0xff3d527d));
    setColour(juce::TooltipWindow::textColourId, Colour(0xffe6faff));
    setColour(juce::ListBox::backgroundColourId, Colour(0xff282f39));
    setColour(juce::Slider::rotarySliderFillColourId, Colour(0xff8f9fa7));
    setColour(juce::Slider::rotarySliderOutlineColourId, Colour(0xff8f9fa7));
}

// Only the typeface lookup sees the substituted font. The caller's font object is left as it was,
// so its height and style go on applying to the text.
juce::Typeface::Ptr QuorvelLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    return LookAndFeel_V3::getTypefaceForFont(withInstalledTypeface(font));
}

void QuorvelLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Transparent buttons rely on drawing nothing at all here.
    if (backgroundColour.getAlpha() == 0)
        return;

    // The corner radius is a tenth of the shorter side, rounded to whole pixels: a button of 100
    // by 24 gives the smaller of 10 and 2, so 2.
    const int width = button.getWidth();
    const int height = button.getHeight();
    const float corner =
        (float)juce::jmin(juce::roundToInt(0.1f * (float)height), juce::roundToInt(0.1f * (float)width));

    // The shade changes only while the button is highlighted; the pressed flag alone has no effect
    // here.
    Colour colour = backgroundColour;
    if (shouldDrawButtonAsHighlighted)
        colour = shadeForMouse(backgroundColour, shouldDrawButtonAsDown);

    // The outline lies two pixels inside the button, so its two-pixel stroke covers the band from
    // one to three pixels from the edge and is not clipped. The inside is left unfilled, and
    // whatever lies behind the button shows through.
    juce::Path outline;
    outline.addRoundedRectangle(2.0f, 2.0f, (float)width - 4.0f, (float)height - 4.0f, corner, corner, true,
                                true, true, true);
    g.setColour(colour);
    g.strokePath(outline, outlineStroke);
}

void QuorvelLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The pictures are drawn at half their pixel size, four pixels from the left and the top. This
    // happens before the opacity is lowered further down, so a disabled button dims its text but
    // not its mark.
    const auto mark =
        getEmbeddedImage(button.getToggleState() ? "Prefs_Radio_On.png" : "Prefs_Radio_OFF.png");
    g.drawImageTransformed(mark, juce::AffineTransform::scale(0.5f).translated(4.0f, 4.0f));

    // The colour has to be set before the opacity, because setColour replaces the whole fill,
    // including its alpha.
    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // The text takes three quarters of the button's height, up to 15: a height of 16 gives 12, and
    // from 20 upwards it stays at 15.
    g.setFont(g.getCurrentFont().withHeight(juce::jmin(0.75f * (float)button.getHeight(), 15.0f)));
    if (!button.isEnabled())
        g.setOpacity(0.5f);

    // The text begins at 28 to clear the mark and stops two pixels before the right edge, which is
    // why 30 is taken off the width.
    g.drawFittedText(button.getButtonText(),
                     juce::Rectangle<int>(28, 0, button.getWidth() - 30, button.getHeight()),
                     juce::Justification::centredLeft, 10, 0.0f);
}

void QuorvelLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height,
                                               juce::TextEditor& editor)
{
    // A disabled editor keeps whatever colour the context has; it still gets its outline.
    if (editor.isEnabled())
    {
        // Passing true also counts focus held by a child of the editor. A read-only editor keeps
        // the plain outline even with the focus, since nothing can be typed into it.
        if (editor.hasKeyboardFocus(true) && !editor.isReadOnly())
            g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        else
            g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
    }
    g.drawRect(0, 0, width, height, 2);
}

void QuorvelLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                                  Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    juce::Path triangle;
    // The triangle is built in a unit square. Closed, its corners are (0, 0), (1, 0.5) and (0, 1),
    // so it points right; open, they are (0, 0), (1, 0) and (0.5, 1), so it points down.
    triangle.addTriangle(0.0f, 0.0f, 1.0f, isOpen ? 0.0f : 0.5f, isOpen ? 0.5f : 0.0f, 1.0f);

    // Full contrast gives black on a light background and white on a dark one; the alpha then
    // softens it, less so under the mouse.
    g.setColour(backgroundColour.contrasting(1.0f).withAlpha(isMouseOver ? 0.7f : 0.5f));
    // Six pixels are kept free on each side, so an area of 20 by 20 leaves a box of 8 by 8. The
    // size is held at zero for areas smaller than the margins.
    const juce::Rectangle<float> box(area.getX() + 6.0f, area.getY() + 6.0f,
                                     juce::jmax(0.0f, area.getWidth() - 12.0f),
                                     juce::jmax(0.0f, area.getHeight() - 12.0f));
    g.fillPath(triangle, triangle.getTransformToScaleToFit(box, true));
}

void QuorvelLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll(alert.findColour(juce::AlertWindow::backgroundColourId));
    g.setColour(alert.findColour(juce::AlertWindow::outlineColourId));
    // This strip stands in for a title bar, as getAlertBoxWindowFlags does not ask for a native
    // one. It is painted after the background, which would otherwise cover it.
    g.fillRect(0, 0, alert.getWidth(), 30);
    g.setColour(alert.findColour(juce::AlertWindow::textColourId));
    textLayout.draw(g, textArea.toFloat());
}

juce::AlertWindow*
QuorvelLookAndFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                      const juce::String& button1, const juce::String& button2,
                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                      int numButtons, juce::Component* associatedComponent)
{
    // The framework builds the complete box, and this override only adds a key listener to it. The
    // box is passed on to the caller, which owns it.
    auto* box = LookAndFeel_V3::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                  numButtons, associatedComponent);
    // A listener of the box's own: a button's shortcut would press it only at the key's
    // release, which the window system's key events did not bring about.
    struct SpacePressesTheOnlyButton : juce::KeyListener
    {
        bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override
        {
            // The origin is the component the listener is attached to, here the alert box, so its
            // direct children are searched for the button. Returning false lets other keys travel
            // on to their usual handlers.
            if (key != juce::KeyPress::spaceKey || origin == nullptr)
                return false;
            for (auto* child : origin->getChildren())
                if (auto* button = dynamic_cast<juce::Button*>(child))
                {
                    // triggerClick posts the click instead of running it at once, so the box is
                    // not closed and deleted while its key event is still being handled.
                    button->triggerClick();
                    return true;
                }
            return false;
        }
    };
    // A component keeps only a plain pointer to its key listeners, so the listener must outlive
    // each box. It has no state, and one static object can therefore serve them all.
    static SpacePressesTheOnlyButton spacePresses;
    // The listener clicks the first button it finds, which is unambiguous only when there is
    // exactly one. Boxes that offer a choice do not get it.
    if (box != nullptr && box->getNumButtons() == 1)
        box->addKeyListener(&spacePresses);
    return box;
}

int QuorvelLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow;
}

void QuorvelLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const Colour* textColour)
{
    // Only an item with an icon and no text skips this branch and is drawn as a picture.
    // Separators and items with text go to the framework's drawing, with an empty shortcut passed
    // so that it is not drawn twice.
    if (isSeparator || icon == nullptr || text.isNotEmpty())
    {
        // The framework draws a shortcut against the item's right end, which is the menu's
        // edge: it is drawn here instead, as far in from that edge as the text sits.
        LookAndFeel_V2::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                          text, {}, icon, textColour);
        if (isSeparator || shortcutKeyText.isEmpty())
            return;
        if (isHighlighted)
            g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
        else
            g.setColour(textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId));
        // This must follow the choice of colour, since setting a colour would undo the opacity.
        if (!isActive)
            g.setOpacity(0.3f);
        juce::Font font(getPopupMenuFont());
        // The shortcut is three quarters the size of the item's text, after that text has been
        // limited to the row. With a menu font of 17, a row of 26 allows 20, so 17 is kept and the
        // shortcut gets 12.75.
        font.setHeight(juce::jmin(font.getHeight(), (float)area.getHeight() / 1.3f) * 0.75f);
        font.setHorizontalScale(0.95f);
        g.setFont(font);
        // One pixel comes off all round and then the margin off the right, so in an item 200 wide
        // the shortcut ends at 189.
        g.drawText(shortcutKeyText, area.reduced(1).withTrimmedRight(popupShortcutMargin),
                   juce::Justification::centredRight, true);
        return;
    }

    // Picture items (the emulation menu's model pictures).

    const juce::Rectangle<int> inner(area.getX() + 1, area.getY() + 1, juce::jmax(0, area.getWidth() - 2),
                                     juce::jmax(0, area.getHeight() - 2));
    // Highlight, tick frame and picture are painted in this order so that the picture ends up on
    // top. A ticked picture item is marked by a two-pixel frame instead of a tick.
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(inner);
    }
    if (isTicked)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
        g.drawRect(inner.toFloat(), 2.0f);
    }
    const juce::Rectangle<float> iconArea((float)area.getX() + 4.0f, (float)area.getY() + 4.0f,
                                          (float)juce::jmax(0, area.getWidth() - 8),
                                          (float)juce::jmax(0, area.getHeight() - 8));
    // A picture larger than the space is scaled down in proportion; a smaller one keeps its size
    // and is centred.
    icon->drawWithin(g, iconArea,
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void QuorvelLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    LookAndFeel_V2::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth,
                                              idealHeight);
    // Adds the room that drawPopupMenuItem takes off at the right, so moving the shortcut inwards
    // does not push it into the item's text. Separators have no text and need none.
    if (!isSeparator)
        idealWidth += popupShortcutMargin;
}

void QuorvelLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int, int, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const int width = slider.getWidth();
    const int height = slider.getHeight();
    // Maps the position from the slider's full width to the width inside a three-pixel margin. For
    // a width of 206 and a position of 103 this is 200 * 103 / 206 = 100. The test for zero width
    // prevents a division by zero.
    const float filled = width > 0 ? (float)(width - 6) * sliderPos / (float)width : 0.0f;

    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));

    // Bar styles show the value as a filled length from the left and have neither frame nor thumb,
    // so they return here. The vertical bar style is filled sideways too.
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        Colour colour = thumbColour(slider);
        // A disabled slider does not react to the mouse, so its bar keeps the faded colour from
        // thumbColour.
        if (slider.isMouseOverOrDragging() && slider.isEnabled())
            colour = shadeForMouse(colour, slider.isMouseButtonDown());
        g.setColour(colour);
        g.fillRect(3.0f, 3.0f, filled, (float)height - 6.0f);
        return;
    }

    if (!slider.isRotary())
    {
        g.setColour(findColour(juce::Slider::textBoxOutlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }
    // The whole slider's size is passed, not the size of the track. For the horizontal style only
    // the height and the position matter; the shifted x and y reach the framework's thumb drawing
    // for the other styles.
    drawLinearSliderThumb(g, x + 3, y + 3, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                          slider);
}

void QuorvelLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int, int, int width, int height, float,
                                                    float, float, const juce::Slider::SliderStyle,
                                                    juce::Slider& slider)
{
    if (slider.isRotary())
        return;
    // The same one-pixel frame is drawn directly in drawLinearSlider, which does not call this
    // method, so a change to the frame has to be made in both.
    g.setColour(findColour(juce::Slider::textBoxOutlineColourId));
    g.drawRect(0, 0, width, height, 1);
}

void QuorvelLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float minSliderPos, float maxSliderPos,
                                               const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                              style, slider);
        return;
    }
    // The thumb is a square that leaves three pixels free above and below: a slider 26 high gets a
    // thumb of 20 by 20.
    const float side = (float)height - 6.0f;
    g.setColour(thumbColour(slider));
    g.fillRect(sliderPos - 6.0f, 3.0f, side, side);
}

void QuorvelLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider& slider)
{
    // A slider whose skew is symmetric about its middle gets the pan knob; others get the volume
    // knob.
    const auto background =
        getEmbeddedImage(slider.isSymmetricSkew() ? "Pedal_Knob_Pan_BG.png" : "Pedal_Knob_Vol_BG.png");
    g.drawImage(background, juce::Rectangle<int>(x, y, width, height).toFloat(),
                juce::RectanglePlacement::centred);

    Colour pointer = disabledPointerColour;
    // An enabled pointer is slightly transparent at rest and becomes solid while the mouse is over
    // the knob or dragging it.
    if (slider.isEnabled())
        pointer = slider.findColour(juce::Slider::rotarySliderFillColourId)
                      .withAlpha(slider.isMouseOverOrDragging() ? 1.0f : 0.7f);

    // The proportion runs from 0 to 1 between the two end angles, in radians: angles of 1 and 5
    // with a proportion of 0.5 give 3. Zero points straight up and larger angles turn clockwise.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const float thickness = (float)height / 27.0f;
    juce::Path path;
    // The pointer is laid out pointing up from the origin, then rotated, then moved to the knob's
    // centre; moving it first would swing it around the component's corner. In a knob of 54 by 54
    // the thickness is 2 and the line runs from 2 to 10.8 above the centre.
    path.addLineSegment({0.0f, -thickness, 0.0f, -(float)juce::jmin(width, height) / 5.0f}, thickness);
    path.applyTransform(juce::AffineTransform::rotation(angle).translated((float)x + (float)width / 2.0f,
                                                                          (float)y + (float)height / 2.0f));
    g.setColour(pointer);
    // The segment is already a shape as wide as the thickness, and stroking its outline adds half
    // of that on each side. The visible pointer is therefore twice the thickness, 4 pixels for a
    // knob 54 high.
    g.strokePath(path,
                 juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Label* QuorvelLookAndFeel::createSliderTextBox(juce::Slider& slider)
{
    // The label is handed over to the slider, which owns and deletes it.
    auto* label = new juce::Label();
    if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        // The text of this style grows with the slider up to a limit: a height of 20 gives 18, and
        // a height of 40 is held at 28.
        label->setFont(getAppFont(juce::jmin(0.9f * (float)slider.getHeight(), 28.0f), juce::Font::plain));
        label->setJustificationType(juce::Justification::centredRight);
    }
    else
    {
        label->setFont(getAppFont(13.0f, juce::Font::plain));
        label->setJustificationType(juce::Justification::centredTop);
    }
    label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);

    // Only a colour set on the slider itself counts here; without one the shared slider text
    // colour is used.
    const Colour text = slider.isColourSpecified(juce::Label::textColourId)
                            ? slider.findColour(juce::Label::textColourId)
                            : sliderTextColour;
    label->setColour(juce::Label::textColourId, text);
    // The editor that opens when the label is edited takes over the colours set on the label. The
    // TextEditor ids are therefore set here as well, so that the text looks the same while typing
    // and no box appears around it.
    label->setColour(juce::TextEditor::textColourId, text);
    for (int id : {(int)juce::Label::backgroundColourId, (int)juce::Label::outlineColourId,
                   (int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::outlineColourId,
                   (int)juce::TextEditor::focusedOutlineColourId})
        label->setColour(id, juce::Colours::transparentBlack);
    return label;
}

void QuorvelLookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int w, int h,
                                                   const juce::BorderSize<int>& border,
                                                   juce::ResizableWindow&)
{
    // Windows with a native title bar have no border here; the window manager frames them.
    if (border.isEmpty())
        return;
    // Each call cuts its strip off the remaining rectangle, so top and bottom span the full width
    // and the sides fill what is between. With a border of 4, a window of 100 by 80 gets side
    // strips 72 high.
    juce::Rectangle<int> full(0, 0, w, h);
    g.setColour(titleBarColour);
    g.fillRect(full.removeFromTop(border.getTop()));
    g.fillRect(full.removeFromBottom(border.getBottom()));
    g.fillRect(full.removeFromLeft(border.getLeft()));
    g.fillRect(full.removeFromRight(border.getRight()));
}

void QuorvelLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w,
                                                    int h, int titleSpaceX, int titleSpaceW,
                                                    const juce::Image* icon, bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    g.setColour(titleBarColour);
    g.fillRect(0, 0, w, h);
    const auto font = getAppFont(14.0f, juce::Font::bold);
    g.setFont(font);

    int textWidth = font.getStringWidth(window.getName());
    int iconWidth = 0;
    int iconHeight = 0;
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconHeight = (int)font.getHeight();
        // The icon is scaled to the font's height with its proportions kept, plus four pixels of
        // spacing. Multiplying before dividing preserves precision in whole numbers: a 32 by 32
        // icon at height 14 gives 32 * 14 / 32 + 4 = 18.
        iconWidth = icon->getWidth() * iconHeight / icon->getHeight() + 4;
    }

    // Icon and text are placed as one block, limited to the title space. That limit ensures that
    // the shift to the left below cannot go past titleSpaceX.
    textWidth = juce::jmin(titleSpaceW, textWidth + iconWidth);
    // The block is centred on the whole bar and then kept clear of the buttons. With a bar of 400,
    // a title space of 300 starting at 10 and a block of 280, centring gives 60; that would end at
    // 340, beyond 310, so the block moves to 30.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax(titleSpaceX, (w - textWidth) / 2);
    if (textX + textWidth > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textWidth;

    if (iconWidth > 0)
    {
        // An inactive window shows a paler icon. The colour set for the text afterwards replaces
        // this opacity, so the title is not dimmed by it.
        g.setOpacity(window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, textX, (h - iconHeight) / 2, iconWidth, iconHeight,
                          juce::RectanglePlacement::centred, false);
        textX += iconWidth;
        textWidth -= iconWidth;
    }

    // findColour prefers a colour set on the window itself to the one in this look's table.
    if (window.isColourSpecified(juce::DocumentWindow::textColourId) ||
        isColourSpecified(juce::DocumentWindow::textColourId))
        g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    else
        g.setColour(window.getBackgroundColour().contrasting(window.isActiveWindow() ? 0.7f : 0.4f));

    g.drawText(window.getName(), textX, 0, textWidth, h, juce::Justification::centredLeft, true);
}

juce::Button* QuorvelLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // The caller takes ownership of the button. The last two arguments are the pictures for the
    // normal and the toggled state; close and minimise pass the same one twice because they have
    // only one appearance.
    juce::Path shape;
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, 0.35f);
        shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, 0.35f);
        return new QuorvelWindowButton("close", Colour(0xffdd1100), shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);
        return new QuorvelWindowButton("minimise", Colour(0xffaa8811), shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, 0.25f);
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);

        // The restore picture is two overlapping squares: an open line around the rear one, which
        // stops where the front one begins at 45. It is drawn on a scale of about a hundred,
        // unlike the unit-sized plus, hence the stroke width of 30.
        juce::Path restore;
        restore.startNewSubPath(45.0f, 100.0f);
        restore.lineTo(0.0f, 100.0f);
        restore.lineTo(0.0f, 0.0f);
        restore.lineTo(100.0f, 0.0f);
        restore.lineTo(100.0f, 45.0f);
        restore.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        // Turns the lines into a filled outline, in place, because the button receives shapes and
        // not strokes.
        juce::PathStrokeType(30.0f).createStrokedPath(restore, restore);
        return new QuorvelWindowButton("maximise", Colour(0xff119911), shape, restore);
    }
    // An unknown button type yields no button.
    return nullptr;
}

void QuorvelLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto bounds = header.getLocalBounds();
    g.setColour(headerColour);
    g.fillRect(bounds);

    g.setColour(headerBandColour);
    // The band along the bottom is five pixels high, or the whole header if that is lower.
    const int band = juce::jmin(bounds.getHeight(), 5);
    g.fillRect(0, bounds.getHeight() - band, bounds.getWidth(), band);

    // Only visible columns are counted, and getColumnPosition takes the same visible index, so
    // hidden columns leave no strip. Each strip lies inside its column's right end: a column from
    // 50 to 150 has it from 146 to 150.
    for (int i = header.getNumColumns(true); --i >= 0;)
    {
        const auto column = header.getColumnPosition(i);
        const int strip = juce::jmin(column.getWidth(), 4);
        g.fillRect(column.getRight() - strip, 0, strip, bounds.getHeight());
    }
}

void QuorvelLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                               const juce::String& columnName, int, int width, int height,
                                               bool isMouseOver, bool, int columnFlags)
{
    const int h = juce::jmax(height, 0);
    // The coordinates are relative to the column, whose origin the header sets before the call. A
    // column of 100 by 24 leaves 92 by 22 for its contents; the limits keep narrow or flat columns
    // from giving negative sizes.
    juce::Rectangle<int> area(4, 0, juce::jmax(width - 8, 0), h - juce::jmin(h, 2));

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool sorted = forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    // The arrow also appears when the mouse is over a sortable column that is not sorted; it then
    // points down, as for a backwards sort.
    if (sorted || (isMouseOver && (columnFlags & juce::TableHeaderComponent::sortable) != 0))
    {
        const int arrowSpace = juce::jmin(area.getWidth(), height / 2);
        // The space is taken off before the title is laid out, so the text is centred in what
        // remains and does not run under the arrow. At a height of 24 the arrow takes 12 of the 92
        // pixels and leaves 80.
        area.setWidth(area.getWidth() - arrowSpace);

        juce::Path arrow;
        // The sign of the apex decides the direction: negative is up, for forwards, and positive
        // is down. Scaling to the box keeps the proportions.
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        const juce::Rectangle<float> box((float)area.getWidth(), 4.0f, (float)juce::jmax(arrowSpace - 8, 0),
                                         (float)juce::jmax(area.getHeight() - 8, 0));
        g.setColour(sortArrowColour);
        g.fillPath(arrow, arrow.getTransformToScaleToFit(box, true));
    }

    // This column is recognised by its title, so giving it another one would bring back plain
    // text. The star replaces the title, while a sort arrow has already been drawn by now.
    if (columnName == "Fav")
    {
        const auto star = getEmbeddedImage("Fav_Star_ON.png");
        // The star is drawn at half size and centred across the remaining width: with 80 pixels
        // left and a picture 32 wide, the offset is (80 - 16) / 2 = 32.
        g.drawImageTransformed(star,
                               juce::AffineTransform::scale(0.5f).translated(
                                   ((float)area.getWidth() - (float)star.getWidth() * 0.5f) * 0.5f, 6.0f));
        return;
    }

    g.setColour(headerTextColour);
    g.setFont(getAppFont(16.0f, juce::Font::bold));
    g.drawFittedText(columnName, area, juce::Justification::centred, 1);
}

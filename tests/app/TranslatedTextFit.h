// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether the texts of laid-out components fit their boxes in the fonts they are drawn
// with: labels, text and toggle buttons, and the text line of image buttons. A text that
// does not fit is squeezed, cut to "..." or run past its box by the framework, which is
// what a user reading a longer translation sees.

#include "app/AppFont.h"
#include "app/AppProperties.h"
#include "app/MtImageButton.h"
#include "app/QVDialogComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace textfit
{
/** One text wider (or, wrapped, taller) than its box. */
struct Overflow
{
    juce::String where, text;
    float needed = 0, available = 0;
};

inline juce::String describe(const std::vector<Overflow>& found)
{
    juce::String text;
    for (const auto& o : found)
        text << o.where << " \"" << o.text << "\": " << o.needed << " px in " << o.available << "\n";
    return text;
}

inline float widthOf(const juce::Font& font, const juce::String& text)
{
    float widest = 0;
    for (const auto& line : juce::StringArray::fromLines(text))
        widest = juce::jmax(widest, font.getStringWidthFloat(line));
    return widest;
}

/** Adds an overflow when the text, on at most as many lines as the box's height holds,
    needs more room than the box. */
inline void check(std::vector<Overflow>& found, const juce::String& where, const juce::String& text,
                  const juce::Font& font, juce::Rectangle<float> box)
{
    if (text.trim().isEmpty())
        return;
    const int lines = juce::jmax(1, static_cast<int>(box.getHeight() / font.getHeight()));
    const int textLines = juce::StringArray::fromLines(text).size();
    if (lines <= 1 || textLines >= lines)
    {
        const float needed = widthOf(font, text);
        if (needed > box.getWidth() + 0.5f || textLines > lines)
            found.push_back({where, text, needed, box.getWidth()});
        return;
    }
    juce::GlyphArrangement wrapped;
    wrapped.addJustifiedText(font, text, 0, 0, box.getWidth(), juce::Justification::centred);
    const float needed = wrapped.getBoundingBox(0, -1, true).getHeight();
    if (needed > box.getHeight() + 0.5f)
        found.push_back({where, text, needed, box.getHeight()});
}

/** Adds an overflow when the text, drawn on one line as drawText and drawSingleLineText
    draw it, is wider than width. */
inline void checkLine(std::vector<Overflow>& found, const juce::String& where, const juce::String& text,
                      const juce::Font& font, float width)
{
    if (text.trim().isEmpty())
        return;
    const float needed = font.getStringWidthFloat(text);
    if (needed > width + 0.5f)
        found.push_back({where, text, needed, width});
}

/** A column title of a table header as the look and feel draws it: 4 pixels in at each
    side, less the sort arrow's room (half the height) that a sortable column shows. */
inline void checkColumnTitle(std::vector<Overflow>& found, const juce::String& where,
                             const juce::String& title, int width, int height)
{
    const float available = static_cast<float>(width - 8 - height / 2);
    check(found, where, title, getAppFont(16.0f, juce::Font::bold),
          {0, 0, available, static_cast<float>(height - juce::jmin(height, 2))});
}

/** Every shown label and button text under component (included, shown or not) that does
    not fit. */
inline void collect(juce::Component& component, std::vector<Overflow>& found)
{
    const auto where =
        component.getName().isNotEmpty() ? component.getName() : juce::String(typeid(component).name());
    if (auto* label = dynamic_cast<juce::Label*>(&component); label != nullptr && !label->isBeingEdited())
    {
        const auto area = label->getBorderSize().subtractedFrom(label->getLocalBounds()).toFloat();
        check(found, "label " + where, label->getText(), label->getFont(), area);
    }
    else if (auto* header = dynamic_cast<juce::TableHeaderComponent*>(&component))
    {
        for (int i = 0; i < header->getNumColumns(true); ++i)
        {
            const int id = header->getColumnIdOfIndex(i, true);
            checkColumnTitle(found, "column " + where, header->getColumnName(id), header->getColumnWidth(id),
                             header->getHeight());
        }
    }
    else if (auto* image = dynamic_cast<MtImageButton*>(&component))
    {
        if (image->showButtonText)
            check(found, "image button " + where, image->getButtonText(), image->getTextFont(),
                  {0, 0, static_cast<float>(image->getWidth()), image->getTextFont().getHeight() + 4.0f});
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&component))
    {
        // The look and feel draws the mark in the first 28 pixels.
        const float height = juce::jmin(0.75f * static_cast<float>(toggle->getHeight()), 15.0f);
        check(found, "toggle " + where, toggle->getButtonText(), juce::Font(height),
              {0, 0, static_cast<float>(toggle->getWidth() - 30), static_cast<float>(toggle->getHeight())});
    }
    else if (auto* button = dynamic_cast<juce::TextButton*>(&component))
    {
        auto& lookAndFeel = button->getLookAndFeel();
        const auto font = lookAndFeel.getTextButtonFont(*button, button->getHeight());
        // The framework's indents: a few pixels at each side.
        const float indent = juce::jmin(font.getHeight(), 2.0f + 3.0f);
        check(found, "text button " + where, button->getButtonText(), font,
              {0, 0, static_cast<float>(button->getWidth()) - 2 * indent,
               static_cast<float>(button->getHeight())});
    }
    for (auto* child : component.getChildren())
        if (child->isVisible())
            collect(*child, found);
}

inline std::vector<Overflow> overflowsIn(juce::Component& root)
{
    std::vector<Overflow> found;
    collect(root, found);
    return found;
}

/** Pixels of a notice's message, as painted at the notice's size, that lie where they
    cannot be read: at the rows of its "OK" button and below (beside the button), or in the
    side margins. 0 when the whole message stands clear above the button. */
inline int unreadableNoticePixels(QVDialogComponent& notice)
{
    const auto image = notice.createComponentSnapshot(notice.getLocalBounds(), true, 1.0f);
    juce::Rectangle<int> ok(0, notice.getHeight(), 0, 0);
    for (auto* child : notice.getChildren())
        if (dynamic_cast<juce::TextButton*>(child) != nullptr)
            ok = child->getBounds();
    const juce::Colour background(0xff1c2026);
    const auto inked = [&](int x, int y)
    {
        const auto c = image.getPixelAt(x, y);
        return std::abs(c.getRed() - background.getRed()) + std::abs(c.getGreen() - background.getGreen()) +
                   std::abs(c.getBlue() - background.getBlue()) >
               60;
    };
    int found = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const bool margin = x < 4 || x >= image.getWidth() - 4;
            const bool buttonRows = y >= ok.getY() - 2 && !ok.expanded(2).contains(x, y);
            if ((margin || buttonRows) && inked(x, y))
                ++found;
        }
    return found;
}

/** The program's Japanese texts, as the application loads them with language=ja; the
    settings say "ja" so that getAppFont picks the Japanese font. Undone when it goes. */
class ShippedJapanese
{
public:
    ShippedJapanese()
    {
        configureAppProperties();
        auto* settings = getAppProperties().getUserSettings();
        previous = settings->getValue("language");
        settings->setValue("language", "ja");
        const auto file = juce::File(QUORVEL_SOURCE_DIR).getChildFile("resources/Localization/strings.trans");
        juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(file, false));
    }

    ~ShippedJapanese()
    {
        juce::LocalisedStrings::setCurrentMappings(nullptr);
        getAppProperties().getUserSettings()->setValue("language", previous);
    }

private:
    juce::String previous;
};
} // namespace textfit

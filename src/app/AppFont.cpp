// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppFont.h"

#include "app/AppProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
bool isJapanese()
{
    return readLanguageSetting(SettingsKeys::languageNotSet) == "ja";
}
} // namespace

juce::String getInstalledTypefaceName(const juce::String& name)
{
    static const std::pair<const char*, const char*> standIns[] = {
        {"Arial", "Liberation Sans"},
        {"Verdana", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Lucida Console", "Liberation Mono"},
        {"Tahoma", "DejaVu Sans"},
        {"MS Gothic", "IPAGothic"},
    };
    for (const auto& [windowsName, installed] : standIns)
        if (name == windowsName)
            return installed;
    return name;
}

juce::Font getAppFont(float height, int styleFlags)
{
    return juce::Font(getInstalledTypefaceName(isJapanese() ? "MS Gothic" : "Arial"), height, styleFlags);
}

const DefaultTypefaceNames& getDefaultTypefaceNames()
{
    static const DefaultTypefaceNames japanese = []
    {
        const auto gothic = getInstalledTypefaceName("MS Gothic");
        return DefaultTypefaceNames{gothic, gothic, gothic, gothic};
    }();
    static const DefaultTypefaceNames others{
        getInstalledTypefaceName("Verdana"), getInstalledTypefaceName("Times New Roman"),
        getInstalledTypefaceName("Lucida Console"), getInstalledTypefaceName("Tahoma")};
    return isJapanese() ? japanese : others;
}

namespace
{
/** Gives the labels drawn in the program's font of one language the other's: a label keeps
    the font it was given when built, and the text it shows next is in the new language,
    whose characters the old font may lack (Japanese in the Latin font draws as boxes). */
void moveLabelsToTheAppFont(juce::Component& component, const juce::String& family)
{
    if (auto* label = dynamic_cast<juce::Label*>(&component))
    {
        const auto font = label->getFont();
        const auto name = font.getTypefaceName();
        if (name != family &&
            (name == getInstalledTypefaceName("Arial") || name == getInstalledTypefaceName("MS Gothic")))
            label->setFont(getAppFont(font.getHeight(), font.getStyleFlags()));
    }
    for (auto* child : component.getChildren())
        moveLabelsToTheAppFont(*child, family);
}
} // namespace

void useTypefacesOfTheLanguage()
{
    // The framework keeps the typeface it found for each family name, the default names
    // included: what it found for the old language would go on drawing the new one.
    juce::Typeface::clearTypefaceCache();
    const auto family = getAppFont(12.0f, juce::Font::plain).getTypefaceName();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i))
        {
            moveLabelsToTheAppFont(*window, family);
            // The menu bar's names in the new language, as the rest of the menus are from now
            // on: the old ones would be drawn in the new language's font.
            if (auto* menus = dynamic_cast<juce::MenuBarModel*>(window))
                menus->menuItemsChanged();
            window->repaint();
        }
}

juce::Font withInstalledTypeface(const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto& defaults = getDefaultTypefaceNames();
    juce::String family;
    if (name == juce::Font::getDefaultSansSerifFontName())
        family = defaults.sans;
    else if (name == juce::Font::getDefaultSerifFontName())
        family = defaults.serif;
    else if (name == juce::Font::getDefaultMonospacedFontName())
        family = defaults.mono;
    else
        family = getInstalledTypefaceName(name);

    if (family == name)
        return font;
    auto mapped = font;
    mapped.setTypefaceName(family);
    return mapped;
}

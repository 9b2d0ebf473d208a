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

void useTypefacesOfTheLanguage()
{
    // The framework keeps the typeface it found for each family name, the default names
    // included: what it found for the old language would go on drawing the new one.
    juce::Typeface::clearTypefaceCache();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i))
            window->repaint();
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

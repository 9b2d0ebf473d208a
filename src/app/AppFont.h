// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_graphics/juce_graphics.h>

/** The application's font: "Arial", or "MS Gothic" while the setting "language" is
    exactly "ja" (read at every call), each as the installed family that stands in for
    it (see getInstalledTypefaceName). */
juce::Font getAppFont(float height, int styleFlags);

/** The installed family that stands in for a typeface the program's texts were laid
    out with: "Arial" and "Verdana" Liberation Sans, "Times New Roman" Liberation
    Serif, "Lucida Console" Liberation Mono, "Tahoma" DejaVu Sans, "MS Gothic"
    IPAGothic; any other name is returned as it is. The framework does no per-character
    fallback and silently replaces a family that is not installed, so only installed
    names may reach it. */
juce::String getInstalledTypefaceName(const juce::String& name);

/** The families behind the framework's default typeface names, by the setting
    "language" (read at every call): all IPAGothic for "ja", else the stand-ins for
    Verdana, Times New Roman, Lucida Console and Tahoma. */
struct DefaultTypefaceNames
{
    juce::String sans, serif, mono, fallback;
};
const DefaultTypefaceNames& getDefaultTypefaceNames();

/** The font with the framework's placeholder names (default sans, serif, mono) and the
    Windows names above replaced by installed families; for the look and feel's
    getTypefaceForFont. */
juce::Font withInstalledTypeface(const juce::Font& font);

/** After the setting "language" changed while the program runs: what is drawn from now
    on (menus, message boxes, the program's own texts) uses the new language's families,
    and every window is painted again with them. Message thread only. */
void useTypefacesOfTheLanguage();

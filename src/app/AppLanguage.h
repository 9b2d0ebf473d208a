// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** The start-up choice of the user-interface language: the setting "language", or the
    registry's default language when the setting is absent; the choice is written back
    to the setting, so from the first start on the settings file holds it. Any text is
    kept as it is, including values other than "en" and "ja". */
juce::String chooseAndStoreLanguage();

/** Installs the translations for the language: for exactly "ja" the translation file
    (when it names an existing file), otherwise none, so the built-in English texts are
    shown. True when a translation file was installed. */
bool installTranslationsFor(const juce::String& language);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/EmulatableModel.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Reading the emulatable-model list: {"models": [{"modelId": "6E000C00", "modelName",
    "jpegImage", "identityInfo", "allPatch"}, ...]}, missing keys reading as empty texts.

    Entries whose "modelId" is not a hexadecimal number are dropped. So are entries
    whose model name, or the last path segment of one of their addresses, is not a
    plain safe name: those names become file names in the cache and backup folders. */

/** The records of the list, in list order, each available; a text that is not a JSON
    object with a "models" array gives none. The reasons for dropped entries go to
    refused when given. */
std::vector<EmulatableModel> readEmulatableModelList(const juce::String& text,
                                                     std::vector<std::string>* refused = nullptr);

/** True for a JSON object whose "models", when present, is an array. */
bool isEmulatableModelList(const juce::String& text);

/** The cache name of the initial patches: the last segment of the address ("/" and "\\"
    separate, trailing separators ignored) with its extension replaced by ".bin", or
    ".bin" appended when it has none. */
std::string localAllPatchNameFor(const std::string& allPatchAddress);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** The effect-module list "AllKDL7_2.lst" as read from its text, before anything of it
    is registered or downloaded. */

/** One effect object of a model. */
struct KdlListEffect
{
    std::string fileName;
    std::string typeName;
    std::string versionText;
    bool hasType = false; ///< "type" converted; otherwise the record keeps its expected id
    uint32_t type = 0;
};

/** One model object whose "modelId" converted. */
struct KdlListModel
{
    uint32_t modelId = 0;
    std::string modelName;
    std::string jpegImage;
    bool editor = false;
    bool patch = false;
    std::string coloriconUrl;
    std::string coloriconExtension;
    float irProcessLoad = 0.0f;
    std::vector<KdlListEffect> effects;
};

struct KdlList
{
    std::string kdlUrl;
    std::vector<KdlListModel> models; ///< in list order; duplicates not yet removed
};

/** Reads the list. Returns false when the text is not that list at all (not JSON, the
    root not an object, or "models" present but not an array); such a text yields an
    empty list. Models with a bad "modelId" are dropped. */
bool readKdlList(const juce::String& text, KdlList& out);

/** Hexadecimal text to a signed 32-bit value the way strtol reads base 16 (leading
    blanks, a sign and "0x" allowed; stops at the first non-digit); false with no digit
    or a value outside the signed 32-bit range. */
bool parseHexSigned32(const juce::String& text, int32_t& value);

/** The last non-empty segment of an address, "/" and "\\" both separating. */
std::string lastNonEmptySegment(const std::string& address);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "online/AppVersionRecord.h"
#include "online/FirmwareVersionRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** Readers of the server's small JSON lists. Each returns false, leaving out alone,
    when the text is not the list at all (not JSON, or a root of the wrong shape); a
    list whose entries are odd is still read, entry by entry, as the list defines. These
    are also the shape checks that decide whether a fetched list may be cached. */

/** "AppVersion.lst": an object whose "apps" is an array; every element is kept. */
bool readAppVersionList(const juce::String& text, std::vector<AppVersionRecord>& out);

/** "ModelVersion7_2.lst": an object whose "models" is an array; an element with a bad
    "modelId" is dropped, and the first element of a model id wins. */
bool readModelVersionList(const juce::String& text, std::vector<FirmwareVersionRecord>& out);

/** "QuorvelMIDIPortName7.json": an array; each element's text form, in order. */
bool readPortNameList(const juce::String& text, std::vector<std::string>& out);

/** Hexadecimal text to 32 bits the way strtoul reads base 16 (leading blanks and "0x"
    allowed, stops at the first non-digit); false with no digit or beyond 32 bits. */
bool parseHexUnsigned32(const juce::String& text, uint32_t& value);

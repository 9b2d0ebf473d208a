// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

/** Whether a file handed to the IR pool is wave data the pedal can take: a RIFF form of
    type WAVE ("RIFF", "RIFX" big-endian, or "RF64") holding, before its "data" chunk, a
    "fmt " chunk that lies wholly within the file and describes PCM or float samples (also
    as the sub-format of an extensible format) of 8 to 32 bits in one or two channels, and
    a "data" chunk that begins within the file with at least one byte of samples and whose
    first sample lies within the bytes the pedal is sent (QV::largestImpulseResponseBytes). Only chunk headers
   and the format are read; the chunks between are skipped, so a big file costs no more than a small one. */
namespace IRWaveCheck
{
/** Reads from the start of in (which knows its length). */
bool isWaveThePedalTakes(juce::InputStream& in);

/** The file at path; false without opening it when it is no regular file. */
bool isWaveFileThePedalTakes(const juce::File& file);
} // namespace IRWaveCheck

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

class EffectRecord;
class ErrorReporter;

/** Reading effect module files (".kd2" on the computer, ".KD2" on the pedal).

    A module starts with a 136-byte header ("KDLF", compatibility block, effect id,
    names, colour, icon length), followed by the icon bitmap and tagged chunks: the
    description ("TXE1"/"TXJ1"), "INFO" (flags and processing load) and the parameter
    descriptions ("PRME"/"PRMJ", JSON). `english` picks the chunk of each pair.

    Every failure is appended to `errors` and thrown as std::runtime_error with the same
    text; the fields filled before the failure stay filled. Every offset is checked
    against the data's length: a header, bitmap or chunk that runs past the end makes
    the file invalid. */

/** Reads the file at record->modulePath whole and parses it (the record is not marked
    loaded). */
void parseKdlFile(ErrorReporter& errors, bool english, EffectRecord* record);

/** Parses a module held in memory; with markLoaded sets the record's loadState to
    loaded once the whole parse succeeded. */
void parseKdlData(ErrorReporter& errors, bool english, const uint8_t* data, size_t size, EffectRecord* record,
                  bool markLoaded);

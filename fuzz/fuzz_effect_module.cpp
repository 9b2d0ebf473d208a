// SPDX-License-Identifier: GPL-3.0-or-later
// Effect module files come from the download server and from the pedal.
#include "device/EffectCollection.h"
#include "device/EffectModuleFile.h"
#include "device/EffectRecord.h"
#include "device/EffectRegistry.h"
#include "devicelink/ErrorReporter.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EffectCollection collection;
    auto* record = EffectRegistry::findOrCreate(collection, "FUZZ.KD2", 0);
    ErrorReporter errors;
    for (bool english : {true, false})
    {
        record->name.clear();
        record->parameters.clear();
        record->expectedId = size > 0 ? data[0] : 0; // mostly 0, sometimes a mismatch
        try
        {
            parseKdlData(errors, english, data, size, record, true);
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 0; // the last collection frees the record
}

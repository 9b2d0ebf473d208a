// SPDX-License-Identifier: GPL-3.0-or-later
// The emulatable-model list comes from the network and names cache files: any bytes
// must read without harm, and no record may carry a name that leaves the cache folder.
#include "online/EmulatableModelReading.h"
#include "online/ServerNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), (int)size);
    isEmulatableModelList(text);
    for (const auto& model : readEmulatableModelList(text))
    {
        const auto& name = model.localAllPatchName;
        if (name != ".bin" && !isSafeServerName(name))
            std::abort();
        if (!model.modelName.empty() && !isSafeServerName(model.modelName, true))
            std::abort();
    }
    localAllPatchNameFor(text.toStdString());
    return 0;
}

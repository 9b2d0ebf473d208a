// SPDX-License-Identifier: GPL-3.0-or-later
// Colour icons as the server hands them out (SVG of any size), decoded and sized as
// the pages show them. The input is the file.
#include "device/EffectRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
juce::File iconFile;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("quorvel-fuzz-icon-XXXXXX")
                             .getFullPathName()
                             .toStdString();
    if (mkdtemp(folder.data()) == nullptr)
        std::abort();
    setenv("HOME", folder.c_str(), 1);
    iconFile = juce::File(juce::String(folder)).getChildFile("icon.svg");
    // Never shut down: the framework's own exit-time clean-up runs after ours.
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // Written in place: the framework's replaceWithData goes through a temporary file.
        juce::FileOutputStream out(iconFile);
        if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk() || !out.write(data, size))
            return 0;
    }
    EffectRecord record;
    record.setSvgIconPath(iconFile.getFullPathName().toStdString());
    auto image = record.loadEffectIcon(2);
    if (image != nullptr && (image->getWidth() > 1024 || image->getHeight() > 1024))
        __builtin_trap(); // an icon far larger than any page shows
    return 0;
}

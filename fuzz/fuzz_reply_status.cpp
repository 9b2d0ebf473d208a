// SPDX-License-Identifier: GPL-3.0-or-later
// Status replies as the pedal might send them, good or garbled, through both parsers.
#include "devicelink/BasicRespondence.h"
#include "devicelink/FsRespondence.h"
#include "devicelink/SysExTemplates.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
template <typename Parser>
void parse(const SysExMessage& reply)
{
    const Parser parser(reply);
    const int code = parser.getStatusCode();
    if (parser.isSuccess() != (code == 0) || parser.getStatusText().empty())
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto message = juce::MidiMessage::createSysExMessage(data, static_cast<int>(size));

    SysExMessage general = SysExTemplates[0];
    if (general.matchAndCapture(message))
        parse<BasicRespondence>(general);

    SysExMessage fileSystem = SysExTemplates[17];
    if (fileSystem.matchAndCapture(message))
        parse<FsRespondence>(fileSystem);

    // Parsers also see patterns they were not made for.
    const SysExMessage anything(std::vector<uint8_t>(data, data + size), false, true);
    parse<BasicRespondence>(anything);
    parse<FsRespondence>(anything);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The vocabulary of the pedal protocol: every command the program runs against the
// pedal and every message the pedal may start by itself, with the patterns it sends
// and expects and the reply-handler family that deals with it.
#include "device/DeviceHandlerBinding.h"
#include "device/QV.h"
#include "devicelink/Command.h"
#include "devicelink/SysExTemplates.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds the command set from one static table and hands it to commandManager. registerCommands
// walks the rows in order, lets patterns() turn template numbers into messages, picks a QV handler
// method by the row's family and adds the finished command as a request or a listener. The handler
// is a DeviceHandlerBinding, whose call operator here forwards to the chosen method of the device.
// The binding holds a bare pointer to the QV, so that object must outlive any use of the handlers.
bool DeviceHandlerBinding::operator()(Command& command, bool isReply) const
{
    // Both pointers default to null and are not tested, so only a binding with both set may be
    // called.
    return (device->*method)(command, isReply);
}

namespace
{
// Selects the QV method that registerCommands binds as the handler; none leaves the command
// without one.
enum class Family
{
    none,
    device,
    fileSystem,
    effect,
    patch,
    listener
};

// Decides which commandManager call takes the row. It is independent of Family: Songlist Name
// Request is a request with the listener family, Tuner Data LSB a listener with the device family.
enum class List
{
    request,
    listener
};

// This and NS are separate bits of Row::flags, so a row can set both with NR | NS.
constexpr int NR = 1; // no reply ends it: complete once the last request is out
constexpr int NS = 2; // send every request at once instead of one per reply

// The table fills these fields by position, so a field moved or inserted here shifts the values in
// the rows.
struct Row
{
    const char* name;
    // No two rows share an id. Variants of one command get an extra digit instead, as with 0x6403,
    // 0x6403A and 0x6403D for Patch Param Change, its Scroll and its Listen form.
    uint64_t id;
    List list;
    // Positions in SysExTemplates, as in responses. The numbers depend on the order of that list,
    // so moving a template changes what the rows send and expect.
    std::vector<int> requests;
    std::vector<int> responses;
    int flags;
    // -1 keeps the value the Command constructor left; 0 would count as an index.
    int loopIndex;
    Family family;
};

constexpr List R = List::request;
constexpr List L = List::listener;
constexpr Family Dev = Family::device;
constexpr Family FS = Family::fileSystem;
constexpr Family FX = Family::effect;
constexpr Family Patch = Family::patch;
constexpr Family Lst = Family::listener;
constexpr Family none = Family::none;

// Order matters: incoming messages that the running command does not take are offered
// to the listener commands in this order, and the first match takes them.
const std::vector<Row>& rows()
{
    // Built on the first call and shared afterwards. Identity shows how a row reads: send template
    // 1, expect template 2, no flags, no loop, handled by the device family. One template can
    // serve both directions: 53 is sent by Patch Param Change and awaited by Patch Param Change
    // Listen.
    static const std::vector<Row> table{
        {"Identity", 0x6, R, {1}, {2}, 0, -1, Dev},
        {"Enter Async mode", 0x52, R, {3}, {0}, 0, -1, none},
        {"Enter Sync mode", 0x50, R, {5}, {0}, 0, -1, none},
        {"Exit Async mode", 0x53, R, {4}, {0}, 0, -1, none},
        {"Exit Sync mode", 0x51, R, {6}, {0}, 0, -1, none},
        {"Enable Audio", 0x57, R, {8}, {0}, 0, -1, none},
        {"Disable Audio", 0x56, R, {7}, {0}, 0, -1, none},
        {"Support KDL", 0x55, R, {11}, {12}, 0, -1, Dev},
        {"Support Patch", 0x48, R, {13}, {14}, 0, -1, Dev},
        {"Enable UI", 0x640F, R, {10}, {0}, 0, -1, none},
        {"Disable UI", 0x640E, R, {9}, {0}, 0, -1, none},
        {"FFS InfoRead", 0x6011, R, {21, 15}, {18, 17}, 0, -1, FS},
        {"FFS GetDescriptor", 0x6002, R, {22, 15}, {18, 17}, 0, -1, FS},
        {"FFS Find", 0x6025, R, {23, 15, 24}, {18, 17, 17}, 0, 1, FS},
        {"FFS Read", 0x6022, R, {25, 15, 26, 15, 28}, {18, 17, 18, 17, 17}, 0, 3, FS},
        {"FFS Space", 0x6029, R, {29, 15}, {18, 17}, 0, -1, FS},
        {"FFS Unlink", 0x6024, R, {30}, {17}, 0, -1, none},
        {"FFS Write", 0x6023, R, {25, 15, 27, 15, 28}, {18, 17, 18, 17, 17}, 0, 1, FS},
        {"FFS Flush", 0x6009, R, {31}, {15}, 0, -1, none},
        {"Rewrite Effects", 0x6004, R, {19, 17, 19, 17, 17}, {16, 27, 16, 28}, NR, 3, FS},
        {"FX Product Info", 0x6411, R, {32}, {33}, 0, -1, FX},
        {"FX Param Info", 0x6404, R, {34, 36}, {0, 37, 35}, 0, 2, FX},
        {"FX Global Data", 0x640A, R, {38}, {39}, 0, -1, FX},
        {"FX Edit Patch Dump", 0x6413, R, {40, 0}, {41}, 0, -1, FX},
        {"FX Display Param", 0x6402, R, {42}, {43}, 0, -1, FX},
        {"Patch Info", 0x44, R, {44}, {45}, 0, -1, Patch},
        {"Patch Load", 0x46, R, {46}, {47}, 0, -1, Patch},
        {"Patch Write", 0x45, R, {7, 47, 8}, {0, 0, 0}, 0, 2, Patch},
        {"Patch Write Only", 0x45B, R, {47}, {0}, 0, -1, Patch},
        {"Patch Import Clipboard", 0x45A, R, {9, 47, 10}, {0, 0, 0}, 0, -1, Patch},
        {"Patch Select", 0x28, R, {48}, {}, NR | NS, -1, none},
        {"Patch Get Selected", 0x33, R, {49}, {50, 51, 52}, 0, -1, Patch},
        {"Patch Select Editor", 0xB0C0, R, {50, 51, 52}, {50, 51, 52}, NS, -1, Patch},
        {"Patch Param Change", 0x6403, R, {53}, {41}, 0, -1, Patch},
        {"Patch Param Change 2", 0x26403, R, {54}, {41}, 0, -1, Patch},
        {"Patch Param Change Listen", 0x6403D, L, {}, {53}, 0, -1, Patch},
        {"Patch Param Change 2 Listen", 0x26403D, L, {}, {54}, 0, -1, Patch},
        {"Patch Param Type Change", 0x6403C, R, {53, 53}, {41}, NS, -1, Patch},
        {"Patch Param Type Change 2", 0x26403C, R, {54, 54}, {41}, NS, -1, Patch},
        {"Patch Param Scroll", 0x6403A, R, {53}, {53}, 0, -1, Patch},
        {"Patch Param Scroll 2", 0x26403A, R, {54}, {54}, 0, -1, Patch},
        {"Patch Param FSW", 0x6403E, R, {53}, {}, NR | NS, -1, none},
        {"Patch Param FSW 2", 0x26403E, R, {54}, {}, NR | NS, -1, none},
        {"Patch Param Edit", 0x6403B, R, {53, 53}, {}, NR | NS, -1, Patch},
        {"Patch Param Edit 2", 0x26403B, R, {54, 54}, {}, NR | NS, -1, Patch},
        {"Patch Change Listen", 0x6412, L, {}, {41}, 0, -1, Patch},
        {"Patch Selection Listen", 0xB0C0A, L, {}, {50, 51, 52}, 0, -1, Patch},
        {"Patch Save", 0x640D, R, {55}, {47, 50, 51, 52}, 0, -1, Patch},
        {"Patch Dump", 0x45C, L, {}, {47}, 0, -1, Patch},
        {"Enter Tuner", 0x640B, R, {56}, {}, NR | NS, -1, none},
        {"Leave Tuner", 0x640C, R, {57}, {}, NR | NS, -1, none},
        {"Enter Tuner Listener", 0x640BA, L, {}, {56}, 0, -1, Dev},
        {"Leave Tuner Listener", 0x640CA, L, {}, {57}, 0, -1, Dev},
        {"Tuner Data LSB", 0x6200, L, {}, {58}, 0, -1, Dev},
        {"Tuner Data MSB", 0x6300, L, {}, {59}, 0, -1, Dev},
        {"Emulation Model", 0x58, R, {61}, {60}, 0, -1, Dev},
        {"Emulation Model Send", 0x583, R, {62}, {}, NR | NS, -1, none},
        {"Emulation Model Sub Ready", 0x584, R, {63}, {0}, 0, -1, none},
        {"Emulation Model Sub Check", 0x585, R, {64}, {65}, 0, -1, Dev},
        {"Reset Maschine", 0x59, R, {66}, {}, NR | NS, -1, none},
        {"All Initialize", 0x5A, R, {67}, {}, NR | NS, -1, none},
        {"Respondence", 0x0, L, {}, {0}, 0, -1, Dev},
        {"Respondence Send", 0xF00032, R, {0}, {}, NR | NS, -1, none},
        {"Version Request", 0xF00006, R, {68}, {69}, 0, -1, Dev},
        {"Enter Startup Mode", 0xF00016, R, {70}, {0}, 0, -1, none},
        {"Exit Startup Mode", 0xF00017, R, {71}, {0}, 0, -1, none},
        {"App Screen Change", 0xF00022, R, {79}, {0}, 0, -1, none},
        {"Songlist Name Request", 0xF00018, R, {72}, {73}, 0, -1, Lst},
        {"IR Info Request", 0xF0001A, R, {74}, {75}, 0, -1, Lst},
        {"IR Info Listener", 0xF1001A, L, {}, {75}, 0, -1, Lst},
        {"AdvancedIR Info Request", 0xF00042, R, {94}, {95}, 0, -1, Lst},
        {"AdvancedIR Info Listener", 0xF10043, L, {}, {95}, 0, -1, Lst},
        {"Preselect Patch", 0xF00030, L, {}, {76}, 0, -1, Lst},
        {"Enter Async mode Listener", 0xF00034, L, {}, {3}, 0, -1, Lst},
        {"Exit Async mode Listener", 0xF00035, L, {}, {4}, 0, -1, Lst},
        {"Scan All Efx Prm Info Listener", 0xF00033, L, {}, {78}, 0, -1, Lst},
        {"Songlist Name Set", 0xF00036, R, {73}, {0}, 0, -1, Lst},
        {"Pedal Calibration", 0xF00023, R, {80}, {0}, 0, -1, none},
        {"Patch Delete", 0xF0001F, R, {81}, {47}, 0, -1, Patch},
        {"Bank Delete", 0xF0001E, R, {82}, {83}, 0, -1, none},
        {"Start IR Load", 0xF00021, R, {84}, {0}, 0, -1, none},
        {"Analyze IR", 0xF00027, R, {85}, {0}, 0, -1, none},
        {"Rhythm Looper Info", 0xF0002B, L, {}, {86}, 0, -1, Lst},
        {"All Init Done", 0xF00029, R, {87}, {0}, 0, -1, none},
        {"Enter Tap Mode", 0xF00024, L, {}, {88}, 0, -1, Lst},
        {"Exit Tap Mode", 0xF00025, L, {}, {89}, 0, -1, Lst},
        {"HW Powerdown Listener", 0xF0002C, L, {}, {90}, 0, -1, Lst},
        {"HW Powerdown Done", 0xF0002D, L, {91}, {}, NR | NS, -1, none},
        {"f_open", 0xF06020, L, {}, {20}, 0, -1, Lst},
        {"Reconnect Hw", 0xF0002A, L, {}, {92}, 0, -1, Lst},
        {"Enable UI Listener", 0x640F1, L, {}, {10}, 0, -1, Lst},
        {"Disable UI Listener", 0x640E1, L, {}, {9}, 0, -1, Lst},
        {"Updater Done", 0xF0642F, R, {93}, {}, NR | NS, -1, none},
        {"Updater Done Listener", 0x2F0642F, L, {}, {93}, 0, -1, Lst},
    };
    return table;
}

// Copies the templates in the order given and keeps repeats: Rewrite Effects, with requests {19,
// 17, 19, 17, 17}, gets five messages. An empty list gives an empty result.
std::vector<SysExMessage> patterns(const std::vector<int>& indices)
{
    std::vector<SysExMessage> result;
    result.reserve(indices.size());
    for (int index : indices)
        result.push_back(SysExTemplates.at(static_cast<size_t>(index)));
    return result;
}
} // namespace

// Going through the rows in table order is what gives the listeners their order of precedence.
// Each call adds the whole table again.
void QV::registerCommands()
{
    for (const Row& row : rows())
    {
        std::function<bool(Command&, bool)> handler;
        // There is no default label: a new family without a case here would leave handler empty,
        // just as none does.
        switch (row.family)
        {
        case Family::device:
            // The methods bound in these cases must all keep the signature of
            // DeviceHandlerBinding::Method.
            handler = DeviceHandlerBinding{this, &QV::handleDeviceCommand};
            break;
        case Family::fileSystem:
            handler = DeviceHandlerBinding{this, &QV::handleFileSystemCommand};
            break;
        case Family::effect:
            handler = DeviceHandlerBinding{this, &QV::handleEffectCommand};
            break;
        case Family::patch:
            handler = DeviceHandlerBinding{this, &QV::handlePatchCommand};
            break;
        case Family::listener:
            handler = DeviceHandlerBinding{this, &QV::handleListenerCommand};
            break;
        // Commands such as Enable Audio end up here. Their std::function stays empty and would
        // throw std::bad_function_call if invoked, so it must be tested before a call.
        case Family::none:
            break;
        }

        // With no reply pattern the constructor already makes the command complete on
        // its last request and send all requests at once.
        Command command(row.name, row.id, patterns(row.requests), patterns(row.responses), handler);
        // Matters for Rewrite Effects, the one NR row that lists reply patterns; the others have
        // none, so the constructor has already done this.
        if ((row.flags & NR) != 0)
            command.noResponse = true;
        // Matters where replies are expected as well: Patch Param Type Change sends both its
        // messages at once and still expects template 41.
        if ((row.flags & NS) != 0)
            command.stepwise = false;
        if (row.loopIndex >= 0)
            command.loopIndex = row.loopIndex;

        // Comes after the flags are set, as the local command ends with this pass of the loop.
        if (row.list == List::request)
            commandManager.addCommand(command);
        else
            commandManager.addListenerCommand(command);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the registered commands against the protocol's command table, kept here as
// text exactly as the protocol documents it, so the check never reads the table that
// the code registers.
#include "device/DeviceHandlerBinding.h"
#include "device/QV.h"
#include "devicelink/Command.h"
#include "devicelink/CommandManager.h"
#include "devicelink/SysExTemplates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// row | name | id | list | requests | responses | settings | handler
const char* const commandTableText = R"(
| 1 | "Identity" | 0x6 | R | 1 | 2 | | Dev |
| 2 | "Enter Async mode" | 0x52 | R | 3 | 0 | | none |
| 3 | "Enter Sync mode" | 0x50 | R | 5 | 0 | | none |
| 4 | "Exit Async mode" | 0x53 | R | 4 | 0 | | none |
| 5 | "Exit Sync mode" | 0x51 | R | 6 | 0 | | none |
| 6 | "Enable Audio" | 0x57 | R | 8 | 0 | | none |
| 7 | "Disable Audio" | 0x56 | R | 7 | 0 | | none |
| 8 | "Support KDL" | 0x55 | R | 11 | 12 | | Dev |
| 9 | "Support Patch" | 0x48 | R | 13 | 14 | | Dev |
| 10 | "Enable UI" | 0x640F | R | 10 | 0 | | none |
| 11 | "Disable UI" | 0x640E | R | 9 | 0 | | none |
| 12 | "FFS InfoRead" | 0x6011 | R | 21, 15 | 18, 17 | | FS |
| 13 | "FFS GetDescriptor" | 0x6002 | R | 22, 15 | 18, 17 | | FS |
| 14 | "FFS Find" | 0x6025 | R | 23, 15, 24 | 18, 17, 17 | L=1 | FS |
| 15 | "FFS Read" | 0x6022 | R | 25, 15, 26, 15, 28 | 18, 17, 18, 17, 17 | L=3 | FS |
| 16 | "FFS Space" | 0x6029 | R | 29, 15 | 18, 17 | | FS |
| 17 | "FFS Unlink" | 0x6024 | R | 30 | 17 | | none |
| 18 | "FFS Write" | 0x6023 | R | 25, 15, 27, 15, 28 | 18, 17, 18, 17, 17 | L=1 | FS |
| 19 | "FFS Flush" | 0x6009 | R | 31 | 15 | | none |
| 20 | "Rewrite Effects" | 0x6004 | R | 19, 17, 19, 17, 17 | 16, 27, 16, 28 | NR, L=3 | FS |
| 21 | "FX Product Info" | 0x6411 | R | 32 | 33 | | FX |
| 22 | "FX Param Info" | 0x6404 | R | 34, 36 | 0, 37, 35 | L=2 | FX |
| 23 | "FX Global Data" | 0x640A | R | 38 | 39 | | FX |
| 24 | "FX Edit Patch Dump" | 0x6413 | R | 40, 0 | 41 | | FX |
| 25 | "FX Display Param" | 0x6402 | R | 42 | 43 | | FX |
| 26 | "Patch Info" | 0x44 | R | 44 | 45 | | Patch |
| 27 | "Patch Load" | 0x46 | R | 46 | 47 | | Patch |
| 28 | "Patch Write" | 0x45 | R | 7, 47, 8 | 0, 0, 0 | L=2 | Patch |
| 29 | "Patch Write Only" | 0x45B | R | 47 | 0 | | Patch |
| 30 | "Patch Import Clipboard" | 0x45A | R | 9, 47, 10 | 0, 0, 0 | | Patch |
| 31 | "Patch Select" | 0x28 | R | 48 | - | NR, NS | none |
| 32 | "Patch Get Selected" | 0x33 | R | 49 | 50, 51, 52 | | Patch |
| 33 | "Patch Select Editor" | 0xB0C0 | R | 50, 51, 52 | 50, 51, 52 | NS | Patch |
| 34 | "Patch Param Change" | 0x6403 | R | 53 | 41 | | Patch |
| 35 | "Patch Param Change 2" | 0x26403 | R | 54 | 41 | | Patch |
| 36 | "Patch Param Change Listen" | 0x6403D | L | - | 53 | | Patch |
| 37 | "Patch Param Change 2 Listen" | 0x26403D | L | - | 54 | | Patch |
| 38 | "Patch Param Type Change" | 0x6403C | R | 53, 53 | 41 | NS | Patch |
| 39 | "Patch Param Type Change 2" | 0x26403C | R | 54, 54 | 41 | NS | Patch |
| 40 | "Patch Param Scroll" | 0x6403A | R | 53 | 53 | | Patch |
| 41 | "Patch Param Scroll 2" | 0x26403A | R | 54 | 54 | | Patch |
| 42 | "Patch Param FSW" | 0x6403E | R | 53 | - | NR, NS | none |
| 43 | "Patch Param FSW 2" | 0x26403E | R | 54 | - | NR, NS | none |
| 44 | "Patch Param Edit" | 0x6403B | R | 53, 53 | - | NR, NS | Patch |
| 45 | "Patch Param Edit 2" | 0x26403B | R | 54, 54 | - | NR, NS | Patch |
| 46 | "Patch Change Listen" | 0x6412 | L | - | 41 | | Patch |
| 47 | "Patch Selection Listen" | 0xB0C0A | L | - | 50, 51, 52 | | Patch |
| 48 | "Patch Save" | 0x640D | R | 55 | 47, 50, 51, 52 | | Patch |
| 49 | "Patch Dump" | 0x45C | L | - | 47 | | Patch |
| 50 | "Enter Tuner" | 0x640B | R | 56 | - | NR, NS | none |
| 51 | "Leave Tuner" | 0x640C | R | 57 | - | NR, NS | none |
| 52 | "Enter Tuner Listener" | 0x640BA | L | - | 56 | | Dev |
| 53 | "Leave Tuner Listener" | 0x640CA | L | - | 57 | | Dev |
| 54 | "Tuner Data LSB" | 0x6200 | L | - | 58 | | Dev |
| 55 | "Tuner Data MSB" | 0x6300 | L | - | 59 | | Dev |
| 56 | "Emulation Model" | 0x58 | R | 61 | 60 | | Dev |
| 57 | "Emulation Model Send" | 0x583 | R | 62 | - | NR, NS | none |
| 58 | "Emulation Model Sub Ready" | 0x584 | R | 63 | 0 | | none |
| 59 | "Emulation Model Sub Check" | 0x585 | R | 64 | 65 | | Dev |
| 60 | "Reset Maschine" | 0x59 | R | 66 | - | NR, NS | none |
| 61 | "All Initialize" | 0x5A | R | 67 | - | NR, NS | none |
| 62 | "Respondence" | 0x0 | L | - | 0 | | Dev |
| 63 | "Respondence Send" | 0xF00032 | R | 0 | - | NR, NS | none |
| 64 | "Version Request" | 0xF00006 | R | 68 | 69 | | Dev |
| 65 | "Enter Startup Mode" | 0xF00016 | R | 70 | 0 | | none |
| 66 | "Exit Startup Mode" | 0xF00017 | R | 71 | 0 | | none |
| 67 | "App Screen Change" | 0xF00022 | R | 79 | 0 | | none |
| 68 | "Songlist Name Request" | 0xF00018 | R | 72 | 73 | | Lst |
| 69 | "IR Info Request" | 0xF0001A | R | 74 | 75 | | Lst |
| 70 | "IR Info Listener" | 0xF1001A | L | - | 75 | | Lst |
| 71 | "AdvancedIR Info Request" | 0xF00042 | R | 94 | 95 | | Lst |
| 72 | "AdvancedIR Info Listener" | 0xF10043 | L | - | 95 | | Lst |
| 73 | "Preselect Patch" | 0xF00030 | L | - | 76 | | Lst |
| 74 | "Enter Async mode Listener" | 0xF00034 | L | - | 3 | | Lst |
| 75 | "Exit Async mode Listener" | 0xF00035 | L | - | 4 | | Lst |
| 76 | "Scan All Efx Prm Info Listener" | 0xF00033 | L | - | 78 | | Lst |
| 77 | "Songlist Name Set" | 0xF00036 | R | 73 | 0 | | Lst |
| 78 | "Pedal Calibration" | 0xF00023 | R | 80 | 0 | | none |
| 79 | "Patch Delete" | 0xF0001F | R | 81 | 47 | | Patch |
| 80 | "Bank Delete" | 0xF0001E | R | 82 | 83 | | none |
| 81 | "Start IR Load" | 0xF00021 | R | 84 | 0 | | none |
| 82 | "Analyze IR" | 0xF00027 | R | 85 | 0 | | none |
| 83 | "Rhythm Looper Info" | 0xF0002B | L | - | 86 | | Lst |
| 84 | "All Init Done" | 0xF00029 | R | 87 | 0 | | none |
| 85 | "Enter Tap Mode" | 0xF00024 | L | - | 88 | | Lst |
| 86 | "Exit Tap Mode" | 0xF00025 | L | - | 89 | | Lst |
| 87 | "HW Powerdown Listener" | 0xF0002C | L | - | 90 | | Lst |
| 88 | "HW Powerdown Done" | 0xF0002D | L | 91 | - | NR, NS | none |
| 89 | "f_open" | 0xF06020 | L | - | 20 | | Lst |
| 90 | "Reconnect Hw" | 0xF0002A | L | - | 92 | | Lst |
| 91 | "Enable UI Listener" | 0x640F1 | L | - | 10 | | Lst |
| 92 | "Disable UI Listener" | 0x640E1 | L | - | 9 | | Lst |
| 93 | "Updater Done" | 0xF0642F | R | 93 | - | NR, NS | none |
| 94 | "Updater Done Listener" | 0x2F0642F | L | - | 93 | | Lst |
)";

// One line of the table text in parsed form. Requests and responses are indices into
// SysExTemplates, in the order the command uses them, and an index may occur more than once.
struct ExpectedRow
{
    int row = 0;
    std::string name;
    uint64_t id = 0;
    bool listener = false;
    std::vector<int> requests;
    std::vector<int> responses;
    bool nr = false;
    bool ns = false;
    // Stays at -1 when the row has no L= setting, and the registered command must then hold -1 as
    // well.
    int loopIndex = -1;
    std::string handler;
};

// Strips spaces only, at both ends; a cell of nothing but spaces becomes empty, which is how a
// blank settings cell arrives.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Turns "21, 15" into {21, 15}, keeping order and repeats. A dash means no patterns at all, which
// differs from "0": that names the template at index 0. Text that is not a number makes stoi
// throw.
std::vector<int> parseIndices(const std::string& cell)
{
    std::vector<int> result;
    if (cell == "-")
        return result;
    std::stringstream in(cell);
    std::string item;
    while (std::getline(in, item, ','))
        result.push_back(std::stoi(trim(item)));
    return result;
}

// Reads the text line by line. A line with the wrong number of cells is reported and left out, so
// the caller's check of the row count fails too.
std::vector<ExpectedRow> parseTable()
{
    std::vector<ExpectedRow> rows;
    std::stringstream lines(commandTableText);
    std::string line;
    while (std::getline(lines, line))
    {
        // The raw string begins with a line break, so the first line read is empty.
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        // Drops the leading bar, which would otherwise give an empty first cell. The closing bar
        // adds none, because getline stops at the end of the text, so a row gives exactly 8 cells.
        std::stringstream in(line.substr(1));
        std::string cell;
        while (std::getline(in, cell, '|'))
            cells.push_back(trim(cell));
        EXPECT_EQ(cells.size(), 8u) << line;
        if (cells.size() != 8)
            continue;

        ExpectedRow r;
        r.row = std::stoi(cells[0]);
        // Takes off the quotes: "Identity" with its quotes is 10 characters, and the 8 from
        // position 1 are kept.
        r.name = cells[1].substr(1, cells[1].size() - 2);
        // Base 16 accepts the 0x prefix.
        r.id = std::stoull(cells[2], nullptr, 16);
        r.listener = cells[3] == "L";
        r.requests = parseIndices(cells[4]);
        r.responses = parseIndices(cells[5]);
        std::stringstream settings(cells[6]);
        std::string setting;
        // Splits a cell such as "NR, L=3" into nr = true and loopIndex = 3. An empty cell leaves
        // the defaults, and a setting not known here is passed over without a report, so a new
        // kind needs its own branch.
        while (std::getline(settings, setting, ','))
        {
            setting = trim(setting);
            if (setting == "NR")
                r.nr = true;
            else if (setting == "NS")
                r.ns = true;
            else if (setting.rfind("L=", 0) == 0)
                r.loopIndex = std::stoi(setting.substr(2));
        }
        r.handler = cells[7];
        rows.push_back(r);
    }
    return rows;
}

// Compares registered patterns with the templates their indices name, both the fixed bytes and the
// matching rules. The assertions in here leave only this helper, so the caller goes on with the
// rest of the row.
void expectPatterns(const std::vector<SysExMessage>& actual, const std::vector<int>& indices,
                    const std::string& what)
{
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(actual.size(), indices.size()) << what;
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const SysExMessage& expected = SysExTemplates.at(static_cast<size_t>(indices[i]));
        // A pattern that has matched holds the captured message: its wildcards filled
        // and any tail after them. Only the fixed bytes are the pattern.
        ASSERT_GE(actual[i].bytes.size(), expected.bytes.size()) << what << " pattern " << i;
        // Cuts off a captured tail: with a 10 byte template and a 14 byte capture, only the first
        // 10 bytes are kept. The length check above makes this range valid.
        std::vector<uint8_t> fixedBytes(actual[i].bytes.begin(),
                                        actual[i].bytes.begin() +
                                            static_cast<std::ptrdiff_t>(expected.bytes.size()));
        // Puts the template's own byte back at each wildcard, so the comparison below sees
        // differences in fixed bytes alone. The bounds test passes over wildcard positions that
        // lie beyond the template's stored bytes.
        for (const auto position : expected.wildcardPositions)
            if (static_cast<size_t>(position) < fixedBytes.size())
                fixedBytes[static_cast<size_t>(position)] = expected.bytes[static_cast<size_t>(position)];
        EXPECT_EQ(fixedBytes, expected.bytes) << what << " pattern " << i;
        // These fields decide how a message is matched, so equal bytes alone would not prove that
        // the right template was registered.
        EXPECT_EQ(actual[i].templateLength, expected.templateLength) << what << " pattern " << i;
        EXPECT_EQ(actual[i].wildcardPositions, expected.wildcardPositions) << what << " pattern " << i;
        EXPECT_EQ(actual[i].variableLength, expected.variableLength) << what << " pattern " << i;
        EXPECT_EQ(actual[i].isSysEx, expected.isSysEx) << what << " pattern " << i;
    }
}

// Gives the distance between two entries in units of Command, so the fourth entry of a list is at
// place 3. This means something only while both lie in the same contiguous storage.
long placeFrom(const Command* first, const Command* command)
{
    // Goes through integers because subtracting pointers into different arrays is undefined, and a
    // command registered in the wrong list would be just that case.
    const auto offset =
        static_cast<long>(reinterpret_cast<uintptr_t>(command) - reinterpret_cast<uintptr_t>(first));
    return offset / static_cast<long>(sizeof(Command));
}

// Maps the handler column to the member function that must be bound. Null stands for "none", but
// any other unlisted code gives it too, and the test then expects the command to have no handler.
DeviceHandlerBinding::Method familyMethod(const std::string& code)
{
    if (code == "Dev")
        return &QV::handleDeviceCommand;
    if (code == "FS")
        return &QV::handleFileSystemCommand;
    if (code == "FX")
        return &QV::handleEffectCommand;
    if (code == "Patch")
        return &QV::handlePatchCommand;
    if (code == "Lst")
        return &QV::handleListenerCommand;
    return nullptr;
}
} // namespace

// Walks the table once and checks every row against the command registered under its id. The texts
// in "what" name the row, since one loop covers them all.
TEST(DeviceCommandTable, EveryRowIsRegisteredInOrderWithItsPatternsSettingsAndHandler)
{
    const std::vector<ExpectedRow> table = parseTable();
    // Stops here when a line was lost in parsing, before front() is used and before places are
    // counted from an incomplete table.
    ASSERT_EQ(table.size(), 94u);

    // The device is a single shared instance, so its patterns may already hold messages captured
    // earlier; expectPatterns allows for that.
    QV& device = QV::getInstance();
    CommandManager& manager = device.getCommandManager();

    // Each list keeps its commands contiguously in registration order, so a command's
    // place in its list is its distance from the list's first entry.
    const Command* firstRequest = manager.findCommand(table.front().id);
    const Command* firstListener = nullptr;
    // Looks for the first listener row, number 36. If its command were not registered, the search
    // would go on to the next listener, and the check of each row below would still report the
    // absent one.
    for (const ExpectedRow& row : table)
        if (row.listener && firstListener == nullptr)
            firstListener = manager.findCommand(row.id);
    ASSERT_NE(firstRequest, nullptr);
    ASSERT_NE(firstListener, nullptr);

    // Counted apart because the table mixes the two lists: rows 36 and 37 are listeners at places
    // 0 and 1, while row 38 is again a request, at place 35.
    long requestCount = 0;
    long listenerCount = 0;
    for (const ExpectedRow& row : table)
    {
        const std::string what = "row " + std::to_string(row.row) + " \"" + row.name + "\"";
        const Command* found = manager.findCommand(row.id);
        // Ends the whole test, as everything below reads through this pointer.
        ASSERT_NE(found, nullptr) << what;
        const Command& command = *found;
        if (row.listener)
            EXPECT_EQ(placeFrom(firstListener, found), listenerCount++)
                << what << " is out of place in the listener list";
        else
            EXPECT_EQ(placeFrom(firstRequest, found), requestCount++)
                << what << " is out of place in the request list";

        EXPECT_EQ(command.name, row.name) << what;
        EXPECT_EQ(command.id, row.id) << what;
        expectPatterns(command.requests, row.requests, what + " requests");
        expectPatterns(command.responses, row.responses, what + " responses");

        // A command without reply patterns completes on its last request and sends them all at once.
        const bool noReply = row.responses.empty();
        // Both flags combine the settings with the absence of replies. Row 20 has NR and replies,
        // so noResponse and stepwise are both expected to be true; row 33 has NS and replies, so
        // both are false.
        EXPECT_EQ(command.noResponse, row.nr || noReply) << what;
        EXPECT_EQ(command.stepwise, !row.ns && !noReply) << what;
        EXPECT_EQ(command.loopIndex, row.loopIndex) << what;

        const DeviceHandlerBinding::Method expected = familyMethod(row.handler);
        // Rows without a handler must hold an empty one. The jump to the next row is needed
        // because there is no binding to inspect.
        if (expected == nullptr)
        {
            EXPECT_FALSE(static_cast<bool>(command.handler)) << what;
            continue;
        }
        // Yields a pointer only if the stored callable is exactly a DeviceHandlerBinding; a lambda
        // that calls the same method would give null and fail here. Registration therefore has to
        // keep using that type.
        const auto* binding = command.handler.target<DeviceHandlerBinding>();
        ASSERT_NE(binding, nullptr) << what;
        // The right method alone is not enough: the binding must also point at the instance whose
        // manager is being checked.
        EXPECT_EQ(binding->device, &device) << what;
        EXPECT_TRUE(binding->method == expected) << what << " handler " << row.handler;
    }
    // The two totals add up to the 94 rows. They also catch a row whose list letter was changed in
    // the text. A new command needs its row, the matching total and the row count above.
    EXPECT_EQ(requestCount, 68);
    EXPECT_EQ(listenerCount, 26);
}

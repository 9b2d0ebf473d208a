// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

// While a device thread replaces the record, a reader's copy is always one whole record,
// never the id of one and the texts of the other.
TEST(DeviceVersion, ReadersGetWholeRecordsWhileItIsReplaced)
{
    const FirmwareVersionRecord first{0x6E001A00, "1.00", "1.01", "0.30", false};
    const FirmwareVersionRecord second{0x6E001000, "2.20 long enough not to be inline", "2.21", "0.40",
                                       false};
    DeviceVersion version(first);

    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 200000; ++i)
                version.set(i % 2 == 0 ? second : first);
            done = true;
        });
    int mixed = 0;
    while (!done)
    {
        const FirmwareVersionRecord copy = version;
        const bool isFirst = copy.modelId == first.modelId && copy.modelVersion == first.modelVersion &&
                             copy.presetVersion == first.presetVersion &&
                             copy.panelVersion == first.panelVersion;
        const bool isSecond = copy.modelId == second.modelId && copy.modelVersion == second.modelVersion &&
                              copy.presetVersion == second.presetVersion &&
                              copy.panelVersion == second.panelVersion;
        if (!isFirst && !isSecond)
            ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);

    // The fields read and write like those of the record.
    version = FirmwareVersionRecord();
    EXPECT_EQ(version.modelId, 0u);
    EXPECT_EQ(version.modelVersion, "");
    version.modelId = 7;
    version.panelVersion = "0.50";
    const FirmwareVersionRecord copy = version;
    EXPECT_EQ(copy.modelId, 7u);
    EXPECT_EQ(copy.panelVersion, "0.50");
}

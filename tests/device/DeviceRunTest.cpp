// SPDX-License-Identifier: GPL-3.0-or-later
// What one run of the device keeps across connects ends with it.
#include "QVTestFixture.h"

namespace
{
class DeviceRunTest : public QVPedalTest
{
};
} // namespace

// A pedal found unplugged mid-transfer (a reconnect owed), a setting the pedal reported, its
// auto save held off and an explicit disconnect all outlive a connect on purpose; the device
// put at rest, as the fixtures and a new start of the window do, holds none of them, as a
// new process would not: the next test or window would otherwise meet them.
TEST_F(DeviceRunTest, ANewRunKeepsNothingOfTheLast)
{
    ASSERT_NO_FATAL_FAILURE(connectQuietGuitarPedal());
    QV& qv = device();
    ASSERT_TRUE(qv.storeGlobalSetting(15, 1));
    qv.autoSaveHeld = true;
    pedal->vanishPorts();
    ASSERT_TRUE(qv.arePedalPortsGone());
    ASSERT_TRUE(qv.isReconnectOwed());
    qv.disconnect();
    ASSERT_TRUE(qv.isEjected());

    returnDeviceToRest();

    EXPECT_FALSE(qv.isReconnectOwed());
    EXPECT_FALSE(qv.isEjected());
    EXPECT_EQ(qv.getGlobalSetting(15), 0);
    EXPECT_FALSE(qv.autoSaveHeld.load());
    EXPECT_FALSE(qv.started);
    EXPECT_EQ(qv.getState(), DeviceState::NoDevice);
}

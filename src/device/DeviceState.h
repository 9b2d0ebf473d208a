// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** The device's state number, read by every layer of the program.

    The values stay plain ints because the state travels as an int through the
    device's interface (getState, setState) and is stored in one atomic int.
    The port check starts no connect or disconnect while the state is Connecting,
    UpdatingEffects, PortsGone or RestoringDefaults. */
namespace DeviceState
{
enum : int
{
    NoDevice = 0,
    Connecting = 1,
    UpdatingEffects = 2,
    Connected = 3,
    Disconnected = 4,
    PortsGone = 5,
    Error = 6,
    RestoringDefaults = 7,
    UpdatingFirmware = 8
};

/** True in the states during which the port check must leave the device alone. */
inline bool blocksPortCheck(int state)
{
    return state == Connecting || state == UpdatingEffects || state == PortsGone ||
           state == RestoringDefaults;
}
} // namespace DeviceState

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Command;
class QV;

/** A command's handler: one of the device's reply-handler families bound to the device.

    A named callable rather than a lambda, so that the bound family stays visible
    through std::function::target (the command table's check relies on it). */
struct DeviceHandlerBinding
{
    using Method = bool (QV::*)(Command&, bool);

    QV* device = nullptr;
    Method method = nullptr;

    bool operator()(Command& command, bool isReply) const;
};

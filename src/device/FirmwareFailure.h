// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** Why a firmware update failed, in the kinds the update dialog tells the user apart.
    In every one but the last two nothing was installed: the pedal still runs its present
    firmware. In those two the whole file was handed over and the pedal did not confirm
    it: whether it installed it shows in the version it reports at its next connect. */
enum class FirmwareFailure
{
    none,           ///< no update failed
    download,       ///< the download did not come, or stopped
    damagedArchive, ///< what arrived is no usable archive, or its checksum does not match
    noUpdateFile,   ///< the archive holds no firmware file
    localFile,      ///< the unpacked file could not be written or read on this computer
    pedalStopped,   ///< the pedal stopped taking the data
    noRoom,         ///< the pedal has no room for the file
    unplugged,      ///< the pedal went during the update
    pedalRefused,   ///< the pedal refused or did not answer a step of the update
    unconfirmed,    ///< the pedal did not answer the close of the whole file
    unpluggedAtEnd  ///< the pedal went once it had the whole file
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

class EffectRecord;
class ServerConnection;

/** Fetching one effect's module and icons into the per-user folder (kind 0 of
    getLocalFolderPath), downloading them only when they are missing:

        module      <folder>/<base name>_<version>.kd2   from <download base>KDLF7_2/<base name>.zip
        KIC icon    <folder>/KIC/<iconFolder>/<icon>.KIC  from <iconUrl>/<icon>.zip
        colour icon <folder>/SVG/<icon>.svg              from <download base>ColorSvg/<icon>.zip

    The icon name is "IR" for impulse-response effects (category 0x1B) and the module's
    base name otherwise. Names from the server list are used only when they are plain
    names (isSafeServerName); anything else fails the fetch. One fetch at a time writes
    a given local file: effects that share an icon wait for each other, and the later
    one finds the file in place.

    None lets an exception out; failures leave their texts in the connection's error
    list and delete the local file so that the next attempt downloads it again. */

/** <folder>/<base name>_<version in decimal>.kd2. */
std::string makeKdlFileName(std::string baseName, uint64_t version);

/** The module present and parsed (or nothing to do for a pedal impulse response). */
bool fetchEffectModule(ServerConnection& connection, EffectRecord* record);

/** The KIC icon present or downloaded; "KIC file size error" for an empty one on disk. */
bool fetchEffectIcon(ServerConnection& connection, EffectRecord* record);

/** The colour icon present or downloaded. */
bool fetchEffectSvgIcon(ServerConnection& connection, EffectRecord* record);

/** The icon name of an effect of the given id and base name. */
std::string effectIconName(uint32_t effectId, const std::string& baseName);

/** Points the records' download threads at fetchEffectModule and fetchEffectSvgIcon of
    this connection. */
void installEffectDownloadHooks(ServerConnection& connection);

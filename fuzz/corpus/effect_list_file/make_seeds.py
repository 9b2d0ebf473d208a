#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tiny effect-list seeds: 4 bytes of effect id, then the list (26-byte rows)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def section(category, rows):
    out = b">>>\0" + struct.pack("<I", category) + bytes(18)
    for name, version, fav, active, eid in rows:
        out += name.encode().ljust(13, b"\0") + version.encode().ljust(4, b"\0")
        out += bytes([fav, active]) + struct.pack("<I", eid) + bytes(3)
    return out + b"<<<\0" + bytes(22)


seeds = {
    "empty_sections": struct.pack("<I", 0x02000020) + section(1, []) + section(2, []),
    "rows": struct.pack("<I", 0x02000021) + section(2, [("A.KD2", "1.00", 0, 1, 0x02000020),
                                                         ("B.KD2", "1.10", 1, 0, 0x02000030)]),
    "short_end": struct.pack("<I", 0x1B000010) + section(1, [("C.KD2", "1.0.", 0, 1, 0x01000010)])[:-22],
    "placeholder": struct.pack("<I", 0x05000040) + b">>>\0\x05\0\0\0" + bytes(18) + b"\xff" * 19
    + bytes([5, 0, 0, 0x40]) + b"\xff" * 3 + b"<<<\0",
}
for name, data in seeds.items():
    with open(os.path.join(here, name + ".bin"), "wb") as f:
        f.write(data)

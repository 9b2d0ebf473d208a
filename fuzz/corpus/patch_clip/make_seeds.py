#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the seed clip files from the clip layout: masks, 10-byte name, N, zero, L,
# N records of L / N bytes, M, M ids (little-endian).
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def clip(generation, models, name, records, ids):
    body = b"".join(records)
    out = struct.pack("<IQ", generation, models) + name.encode()[:10].ljust(10, b"\0")
    out += struct.pack("<BII", len(records), 0, len(body)) + body
    out += struct.pack("<B", len(ids)) + b"".join(struct.pack("<i", i) for i in ids)
    return out


seeds = {
    "two_positions.kpcd": clip(2, 1 << 26, "TwoFx", [bytes(range(24)), bytes(range(24, 48))], [0x07000050, 0x08000060]),
    "wide_effect.kpcd": clip(3, 1 << 25, "Wide", [b"\x01" * 24, b"\0" * 24], [0x0B000030, 1]),
    "empty.kpcd": clip(1, 1, "", [], []),
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)

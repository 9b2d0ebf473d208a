#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the patch-data seeds from the layout: header, text, position records, parameters."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(tag, data):
    data += b"\0" * (-len(data) % 4) if tag in (b"TXE1", b"TXJ1") else b""
    return tag + struct.pack("<I", len(data)) + data


def patch(gen, ids, chunks, name=b"Seed"):
    body = b"".join(chunks)
    head = b"PTCF" + b"\0\0\0\0" + struct.pack("<IIQ", gen, len(ids), 0x10) + b"\0\0"
    head += name.ljust(10, b"\0")[:10] + b"".join(struct.pack("<I", i) for i in ids)
    data = head + body
    return data[:4] + struct.pack("<I", len(data)) + data[8:]


def record(on, eid):
    bits = (1 if on else 0) | (eid << 1) | (0x123 << 30)
    return bits.to_bytes(24, "little")


ids = [0x01000010, 0x0B000002, 1]
edtb = chunk(b"EDTB", b"".join(record(True, i) for i in ids))
seeds = {
    "newer.kptc": patch(2, ids, [chunk(b"TXE1", b"Warm lead"), edtb, chunk(b"PRM2", bytes(range(32)))]),
    "older.kptc": patch(1, ids, [chunk(b"TXE1", b""), edtb, chunk(b"PPRM", bytes(range(12)))]),
    "japanese.kptc": patch(2, ids, [chunk(b"TXJ1", "音色".encode("cp932")), edtb]),
    "tag_name.kptc": patch(2, ids, [chunk(b"TXE1", b"EDTB\x10\0\0\0"), edtb], name=b"TXE1"),
}
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)

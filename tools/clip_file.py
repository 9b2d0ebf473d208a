# SPDX-License-Identifier: GPL-3.0-or-later
"""A clipboard clip file as the program writes it, with empty effect blocks."""
import struct


def clip(name, ids, model_mask=1 << 0x1A):
    blocks = b"".join(bytes(24) for _ in ids)
    data = struct.pack("<IQ", 0x3, model_mask) + name.encode()[:10].ljust(10, b"\0")
    data += bytes([len(ids)]) + bytes(4) + struct.pack("<I", len(blocks)) + blocks
    data += bytes([len(ids)]) + b"".join(struct.pack("<i", i) for i in ids)
    return data

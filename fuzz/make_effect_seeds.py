#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the small seed files for fuzz_effect_module and fuzz_bmp_image, laid out
byte by byte from the effect module and BMP formats."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def bmp(width, height, depth, rows, table=(), compression=0, masks=()):
    extra = b"".join(struct.pack("<I", m) for m in masks)
    extra += b"".join(struct.pack("<I", c) for c in table)
    offset = 54 + len(extra)
    body = extra + rows
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, depth, compression, len(rows), 2835, 2835, 0, 0)
    return header + info + body


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data


PARAMETERS = b'{"Parameters":[{"name":"Mix","explanation":"Wet","blackback":true,"pedal":false}]}'


def module(icon, english=True, prm=PARAMETERS):
    head = bytearray(136)
    head[0:4] = b"KDLF"
    struct.pack_into("<IQ", head, 12, 0x4, 0x3)
    head[24] = 7
    head[88] = 1
    struct.pack_into("<I", head, 96, 0x0B000123)
    head[100:104] = b"Hall"
    head[111:117] = b"REVERB"
    head[122:125] = bytes([10, 20, 30])
    struct.pack_into("<I", head, 132, len(icon))
    info = struct.pack("<I", 5) + bytes(12) + struct.pack("<f", 12.5) + bytes(4)
    if english:
        tail = chunk(b"TXE1", b"A warm hall.\0") + chunk(b"INFO", info) + chunk(b"PRME", prm)
    else:
        tail = chunk(b"TXJ1", b"\x83\x6e\x81\x5b\x83\x8b\0") + chunk(b"INFO", info) + chunk(b"PRMJ", prm)
    return bytes(head) + icon + tail + bytes(range(16))


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


one_bit = bmp(8, 8, 1, bytes([0x81, 0, 0, 0]) * 8, table=(0x00FFFFFF, 0))
write("bmp_image", "1bit.bmp", one_bit)
write("bmp_image", "4bit.bmp", bmp(3, 2, 4, bytes([0x12, 0x30, 0, 0]) * 2, table=tuple(range(16))))
write("bmp_image", "8bit.bmp", bmp(3, 2, 8, bytes([1, 2, 3, 0]) * 2, table=tuple(range(256))))
write("bmp_image", "16bit.bmp", bmp(3, 1, 16, bytes([0xFF, 0x7F, 0, 0x7C, 0x1F, 0, 0, 0])))
write("bmp_image", "16bit_fields.bmp",
      bmp(2, 1, 16, bytes([0x00, 0xF8, 0xE0, 0x07]), compression=3, masks=(0xF800, 0x07E0, 0x001F)))
write("bmp_image", "24bit.bmp", bmp(3, 2, 24, bytes(range(9)) + bytes(3) + bytes(range(9, 18)) + bytes(3)))
write("bmp_image", "32bit.bmp", bmp(2, 2, 32, bytes(range(16))))

write("effect_module", "english.kd2", module(one_bit))
write("effect_module", "japanese.kd2", module(b"", english=False))
# Parameter JSON nested far deeper than any module needs.
write("effect_module", "deep_parameters.kd2", module(b"", prm=b'{"Parameters":' + b"[" * 50000 + b"}"))

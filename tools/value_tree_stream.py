# SPDX-License-Identifier: GPL-3.0-or-later
"""The framework's value tree stream, as the program reads its lists: a type, its
properties, its children. Imported by the scripts that seed a home with such lists."""
import struct


def count(v):
    raw = []
    while v:
        raw.append(v & 255)
        v >>= 8
    return bytes([len(raw)] + raw)


def text(s):
    b = s.encode() + b"\0"
    return count(len(b) + 1) + b"\x05" + b


def number(i):
    return count(5) + b"\x01" + struct.pack("<i", i)


def node(kind, properties, children=()):
    out = kind.encode() + b"\0" + count(len(properties))
    for key, value in properties:
        out += key.encode() + b"\0" + value
    return out + count(len(children)) + b"".join(children)

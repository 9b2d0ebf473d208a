#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the content server's effect-module fixtures for the simulated pedal's models.

Writes below --out (the folder the content server serves below /download/):
  AllKDL7_2.lst                 the effect-module list, its addresses below --base
  KDLF7_2/<MODULE>.zip          one entry: the module file (.KD2)
  KIC/<folder>/<ICON>.zip       one entry: the KIC icon, for models with "KIC" icons
  ColorSvg/<ICON>.zip           one entry: the colour icon (.svg)
The module files are laid out byte by byte from the module format (136-byte header,
BMP icon, tagged chunks), not produced by the program. --missing also lists a module
that has no archive, --tag T appends T to every module name; --seeds DIR writes small fuzz seeds for the list and zip readers.
"""
import argparse
import io
import json
import os
import struct
import zipfile

GEN_NEW = 0x8  # generation 3: the newer pedals
GEN_OLD = 0x2  # generation 1

MODELS = [
    # id, name, icon kind, icon folder, generation mask, effects
    (0x6E001A00, "QV-G11", "KIC", "QVG11", GEN_NEW,
     ["COMP", "DRIVE", "HALL", "CHORUS", "PHASER", "DELAY", "FLANGER", "IRCAB1", "IRCAB2"]),
    (0x6E001900, "QV-B11", "svg", "ColorSvg", GEN_NEW, ["COMP", "BASSDRV", "HALL"]),
    (0x6E001000, "HVB-8", "KIC", "HVB8", GEN_NEW | GEN_OLD, ["COMP", "DRIVE", "DELAY"]),
    (0x6E000C00, "QV-G9", "svg", "ColorSvg", GEN_OLD, ["DRIVE", "OLDCHO"]),
]

# name -> (effect id, category, version text, colour)
EFFECTS = {
    "COMP": (0x01000010, "DYNAMICS", "1.00", (200, 40, 40)),
    "DRIVE": (0x02000020, "DRIVE", "1.10", (230, 120, 0)),
    "BASSDRV": (0x02000021, "DRIVE", "1.00", (230, 120, 0)),
    "HALL": (0x0B000030, "REVERB", "1.20", (40, 90, 220)),
    "CHORUS": (0x05000040, "MOD", "1.00", (40, 200, 120)),
    "OLDCHO": (0x05000041, "MOD", "1.00", (40, 200, 120)),
    "PHASER": (0x07000050, "MOD", "1.00", (40, 200, 160)),
    "DELAY": (0x08000060, "DELAY", "1.0.10", (120, 120, 220)),  # longer than the pedal's 4 characters
    "FLANGER": (0x09000070, "MOD", "1.00", (40, 160, 200)),
    "IRCAB1": (0x1B000010, "IR", "1.00", (90, 90, 90)),
    "IRCAB2": (0x1B000011, "IR", "1.00", (90, 90, 90)),
}


def model_bit(model_id):
    return 1 << ((model_id >> 8) & 0x3F)


def one_bit_bmp(size=8):
    """A 1-bit BMP: white, black top-left and bottom-right pixels."""
    row_bytes = (size + 31) // 32 * 4
    rows = bytearray(row_bytes * size)
    rows[(size - 1) // 8] |= 0x80 >> ((size - 1) % 8)  # first stored row = bottom row
    rows[row_bytes * (size - 1)] |= 0x80
    table = bytes([255, 255, 255, 0, 0, 0, 0, 0])
    offset = 14 + 40 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 1, 0, len(rows), 2835, 2835, 2, 0)
    return header + info + table + bytes(rows)


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data


def module_file(name, generation_mask, model_mask):
    effect_id, category, _, colour = EFFECTS[name]
    icon = one_bit_bmp()
    header = bytearray(136)
    header[0:4] = b"KDLF"
    struct.pack_into("<I", header, 12, generation_mask)
    struct.pack_into("<Q", header, 16, model_mask)
    for bit in range(64):
        if (model_mask >> bit) & 1:
            header[24 + bit] = 1
    header[88] = 1
    struct.pack_into("<I", header, 96, effect_id)
    header[100:100 + min(11, len(name))] = name.encode()[:11]
    header[111:111 + min(11, len(category))] = category.encode()[:11]
    header[122:125] = bytes(colour)
    struct.pack_into("<I", header, 132, len(icon))
    params = {"Parameters": [
        {"name": "Level", "explanation": "Output level", "blackback": False, "pedal": False},
        {"name": "Tone", "explanation": "Brightness", "blackback": True, "pedal": True},
    ]}
    info = struct.pack("<IIIIf", 1, 0, 0, 0, 12.5)
    body = (chunk(b"TXE1", ("%s effect\0" % name).encode())
            + chunk(b"TXJ1", ("%s effect (ja)\0" % name).encode())
            + chunk(b"INFO", info)
            + chunk(b"PRME", json.dumps(params).encode())
            + chunk(b"PRMJ", json.dumps(params).encode()))
    return bytes(header) + icon + body


def zip_one(path, entry_name, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(entry_name, data)


def icon_name(name, tag=""):
    return "IR" if (EFFECTS[name][0] >> 24) == 0x1B else name + tag


def build(out, base, missing, tag=""):
    base = base if base.endswith("/") else base + "/"
    masks = {}
    generations = {}
    for model_id, _, _, _, gen, effects in MODELS:
        for e in effects:
            masks[e] = masks.get(e, 0) | model_bit(model_id)
            generations[e] = generations.get(e, 0) | gen

    for name in EFFECTS:
        if name in masks:
            zip_one(os.path.join(out, "KDLF7_2", name + tag + ".zip"), name + tag + ".KD2",
                    module_file(name, generations[name], masks[name]))
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">'
                   '<rect width="16" height="16" fill="#%02x%02x%02x"/></svg>' % EFFECTS[name][3])
            zip_one(os.path.join(out, "ColorSvg", icon_name(name, tag) + ".zip"), icon_name(name, tag) + ".svg", svg)

    models = []
    for model_id, model_name, kind, folder, _, effects in MODELS:
        icon_url = base + ("KIC/" + folder if kind == "KIC" else folder)
        if kind == "KIC":
            for e in effects:
                kic = b"KIC1" + bytes(range(60)) + icon_name(e, tag).encode()
                zip_one(os.path.join(out, "KIC", folder, icon_name(e, tag) + ".zip"), icon_name(e, tag) + ".KIC", kic)
        listed = [{"fileName": e + tag + ".KD2", "typename": e.title(), "version": EFFECTS[e][2],
                   "type": "%08X" % EFFECTS[e][0]} for e in effects]
        if missing and model_id == 0x6E001A00:
            listed.append({"fileName": "MISSING" + tag + ".KD2", "typename": "Missing", "version": "1.00",
                           "type": "04000099"})
        models.append({"modelId": "%08X" % model_id, "modelName": model_name,
                       "jpegImage": base + "images/" + model_name + ".jpg", "editor": True, "patch": True,
                       "coloricon_url": icon_url, "coloricon_extension": kind, "ir_processload": 2.5,
                       "effects": listed})
    with open(os.path.join(out, "AllKDL7_2.lst"), "w", encoding="utf-8") as f:
        json.dump({"kdl_url": base + "KDLF7_2/", "models": models}, f, indent=1)
        f.write("\n")


def seeds(folder):
    lists = os.path.join(folder, "effect_module_list")
    zips = os.path.join(folder, "zip_archive")
    os.makedirs(lists, exist_ok=True)
    os.makedirs(zips, exist_ok=True)
    small = {"kdl_url": "x", "models": [
        {"modelId": "6E001A00", "modelName": "QV-G11", "coloricon_url": "https://h/KIC/A/",
         "coloricon_extension": "KIC", "ir_processload": 2.5, "editor": True,
         "effects": [{"fileName": "A.KD2", "typename": "A", "version": "1.0.10", "type": "1B000010"},
                     {"fileName": "B.KD2", "version": "2", "type": "80000000"}]},
        {"modelId": "zz", "modelName": "bad"}, {"modelId": "0x6E001A00", "modelName": "dup"}]}
    with open(os.path.join(lists, "list.json"), "w") as f:
        json.dump(small, f)
    with open(os.path.join(lists, "no_models.json"), "w") as f:
        f.write('{"kdl_url":"x","models":{}}')
    for name, entries in (("one.zip", [("A.KD2", b"abc")]),
                          ("several.zip", [("sub/a.kd2", b"a"), ("p\\q\\c.kd2", b"c"), ("d/", b""), ("._x", b"x")]),
                          ("hostile.zip", [("../evil.kd2", b"e"), ("/abs.kd2", b"e")])):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
            for entry, data in entries:
                z.writestr(entry, data)
        with open(os.path.join(zips, name), "wb") as f:
            f.write(buf.getvalue())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", help="folder served below /download/")
    parser.add_argument("--base", default="http://127.0.0.1:8765/download/", help="the server's download base")
    parser.add_argument("--missing", action="store_true", help="also list a module without an archive")
    parser.add_argument("--tag", default="", help="appended to every module name (keeps test runs apart)")
    parser.add_argument("--seeds", help="write fuzz seeds into this corpus folder")
    args = parser.parse_args()
    if args.out:
        build(args.out, args.base, args.missing, args.tag)
    if args.seeds:
        seeds(args.seeds)


if __name__ == "__main__":
    main()

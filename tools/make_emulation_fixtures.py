#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the binary emulation fixtures of the content server for the emulatable models.

Writes below --out (the folder the content server serves below /download/), next to the
committed HVB/EmulatableModel7_1.lst and HVB/<model>_MODEL.ksp identity files:
  HVB/<model>.jpg            the model's picture (tools/content/images/<model>.jpg, drawn
                             by tools/draw_model_pictures.py), or a tiny one without it
  HVB/<model>_AllPatch.zip   one entry: <model>_AllPatch.bin, the initial patches, every
                             patch exactly the model's patch size, concatenated
--base sets the server's download base in the committed emulatable-model and news lists
below --out, which name the default one (http://127.0.0.1:8765/download/).
Each patch is patch data as the emulator pedal stores it for that model ("PTCF" header,
the two comments, one "EDTB" record per position, "PPRM"), named "<model> #NNN" without
the "QV-" (names hold 10 bytes), with a few of the pedal's factory effects in varying
order, a double-width one in every third patch, and zero padding to the patch size.
--seeds DIR writes small fuzz seeds for the emulatable-model and news list readers.
"""
import argparse
import binascii
import io
import json
import os
import struct
import zipfile

# name, model id, patch count, patch size in bytes
MODELS = [
    ("QV-G9", 0x6E000C00, 50, 400),
    ("QV-G11", 0x6E001A00, 100, 512),
    ("QV-B11", 0x6E001900, 60, 512),
]

# The emulator pedal itself: its patches keep its own layout whichever model it takes on
# (generation 1, nine positions) and name it beside the emulated model.
EMULATOR_ID = 0x6E001000
POSITIONS = 9
GENERATION_MASK = 0x1
# The effects the simulated pedal has installed (tools/simpedal/SimulatedPedalFactoryEffects.cpp).
EFFECT_POOL = [0x01000010, 0x02000020, 0x0B000030, 0x05000040, 0x07000050, 0x08000060, 0x09000070]
DOUBLE_WIDTH_CONTINUATION = 1
REVERB_CATEGORY = 0x0B
# Field widths of the bit-packed records, in field order.
EDTB_WIDTHS = [1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1]
PPRM_WIDTHS = [9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4]

COMMITTED_BASE = "http://127.0.0.1:8765/download/"
LISTS_WITH_ADDRESSES = [os.path.join("HVB", "EmulatableModel7_1.lst"),
                        os.path.join("news", "QV3Newsnav_e.txt"), os.path.join("news", "QV3Newsnav_j.txt")]

TINY_JPEG = binascii.unhexlify(
    "ffd8ffe000104a46494600010100000100010000ffdb004300100b0c0e0c0a100e0d0e1211101318281a181616183123251d283a333d3c3933383740485c4e404457453738506d51575f626768673e4d71797064785c656763ffdb0043011112121815182f1a1a2f634238426363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363636363ffc00011080004000403012200021101031101ffc4001500010100000000000000000000000000000005ffc40014100100000000000000000000000000000000ffc4001501010100000000000000000000000000000405ffc40014110100000000000000000000000000000000ffda000c03010002110311003f009a02d00fffd9")


def model_picture(name):
    drawn = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content", "images", name + ".jpg")
    if os.path.exists(drawn):
        with open(drawn, "rb") as f:
            return f.read()
    return TINY_JPEG


def model_bit(model_id):
    return 1 << ((model_id >> 8) & 0x3F)


def pack_bit_fields(values, widths, byte_count):
    """Consecutive little-endian bit fields, the first field in the lowest bits."""
    packed, shift = 0, 0
    for value, width in zip(values, widths):
        packed |= (value & ((1 << width) - 1)) << shift
        shift += width
    return packed.to_bytes(byte_count, "little")


def chunk(tag, data):
    return tag + len(data).to_bytes(4, "little") + data


def padded_text(text):
    data = text.encode("ascii")
    return data + bytes(-len(data) % 4)


def patch_data(name, comment, model_mask, effects, params):
    """One patch: effects holds (effect id, on) per position, params the "PPRM" values."""
    header = (struct.pack("<III", GENERATION_MASK, len(effects), model_mask & 0xFFFFFFFF)
              + struct.pack("<I", model_mask >> 32) + bytes(2)
              + name.encode("ascii")[:10].ljust(10, b"\0")
              + b"".join(struct.pack("<I", effect_id) for effect_id, _ in effects))
    records = b"".join(pack_bit_fields([1 if on else 0, effect_id] + position_params, EDTB_WIDTHS, 24)
                       for (effect_id, on), position_params in zip(effects, params["positions"]))
    body = (header + chunk(b"TXE1", padded_text(comment)) + chunk(b"TXJ1", padded_text(comment))
            + chunk(b"EDTB", records) + chunk(b"PPRM", pack_bit_fields(params["patch"], PPRM_WIDTHS, 12)))
    return b"PTCF" + struct.pack("<I", 8 + len(body)) + body


def model_patch(model_name, model_id, index, size):
    """The index-th initial patch of the model, zero padded to its patch size."""
    effects = [(0, False)] * POSITIONS
    positions = [[0] * 19 for _ in range(POSITIONS)]
    p = 0
    for e in range(1 + index % 4):
        effects[p] = (EFFECT_POOL[(index + e) % len(EFFECT_POOL)], (index + e) % 2 == 0)
        positions[p] = [(index * 7 + e * 3 + k) % 100 for k in range(19)]
        p += 1
        if index % 3 == 0 and e == 0:
            effects[p] = (DOUBLE_WIDTH_CONTINUATION, False)
            p += 1
    patch_params = [0] * 12
    patch_params[7] = 60 + index % 40  # level
    patch_params[8:12] = [0, 1, 2, 3]  # footswitch window
    for q, (effect_id, _) in enumerate(effects):
        if effect_id >> 24 == REVERB_CATEGORY:
            patch_params[3] |= 1 << q
    name = "%s #%03d" % (model_name.replace("QV-", ""), index + 1)
    data = patch_data(name, "%s initial patch %d" % (model_name, index + 1),
                      model_bit(EMULATOR_ID) | model_bit(model_id), effects,
                      {"positions": positions, "patch": patch_params})
    assert len(data) <= size, "a patch of %s is larger than its patch size" % model_name
    return data + bytes(size - len(data))


def patch_bytes(name, model_id, count, size):
    return b"".join(model_patch(name, model_id, index, size) for index in range(count))


def zip_one(entry_name, data):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(entry_name, data)
    return buffer.getvalue()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def rebase_lists(out, base):
    base = base if base.endswith("/") else base + "/"
    for relative in LISTS_WITH_ADDRESSES:
        path = os.path.join(out, relative)
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(COMMITTED_BASE, base))


def write_seeds(folder):
    emulatable = os.path.join(folder, "emulatable_model_list")
    news = os.path.join(folder, "news_list")
    model = {"modelId": "0x6E000C00", "modelName": "QV-G9", "jpegImage": "http://h/HVB/a.jpg",
             "identityInfo": "http://h/HVB/a.ksp", "allPatch": "http://h/HVB/a.zip"}
    write(os.path.join(emulatable, "one_model.json"), json.dumps({"models": [model]}).encode())
    write(os.path.join(emulatable, "bad_entries.json"),
          json.dumps({"models": [{"modelId": "zz"}, {"modelId": "6E001000", "modelName": "../x"}, 7]}).encode())
    write(os.path.join(emulatable, "not_json.txt"), b"{\"models\": [")
    write(os.path.join(news, "one_model.json"), json.dumps({"models": [{
        "modelId": "6E001000", "modelName": "HVB-8", "LatestUpdate": [{"date": "d", "url": "u"}],
        "CreatorPatches": [{"name": "c", "url": "cu"}], "FactoryPatches": []}]}).encode())
    write(os.path.join(news, "odd_shapes.json"),
          json.dumps({"models": [3, {"LatestUpdate": [], "CreatorPatches": "x"}]}).encode())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "content"))
    parser.add_argument("--base", default=COMMITTED_BASE, help="the server's download base")
    parser.add_argument("--seeds", default="", help="folder for the fuzz seed folders")
    args = parser.parse_args()

    for name, model_id, count, size in MODELS:
        hvb = os.path.join(args.out, "HVB")
        write(os.path.join(hvb, name + ".jpg"), model_picture(name))
        write(os.path.join(hvb, name + "_AllPatch.zip"),
              zip_one(name + "_AllPatch.bin", patch_bytes(name, model_id, count, size)))
    if args.base != COMMITTED_BASE:
        rebase_lists(args.out, args.base)
    if args.seeds:
        write_seeds(args.seeds)


if __name__ == "__main__":
    main()

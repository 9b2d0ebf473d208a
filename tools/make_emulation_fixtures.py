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
Each patch is a recognisable stand-in ("<model> #NNN", zero padded): tests that need
patches the pedal can parse build their own archive from the patch format.
--seeds DIR writes small fuzz seeds for the emulatable-model and news list readers.
"""
import argparse
import binascii
import io
import json
import os
import zipfile

# name, patch count, patch size in bytes
MODELS = [
    ("QV-G9", 50, 400),
    ("QV-G11", 100, 512),
    ("QV-B11", 60, 512),
]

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


def patch_bytes(name, count, size):
    out = bytearray()
    for index in range(count):
        label = ("%s #%03d" % (name, index)).encode("ascii")
        out += label + bytes(size - len(label))
    return bytes(out)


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

    for name, count, size in MODELS:
        hvb = os.path.join(args.out, "HVB")
        write(os.path.join(hvb, name + ".jpg"), model_picture(name))
        write(os.path.join(hvb, name + "_AllPatch.zip"),
              zip_one(name + "_AllPatch.bin", patch_bytes(name, count, size)))
    if args.base != COMMITTED_BASE:
        rebase_lists(args.out, args.base)
    if args.seeds:
        write_seeds(args.seeds)


if __name__ == "__main__":
    main()

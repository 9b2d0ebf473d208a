#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes a session's content server offer newer firmware for the guitar pedal.

    tools/offer_firmware.py <content folder> <firmware size in bytes>

The size sets how long the update runs on the simulated pedal.
"""
import json
import os
import sys
import zipfile


def main():
    root, size = sys.argv[1], int(sys.argv[2])
    path = os.path.join(root, "ModelVersion7_2.lst")
    with open(path) as f:
        models = json.load(f)
    for m in models["models"]:
        if m["modelId"] == "6E001A00":
            m["modelVersion"], m["update"] = "9.00", True
    with open(path, "w") as f:
        json.dump(models, f)
    os.makedirs(os.path.join(root, "FirmwareUpdate"), exist_ok=True)
    with zipfile.ZipFile(os.path.join(root, "FirmwareUpdate", "QV-G11.zip"), "w") as z:
        z.writestr("QV-G11.KUF", bytes((i * 31 + 7) & 0xFF for i in range(size)))


if __name__ == "__main__":
    main()

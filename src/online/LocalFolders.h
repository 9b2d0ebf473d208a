// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

/** The per-user folder of a kind, ending in the path separator; not created.
    0 (and any unknown kind): application data "QV"; 1: Documents
    "KEST Quorvel/HVB-8PatchBackup"; 2: application data "QV3". */
std::string getLocalFolderPath(int kind);

/** The text after the last '\' or '/'; the whole text without either; empty when the
    text is empty or ends in a separator. */
std::string getLastPathComponent(std::string path);

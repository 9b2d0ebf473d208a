// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class PatchPoolComponent;

/** The import of the older pool's folders ("PatchGroup" with its groups and single files,
    "PatchBackup" with its backups, and loose files) into the patch pool, once, at the
    pool's first load. Only what went into the pool is removed from there, once every
    import has ended; anything else (notes, unreadable files) stays where it was, and so do
    the folders that hold it. No part of the import can be undone. */
class PatchPoolLegacyImport
{
public:
    static void run(PatchPoolComponent& pool);
};

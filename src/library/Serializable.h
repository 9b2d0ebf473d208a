// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** A pool that keeps its tree in a database file. */
class Serializable
{
public:
    /** Writes the pool's tree to its database file. */
    virtual void serialize() = 0;
    /** Reads the database file into the pool's tree, or starts an empty pool. */
    virtual void deserialize() = 0;

protected:
    ~Serializable() = default;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ValueTreeStreamCheck.h"

#include <cstdint>

namespace
{
/** Walks the stream as the framework's reader would, checking each count against the
    bytes left before anything is read. */
class TreeStreamCheck
{
public:
    // Walks a serialised ValueTree without building it. The methods share one cursor, p, which
    // only moves forward, and one limit, end. tree reads a type name, counted name and value
    // pairs, then counted children through itself; the first false ends the whole walk.
    TreeStreamCheck(const uint8_t* begin, const uint8_t* stop) : p(begin), end(stop) {}

    bool wholeTree() { return tree(0); }

private:
    // Trees and arrays share this limit, which bounds the recursion: depth 32 passes, 33 fails.
    static constexpr int maxDepth = 32;

    bool string(bool mayBeEmpty)
    {
        const uint8_t* start = p;
        while (p < end && *p != 0)
            ++p;
        if (p == end)
            return false;
        // Steps past the zero, so the length below includes it: "a" gives 2 and an empty string 1.
        ++p;
        return mayBeEmpty || p - start > 1;
    }

    // Reads a size byte, with the sign in its top bit, then that many little-endian bytes. 02 2C
    // 01 gives 0x012C = 300, accepted only if at least 300 bytes follow.
    bool count(int64_t& value)
    {
        if (p >= end)
            return false;
        const uint8_t sizeByte = *p++;
        const int n = sizeByte & 0x7f;
        // More than four bytes would shift beyond the 32 bits of v.
        if (n > 4 || end - p < n)
            return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        p += n;
        value = (sizeByte & 0x80) != 0 ? -static_cast<int64_t>(static_cast<int32_t>(v))
                                       : static_cast<int64_t>(static_cast<int32_t>(v));
        // Each counted item takes at least one byte, so a count above the bytes left cannot be
        // met. This also bounds the loops and keeps p + size within end.
        return value >= 0 && value <= end - p;
    }

    bool value(int depth)
    {
        int64_t size = 0;
        if (!count(size) || depth > maxDepth)
            return false;
        // A void value is just a zero size, with no marker byte to read.
        if (size == 0)
            return true;
        const uint8_t* stop = p + size;
        const uint8_t marker = *p++;
        const int64_t payload = stop - p;
        switch (marker)
        {
        case 1: // int
        case 4: // double
        case 6: // int64
            if (payload != (marker == 1 ? 4 : 8))
                return false;
            p = stop;
            return true;
        case 2: // true
        case 3: // false
        case 9: // undefined
            return payload == 0;
        case 5: // string
        case 8: // binary
            // The content is skipped unread; the size alone decides where the next item starts.
            p = stop;
            return true;
        case 7: // array
        {
            const uint8_t* outerEnd = end;
            // Items must stay inside the array's own size even when more stream follows, and must
            // fill it exactly. The outer limit is put back on success and failure alike.
            end = stop;
            int64_t items = 0;
            bool ok = count(items);
            for (int64_t i = 0; ok && i < items; ++i)
                ok = value(depth + 1);
            ok = ok && p == stop;
            end = outerEnd;
            return ok;
        }
        default:
            return false;
        }
    }

    bool tree(int depth)
    {
        if (depth > maxDepth || !string(false))
            return false;
        int64_t properties = 0;
        if (!count(properties))
            return false;
        for (int64_t i = 0; i < properties; ++i)
            if (!string(false) || !value(depth))
                return false;
        int64_t children = 0;
        if (!count(children))
            return false;
        for (int64_t i = 0; i < children; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    const uint8_t* p;
    const uint8_t* end;
};
} // namespace

bool isWellFormedValueTreeStream(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return TreeStreamCheck(bytes, bytes + size).wholeTree();
}

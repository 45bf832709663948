// Strip counting and conversion to triangle lists, one template over the index widths.
#include "Runtime/Math/StripConversion.h"

namespace
{
    // Must reject the same triangles as Convert, because Append sizes its output from this count
    // and Convert writes without a bound.
    template<typename In>
    uint32_t CountTriangles(const In* strip, uint32_t count)
    {
        if (count < 3)
            return 0;
        uint32_t triangles = 0;
        // Written as k + 2 < count, not k < count - 2, which would wrap for short strips without
        // the check above.
        for (uint32_t k = 0; k + 2 < count; ++k)
        {
            const In a = strip[k], b = strip[k + 1], c = strip[k + 2];
            if (a != b && a != c && b != c)
                ++triangles;
        }
        return triangles;
    }

    // Writes three indices for each non-degenerate triangle, so out needs room for 3 x
    // CountTriangles entries. For 0 1 2 2 3 4, positions 1 and 2 repeat an index and are skipped,
    // leaving 0 1 2 and 3 2 4. The result is 4, the positions visited, although two triangles were
    // written.
    template<typename In, typename Out>
    uint32_t Convert(const In* strip, uint32_t count, Out* out)
    {
        if (count < 3)
            return count;
        for (uint32_t k = 0; k + 2 < count; ++k)
        {
            const In a = strip[k], b = strip[k + 1], c = strip[k + 2];
            // Degenerate triangles write nothing but still alternate the winding.
            if (a == b || a == c || b == c)
                continue;
            // The parity comes from the strip position, not from the number of triangles written,
            // so skipped positions keep later windings right.
            if (k & 1u)
            {
                *out++ = static_cast<Out>(b);
                *out++ = static_cast<Out>(a);
            }
            else
            {
                *out++ = static_cast<Out>(a);
                *out++ = static_cast<Out>(b);
            }
            *out++ = static_cast<Out>(c);
        }
        return count - 2;
    }

    // Returns what Convert returns, not the number of indices added; callers find that from the
    // change in size.
    template<typename In, typename Out>
    uint32_t Append(const In* strip, uint32_t count, dynamic_array<Out>& triangles)
    {
        const size_t oldSize = triangles.size();
        const uint32_t added = CountTriangles(strip, count) * 3u;
        triangles.resize_initialized(oldSize + added, Out(0));
        // The data pointer is fetched after the resize, which may have moved the storage.
        return Convert(strip, count, triangles.data() + oldSize);
    }
}

uint32_t CountTrianglesInStrip(const uint16_t* strip, uint32_t count) { return CountTriangles(strip, count); }
uint32_t CountTrianglesInStrip32(const uint32_t* strip, uint32_t count) { return CountTriangles(strip, count); }

// The output type is deduced from the pointer; 16-bit indices widen to 32 bits without change.
uint32_t StripToTriangles16(const uint16_t* strip, uint32_t count, uint32_t* outTriangles) { return Convert(strip, count, outTriangles); }
uint32_t StripToTriangles32(const uint32_t* strip, uint32_t count, uint32_t* outTriangles) { return Convert(strip, count, outTriangles); }
uint32_t StripToTriangles16To16(const uint16_t* strip, uint32_t count, uint16_t* outTriangles) { return Convert(strip, count, outTriangles); }

uint32_t AppendStripAsTriangles16(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& triangles) { return Append(strip, count, triangles); }
uint32_t AppendStripAsTriangles16To32(const uint16_t* strip, uint32_t count, dynamic_array<uint32_t>& triangles) { return Append(strip, count, triangles); }
uint32_t AppendStripAsTriangles32(const uint32_t* strip, uint32_t count, dynamic_array<uint32_t>& triangles) { return Append(strip, count, triangles); }

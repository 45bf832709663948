// Vertex welding through a hash of the positions' bit patterns with one chain per bucket.
#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    inline uint32_t FloatBits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    inline uint32_t HashPosition(const Vector3f& p)
    {
        uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7FFFFFFFu;
        return h ^ (h >> 12) ^ (h >> 22);
    }

    inline bool SamePosition(const Vector3f& a, const Vector3f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    remap.resize_uninitialized(n);

    // Renumbering an out-of-range index would read past remap.
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= n)
        {
            for (size_t v = 0; v < n; ++v)
                remap[v] = static_cast<int32_t>(v);
            ErrorString("WeldVertexPositions: triangle index out of range of the vertex count");
            return false;
        }
    }

    size_t bucketCount = 1;
    while (bucketCount < n)
        bucketCount <<= 1;
    int32_t* table = static_cast<int32_t*>(KAVRI_MALLOC(kMemTempAlloc, (bucketCount + n) * sizeof(int32_t)));
    if (table == nullptr)
    {
        for (size_t v = 0; v < n; ++v)
            remap[v] = static_cast<int32_t>(v);
        return false;
    }
    int32_t* heads = table;
    int32_t* links = table + bucketCount;
    for (size_t b = 0; b < bucketCount; ++b)
        heads[b] = -1;

    const uint32_t mask = static_cast<uint32_t>(bucketCount - 1);
    int32_t count = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        uint32_t bucket = HashPosition(p) & mask;
        int32_t match = -1;
        for (int32_t j = heads[bucket]; j != -1; j = links[j])
        {
            if (SamePosition(positions[j], p))
            {
                match = j;
                break;
            }
        }
        if (match != -1)
        {
            remap[i] = match;
            continue;
        }
        remap[i] = count;
        positions[count] = p;
        links[count] = heads[bucket];
        heads[bucket] = count;
        ++count;
    }
    KAVRI_FREE(kMemTempAlloc, table);

    if (static_cast<size_t>(count) == n)
        return false;
    positions.resize_uninitialized(static_cast<size_t>(count));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint32_t>(remap[indices[i]]);
    return true;
}

// Exact position welding through a hash of the positions' bit patterns with one chain per
// bucket, and tolerance welding over every channel through a sorted projection.
#include "Runtime/Math/VertexWelding.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Copies the bytes because reading a float through an integer pointer would break the aliasing
    // rules.
    inline uint32_t FloatBits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    inline uint32_t HashPosition(const Vector3f& p)
    {
        // The multipliers are odd, so a changed sign bit alters the wrapped sum only in bit 31,
        // which the mask clears. Positive and negative zero, equal under SamePosition, therefore
        // reach the same bucket.
        uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7FFFFFFFu;
        // Folds high bits down because the bucket comes from the low ones: 1.0f has 23 zero bits
        // at the bottom, and small whole numbers would otherwise crowd into few buckets.
        return h ^ (h >> 12) ^ (h >> 22);
    }

    // Float comparison treats the two zeros as equal and a NaN as different from everything, so a
    // vertex with a NaN is never merged.
    inline bool SamePosition(const Vector3f& a, const Vector3f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    // Indices are checked before anything is compacted, so a failure leaves positions and indices
    // untouched. The identity remap keeps the output meaningful on that path.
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

    // A power of two allows masking instead of a division: 5 vertices give 8 buckets and the mask
    // 7. With no vertices there is still one bucket.
    size_t bucketCount = 1;
    while (bucketCount < n)
        bucketCount <<= 1;
    // One block holds the bucket heads followed by a link per possible kept vertex, so a single
    // free releases both.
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
        // Chains hold new indices, so positions[j] reads the part already compacted.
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
        // Compacting in place works because count never exceeds i: no position is overwritten
        // before it is read. While all are distinct, count equals i and each write stores the same
        // value back.
        positions[count] = p;
        links[count] = heads[bucket];
        heads[bucket] = count;
        ++count;
    }
    KAVRI_FREE(kMemTempAlloc, table);

    // No duplicates means that remap is the identity and the indices need no renumbering.
    if (static_cast<size_t>(count) == n)
        return false;
    positions.resize_uninitialized(static_cast<size_t>(count));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint32_t>(remap[indices[i]]);
    return true;
}

// Tolerance welding: vertices sorted by their positions' projection onto one direction, so that
// only vertices whose projections lie within the position tolerance are compared. This file is
// built without multiply-add contraction so that the keys are the same on every build.
namespace
{
    enum : int32_t
    {
        kWeldFormatFloat = 0,
        kWeldFormatColor = 2,
        kWeldFormatSNorm8 = 4,
    };

    struct WeldSortEntry
    {
        float key;
        uint32_t index;
        // Not-a-number keys go last so that the order stays strict.
        bool operator<(const WeldSortEntry& o) const
        {
            const bool nan = key != key;
            const bool otherNan = o.key != o.key;
            // A number sorts before a NaN, and two NaN keys are ordered by index. Plain
            // comparisons would call a NaN equivalent to every key and break the ordering
            // std::sort requires.
            if (nan || otherNan)
                return nan != otherNan ? otherNan : index < o.index;
            return key < o.key || (key == o.key && index < o.index);
        }
    };

    struct WeldGroup
    {
        uint32_t smallestIndex;
        uint32_t group;
        bool operator<(const WeldGroup& o) const
        {
            return smallestIndex < o.smallestIndex || (smallestIndex == o.smallestIndex && group < o.group);
        }
    };

    inline float LoadFloat(const uint8_t* p)
    {
        float value;
        memcpy(&value, p, sizeof(value));
        return value;
    }

    // Both factors are widened before multiplying so that large meshes do not overflow 32 bits.
    // The stride is in bytes.
    inline const uint8_t* ElementOf(const WeldChannel& channel, uint32_t vertex)
    {
        return static_cast<const uint8_t*>(channel.data) + static_cast<size_t>(vertex) * static_cast<size_t>(channel.stride);
    }

    // True when no compared channel tells the two vertices apart. Channel 0 is tested here too,
    // because closeness of the sort keys does not prove closeness of the positions.
    bool ChannelsMatch(const dynamic_array<WeldChannel>& channels, uint32_t a, uint32_t b)
    {
        for (size_t c = 0; c < channels.size(); ++c)
        {
            const WeldChannel& channel = channels[c];
            const uint8_t* pa = ElementOf(channel, a);
            const uint8_t* pb = ElementOf(channel, b);
            if (channel.format == kWeldFormatFloat)
            {
                float sum = 0.0f;
                for (int32_t d = 0; d < channel.dimension; ++d)
                {
                    const float diff = LoadFloat(pa + d * 4) - LoadFloat(pb + d * 4);
                    // Sums over the channel, so the tolerance bounds the Euclidean distance rather
                    // than each component, and a distance equal to it still matches.
                    sum += diff * diff;
                }
                // Written so that a not-a-number component never matches.
                if (!(sum <= channel.tolerance * channel.tolerance))
                    return false;
            }
            else if (channel.format == kWeldFormatColor || channel.format == kWeldFormatSNorm8)
            {
                // Byte formats must be identical over their dimension bytes; their tolerance is
                // not read.
                if (memcmp(pa, pb, static_cast<size_t>(channel.dimension)) != 0)
                    return false;
            }
            else
                ErrorString("Unsupported channel type in WeldVertices");
        }
        return true;
    }
}

// For a unit direction, two projections differ by no more than the distance between the points, up
// to rounding, so vertices farther apart in key than the tolerance need no comparison. The
// additions run in a fixed order because the rounded result depends on it.
float WeldSortKey(float x, float y, float z)
{
    const float xy = x * 0.5546361f + y * 0.5866002f;
    return xy + z * 0.5901517f;
}

void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& out)
{
    // Checked before out is touched; the sort below reads twelve bytes of channel 0 per vertex as
    // three floats.
    if (channels.empty() || channels[0].format != kWeldFormatFloat || channels[0].dimension != 3)
    {
        ErrorString("WeldVertices expects float3 positions as first channel");
        return;
    }

    const WeldChannel& positions = channels[0];
    dynamic_array<WeldSortEntry> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const uint8_t* p = ElementOf(positions, i);
        sorted[i].key = WeldSortKey(LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8));
        sorted[i].index = i;
    }
    // The keys are total (ties by index), so the order does not depend on the sort's stability.
    std::sort(sorted.begin(), sorted.end());

    dynamic_array<uint8_t> assigned(kMemTempAlloc);
    assigned.resize_initialized(vertexCount, 0);
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    // May stay uninitialised: each vertex receives a group either as a base or as a candidate
    // before the final loop reads it.
    groupOf.resize_uninitialized(vertexCount);
    dynamic_array<WeldGroup> groups(kMemDynamicArray);

    const float window = positions.tolerance;
    uint32_t groupCount = 0;
    // Walks the vertices in key order; one without a group becomes the base of a new one.
    // Candidates are compared with the base and not with each other, so two members of a group can
    // lie up to twice the tolerance apart.
    for (uint32_t s = 0; s < vertexCount; ++s)
    {
        const WeldSortEntry& base = sorted[s];
        if (assigned[base.index])
            continue;
        assigned[base.index] = 1;
        groupOf[base.index] = groupCount;
        uint32_t smallest = base.index;
        // The window also ends at the not-a-number keys sorted last.
        for (uint32_t t = s + 1; t < vertexCount && sorted[t].key - base.key <= window; ++t)
        {
            const uint32_t candidate = sorted[t].index;
            if (!ChannelsMatch(channels, base.index, candidate))
                continue;
            groupOf[candidate] = groupCount;
            assigned[candidate] = 1;
            // Key order is unrelated to input order, so the smallest input index has to be tracked
            // separately.
            if (candidate < smallest)
                smallest = candidate;
        }
        groups.push_back(WeldGroup{smallest, groupCount});
        ++groupCount;
    }

    // Groups were numbered in key order, while the output must ascend by input index. If groups 0
    // and 1 have smallest indices 4 and 0, sorting puts group 1 first, so keptVertices is {0, 4}
    // and position is {1, 0}.
    std::sort(groups.begin(), groups.end());
    dynamic_array<uint32_t> position(kMemTempAlloc);
    position.resize_uninitialized(groupCount);
    out.keptVertices.resize_uninitialized(groupCount);
    for (uint32_t j = 0; j < groupCount; ++j)
    {
        out.keptVertices[j] = groups[j].smallestIndex;
        position[groups[j].group] = j;
    }
    out.remap.resize_uninitialized(vertexCount);
    // Goes from vertex to group to the group's place in the output.
    for (uint32_t i = 0; i < vertexCount; ++i)
        out.remap[i] = position[groupOf[i]];
}

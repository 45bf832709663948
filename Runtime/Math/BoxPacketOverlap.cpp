// Vectorised overlap of a box list against a four-box packet: one 4-wide comparison per axis
// tests a list box against all four packet boxes.
#include "Runtime/Math/BoxPacketOverlap.h"

#include <cassert>
#include <cstdint>
#include <emmintrin.h>

// Stops at the first list box that overlaps any of the four packet boxes. overlappingIndex may be
// null and is written only when the result is true; a count of zero gives false.
bool AnyBoxOverlapsPacket(const PacketFloat4 packetCentres[3], const PacketFloat4 packetExtents[3], const PacketTestBox* boxes, int count, int* overlappingIndex)
{
    // The packet is read with aligned loads.
    assert((reinterpret_cast<uintptr_t>(packetCentres) & 15) == 0);
    assert((reinterpret_cast<uintptr_t>(packetExtents) & 15) == 0);

    const __m128 centreX = _mm_load_ps(packetCentres[0].v), centreY = _mm_load_ps(packetCentres[1].v), centreZ = _mm_load_ps(packetCentres[2].v);
    const __m128 extentX = _mm_load_ps(packetExtents[0].v), extentY = _mm_load_ps(packetExtents[1].v), extentZ = _mm_load_ps(packetExtents[2].v);
    // Clears the sign bit, which gives the absolute value of each lane.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));

    for (int i = 0; i < count; ++i)
    {
        const PacketTestBox& box = boxes[i];
        __m128 dx = _mm_and_ps(_mm_sub_ps(centreX, _mm_set1_ps(box.centre.x)), absMask);
        __m128 dy = _mm_and_ps(_mm_sub_ps(centreY, _mm_set1_ps(box.centre.y)), absMask);
        __m128 dz = _mm_and_ps(_mm_sub_ps(centreZ, _mm_set1_ps(box.centre.z)), absMask);
        // Boxes overlap on an axis when their centres are no further apart than the sum of the
        // extents. Touching counts: centres 3 apart with extents 1 and 2 pass. A NaN fails the
        // comparison.
        __m128 inX = _mm_cmple_ps(dx, _mm_add_ps(extentX, _mm_set1_ps(box.extent.x)));
        __m128 inY = _mm_cmple_ps(dy, _mm_add_ps(extentY, _mm_set1_ps(box.extent.y)));
        __m128 inZ = _mm_cmple_ps(dz, _mm_add_ps(extentZ, _mm_set1_ps(box.extent.z)));
        // A lane must pass on all three axes, so hits on different axes from different packet
        // boxes do not combine.
        if (_mm_movemask_ps(_mm_and_ps(inX, _mm_and_ps(inY, inZ))) != 0)
        {
            if (overlappingIndex != nullptr)
                *overlappingIndex = i;
            return true;
        }
    }
    return false;
}

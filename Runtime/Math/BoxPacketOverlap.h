// Does any box of a list overlap any of four boxes held together as one structure-of-arrays
// packet? Used by the physics queries.
#pragma once

#include "Runtime/Math/Vector3.h"

// Four floats, one per packet box, on a 16-byte boundary for one aligned vector load.
struct alignas(16) PacketFloat4
{
    float v[4];
};

// Four boxes: centres[0] holds the x of the four centres, centres[1] the y, centres[2] the z;
// extents likewise (half-extents).
struct BoxPacket
{
    PacketFloat4 centres[3];
    PacketFloat4 extents[3];
};

// One entry of the box list: centre and half-extent.
struct PacketTestBox
{
    Vector3f centre;
    Vector3f extent;
};
static_assert(sizeof(PacketTestBox) == 24, "box list entries are 24 bytes");

// True with the index of the first list box that overlaps (touching counts) any packet box.
bool AnyBoxOverlapsPacket(const PacketFloat4 packetCentres[3], const PacketFloat4 packetExtents[3], const PacketTestBox* boxes, int count,
    int* overlappingIndex = nullptr);

// The baked portal occlusion data the occlusion culling module's kit reads: cells as boxes, portals
// as boxes joining two cells with the gate they answer to, objects as boxes with a user id and the
// cells they touch. Little-endian by default; bigEndian writes the same data swapped, as a baker on
// the other byte order would.
#pragma once

#include <cstdint>
#include <vector>

struct PortalBakeBox
{
    float min[3];
    float max[3];
};

struct PortalBakePortal
{
    PortalBakeBox box;
    int32_t cellA;
    int32_t cellB;
    int32_t gate;
};

struct PortalBakeObject
{
    PortalBakeBox box;
    int32_t userID;
    std::vector<int32_t> cells;
};

struct PortalBakeScene
{
    std::vector<PortalBakeBox> cells;
    std::vector<PortalBakePortal> portals;
    std::vector<PortalBakeObject> objects;
};

inline constexpr uint32_t kPortalBakeMagic = 0x4B504F43u;
inline constexpr uint32_t kPortalBakeVersion = 1;

std::vector<uint8_t> WritePortalOcclusionData(const PortalBakeScene& scene, bool bigEndian = false, uint32_t version = kPortalBakeVersion);

// Two unit-spaced rooms along +z: cell 0 spans z 0..10, cell 1 z 10..20 (x, y -5..5), joined by
// one portal at z = 10 answering to the given gate; object 0 (user id 0) in cell 0, object 1 (user
// id 1) in cell 1.
PortalBakeScene MakeTwoRoomPortalScene(int32_t gate);

/*
 * Serialises a portal scene into one flat byte buffer, in either byte order, and builds a small
 * two-room scene to feed it. A header of six 32-bit words is followed by the cells, portals,
 * objects and finally one shared list of cell indices, into which each object points by start and
 * count. Nothing is checked, so indices go out as given.
 */
#include "Tools/DataWriter/PortalOcclusionData.h"

namespace
{
    class Writer
    {
    public:
        explicit Writer(bool bigEndian) : m_BigEndian(bigEndian) {}
        void U32(uint32_t value)
        {
            // Shifting makes the result independent of the host's byte order. The value 1 becomes
            // 1, 0, 0, 0, or 0, 0, 0, 1 when big-endian.
            for (int i = 0; i < 4; ++i)
            {
                const int shift = m_BigEndian ? 24 - 8 * i : 8 * i;
                m_Bytes.push_back(uint8_t(value >> shift));
            }
        }
        void I32(int32_t value) { U32(uint32_t(value)); }
        void F32(float value)
        {
            uint32_t bits = 0;
            static_assert(sizeof(bits) == sizeof(value));
            __builtin_memcpy(&bits, &value, 4);
            U32(bits);
        }
        void Box(const PortalBakeBox& box)
        {
            for (float v : box.min)
                F32(v);
            for (float v : box.max)
                F32(v);
        }
        std::vector<uint8_t> Take() { return std::move(m_Bytes); }

    private:
        bool m_BigEndian;
        std::vector<uint8_t> m_Bytes;
    };
}

std::vector<uint8_t> WritePortalOcclusionData(const PortalBakeScene& scene, bool bigEndian, uint32_t version)
{
    Writer out(bigEndian);
    uint32_t cellRefs = 0;
    for (const PortalBakeObject& object : scene.objects)
        cellRefs += uint32_t(object.cells.size());
    out.U32(kPortalBakeMagic);
    out.U32(version);
    out.U32(uint32_t(scene.cells.size()));
    out.U32(uint32_t(scene.portals.size()));
    out.U32(uint32_t(scene.objects.size()));
    out.U32(cellRefs);
    for (const PortalBakeBox& cell : scene.cells)
        out.Box(cell);
    for (const PortalBakePortal& portal : scene.portals)
    {
        out.Box(portal.box);
        out.I32(portal.cellA);
        out.I32(portal.cellB);
        out.I32(portal.gate);
    }
    // Running start in the shared list: objects with 2, 0 and 1 cells get starts 0, 2 and 2.
    uint32_t first = 0;
    for (const PortalBakeObject& object : scene.objects)
    {
        out.Box(object.box);
        out.I32(object.userID);
        out.U32(first);
        out.U32(uint32_t(object.cells.size()));
        first += uint32_t(object.cells.size());
    }
    // Must visit objects in the same order as above, or the starts would point at other objects'
    // cells.
    for (const PortalBakeObject& object : scene.objects)
        for (int32_t cell : object.cells)
            out.I32(cell);
    return out.Take();
}

PortalBakeScene MakeTwoRoomPortalScene(int32_t gate)
{
    PortalBakeScene scene;
    scene.cells = {{{-5, -5, 0}, {5, 5, 10}}, {{-5, -5, 10}, {5, 5, 20}}};
    scene.portals = {{{{-2, -2, 9.9f}, {2, 2, 10.1f}}, 0, 1, gate}};
    scene.objects = {{{{-1, -1, 4}, {1, 1, 6}}, 0, {0}}, {{{-1, -1, 14}, {1, 1, 16}}, 1, {1}}};
    return scene;
}

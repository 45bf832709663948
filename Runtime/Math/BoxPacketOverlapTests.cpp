// Overlap of box lists against four-box packets.
#include "Runtime/Math/BoxPacketOverlap.h"

#include <gtest/gtest.h>

namespace
{
    // Packet boxes at x = 0, 10, 20, 30 with half-extent 1.
    BoxPacket MakePacket()
    {
        BoxPacket packet;
        for (int i = 0; i < 4; ++i)
        {
            // The boxes leave gaps on x: box 0 spans -1..1 and box 1 spans 9..11, so a list box
            // can sit between them.
            packet.centres[0].v[i] = 10.0f * i;
            packet.centres[1].v[i] = 0.0f;
            packet.centres[2].v[i] = 0.0f;
            packet.extents[0].v[i] = 1.0f;
            packet.extents[1].v[i] = 1.0f;
            packet.extents[2].v[i] = 1.0f;
        }
        return packet;
    }
}

TEST(BoxPacketOverlap, FindsOverlapWithAnyPacketBox)
{
    BoxPacket packet = MakePacket();
    struct Case { PacketTestBox box; bool overlaps; };
    // Extent 3.9 at x = 5 spans 1.1..8.9 and misses the faces at 1 and 9; extent 4 reaches both.
    // The last box encloses the packet, so containment counts as overlap.
    const Case cases[] = {
        {{Vector3f(30.5f, 0.5f, -0.5f), Vector3f(0.1f, 0.1f, 0.1f)}, true},
        {{Vector3f(5, 0, 0), Vector3f(3.9f, 1, 1)}, false},
        {{Vector3f(5, 0, 0), Vector3f(4, 1, 1)}, true},       // shares a face
        {{Vector3f(10, 2, 0), Vector3f(1, 1, 1)}, true},      // shares a face on y
        {{Vector3f(10, 2.001f, 0), Vector3f(1, 1, 1)}, false},
        {{Vector3f(20, 0, -5), Vector3f(0.5f, 0.5f, 3)}, false}, // apart on z only
        {{Vector3f(-3, 0, 0), Vector3f(100, 100, 100)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnyBoxOverlapsPacket(packet.centres, packet.extents, &c.box, 1), c.overlaps) << c.box.centre.x << " " << c.box.centre.y << " " << c.box.centre.z;
}

TEST(BoxPacketOverlap, ChecksEveryListBoxAndEmptyListIsFalse)
{
    BoxPacket packet = MakePacket();
    // Only the last box overlaps. The first two lie in the gaps at 4..6 and 14..16, while the
    // third spans 21..22 and touches the face at 21.
    PacketTestBox boxes[3] = {
        {Vector3f(5, 0, 0), Vector3f(1, 1, 1)},
        {Vector3f(15, 5, 0), Vector3f(1, 1, 1)},
        {Vector3f(21.5f, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)},
    };
    EXPECT_TRUE(AnyBoxOverlapsPacket(packet.centres, packet.extents, boxes, 3));
    // A count of 2 stops before the overlapping box, so the result must turn false.
    EXPECT_FALSE(AnyBoxOverlapsPacket(packet.centres, packet.extents, boxes, 2));
    EXPECT_FALSE(AnyBoxOverlapsPacket(packet.centres, packet.extents, boxes, 0));
}

TEST(BoxPacketOverlap, PacketVectorsAreAligned)
{
    EXPECT_EQ(alignof(PacketFloat4), 16u);
    // Six rows of 16 bytes without padding keep each row on its own 16-byte boundary.
    EXPECT_EQ(sizeof(BoxPacket), 96u);
}

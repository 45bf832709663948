/*
 * Checks the constant cube data face by face, then the static vertex format built for it. The
 * first test needs only the vertex table. The second reads the registered channel mask, resolves
 * the format, compares its channel layout with the offsets in the vertex record, and clears the
 * formats again.
 */
#include "Runtime/Meshes/SkyboxCube.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

TEST(SkyboxCube, EachFaceLiesInItsPlaneWithTheFourTextureCorners)
{
    // Face order +Z, -Z, +X, -X, +Y, -Y: the fixed axis and its sign.
    const int axis[6] = {2, 2, 0, 0, 1, 1};
    const float sign[6] = {1, -1, 1, -1, 1, -1};
    for (int f = 0; f < 6; ++f)
    {
        std::set<std::pair<float, float>> corners;
        for (int i = 0; i < 6; ++i)
        {
            const SkyboxVertex& v = kSkyboxCubeVertices[f * 6 + i];
            const float p[3] = {v.x, v.y, v.z};
            EXPECT_EQ(sign[f], p[axis[f]]) << f << " " << i;
            EXPECT_EQ(0xFFFFFFFFu, v.color);
            corners.insert({v.u, v.v});
        }
        // Six vertices collapse to four distinct pairs, because the two triangles share their
        // top-left and bottom-right corners.
        EXPECT_EQ((std::set<std::pair<float, float>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}), corners) << f;
        // The first triangle is top-left (0, 1), top-right (1, 1), bottom-right (1, 0).
        EXPECT_EQ(1.0f, kSkyboxCubeVertices[f * 6 + 1].u);
        EXPECT_EQ(0.0f, kSkyboxCubeVertices[f * 6 + 2].v);
    }
    EXPECT_EQ(-1.0f, kSkyboxCubeVertices[0].x);
    // 36 vertices of 24 bytes each make 864.
    EXPECT_EQ(864u, sizeof(kSkyboxCubeVertices));
}

TEST(SkyboxCube, ItsStaticFormatIsThePackedLayoutOfTheVertexRecord)
{
    const StaticVertexFormat& handle = GetSkyboxVertexFormat();
    // The mask is set at registration, so it can be read before the format itself is resolved.
    EXPECT_EQ(kSkyboxVertexChannels, handle.channelMask);
    StaticVertexFormat::InitializeAll();
    ASSERT_NE(nullptr, handle.format);
    const VertexChannelLayout& layout = handle.format->GetLayout();
    EXPECT_EQ((ChannelInfo{0, 0, kVertexFormatFloat, 3}), layout.channels[kShaderChannelVertex]);
    EXPECT_EQ((ChannelInfo{0, offsetof(SkyboxVertex, color), kVertexFormatColor, 4}), layout.channels[kShaderChannelColor]);
    EXPECT_EQ((ChannelInfo{0, offsetof(SkyboxVertex, u), kVertexFormatFloat, 2}), layout.channels[kShaderChannelTexCoord0]);
    StaticVertexFormat::ClearAll();
    EXPECT_EQ(nullptr, handle.format);
}

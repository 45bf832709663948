// Test support: the dynamic geometry golden scene drawn on each real device: two quads written
// through chunk requests, the first indexed, the second without indices, on the device's own
// buffer and on a sub-allocating pooled one, against the golden image "dynamic-geometry-two-quads".
#pragma once

#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dynamic_geometry_scene
{
struct ColorVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
static_assert(sizeof(ColorVertex) == 16, "position and colour, packed");

constexpr uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

inline VertexChannelLayout ColorVertexLayout()
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatColor, 4};
    return layout;
}

// A gradient square on the left through four quad indices (given out of their natural order,
// so the emulation must follow them), a flat square on the right from four bare vertices; both
// clockwise on screen, as the engine's front faces wind.
inline void DrawTwoQuads(DynamicGeometryBuffer& buffer, VertexDeclaration* declaration)
{
    buffer.NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
    DynamicGeometryChunk indexed = {nullptr, nullptr, -1, 0};
    DynamicGeometryChunk bare = {nullptr, nullptr, -1, 0};

    // Room for more than is written: the counts given on release are what draw.
    ASSERT_TRUE(buffer.RequestChunk(sizeof(ColorVertex), 6, 8, kPrimitiveQuads, indexed));
    const ColorVertex left[4] = {{-0.1f, 0.9f, 0, 255, 255, 255, 255}, {-0.9f, -0.9f, 0, 255, 0, 0, 255},
        {-0.1f, -0.9f, 0, 0, 255, 0, 255}, {-0.9f, 0.9f, 0, 0, 0, 255, 255}};
    std::memcpy(indexed.vertices, left, sizeof(left));
    const uint16_t order[4] = {1, 3, 0, 2};
    std::memcpy(indexed.indices, order, sizeof(order));
    buffer.ReleaseChunk(indexed, 4, 4);

    ASSERT_TRUE(buffer.RequestChunk(sizeof(ColorVertex), 4, 0, kPrimitiveQuads, bare));
    EXPECT_EQ(nullptr, bare.indices);
    const ColorVertex right[4] = {{0.2f, -0.5f, 0, 255, 128, 0, 255}, {0.2f, 0.5f, 0, 255, 128, 0, 255},
        {0.8f, 0.5f, 0, 255, 128, 0, 255}, {0.8f, -0.5f, 0, 255, 128, 0, 255}};
    std::memcpy(bare.vertices, right, sizeof(right));
    buffer.ReleaseChunk(bare, 4, 0);

    buffer.DrawChunk(indexed, kChannels, kChannels, declaration, nullptr, 0);
    buffer.DrawChunk(bare, kChannels, kChannels, declaration, nullptr, 0);
}

// The scene in both buffer modes, each frame between begin() (target cleared, program set) and
// end(), read back by read(), against the golden image within the tolerance.
template <class Begin, class Read, class End>
void CheckBothBufferModes(GfxDevice& device, VertexDeclaration* declaration, Begin begin, Read read, End end, int tolerance)
{
    // The device's own buffer, made on first use.
    begin();
    DynamicGeometryBuffer* own = device.GetDynamicGeometryBuffer();
    ASSERT_NE(nullptr, own);
    DrawTwoQuads(*own, declaration);
    const std::vector<uint8_t> first = read();
    EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", first, 64, 64, tolerance));
    // The flat square's centre and a corner outside both squares.
    const size_t centre = (32 * 64 + 48) * 4;
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(first.begin() + centre, first.begin() + centre + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), std::vector<uint8_t>(first.begin() + (60 * 64 + 60) * 4, first.begin() + (60 * 64 + 61) * 4));
    end();

    // Sub-allocated: the second chunk's vertices and indices start past the first's in the same
    // buffers, so its draw depends on the offsets being turned into vertex numbers.
    PooledDynamicGeometryBuffer shared(device, 2, 1u << 20, 1u << 16);
    begin();
    DrawTwoQuads(shared, declaration);
    EXPECT_EQ(1u, shared.GetVertexBuffers().size());
    EXPECT_EQ(1u, shared.GetIndexBuffers().size());
    EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", read(), 64, 64, tolerance));
    end();

    // A later frame reuses the buffers and draws the same.
    begin();
    DrawTwoQuads(shared, declaration);
    EXPECT_EQ(1u, shared.GetVertexBuffers().size());
    EXPECT_EQ("", CompareWithGoldenImage("dynamic-geometry-two-quads", read(), 64, 64, tolerance));
    end();
}
}

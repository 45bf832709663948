// Test helper: the two quads that the dynamic-geometry golden image "dynamic-geometry-two-quads"
// shows, written through chunk requests of any device's buffer. A gradient square on the left
// through four quad indices (given out of their natural order, so an emulation must follow them),
// a flat orange square on the right from four bare vertices; both clockwise on screen, as the
// engine's front faces wind. Positions are clip-space x and y as OpenGL shows them.
#pragma once

#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

struct TwoQuadsColorVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
};
static_assert(sizeof(TwoQuadsColorVertex) == 16, "position and colour, packed");

inline constexpr uint32_t kTwoQuadsChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);

// Position (three floats) and colour (four bytes) in one 16-byte stream.
inline void FillTwoQuadsChannels(ChannelInfo (&channels)[kShaderChannelCount])
{
    channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatColor, 4};
}

// Requests, writes, releases and draws both chunks with the current program and declaration.
inline void DrawTwoQuadsThroughChunks(DynamicGeometryBuffer& buffer, VertexDeclaration* declaration)
{
    DynamicGeometryChunk indexed = {nullptr, nullptr, -1, 0};
    DynamicGeometryChunk bare = {nullptr, nullptr, -1, 0};

    // Room for more than is written: the counts given on release are what draw.
    ASSERT_TRUE(buffer.RequestChunk(sizeof(TwoQuadsColorVertex), 6, 8, kPrimitiveQuads, indexed));
    const TwoQuadsColorVertex left[4] = {{-0.1f, 0.9f, 0, 255, 255, 255, 255}, {-0.9f, -0.9f, 0, 255, 0, 0, 255},
        {-0.1f, -0.9f, 0, 0, 255, 0, 255}, {-0.9f, 0.9f, 0, 0, 0, 255, 255}};
    std::memcpy(indexed.vertices, left, sizeof(left));
    const uint16_t order[4] = {1, 3, 0, 2};
    std::memcpy(indexed.indices, order, sizeof(order));
    buffer.ReleaseChunk(indexed, 4, 4);

    ASSERT_TRUE(buffer.RequestChunk(sizeof(TwoQuadsColorVertex), 4, 0, kPrimitiveQuads, bare));
    EXPECT_EQ(nullptr, bare.indices);
    const TwoQuadsColorVertex right[4] = {{0.2f, -0.5f, 0, 255, 128, 0, 255}, {0.2f, 0.5f, 0, 255, 128, 0, 255},
        {0.8f, 0.5f, 0, 255, 128, 0, 255}, {0.8f, -0.5f, 0, 255, 128, 0, 255}};
    std::memcpy(bare.vertices, right, sizeof(right));
    buffer.ReleaseChunk(bare, 4, 0);

    buffer.DrawChunk(indexed, kTwoQuadsChannels, kTwoQuadsChannels, declaration, nullptr, 0);
    buffer.DrawChunk(bare, kTwoQuadsChannels, kTwoQuadsChannels, declaration, nullptr, 0);
}

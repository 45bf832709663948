// The CPU vertex transform of batching, and the vertex channel layouts it reads.
#include "Runtime/Meshes/TransformVertices.h"

#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(TransformVertices, WritesTransformedPositionNormalTangentAndTheBlock)
{
    // position, normal, tangent, uv: 48-byte source vertices
    const float source[2][12] = {{1, 2, 3, 0, 0, 1, 1, 0, 0, -1, 0.5f, 0.25f}, {4, 5, 6, 0, 1, 0, 0, 1, 0, 1, 0.75f, 1}};
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = 10.0f; // translate x
    m.m_Data[0] = 0.0f; m.m_Data[1] = 1.0f; m.m_Data[4] = -1.0f; m.m_Data[5] = 0.0f; // rotate 90 degrees about z
    uint8_t out[2 * 48];
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    const int32_t stride = TransformVertices(out, m, 2, base, 12, 24, 48, base + 40, 48, 8, kTransformVertexNormal | kTransformVertexTangent, 0);
    ASSERT_EQ(48, stride);
    float result[2][12];
    std::memcpy(result, out, sizeof(result));
    const float expected[2][12] = {{8, 1, 3, 0, 0, 1, 0, 1, 0, -1, 0.5f, 0.25f}, {5, 4, 6, -1, 0, 0, -1, 0, 0, 1, 0.75f, 1}};
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(expected[v][i], result[v][i], 1e-5f) << v << " " << i;
}

TEST(TransformVertices, NormalisesDirectionsUnderScaleAndCopiesOnlyTheBlockWhenAsked)
{
    const float source[7] = {1, 1, 1, 0, 0, 1, 9};
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.m_Data[0] = scale.m_Data[5] = scale.m_Data[10] = 3.0f;
    float out[6];
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    EXPECT_EQ(24, TransformVertices(reinterpret_cast<uint8_t*>(out), scale, 1, base, 12, -1, 28, nullptr, 0, 4,
        kTransformVertexNormal | kTransformVertexNormalize, 0));
    const float expected[6] = {3, 3, 3, 0, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[i]) << i;
}

TEST(VertexFormat, ChannelsFollowTheLayoutAndMasksDropChannels)
{
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kVertexFormatFloat16, 2};
    const VertexFormat format(layout);
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord1), format.GetAvailableChannels());
    const VertexChannelLayout masked = format.GetLayoutForChannels(1u << kShaderChannelColor);
    EXPECT_EQ(0, masked.channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(4, masked.channels[kShaderChannelColor].dimension);
    EXPECT_EQ(12, masked.channels[kShaderChannelColor].offset);
    EXPECT_EQ(0, masked.channels[kShaderChannelTexCoord1].dimension);
}

TEST(VertexFormat, ComponentSizes)
{
    const int32_t cases[][2] = {{kVertexFormatFloat, 4}, {kVertexFormatFloat16, 2}, {kVertexFormatUNorm8, 1},
        {kVertexFormatSNorm16, 2}, {kVertexFormatSInt32, 4}, {200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], GetVertexComponentByteSize(uint8_t(c[0]))) << c[0];
}

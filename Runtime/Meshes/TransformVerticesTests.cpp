// The CPU vertex transform of batching, and the vertex channel layouts it reads.
#include "Runtime/Meshes/TransformVertices.h"

#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Runs the transform into a buffer filled with -999 and returns the written floats plus one
// sentinel. The extra channel uses the same stride as the vertices, as it lies inside them.
std::vector<float> Transform(const Matrix4x4f& m, int32_t count, const float* source, int32_t normalOffset, int32_t tangentOffset,
    int32_t stride, const float* extra, int32_t extraSize, uint32_t flags, uint32_t colorWord = 0, int32_t* vertexSize = nullptr)
{
    // Room for 24 floats per vertex, well above the 12 or 13 that the largest layouts in these
    // tests need.
    std::vector<float> out(size_t(count) * 24 + 1, -999.0f);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(source);
    const int32_t size = TransformVertices(reinterpret_cast<uint8_t*>(out.data()), m, count, base, normalOffset, tangentOffset,
        stride, reinterpret_cast<const uint8_t*>(extra), stride, extraSize, flags, colorWord);
    if (vertexSize != nullptr)
        *vertexSize = size;
    // Two vertices of 48 bytes keep 24 floats and the sentinel, which is then out[24].
    out.resize(size_t(count) * size_t(size) / 4 + 1); // one word past the end shows an overrun
    return out;
}

// Reinterprets the bits, so that a colour word can sit in a list of expected floats. The word used
// here is an ordinary finite number, so float comparison works on it.
float WordAsFloat(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}
}

TEST(TransformVertices, WritesTransformedPositionNormalTangentAndTheExtraWords)
{
    // position, normal, tangent, uv: 48-byte source vertices
    const float source[2][12] = {{1, 2, 3, 0, 0, 1, 1, 0, 0, -1, 0.5f, 0.25f}, {4, 5, 6, 0, 1, 0, 0, 1, 0, 1, 0.75f, 1}};
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = 10.0f; // translate x
    // Columns 0 and 1 become (0, 1, 0) and (-1, 0, 0), so (x, y) goes to (-y, x). With the
    // translation, (1, 2, 3) becomes (-2 + 10, 1, 3) = (8, 1, 3), while normals and tangents only
    // rotate.
    m.m_Data[0] = 0.0f; m.m_Data[1] = 1.0f; m.m_Data[4] = -1.0f; m.m_Data[5] = 0.0f; // rotate 90 degrees about z
    int32_t size = 0;
    // Normal and tangent sit 12 and 24 bytes into the vertex, and the extra pointer starts at its
    // tenth float, the uv. The output places the uv ahead of the tangent, unlike the source.
    const std::vector<float> out = Transform(m, 2, source[0], 12, 24, 48, &source[0][10], 8, 0, 0, &size);
    ASSERT_EQ(48, size);
    // Packed as position, normal, extra words, tangent.
    const float expected[2][12] = {{8, 1, 3, 0, 0, 1, 0.5f, 0.25f, 0, 1, 0, -1}, {5, 4, 6, -1, 0, 0, 0.75f, 1, -1, 0, 0, 1}};
    for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(expected[v][i], out[size_t(v) * 12 + size_t(i)], 1e-5f) << v << " " << i;
    EXPECT_EQ(-999.0f, out[24]);
}

TEST(TransformVertices, NormalsThroughTheInverseTransposeUnderNonUniformScale)
{
    // A 45-degree normal under scale (2, 1, 1): the plain 3x3 part tilts it the wrong way.
    const float source[6] = {1, 1, 1, 0.70710678f, 0.70710678f, 0};
    Matrix4x4f scale = Matrix4x4f::identity;
    scale.m_Data[0] = 2.0f;
    // Both calls differ only in the flag, so a difference in the normal comes from the choice of
    // matrix alone.
    const std::vector<float> plain = Transform(scale, 1, source, 12, -1, 24, nullptr, 0, 0);
    const std::vector<float> inverse = Transform(scale, 1, source, 12, -1, 24, nullptr, 0, kTransformVertexInverseTranspose);
    EXPECT_NEAR(2.0f, plain[0], 1e-6f);
    // The plain matrix doubles the normal's x, 0.7071 * 2 = 1.4142, whereas the inverse transpose
    // halves it to 0.3536 and leaves y alone. Neither result is normalised.
    EXPECT_NEAR(1.41421356f, plain[3], 1e-5f);
    EXPECT_NEAR(0.35355339f, inverse[3], 1e-5f);
    EXPECT_NEAR(0.70710678f, inverse[4], 1e-5f);
    EXPECT_EQ(-999.0f, inverse[6]);
}

TEST(TransformVertices, MirroringAndGeneratedChannels)
{
    // Positions only in the source; the object matrix scales x by 2 and translates y by 5.
    const float source[2][3] = {{1, 2, 3}, {-1, 0, 1}};
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = 2.0f;
    m.m_Data[13] = 5.0f;
    const uint32_t color = 0x11223344u;
    struct Case
    {
        const char* name;
        uint32_t flags;
        std::vector<float> first; // the first vertex as written
    };
    // Each row lists the first vertex in packed order. Its position is (1 * 2, 2 + 5, 3) = (2, 7,
    // 3); mirroring y gives -2 + 5 = 3 instead. The generated tangent is (2, 0, 0), the
    // unnormalised first column.
    const Case cases[] = {
        {"positions only", 0, {2, 7, 3}},
        {"mirror x", kTransformVertexMirrorX, {-2, 7, 3}},
        {"mirror y", kTransformVertexMirrorY, {2, 3, 3}},
        {"mirror x and y", kTransformVertexMirrorX | kTransformVertexMirrorY, {-2, 3, 3}},
        {"mirrored, generated normal not mirrored", kTransformVertexMirrorX | kTransformVertexGenerateNormal, {-2, 7, 3, 0, 0, 1}},
        {"negative generated normal", kTransformVertexGenerateNormal | kTransformVertexNegativeSign, {2, 7, 3, 0, 0, -1}},
        {"colour word", kTransformVertexColor, {2, 7, 3, WordAsFloat(color)}},
        {"zero texture coordinate", kTransformVertexTexCoord, {2, 7, 3, 0, 0}},
        {"generated tangent", kTransformVertexGenerateTangent, {2, 7, 3, 2, 0, 0, 1}},
        {"negative generated tangent", kTransformVertexGenerateTangent | kTransformVertexNegativeSign, {2, 7, 3, 2, 0, 0, -1}},
        {"everything generated", kTransformVertexGenerateAny, {2, 7, 3, 0, 0, 1, WordAsFloat(color), 0, 0, 2, 0, 0, 1}},
        {"sign and mirroring alone generate nothing", kTransformVertexNegativeSign | kTransformVertexInverseTranspose, {2, 7, 3}},
    };
    for (const Case& c : cases)
    {
        int32_t size = 0;
        const std::vector<float> out = Transform(m, 2, source[0], -1, -1, 12, nullptr, 0, c.flags, color, &size);
        // Stops the test on a wrong size, because the indices below are computed from the expected
        // one.
        ASSERT_EQ(int32_t(c.first.size()) * 4, size) << c.name;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_FLOAT_EQ(c.first[i], out[i]) << c.name << " " << i;
        // The second vertex starts right after the first, so its x of -1 * 2 = -2, or 2 when
        // mirrored, also shows that the destination advances by the packed size.
        EXPECT_FLOAT_EQ(c.flags & kTransformVertexMirrorX ? 2.0f : -2.0f, out[c.first.size()]) << c.name << ": second vertex x";
        // The sentinel follows two whole vertices.
        EXPECT_EQ(-999.0f, out[c.first.size() * 2]) << c.name;
    }
}

TEST(TransformVertices, SourceTangentKeepsItsWAndAGeneratedNormalPrecedesTheExtraWords)
{
    // position, tangent (w -1), one extra word; normals generated from the matrix's third column.
    const float source[8] = {0, 0, 0, 0, 1, 0, -1, 42};
    Matrix4x4f m = Matrix4x4f::identity;
    // Scaling z by 3 makes the generated normal (0, 0, 3), which the negative sign turns into (0,
    // 0, -3).
    m.m_Data[10] = 3.0f;
    // The negative sign is set on purpose: it must reach the generated normal but leave the source
    // tangent's w at -1 rather than flip it.
    const std::vector<float> out = Transform(m, 1, source, -1, 12, 32, &source[7], 4, kTransformVertexGenerateNormal | kTransformVertexNegativeSign);
    const float expected[11] = {0, 0, 0, 0, 0, -3, 42, 0, 1, 0, -1};
    for (int i = 0; i < 11; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[size_t(i)]) << i;
    EXPECT_EQ(-999.0f, out[11]);
}

// The destination holds a single float, although these flags describe a 52-byte vertex, so even
// the first write would change it.
TEST(TransformVertices, NoVerticesWriteNothing)
{
    const float source[3] = {1, 2, 3};
    float out = -999.0f;
    TransformVertices(reinterpret_cast<uint8_t*>(&out), Matrix4x4f::identity, 0, reinterpret_cast<const uint8_t*>(source), -1, -1,
        12, nullptr, 0, 0, kTransformVertexGenerateAny, 7);
    EXPECT_EQ(-999.0f, out);
}

TEST(VertexFormat, ChannelsFollowTheLayoutAndMasksDropChannels)
{
    // Zeroed first, since a dimension of 0 is what marks a channel as absent.
    VertexChannelLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{1, 0, kVertexFormatFloat16, 2};
    const VertexFormat format(layout);
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord1), format.GetAvailableChannels());
    // Masking keeps the colour where it was, at offset 12, instead of repacking it to 0; the
    // dropped channels have dimension 0.
    const VertexChannelLayout masked = format.GetLayoutForChannels(1u << kShaderChannelColor);
    EXPECT_EQ(0, masked.channels[kShaderChannelVertex].dimension);
    EXPECT_EQ(4, masked.channels[kShaderChannelColor].dimension);
    EXPECT_EQ(12, masked.channels[kShaderChannelColor].offset);
    EXPECT_EQ(0, masked.channels[kShaderChannelTexCoord1].dimension);
}

TEST(VertexFormat, ComponentSizes)
{
    // Format 200 lies beyond the size table and must give 0 rather than read past its end.
    const int32_t cases[][2] = {{kVertexFormatFloat, 4}, {kVertexFormatFloat16, 2}, {kVertexFormatUNorm8, 1},
        {kVertexFormatSNorm16, 2}, {kVertexFormatSInt32, 4}, {200, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], GetVertexComponentByteSize(uint8_t(c[0]))) << c[0];
}

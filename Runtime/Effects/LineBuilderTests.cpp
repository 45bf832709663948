// The ribbon builder written into plain buffers with guard bytes after the exact vertex count.
#include "Runtime/Effects/LineBuilder.h"

#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Math/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Fills the whole buffer before a build, so a changed byte behind the expected end shows an
// overrun.
constexpr uint8_t kGuard = 0xCD;
constexpr size_t kGuardBytes = 64;

// Only one of the two vectors is filled, chosen by the vertex stride.
struct Built
{
    std::vector<LineVertex> vertices;
    std::vector<LitLineVertex> lit;
};

// Sets a constant width curve, Z facing and identity matrices, so expected coordinates follow
// directly from the input points. Tests change single parameters before they call Build.
class LineBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Parameters = LineParameters::Create(kMemRenderer);
        // Two keys of value 1 with flat tangents make the curve 1 everywhere, so the ribbon's
        // width is widthMultiplier alone.
        m_Parameters->widthCurve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 0.0f));
        m_Parameters->widthCurve.AddKey(Keyframe(1.0f, 1.0f, 0.0f, 0.0f));
        m_Parameters->alignment = kLineAlignmentFaceTransformZ;
        m_Identity.SetIdentity();
    }
    void TearDown() override { m_Parameters->Release(); }

    // Builds into a buffer of exactly the expected size plus guard bytes, checks both.
    Built Build(const std::vector<Vector3f>& points, bool loop = false)
    {
        // The builder counts a loop's closing point too, while the vector holds each position
        // once.
        const uint32_t count = uint32_t(points.size()) + (loop ? 1 : 0);
        const size_t expected = GetLineVertexCount(count, m_Parameters->numCornerVertices, m_Parameters->numCapVertices, loop);
        const size_t stride = GetLineVertexStride(*m_Parameters);
        std::vector<uint8_t> buffer(expected * stride + kGuardBytes, kGuard);
        uint8_t* cursor = buffer.data();
        BuildLineVertices(cursor, *m_Parameters, m_Identity, m_Identity, points.data(), count, loop);
        // The cursor must stop exactly at the predicted end; stopping early would fail here, where
        // the guard bytes would not notice.
        EXPECT_EQ(expected * stride, size_t(cursor - buffer.data()));
        for (size_t i = expected * stride; i < buffer.size(); ++i)
            EXPECT_EQ(kGuard, buffer[i]) << "written past the vertex count at byte " << i;
        Built built;
        // The two strides differ (24 and 52), so the stride alone tells which layout was written.
        if (stride == sizeof(LineVertex))
        {
            built.vertices.resize(expected);
            std::memcpy(built.vertices.data(), buffer.data(), expected * stride);
        }
        else
        {
            built.lit.resize(expected);
            std::memcpy(built.lit.data(), buffer.data(), expected * stride);
        }
        return built;
    }

    LineParameters* m_Parameters = nullptr;
    Matrix4x4f m_Identity;
};

// The fields worth comparing in a flat ribbon; depth and colour are checked by their own tests.
struct GoldenVertex
{
    float x, y, u, v;
};

void ExpectVertices(const std::vector<LineVertex>& vertices, const std::vector<GoldenVertex>& golden, float tolerance = 1e-4f)
{
    // A failed assert leaves only this helper, not the test that called it, but it does keep the
    // loop from indexing past the shorter vector.
    ASSERT_EQ(golden.size(), vertices.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        EXPECT_NEAR(golden[i].x, vertices[i].position[0], tolerance) << "vertex " << i;
        EXPECT_NEAR(golden[i].y, vertices[i].position[1], tolerance) << "vertex " << i;
        EXPECT_NEAR(golden[i].u, vertices[i].uv[0], tolerance) << "vertex " << i;
        EXPECT_NEAR(golden[i].v, vertices[i].uv[1], tolerance) << "vertex " << i;
    }
}

TEST_F(LineBuilderTest, TwoPointsGiveOnePairAtEachEnd)
{
    const Built built = Build({Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    // The side is (0, 1) and the half width 0.5, so each pair is centre - side at v = 1, then
    // centre + side at v = 0.
    ExpectVertices(built.vertices, {{0, -0.5f, 0, 1}, {0, 0.5f, 0, 0}, {2, -0.5f, 1, 1}, {2, 0.5f, 1, 0}});
    for (const LineVertex& v : built.vertices)
        EXPECT_EQ(0.0f, v.position[2]);
}

TEST_F(LineBuilderTest, ARightAngleCornerMitersToTheDiagonal)
{
    m_Parameters->widthMultiplier = 0.2f;
    const Built built = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)});
    // With half width 0.1 the miter offset (1, -1) gives (1.1, -0.1) and (0.9, 0.1) at the corner.
    // Both segments have length 1, so its u is 0.5.
    ExpectVertices(built.vertices,
        {{0, -0.1f, 0, 1}, {0, 0.1f, 0, 0}, {1.1f, -0.1f, 0.5f, 1}, {0.9f, 0.1f, 0.5f, 0}, {1.1f, 1, 1, 1}, {0.9f, 1, 1, 0}}, 2e-5f);
}

TEST_F(LineBuilderTest, RoundedCornersFanAroundTheInnerPivot)
{
    m_Parameters->widthMultiplier = 0.2f;
    m_Parameters->numCornerVertices = 2;
    const Built built = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)});
    // Three points give three pairs, and the single inner point adds two more: 10 vertices, of
    // which 2 to 7 belong to the corner.
    ASSERT_EQ(2u * (3 + 2 * 1), built.vertices.size());
    // The corner pairs: the pivot (0.9, 0.1) and an arc one full width (0.2) from it.
    for (size_t i = 2; i < 8; i += 2)
    {
        // The left turn puts the arc on the v = 1 edge, so the arc vertex comes first and the
        // pivot second.
        const LineVertex& a = built.vertices[i];
        const LineVertex& b = built.vertices[i + 1];
        EXPECT_NEAR(0.9f, b.position[0], 1e-5f);
        EXPECT_NEAR(0.1f, b.position[1], 1e-5f);
        EXPECT_NEAR(0.2f, std::hypot(a.position[0] - b.position[0], a.position[1] - b.position[1]), 1e-5f);
        EXPECT_EQ(1.0f, a.uv[1]);
        EXPECT_EQ(0.0f, b.uv[1]);
    }
    EXPECT_NEAR(0.9f, built.vertices[2].position[0], 1e-5f); // along the arriving side
    EXPECT_NEAR(-0.1f, built.vertices[2].position[1], 1e-5f);
    EXPECT_NEAR(1.1f, built.vertices[6].position[0], 1e-5f); // along the leaving side
    EXPECT_NEAR(0.1f, built.vertices[6].position[1], 1e-5f);
}

TEST_F(LineBuilderTest, CapsAreHalfDiscsBehindEachEnd)
{
    m_Parameters->numCapVertices = 1;
    // One cap vertex means two steps of 90 degrees, so three pairs per cap: 6 + 4 + 6 = 16
    // vertices.
    const Built built = Build({Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    // Start cap: arc from C + hw P to C - hw P around the back, each arc vertex paired with C.
    ExpectVertices(built.vertices,
        {{0, 0.5f, 0, 0}, {0, 0, 0, 0.5f}, {-0.5f, 0, 0, 0.5f}, {0, 0, 0, 0.5f}, {0, -0.5f, 0, 1}, {0, 0, 0, 0.5f},
            {0, -0.5f, 0, 1}, {0, 0.5f, 0, 0}, {2, -0.5f, 1, 1}, {2, 0.5f, 1, 0},
            // End cap, flipped: the centre first.
            {2, 0, 1, 0.5f}, {2, 0.5f, 1, 0}, {2, 0, 1, 0.5f}, {2.5f, 0, 1, 0.5f}, {2, 0, 1, 0.5f}, {2, -0.5f, 1, 1}});
}

TEST_F(LineBuilderTest, TextureModesAndTheLoop)
{
    // Points at x = 0, 1 and 3 make the length and index parameters differ at the middle point:
    // 1/3 against 1/2. Mode 99 stands for an unknown value and must act as stretch by length.
    const struct
    {
        int32_t mode;
        float u[3];
    } cases[] = {
        {kLineTextureStretchByLength, {0, 1.0f / 3.0f, 1}},
        {kLineTextureTileByLength, {0, 1, 3}},
        {kLineTextureStretchByIndex, {0, 0.5f, 1}},
        {kLineTextureTileByIndex, {0, 1, 2}},
        {99, {0, 1.0f / 3.0f, 1}},
    };
    for (const auto& c : cases)
    {
        m_Parameters->textureMode = c.mode;
        const Built built = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)});
        ASSERT_EQ(6u, built.vertices.size());
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.u[i], built.vertices[2 * i].uv[0], 1e-5f) << "mode " << c.mode << " point " << i;
            // Both vertices of a pair share one u, so exact equality is right here.
            EXPECT_EQ(built.vertices[2 * i].uv[0], built.vertices[2 * i + 1].uv[0]);
        }
    }

    // A closed square: no caps even when asked, the strip ends on the first point again.
    m_Parameters->numCapVertices = 3;
    m_Parameters->widthMultiplier = 0.1f;
    m_Parameters->textureMode = kLineTextureStretchByIndex;
    // Four positions become a count of 5 and 7 slots, of which slots 1 to 5 are written.
    const Built loop = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, true);
    // Five pairs and nothing more; three cap vertices would have added 20 if the loop did not drop
    // them.
    ASSERT_EQ(10u, loop.vertices.size());
    // By index the parameter is slot / 6, so it runs from 1/6 to 5/6 and not from 0 to 1.
    EXPECT_NEAR(1.0f / 6.0f, loop.vertices[0].uv[0], 1e-6f);
    EXPECT_NEAR(5.0f / 6.0f, loop.vertices[8].uv[0], 1e-6f);
    // Vertices 0 and 8 open the first and the closing pair, so their meeting shows that the strip
    // closes without a gap.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(loop.vertices[0].position[k], loop.vertices[8].position[k], 1e-5f);
    m_Parameters->textureMode = kLineTextureStretchByLength;
    const Built byLength = Build({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, true);
    // By length the padding slots add nothing, so the same loop does run from 0 to 1.
    EXPECT_EQ(0.0f, byLength.vertices[0].uv[0]);
    EXPECT_NEAR(1.0f, byLength.vertices[8].uv[0], 1e-6f);
}

TEST_F(LineBuilderTest, AlignmentPicksTheFacingOfTheRibbon)
{
    // In front of the build-space origin, camera facing turns the side the other way from Z facing.
    const std::vector<Vector3f> points = {Vector3f(0, 0, 5), Vector3f(2, 0, 5)};
    m_Parameters->alignment = kLineAlignmentFaceTransformZ;
    // Vertex 0 is centre - side * 0.5. Facing Z the side is (0, 1) and y is -0.5; facing the
    // camera from z = 5 the side is (0, -1) and y is 0.5.
    const float zFacing = Build(points).vertices[0].position[1];
    m_Parameters->alignment = kLineAlignmentFaceCamera;
    const float cameraFacing = Build(points).vertices[0].position[1];
    EXPECT_NEAR(-0.5f, zFacing, 1e-5f);
    EXPECT_NEAR(0.5f, cameraFacing, 1e-5f);
    // The builder keeps every vertex at its point's build-space depth.
    for (const LineVertex& v : Build(points).vertices)
        EXPECT_EQ(5.0f, v.position[2]);
}

TEST_F(LineBuilderTest, DegeneratePointsStayFinite)
{
    // The total length is 0 here and held at 1e-6, so the division gives 0 and not NaN.
    const Built same = Build({Vector3f(1, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 0)});
    for (const LineVertex& v : same.vertices)
    {
        EXPECT_EQ(0.0f, v.uv[0]) << "all points equal: every parameter is 0";
        for (float p : v.position)
            EXPECT_TRUE(std::isfinite(p));
    }
    // A zero-length middle segment takes its side from the next one and adds no length.
    const Built zero = Build({Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    // Vertex 2 opens the second point's pair; the segment before it has no length, so u has not
    // moved.
    EXPECT_NEAR(0.0f, zero.vertices[2].uv[0], 1e-6f);
    // Slot 0 looks ahead to the second segment and gets the same side as an ordinary line along
    // +x.
    EXPECT_NEAR(-0.5f, zero.vertices[0].position[1], 1e-5f);
}

TEST_F(LineBuilderTest, ColoursComeFromTheGradientAsBytes)
{
    // Red fades to blue while alpha fades from 1 to 0, so each channel shows which key it came
    // from.
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    Gradient blend;
    blend.SetKeys(colors, 2, alphas, 2);
    Gradient fixed = blend;
    fixed.m_Mode = kGradientModeFixed;
    // With fewer than two keys of a kind the builder does not read the key at all and gives 255,
    // hence white and opaque and not red.
    Gradient single = blend;
    single.m_NumColorKeys = 1;
    single.m_NumAlphaKeys = 1;
    // Red is NaN in both keys and must become byte 0, while the other channels still blend.
    Gradient broken = blend;
    broken.m_Keys[0].r = __builtin_nanf("");
    broken.m_Keys[1].r = __builtin_nanf("");
    // At 0.5 the blend gives 127.5, which rounds to 128. The fixed gradient takes the first key at
    // or after the time, so at 0.5 it is already at the second key.
    const struct
    {
        const Gradient* gradient;
        float t;
        uint8_t expected[4];
    } cases[] = {
        {&blend, 0.0f, {255, 0, 0, 255}},
        {&blend, 1.0f, {0, 0, 255, 0}},
        {&blend, 0.5f, {128, 0, 128, 128}},
        {&fixed, 0.5f, {0, 0, 255, 0}},
        {&fixed, 0.0f, {255, 0, 0, 255}},
        {&single, 0.5f, {255, 255, 255, 255}},
        {&broken, 0.5f, {0, 0, 128, 128}},
    };
    for (const auto& c : cases)
    {
        uint8_t out[4];
        EvaluateLineColor(*c.gradient, c.t, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected[i], out[i]) << "t " << c.t << " channel " << i;
    }
}

TEST_F(LineBuilderTest, LitVerticesCarryTheOutputFrame)
{
    // Switches the stride to 52, so Build fills lit and leaves vertices empty.
    m_Parameters->generateLightingData = true;
    const Built built = Build({Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    ASSERT_EQ(4u, built.lit.size());
    for (const LitLineVertex& v : built.lit)
    {
        // The normal is the third column of the output matrix, which is (0, 0, 1) for the
        // identity.
        EXPECT_EQ(0.0f, v.normal[0]);
        EXPECT_EQ(1.0f, v.normal[2]);
        // (P.y x column 0 - P.x x column 1) for P = (0, 1).
        EXPECT_EQ(1.0f, v.tangent[0]);
        EXPECT_EQ(0.0f, v.tangent[1]);
        EXPECT_EQ(1.0f, v.tangent[3]);
    }
    // The position is written the same way in both layouts, so the first vertex is again centre -
    // side * 0.5.
    EXPECT_EQ(-0.5f, built.lit[0].position[1]);
}

// Runs mixed shapes through Build, whose count and guard checks do most of the work here; the
// loops below add that positions are finite.
TEST_F(LineBuilderTest, RandomPolylinesWriteTheCountedFiniteStrip)
{
    // A fixed seed keeps the points the same from run to run, so a failure can be repeated.
    std::mt19937 random(120);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    const struct
    {
        int corners, caps;
        bool loop, lit;
    } shapes[] = {{0, 0, false, false}, {3, 0, false, false}, {0, 4, false, true}, {2, 2, false, false}, {0, 0, true, false}, {5, 0, true, true}, {-3, -1, false, false}};
    for (const auto& shape : shapes)
        for (int trial = 0; trial < 20; ++trial)
        {
            m_Parameters->numCornerVertices = shape.corners;
            m_Parameters->numCapVertices = shape.caps;
            m_Parameters->generateLightingData = shape.lit;
            // Alternates between camera facing (0) and Z facing (1).
            m_Parameters->alignment = trial % 2;
            m_Parameters->widthMultiplier = 0.05f + float(trial) * 0.1f;
            // Gives 2 to 10 points. Every third trial is flat at z = 0, where the camera-facing
            // side depends on the push away from zero.
            std::vector<Vector3f> points(2 + size_t(trial % 9));
            for (Vector3f& p : points)
                p = Vector3f(coordinate(random), coordinate(random), trial % 3 == 0 ? 0.0f : coordinate(random));
            // Every fifth trial starts with two coincident points, to mix a zero-length segment
            // into otherwise random lines.
            if (trial % 5 == 0)
                points[1] = points[0];
            const Built built = Build(points, shape.loop);
            if (shape.lit)
            {
                for (const LitLineVertex& v : built.lit)
                    for (float p : v.position)
                        ASSERT_TRUE(std::isfinite(p));
                continue;
            }
            for (size_t i = 0; i < built.vertices.size(); ++i)
                for (float p : built.vertices[i].position)
                    ASSERT_TRUE(std::isfinite(p)) << "vertex " << i;
            // Without corners or caps every pair is v = 1 then v = 0.
            if (shape.corners <= 0 && shape.caps <= 0)
                for (size_t i = 0; i < built.vertices.size(); i += 2)
                {
                    EXPECT_EQ(1.0f, built.vertices[i].uv[1]);
                    EXPECT_EQ(0.0f, built.vertices[i + 1].uv[1]);
                }
        }
}

// Checks the rule by itself, without a build. Five points with 2 corner and 3 cap vertices give 2
// * (5 + 6) + 20 = 42; the loop row ignores its 9 caps, and counts below 2 give 0.
TEST(LineBuilderCount, VertexCountRule)
{
    const struct
    {
        uint32_t count;
        int corners, caps;
        bool loop;
        size_t expected;
    } cases[] = {
        {2, 0, 0, false, 4}, {3, 1, 0, false, 8}, {2, 0, 1, false, 16}, {5, 2, 3, false, 2 * (5 + 2 * 3) + 20},
        {5, 0, 0, true, 10}, {5, 2, 9, true, 2 * (5 + 4 * 2)}, {4, -1, -5, false, 8}, {1, 3, 3, false, 0}, {0, 0, 0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetLineVertexCount(c.count, c.corners, c.caps, c.loop)) << c.count;
}
} // namespace

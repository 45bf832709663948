/*
 * Checks the geometry helpers that cube map filtering builds on: face bases, corner and neighbour
 * tables, texel to direction and back, solid angles, filter boxes and seam fixup. Most expected
 * values are written out or follow from symmetry, and the later tests lean on tables and functions
 * the earlier ones check. The bases come first because the corner numbers, seam pairs and filter
 * boxes follow from them. The neighbour table is then checked against stretched directions and
 * reused to find the partner texels that the fixup must average. Each test builds its own
 * surfaces, so no state passes between them.
 */
#include "Runtime/Images/CubeMapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    // Compares component by component, so a failure names the axis. A tolerance of 0 demands equal
    // values, which the normalizer test uses.
    void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }

    // Edges 0 and 1 are the first and last column, 2 and 3 the first and last row, and i runs
    // along the edge. With size 6, edge 1 and i = 2 give texel (5, 2).
    void EdgeTexelOf(int32_t edge, int32_t i, int32_t size, int32_t& x, int32_t& y)
    {
        x = edge == 0 ? 0 : edge == 1 ? size - 1 : i;
        y = edge == 2 ? 0 : edge == 3 ? size - 1 : i;
    }

    // The values depend on the seed and the sizes alone, so two calls with the same arguments give
    // two equal cubes. The fixup tests use the second one as the untouched original.
    void FillCube(CubeSurface cube[6], int32_t size, uint32_t channels, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int f = 0; f < 6; ++f)
        {
            cube[f].Init(uint32_t(size), uint32_t(size), channels);
            for (size_t i = 0; i < size_t(size) * size * channels; ++i)
                cube[f].pixels[i] = value(random);
        }
    }
}

TEST(CubeMapGeometry, FaceBasesAreTheCubeCameraBases)
{
    const Vector3f kU[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
    const Vector3f kV[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    const Vector3f kN[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(GetCubeFaceU(f), kU[f]) << f;
        EXPECT_EQ(GetCubeFaceV(f), kV[f]) << f;
        EXPECT_EQ(GetCubeFaceN(f), kN[f]) << f;
    }
}

TEST(CubeMapGeometry, CornerTableNamesTheCornerOfEachFaceCorner)
{
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 4; ++i)
        {
            // Bit 0 of i picks the last column and bit 1 the last row, the same numbering that
            // kCubeFaceCorners uses for its second index.
            const Vector3f d = CubeTexelToDirection(f, (i & 1) ? 3 : 0, (i & 2) ? 3 : 0, 4, 0);
            // The signs of the direction number the cube corner: 4 for +x, 2 for +y, 1 for +z.
            // Face 0 at texel (0, 0) looks along +x, +y and +z, which gives corner 7.
            const int32_t corner = (d.x > 0 ? 4 : 0) | (d.y > 0 ? 2 : 0) | (d.z > 0 ? 1 : 0);
            EXPECT_EQ(kCubeFaceCorners[f][i], corner) << f << " " << i;
        }
}

TEST(CubeMapGeometry, NeighbouringEdgeTexelsShareDirectionsWhenStretched)
{
    // Stretched texels sit on the face border, so both sides of a seam point the same way; this
    // checks the neighbour table and the direction rule together.
    const int32_t s = 6;
    for (int f = 0; f < 6; ++f)
        for (int e = 0; e < 4; ++e)
        {
            const CubeFaceEdgeRef n = kCubeFaceNeighbours[f][e];
            // The table must be its own inverse: crossing an edge and then crossing back ends on
            // the face and edge started from.
            EXPECT_EQ(kCubeFaceNeighbours[n.face][n.edge].face, f);
            EXPECT_EQ(kCubeFaceNeighbours[n.face][n.edge].edge, e);
            for (int32_t i = 0; i < s; ++i)
            {
                int32_t ax, ay, bx, by;
                EdgeTexelOf(e, i, s, ax, ay);
                // Where the two edges count in opposite directions the partner index is mirrored.
                // With s = 6, i = 1 then meets texel 4 on the other face.
                EdgeTexelOf(n.edge, CubeEdgesRunOpposite(e, n.edge) ? s - 1 - i : i, s, bx, by);
                ExpectNear(CubeTexelToDirection(f, ax, ay, s, kCubeEdgeFixupStretch),
                    CubeTexelToDirection(n.face, bx, by, s, kCubeEdgeFixupStretch), 1e-6f);
            }
        }
}

// Six equal faces share the full sphere of 4 pi, so each covers 2 pi / 3 whatever its resolution.
// Size 1 is included, where a single texel must cover the whole face.
TEST(CubeMapGeometry, FaceSolidAnglesSumToAThirdOfTwoPi)
{
    for (int32_t s = 1; s <= 64; ++s)
    {
        double sum = 0.0;
        for (int32_t y = 0; y < s; ++y)
            for (int32_t x = 0; x < s; ++x)
            {
                const float a = CubeTexelSolidAngle(x, y, s);
                EXPECT_GT(a, 0.0f);
                // The sum is a double so that adding up to 4096 small float areas does not use up
                // the 1e-5 tolerance.
                sum += a;
            }
        EXPECT_NEAR(sum, 2.0 * M_PI / 3.0, 1e-5) << s;
    }
}

TEST(CubeMapGeometry, DirectionToTexelPicksTheLargestComponentWithTiesToX)
{
    struct Case
    {
        Vector3f d;
        // The first three cases are ties: x wins over y, y over z, and x over z even when x is
        // negative. The sign of the winning component then picks between the two faces of that
        // axis.
        int32_t face;
    } kCases[] = {
        {{1, 1, 0}, 0}, {{0, 1, 1}, 2}, {{-1, 0, 1}, 1}, {{0, -2, 1}, 3}, {{0.1f, 0.2f, 0.9f}, 4}, {{0.1f, 0.2f, -0.9f}, 5},
    };
    for (const Case& c : kCases)
    {
        int32_t face, x, y;
        CubeDirectionToTexel(c.d, 4, face, x, y);
        EXPECT_EQ(face, c.face);
    }
    // With two texels per side the first centre lies at -0.5 along U and V. V of face 4 points to
    // -y, so y comes out as +0.5.
    ExpectNear(CubeTexelToDirection(4, 0, 0, 2, 0), Normalize(Vector3f(-0.5f, 0.5f, 1.0f)), 1e-6f);
}

TEST(CubeMapGeometry, DirectionTexelDirectionRoundTrips)
{
    std::mt19937 random(7);
    // Three independent normal values, once normalized, spread evenly over the sphere, so no face
    // or corner is favoured.
    std::normal_distribution<float> gauss;
    for (int32_t s : {2, 5, 16, 64})
    {
        // Directions land on a texel whose stretched direction is at most a texel away.
        const float texelAngle = 2.0f * std::atan(2.0f / float(s - 1));
        for (int i = 0; i < 2000; ++i)
        {
            const Vector3f d = Normalize(Vector3f(gauss(random), gauss(random), gauss(random)));
            int32_t face, x, y;
            CubeDirectionToTexel(d, s, face, x, y);
            ASSERT_TRUE(x >= 0 && x < s && y >= 0 && y < s);
            const Vector3f back = CubeTexelToDirection(face, x, y, s, kCubeEdgeFixupStretch);
            // Rounding can lift the dot product of two unit vectors just above 1, where acos
            // returns NaN and the comparison would fail.
            EXPECT_LE(std::acos(std::min(1.0f, Dot(d, back))), texelAngle) << s;
        }
        // And each texel centre direction comes back to a texel of its own face next to it.
        for (int f = 0; f < 6; ++f)
            for (int32_t y = 0; y < s; ++y)
                for (int32_t x = 0; x < s; ++x)
                {
                    int32_t face, bx, by;
                    CubeDirectionToTexel(CubeTexelToDirection(f, x, y, s, 0), s, face, bx, by);
                    // The face has to match exactly, while column and row may each be one off.
                    EXPECT_EQ(face, f);
                    EXPECT_LE(std::abs(bx - x), 1);
                    EXPECT_LE(std::abs(by - y), 1);
                }
    }
}

TEST(CubeMapGeometry, WarpedAndBentDirectionsStayUnitAndOnTheirFace)
{
    for (int32_t fixup : {kCubeEdgeFixupBent, kCubeEdgeFixupWarp})
        for (int32_t s : {2, 3, 8})
            for (int f = 0; f < 6; ++f)
                for (int32_t y = 0; y < s; ++y)
                    for (int32_t x = 0; x < s; ++x)
                    {
                        const Vector3f d = CubeTexelToDirection(f, x, y, s, fixup);
                        EXPECT_NEAR(Magnitude(d), 1.0f, 1e-5f);
                        // A positive dot product with the face normal keeps the direction in the
                        // half space in front of the face, even after its texels have been bent or
                        // warped.
                        EXPECT_GT(Dot(d, GetCubeFaceN(f)), 0.0f);
                    }
}

TEST(CubeMapGeometry, SlerpEndsAndOppositeVectors)
{
    const Vector3f a(1, 0, 0), b(0, 1, 0);
    ExpectNear(SlerpUnitVectors(a, b, 0.0f), a, 1e-6f);
    ExpectNear(SlerpUnitVectors(a, b, 1.0f), b, 1e-6f);
    ExpectNear(SlerpUnitVectors(a, b, 0.5f), Normalize(Vector3f(1, 1, 0)), 1e-6f);
    // These two cases are compared exactly. Equal vectors give back the input, and opposite
    // vectors, which fix no plane to turn in, give the zero vector.
    EXPECT_EQ(SlerpUnitVectors(a, a, 0.3f), a);
    EXPECT_EQ(SlerpUnitVectors(a, -a, 0.3f), Vector3f::zero);
}

TEST(CubeMapGeometry, NormalizerHoldsDirectionsAndPlainSolidAngles)
{
    CubeSurface faces[6];
    BuildCubeNormalizer(4, faces, kCubeEdgeFixupStretch);
    for (int f = 0; f < 6; ++f)
    {
        // Three channels hold the direction and the fourth the plain solid angle, so the count is
        // asserted before t[3] is read.
        ASSERT_EQ(faces[f].channelCount, 4u);
        const float* t = faces[f].TexelPointer(1, 2);
        ExpectNear(Vector3f(t[0], t[1], t[2]), CubeTexelToDirection(f, 1, 2, 4, kCubeEdgeFixupStretch), 0.0f);
        EXPECT_EQ(t[3], CubeTexelSolidAngle(1, 2, 4));
    }
}

TEST(CubeMapGeometry, FilterExtentsSpillOverTheSeams)
{
    CubeTexelBox boxes[6];
    DetermineCubeFilterExtents(Vector3f(0, 0, 1), 8, 5, boxes);
    struct Expected
    {
        // The boxes hug the seams with face 4. U of face 1 and V of face 2 point to +z, so their
        // last columns or rows are taken; on faces 0 and 3 the axis points to -z, so the first
        // ones are.
        int32_t minX, minY, maxX, maxY;
    } kExpected[6] = {{0, 0, 1, 7}, {5, 0, 7, 7}, {0, 5, 7, 7}, {0, 0, 7, 1}, {0, 0, 7, 7}, {0, 0, 0, 0}};
    for (int f = 0; f < 6; ++f)
    {
        // The opposite face is out of reach for this kernel. Its row in the table only fills the
        // slot, and the box is tested for being empty instead.
        if (f == 5)
        {
            EXPECT_TRUE(boxes[f].IsEmpty());
            continue;
        }
        EXPECT_EQ(boxes[f].minX, kExpected[f].minX) << f;
        EXPECT_EQ(boxes[f].minY, kExpected[f].minY) << f;
        EXPECT_EQ(boxes[f].maxX, kExpected[f].maxX) << f;
        EXPECT_EQ(boxes[f].maxY, kExpected[f].maxY) << f;
        EXPECT_EQ(boxes[f].minZ, 0);
        EXPECT_EQ(boxes[f].maxZ, 0);
    }

    // A kernel wider than two faces reaches the opposite face whole.
    ClearCubeTexelBoxes(boxes);
    // Two faces of size 4 make 8 texels, so a width of 9 is enough to take in columns 0 to 3 of
    // face 5.
    DetermineCubeFilterExtents(Vector3f(0, 0, 1), 4, 9, boxes);
    EXPECT_EQ(boxes[5].minX, 0);
    EXPECT_EQ(boxes[5].maxX, 3);
    EXPECT_EQ(boxes[5].maxY, 3);
}

TEST(CubeMapGeometry, FixupWithWidthZeroOrTypeZeroChangesNothing)
{
    CubeSurface cube[6], copy[6];
    FillCube(cube, 6, 3, 1);
    FillCube(copy, 6, 3, 1);
    // The three calls run one after another on the same cube, so a single comparison at the end
    // covers them all. The warp type acts on texel directions, and here it must leave the pixels
    // alone even with a width of 3.
    FixupCubeEdges(cube, kCubeEdgeFixupPullLinear, 0);
    FixupCubeEdges(cube, kCubeEdgeFixupNone, 3);
    FixupCubeEdges(cube, kCubeEdgeFixupWarp, 3);
    for (int f = 0; f < 6; ++f)
        for (size_t i = 0; i < 6 * 6 * 3; ++i)
            ASSERT_EQ(cube[f].pixels[i], copy[f].pixels[i]);
}

TEST(CubeMapGeometry, FixupWidthOneAveragesEdgePairsAndCornerTriples)
{
    const int32_t s = 5;
    CubeSurface cube[6], old[6];
    FillCube(cube, s, 2, 2);
    FillCube(old, s, 2, 2);
    FixupCubeEdges(cube, kCubeEdgeFixupPullLinear, 1);
    for (int f = 0; f < 6; ++f)
        for (int32_t y = 0; y < s; ++y)
            for (int32_t x = 0; x < s; ++x)
            {
                const bool border = x == 0 || y == 0 || x == s - 1 || y == s - 1;
                if (!border)
                {
                    EXPECT_EQ(*cube[f].TexelPointer(x, y), *old[f].TexelPointer(x, y));
                }
            }
    for (int f = 0; f < 6; ++f)
        for (int e = 0; e < 4; ++e)
        {
            const CubeFaceEdgeRef n = kCubeFaceNeighbours[f][e];
            // The ends of the edge are left out because a corner texel belongs to three faces and
            // is no average of two.
            for (int32_t i = 1; i < s - 1; ++i)
            {
                int32_t ax, ay, bx, by;
                EdgeTexelOf(e, i, s, ax, ay);
                EdgeTexelOf(n.edge, CubeEdgesRunOpposite(e, n.edge) ? s - 1 - i : i, s, bx, by);
                for (int c = 0; c < 2; ++c)
                {
                    // The mean is taken from the untouched copy. Each seam is visited from both
                    // sides, and as a + b equals b + a in float, both visits expect the same bits.
                    const float mean = (old[f].TexelPointer(ax, ay)[c] + old[n.face].TexelPointer(bx, by)[c]) * 0.5f;
                    EXPECT_EQ(cube[f].TexelPointer(ax, ay)[c], mean);
                    EXPECT_EQ(cube[n.face].TexelPointer(bx, by)[c], mean);
                }
            }
        }
    // The three texels at each cube corner agree.
    for (int corner = 0; corner < 8; ++corner)
    {
        std::vector<float> values;
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 4; ++i)
                if (kCubeFaceCorners[f][i] == corner)
                    values.push_back(*cube[f].TexelPointer((i & 1) ? s - 1 : 0, (i & 2) ? s - 1 : 0));
        // Each corner number must occur on exactly three faces; the assertion also keeps the
        // indexing below within the vector.
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0], values[1]);
        EXPECT_EQ(values[1], values[2]);
    }
}

TEST(CubeMapGeometry, WideFixupBlendsInwardsAndKeepsConstantsConstant)
{
    // Counting through the types relies on their values being consecutive from the first pull type
    // to the last average type.
    for (int32_t fixup = kCubeEdgeFixupPullLinear; fixup <= kCubeEdgeFixupAverageHermite; ++fixup)
    {
        CubeSurface cube[6];
        for (int f = 0; f < 6; ++f)
        {
            cube[f].Init(8, 8, 1);
            for (int i = 0; i < 64; ++i)
                cube[f].pixels[i] = 0.25f;
        }
        FixupCubeEdges(cube, fixup, 3);
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 64; ++i)
                ASSERT_FLOAT_EQ(cube[f].pixels[i], 0.25f) << fixup;
    }
    // One bright face: pulling moves the texels behind the seam half the way to its mean.
    CubeSurface cube[6];
    for (int f = 0; f < 6; ++f)
    {
        cube[f].Init(8, 8, 1);
        for (int i = 0; i < 64; ++i)
            cube[f].pixels[i] = f == 4 ? 1.0f : 0.0f;
    }
    FixupCubeEdges(cube, kCubeEdgeFixupPullLinear, 2);
    // The seam mean of 1 and 0 is 0.5, a correction of 0.5 at the border. With a width of 2 it
    // halves to 0.25 one texel further in and is gone at the third, giving 0.5, 0.75 and 1.0.
    EXPECT_FLOAT_EQ(*cube[4].TexelPointer(0, 3), 0.5f);
    EXPECT_FLOAT_EQ(*cube[4].TexelPointer(1, 3), 0.75f);
    EXPECT_FLOAT_EQ(*cube[4].TexelPointer(2, 3), 1.0f);
    // Column 7 of face 1 touches column 0 of face 4, so the same falloff runs backwards from
    // there.
    EXPECT_FLOAT_EQ(*cube[1].TexelPointer(7, 3), 0.5f);
    EXPECT_FLOAT_EQ(*cube[1].TexelPointer(6, 3), 0.25f);
    EXPECT_FLOAT_EQ(*cube[1].TexelPointer(5, 3), 0.0f);
}

TEST(CubeMapGeometry, SingleTexelFacesBecomeTheirMeanForEveryType)
{
    for (int32_t fixup = 1; fixup <= 7; ++fixup)
    {
        CubeSurface cube[6];
        for (int f = 0; f < 6; ++f)
        {
            cube[f].Init(1, 1, 2);
            cube[f].pixels[0] = float(f);
            cube[f].pixels[1] = float(f * f);
        }
        FixupCubeEdges(cube, fixup, 1);
        for (int f = 0; f < 6; ++f)
        {
            // The first channel holds 0 to 5, which sum to 15, and the second their squares, which
            // sum to 55. With one texel per face, all edges and corners meet in the same six
            // values.
            EXPECT_FLOAT_EQ(cube[f].pixels[0], 15.0f / 6.0f);
            EXPECT_FLOAT_EQ(cube[f].pixels[1], 55.0f / 6.0f);
        }
    }
}

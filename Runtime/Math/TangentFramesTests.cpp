// Triangle tangent contributions, vertex finalisation and single-precision tangent frames.
#include "Runtime/Math/TangentFrames.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
    // A unit quad in the xy plane with UVs equal to x and y, as two triangles.
    const Vector3f kQuadPositions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // With u equal to x and v equal to y, positions change by +x per unit of u and by +y per unit
    // of v, so the expected tangent is +x and the bitangent +y.
    const Vector2f kQuadUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles wind counter-clockwise seen from +z and share the diagonal 0-2. Vertices 0
    // and 2 gather two 45 degree corners, vertices 1 and 3 a single 90 degree corner.
    const int kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

    // Plays the part of the mesh code for a single vertex: it computes the contributions of both
    // triangles, adds up those corners whose index is the vertex, and finalises the sum against
    // the quad's +z normal. The uvs array is indexed by vertex, so it needs four entries.
    Vector4f FinalizeMeshVertex(const Vector2f* uvs, int vertex)
    {
        // The sums have to start from zero because the corners are added onto them.
        TangentAccumulator sum = {};
        for (int t = 0; t < 2; ++t)
        {
            Vector3f p[3];
            Vector2f uv[3];
            for (int i = 0; i < 3; ++i)
            {
                p[i] = kQuadPositions[kQuadTriangles[t * 3 + i]];
                uv[i] = uvs[kQuadTriangles[t * 3 + i]];
            }
            TangentAccumulator corners[3];
            ComputeTriangleTangentContributions(p, uv, corners);
            for (int i = 0; i < 3; ++i)
            {
                // The comparison is by index, not by position; vertex 1 matches in the first
                // triangle alone, vertex 3 in the second alone.
                if (kQuadTriangles[t * 3 + i] != vertex)
                    continue;
                for (int k = 0; k < 3; ++k)
                {
                    sum.tangent[k] += corners[i].tangent[k];
                    sum.bitangent[k] += corners[i].bitangent[k];
                }
            }
        }
        Vector4f tangent;
        FinalizeVertexTangent(sum, Vector3f(0, 0, 1), &tangent);
        return tangent;
    }
}

TEST(TangentFrames, UnitQuadGetsTangentAlongXWithPositiveHandedness)
{
    // Each triangle has a UV determinant of 1 and each vertex a total angle of pi/2, so every
    // tangent sum is about (1.571, 0, 0) before it is normalised.
    for (int v = 0; v < 4; ++v)
    {
        Vector4f t = FinalizeMeshVertex(kQuadUVs, v);
        EXPECT_NEAR(t.x, 1.0f, 1e-6f) << v;
        EXPECT_NEAR(t.y, 0.0f, 1e-6f) << v;
        EXPECT_NEAR(t.z, 0.0f, 1e-6f) << v;
        // The handedness is a sign and not a rounded quantity, so it is compared exactly.
        EXPECT_EQ(t.w, 1.0f) << v;
    }
}

TEST(TangentFrames, MirroredUVsGiveNegativeHandedness)
{
    // Here u is 1 - x, which turns the tangent to -x and leaves the bitangent at +y. Then n x t =
    // z x (-x) = -y, and its dot product with +y is negative, hence w = -1.
    const Vector2f mirrored[4] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int v = 0; v < 4; ++v)
    {
        Vector4f t = FinalizeMeshVertex(mirrored, v);
        EXPECT_NEAR(t.x, -1.0f, 1e-6f) << v;
        EXPECT_EQ(t.w, -1.0f) << v;
    }
}

TEST(TangentFrames, ContributionsAreWeightedByAreaAndCornerAngle)
{
    // The position edges are 2 long and the UV edges 0.5, so a result that scaled with the size of
    // the triangle in space would miss the expected weights.
    const Vector3f p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector2f uv[3] = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    TangentAccumulator out[3];
    ComputeTriangleTangentContributions(p, uv, out);
    // The weight is the absolute UV determinant, 0.5 * 0.5 - 0 * 0 = 0.25, which is twice the
    // geometric area of the UV triangle.
    const double area = 0.25;
    // The right angle sits at corner 0, so its tangent x is 0.25 * pi/2, about 0.393, and the
    // other two corners get about 0.196 each.
    const double angles[3] = {M_PI / 2, M_PI / 4, M_PI / 4};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(out[i].tangent[0], area * angles[i], 1e-12) << i;
        EXPECT_NEAR(out[i].tangent[1], 0.0, 1e-12) << i;
        EXPECT_NEAR(out[i].bitangent[1], area * angles[i], 1e-12) << i;
        EXPECT_NEAR(out[i].bitangent[0], 0.0, 1e-12) << i;
    }
}

TEST(TangentFrames, CollinearUVsContributeNothingAndNoNaN)
{
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // All three UVs lie on the line u = v, and the determinant 0.5 * 1 - 1 * 0.5 is exactly zero,
    // so the results can be compared exactly with 0.0.
    const Vector2f uv[3] = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
    TangentAccumulator out[3];
    ComputeTriangleTangentContributions(p, uv, out);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(out[i].tangent[k], 0.0);
            EXPECT_EQ(out[i].bitangent[k], 0.0);
        }

    // A triangle with a zero-length edge has zero-normalised edges but finite angles.
    const Vector3f collapsed[3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    // Corners 0 and 1 coincide. A NaN from normalising that edge would spread through the sum of
    // every vertex that the triangle touches.
    ComputeTriangleTangentContributions(collapsed, uv, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::isnan(out[i].tangent[0]));
}

TEST(TangentFrames, DegenerateSumsFallBackToAxisFrame)
{
    struct Case { TangentAccumulator sum; Vector3f normal; Vector4f expected; };
    // The first sum is not zero, but removing its part along the normal, (0, 0, 5), leaves nothing
    // to normalise, so it needs the same fallback as an empty sum.
    const Case cases[] = {
        // Tangent parallel to the normal.
        {{{0, 0, 5}, {0, 1, 0}}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        // Nothing accumulated.
        {{{0, 0, 0}, {0, 0, 0}}, Vector3f(0, 0, 1), Vector4f(1, 0, 0, 1)},
        // Normal along x: the smallest alignment is y (tie with z prefers y), bitangent z.
        {{{0, 0, 0}, {0, 0, 0}}, Vector3f(1, 0, 0), Vector4f(0, 1, 0, 1)},
        // Normal along -y: tangent x, bitangent z, (n x t) . b = (-y x x) . z = +1.
        {{{0, 0, 0}, {0, 0, 0}}, Vector3f(0, -1, 0), Vector4f(1, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Vector4f t;
        FinalizeVertexTangent(c.sum, c.normal, &t);
        EXPECT_NEAR(t.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(t.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(t.z, c.expected.z, 1e-6f);
        EXPECT_EQ(t.w, c.expected.w);
    }
}

TEST(TangentFrames, FinalizeMakesTangentOrthogonalToNormal)
{
    // The tangent (1, 0, 1) has a dot product of 1 with the normal; subtracting (0, 0, 1) leaves
    // (1, 0, 0). Without that step x would come out near 0.707.
    TangentAccumulator sum = {{1, 0, 1}, {0, 1, 0}};
    const Vector3f n(0, 0, 1);
    Vector4f t;
    FinalizeVertexTangent(sum, n, &t);
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.z, 0.0f, 1e-6f);
    EXPECT_EQ(t.w, 1.0f);
}

TEST(TangentFrames, ComputeTangentFramesOnUnitQuad)
{
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Matrix3x3f frames[4];
    // The last argument counts triangles, not indices: 2 for the six entries.
    ComputeTangentFrames(kQuadPositions, kQuadUVs, normals, frames, 4, kQuadTriangles, 2);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_TRUE(VectorsNear(frames[v].GetColumn(0), Vector3f(1, 0, 0), 1e-6f)) << v;
        EXPECT_TRUE(VectorsNear(frames[v].GetColumn(1), Vector3f(0, 1, 0), 1e-6f)) << v;
        // The normal column must equal the input bit for bit, while the two columns before it come
        // from normalised sums and get a tolerance.
        EXPECT_EQ(frames[v].GetColumn(2), Vector3f(0, 0, 1)) << v;
    }
}

TEST(TangentFrames, ComputeTangentFramesSkipsFlatUVTrianglesAndUsesFallback)
{
    // Identical UVs make every UV difference zero, so neither triangle adds to any vertex.
    const Vector2f flat[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    Matrix3x3f frames[4];
    ComputeTangentFrames(kQuadPositions, flat, normals, frames, 4, kQuadTriangles, 2);
    for (int v = 0; v < 4; ++v)
    {
        // No bitangent: (0, 1, 0); tangent b x n = (1, 0, 0).
        EXPECT_EQ(frames[v].GetColumn(1), Vector3f(0, 1, 0));
        EXPECT_EQ(frames[v].GetColumn(0), Vector3f(1, 0, 0));
    }
}

TEST(TangentFrames, NormalizeRobustDropsTinyComponentsAndHandlesZero)
{
    struct Case { Vector3f in; Vector3f expected; };
    // For the third case, the squares of 3e30 and 4e30 overflow a float. Dividing by the largest
    // component gives (0.75, 1, 0) with length 1.25, and so (0.6, 0.8, 0). Inputs whose components
    // all fall under the 1e-5 limit end as the zero vector.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}},
        {{1e-6f, 0, 0}, {0, 1, 0}},
        {{3e30f, 4e30f, 0}, {0.6f, 0.8f, 0}},
        {{-2, 1e-6f, 0}, {-1, 0, 0}},
        {{1e-20f, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorsNear(NormalizeRobust(c.in), c.expected, 1e-6f)) << c.in.x;
}

// The contributions against the per-corner form (each corner normalising its own two edges),
// bit for bit, on random triangles with degenerate and repeated corners.
TEST(TangentFrames, SharedEdgeAnglesMatchPerCornerNormalisation)
{
    struct D3
    {
        double x, y, z;
    };
    auto sub = [](D3 a, D3 b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto mul = [](D3 a, double s) { return D3{a.x * s, a.y * s, a.z * s}; };
    auto dot = [](D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // Edges no longer than 1e-10 become the zero vector instead of being divided by a length near
    // zero.
    auto unit = [&](D3 a) {
        const double length = std::sqrt(dot(a, a));
        return length <= 1e-10 ? D3{0, 0, 0} : D3{a.x / length, a.y / length, a.z / length};
    };
    // The angle at c between the directions to a and b. Rounding can push the dot product of two
    // unit vectors just past 1, where acos gives NaN, hence the clamp. A zero edge gives a dot
    // product of 0 and so pi/2.
    auto corner = [&](D3 c, D3 a, D3 b) {
        double d = dot(unit(sub(a, c)), unit(sub(b, c)));
        d = d < -1.0 ? -1.0 : (d > 1.0 ? 1.0 : d);
        return std::acos(d);
    };
    // The constant seed repeats the same sequence on each run, so a reported triangle number can
    // be looked up again.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int t = 0; t < 20000; ++t)
    {
        Vector3f p[3];
        Vector2f uv[3];
        for (int k = 0; k < 3; ++k)
        {
            p[k] = Vector3f(coordinate(random), coordinate(random), coordinate(random));
            uv[k] = Vector2f(coordinate(random), coordinate(random));
        }
        // Corner 2 repeats corner 0 for even t and corner 1 for odd t.
        if (t % 7 == 0)
            p[2] = p[t % 2];
        // This edge is tiny but well above the 1e-10 limit, so it is still normalised rather than
        // zeroed.
        if (t % 11 == 0)
            p[1] = p[0] + Vector3f(1e-6f, 0, 0);
        TangentAccumulator out[3];
        ComputeTriangleTangentContributions(p, uv, out);

        const D3 q0{p[0].x, p[0].y, p[0].z}, q1{p[1].x, p[1].y, p[1].z}, q2{p[2].x, p[2].y, p[2].z};
        const D3 e1 = sub(q1, q0), e2 = sub(q2, q0);
        // Casting the first operand makes the subtraction happen in double; a float subtraction
        // would round differently and break the exact comparison.
        const double du1 = double(uv[1].x) - uv[0].x, du2 = double(uv[2].x) - uv[0].x;
        const double dv1 = double(uv[1].y) - uv[0].y, dv2 = double(uv[2].y) - uv[0].y;
        const double det = du1 * dv2 - du2 * dv1;
        D3 T{0, 0, 0}, B{0, 0, 0};
        if (std::fabs(det) >= 1e-8)
        {
            // The factor 1 / det looks redundant before unit, but it flips the direction when det
            // is negative and also affects the last bits of the result.
            T = mul(unit(mul(sub(mul(e1, dv2), mul(e2, dv1)), 1.0 / det)), std::fabs(det));
            B = mul(unit(mul(sub(mul(e2, du1), mul(e1, du2)), 1.0 / det)), std::fabs(det));
        }
        // An edge seen from its other end is the exact negation, and negating both vectors leaves
        // their dot product unchanged to the last bit. That is why angles from shared edges can
        // equal these per-corner ones exactly.
        const double angles[3] = {corner(q0, q1, q2), corner(q1, q2, q0), corner(q2, q0, q1)};
        for (int k = 0; k < 3; ++k)
        {
            const D3 t3 = mul(T, angles[k]), b3 = mul(B, angles[k]);
            const double expected[6] = {t3.x, t3.y, t3.z, b3.x, b3.y, b3.z};
            const double actual[6] = {out[k].tangent[0], out[k].tangent[1], out[k].tangent[2], out[k].bitangent[0], out[k].bitangent[1], out[k].bitangent[2]};
            for (int c = 0; c < 6; ++c)
                ASSERT_EQ(actual[c], expected[c]) << "triangle " << t << " corner " << k << " component " << c;
        }
    }
}

// Triangle tangent contributions, vertex finalisation and single-precision tangent frames.
#include "Runtime/Math/TangentFrames.h"

#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // A unit quad in the xy plane with UVs equal to x and y, as two triangles.
    const Vector3f kQuadPositions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const Vector2f kQuadUVs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int kQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

    Vector4f FinalizeMeshVertex(const Vector2f* uvs, int vertex)
    {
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
    for (int v = 0; v < 4; ++v)
    {
        Vector4f t = FinalizeMeshVertex(kQuadUVs, v);
        EXPECT_NEAR(t.x, 1.0f, 1e-6f) << v;
        EXPECT_NEAR(t.y, 0.0f, 1e-6f) << v;
        EXPECT_NEAR(t.z, 0.0f, 1e-6f) << v;
        EXPECT_EQ(t.w, 1.0f) << v;
    }
}

TEST(TangentFrames, MirroredUVsGiveNegativeHandedness)
{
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
    const Vector3f p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const Vector2f uv[3] = {{0, 0}, {0.5f, 0}, {0, 0.5f}};
    TangentAccumulator out[3];
    ComputeTriangleTangentContributions(p, uv, out);
    const double area = 0.25;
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
    ComputeTriangleTangentContributions(collapsed, uv, out);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::isnan(out[i].tangent[0]));
}

TEST(TangentFrames, DegenerateSumsFallBackToAxisFrame)
{
    struct Case { TangentAccumulator sum; Vector3f normal; Vector4f expected; };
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
    ComputeTangentFrames(kQuadPositions, kQuadUVs, normals, frames, 4, kQuadTriangles, 2);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_TRUE(VectorsNear(frames[v].GetColumn(0), Vector3f(1, 0, 0), 1e-6f)) << v;
        EXPECT_TRUE(VectorsNear(frames[v].GetColumn(1), Vector3f(0, 1, 0), 1e-6f)) << v;
        EXPECT_EQ(frames[v].GetColumn(2), Vector3f(0, 0, 1)) << v;
    }
}

TEST(TangentFrames, ComputeTangentFramesSkipsFlatUVTrianglesAndUsesFallback)
{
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

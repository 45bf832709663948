// Tests of Mesh::AssignTransformed against a scalar transform of every channel.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    // Three vertices with distinct values per channel, so that a mixed-up index or stride shows.
    // The normals have unit length, and the middle tangent has w = -1 to reveal a lost or
    // recomputed sign.
    const Vector3f kPositions[3] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, -3)};
    const Vector3f kNormals[3] = {Vector3f(0, 0, 1), Vector3f(0.6f, 0.8f, 0), Vector3f(1, 0, 0)};
    const Vector4f kTangents[3] = {Vector4f(1, 0, 0, 1), Vector4f(0, 0, 1, -1), Vector4f(0, 1, 0, 1)};
    const Vector2f kUVs[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    const ColorRGBA32 kColors[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12)};

    // Builds one triangle with all the channels above. Leaving out the normals gives a source
    // whose channel set is smaller than that of an earlier copy.
    void MakeSource(Mesh& mesh, bool withNormals)
    {
        mesh.SetVertices(kPositions, 3);
        if (withNormals)
            mesh.SetNormals(kNormals, 3);
        mesh.SetTangents(kTangents, 3);
        mesh.SetUV2D(0, kUVs, 3);
        mesh.SetColors32(kColors, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
        mesh.RecalculateBounds();
    }

    // Takes the top three rows in reading order, with the translation as the fourth value of each.
    // Going through Get(r, c) keeps the tests independent of the storage order; the last row
    // remains that of the identity.
    Matrix4x4f Row(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20, float m21, float m22, float m23)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        const float rows[3][4] = {{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = rows[r][c];
        return m;
    }

    // The scalar reference: row by row in double precision.
    Vector3f Apply(const double a[3][3], const Vector3f& v, const double t[3])
    {
        double out[3];
        for (int r = 0; r < 3; ++r)
            out[r] = a[r][0] * v.x + a[r][1] * v.y + a[r][2] * v.z + t[r];
        return Vector3f(float(out[0]), float(out[1]), float(out[2]));
    }

    // Uses the same 1e-5 threshold as the code under test, so that both treat very short
    // directions alike.
    Vector3f Unit(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
    }

    // The tolerance is absolute and applies to each component; 0 demands equality.
    void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
}

TEST(TransformedMeshCopy, ChannelsFollowAScalarTransform)
{
    // A uniform scale with translation, a shear with uneven scale and a flipped z, and a quarter
    // turn about z. Their determinants are 8, -3 and 1, so each has an inverse transpose.
    const Matrix4x4f matrices[] = {
        Row(2, 0, 0, 1, 0, 2, 0, -2, 0, 0, 2, 3),
        Row(1, 0.5f, 0, 0, 0, 3, 0, 0, 0.25f, 0, -1, 5),
        Row(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0),
    };
    for (const Matrix4x4f& m : matrices)
    {
        Mesh source(kMemBaseObject);
        MakeSource(source, true);
        Mesh copy(kMemBaseObject);
        copy.AssignTransformed(source, m);
        ASSERT_EQ(copy.GetVertexCount(), 3u);

        double a[3][3], inverseTranspose[3][3];
        const double t[3] = {m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)};
        const double zero[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                a[r][c] = m.Get(r, c);
        // Expansion along the first row.
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
            a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        // The inverse transpose is the cofactor matrix over the determinant.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                // Cyclic indices carry the cofactor's sign by themselves. For r = 0, c = 1 they
                // give a[1][2] * a[2][0] - a[1][0] * a[2][2], which is already the negated minor.
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                inverseTranspose[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
            }

        std::vector<Vector3f> positions(3), normals(3);
        std::vector<Vector4f> tangents(3);
        std::vector<ColorRGBA32> colors(3);
        std::vector<float> uvs(6);
        copy.GetVertices(positions.data());
        copy.GetNormals(normals.data());
        copy.GetTangents(tangents.data());
        copy.GetColors32(colors.data());
        copy.GetUVs(0, uvs.data(), 2);
        for (int v = 0; v < 3; ++v)
        {
            ExpectNear(positions[v], Apply(a, kPositions[v], t), 1e-5f);
            // The reference is normalised too: under the first matrix the inverse transpose halves
            // a normal, and Unit brings it back to length 1.
            ExpectNear(normals[v], Unit(Apply(inverseTranspose, kNormals[v], zero)), 1e-5f);
            const Vector4f& tangent = tangents[v];
            ExpectNear(Vector3f(tangent.x, tangent.y, tangent.z),
                Unit(Apply(a, Vector3f(kTangents[v].x, kTangents[v].y, kTangents[v].z), zero)), 1e-5f);
            // Compared exactly, since w is copied and not computed. This holds for the second
            // matrix as well, whose negative determinant does not flip the sign.
            EXPECT_EQ(tangent.w, kTangents[v].w);
            EXPECT_EQ(memcmp(&colors[v], &kColors[v], 4), 0);
            EXPECT_EQ(uvs[v * 2], kUVs[v].x);
            EXPECT_EQ(uvs[v * 2 + 1], kUVs[v].y);
        }
        EXPECT_EQ(copy.GetSubMeshCount(), 1u);
        EXPECT_EQ(copy.GetTotalIndexCount(), 3u);
        // The bounds are expected to match the source's, not the transformed positions.
        EXPECT_EQ(copy.GetLocalAABB().GetCenter().x, source.GetLocalAABB().GetCenter().x);
    }
}

TEST(TransformedMeshCopy, DegenerateNormalsBecomeZeroAndMissingChannelsGo)
{
    Mesh source(kMemBaseObject);
    MakeSource(source, true);
    // Stretching x a million times maps the normal (1, 0, 0) of vertex 2 to length 1e-6;
    // squashing x maps the tangent (1, 0, 0) of vertex 0 to length 1e-7.
    Mesh copy(kMemBaseObject);
    copy.AssignTransformed(source, Row(1e6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    std::vector<Vector3f> normals(3);
    copy.GetNormals(normals.data());
    // A tolerance of 0 checks that the short normal became exactly zero, not merely small. The
    // normal along z is unaffected by the stretch.
    ExpectNear(normals[2], Vector3f(0, 0, 0), 0.0f);
    ExpectNear(normals[0], Vector3f(0, 0, 1), 1e-6f);
    copy.AssignTransformed(source, Row(1e-7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    std::vector<Vector4f> tangents(3);
    copy.GetTangents(tangents.data());
    ExpectNear(Vector3f(tangents[0].x, tangents[0].y, tangents[0].z), Vector3f(0, 0, 0), 0.0f);
    // w survives even though the direction beside it collapsed to zero.
    EXPECT_EQ(tangents[0].w, 1.0f);

    // A source without normals takes the copy's normals away.
    Mesh plain(kMemBaseObject);
    MakeSource(plain, false);
    // The copy still has normals from the previous assignment, so their absence afterwards is the
    // work of the call in between.
    EXPECT_TRUE(copy.GetSharedData().vertexData.HasChannel(kShaderChannelNormal));
    copy.AssignTransformed(plain, Matrix4x4f::identity);
    EXPECT_FALSE(copy.GetSharedData().vertexData.HasChannel(kShaderChannelNormal));
}

TEST(TransformedMeshCopy, AMeshGivenItselfIsTransformedInPlace)
{
    Mesh mesh(kMemBaseObject);
    MakeSource(mesh, true);
    const Matrix4x4f doubled = Row(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0);
    // Source and destination are the same object here, so a value overwritten before it was read
    // would show in the results.
    mesh.AssignTransformed(mesh, doubled);
    std::vector<Vector3f> positions(3), normals(3);
    mesh.GetVertices(positions.data());
    mesh.GetNormals(normals.data());
    for (int v = 0; v < 3; ++v)
    {
        ExpectNear(positions[v], kPositions[v] * 2.0f, 1e-6f);
        // Doubling halves the normals through the inverse transpose, and normalising restores the
        // original unit vectors.
        ExpectNear(normals[v], kNormals[v], 1e-6f);
    }
    // The index data must survive, although the copying step is skipped for a mesh assigned to
    // itself.
    EXPECT_EQ(mesh.GetTotalIndexCount(), 3u);
}

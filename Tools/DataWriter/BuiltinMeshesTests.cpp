// Tests of the generated built-in meshes: sizes, bounds and enclosed volume of every shape, outward
// winding, unit normals and tangents, the light volumes' cover of their unit sphere and cone, and
// the written default resource objects read back in both byte orders.
#include "Tools/DataWriter/BuiltinMeshes.h"

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979323846f;

// What one generated shape must look like. The counts are exact, while the volume may differ by a
// fraction of itself.
struct ShapeCase
{
    BuiltinMeshShape shape;
    const char* label;
    uint32_t vertexCount;
    uint32_t indexCount;
    Vector3f boundsMin;
    Vector3f boundsMax;
    // Enclosed volume, or 0 for the open shapes (plane, quad).
    float volume;
    // Relative to the volume: 0.05 allows the sphere's 0.5236 to be off by about 0.026.
    float volumeTolerance;
};

// The tessellated volumes fall a little short of the analytic ones (a sphere of 24 × 16 segments
// holds about 98%); the flat shapes are exact.
const float kIcosahedronCircumradius = 1.2584085f;
// The counts follow from the generator's grids. The sphere has 17 rows of 25 vertices, and its 768
// grid triangles lose 48 at the poles, leaving 2160 indices. A change to kSegments or kRings must
// be carried over here. The two light volumes built from the icosahedron also have volume 0, which
// skips that check; their size is tested through their face planes instead.
const ShapeCase kShapes[] = {
    {kBuiltinMeshCube, "cube", 24, 36, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 1e-5f},
    {kBuiltinMeshSphere, "sphere", 17 * 25, (16 * 24 * 2 - 48) * 3, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f},
        4.0f / 3.0f * kPi * 0.125f, 0.05f},
    {kBuiltinMeshCapsule, "capsule", 18 * 25, (17 * 24 * 2 - 48) * 3, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f},
        4.0f / 3.0f * kPi * 0.125f + kPi * 0.25f, 0.05f},
    {kBuiltinMeshCylinder, "cylinder", 2 * 25 + 2 * 26, (48 + 48) * 3, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f},
        kPi * 0.25f * 2.0f, 0.05f},
    {kBuiltinMeshPlane, "plane", 121, 600, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, 0.0f, 0.0f},
    {kBuiltinMeshQuad, "quad", 4, 6, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, 0.0f, 0.0f},
    // The icosahedron's bounds: corners at (0, ±1, ±t) / |(0, 1, t)| times the circumradius.
    {kBuiltinMeshIcosahedron, "icosahedron", 60, 60, {-1.0704663f, -1.0704663f, -1.0704663f}, {1.0704663f, 1.0704663f, 1.0704663f},
        0.0f, 0.0f},
    {kBuiltinMeshIcosphere, "icosphere", 162, 960, {}, {}, 0.0f, 0.0f},
    {kBuiltinMeshPyramid, "pyramid", 16, 18, {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 4.0f / 3.0f, 1e-5f},
};

// A plain copy of the mesh's data: the first three arrays are indexed by vertex, and triangles
// holds three vertex indices per triangle.
struct MeshArrays
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector4f> tangents;
    std::vector<int32_t> triangles;
};

MeshArrays Read(const Mesh& mesh)
{
    MeshArrays arrays;
    const uint32_t n = mesh.GetVertexCount();
    // The getters below write through bare pointers, so the arrays must already have room for
    // every vertex.
    arrays.positions.resize(n);
    arrays.normals.resize(n);
    arrays.tangents.resize(n);
    mesh.GetVertices(arrays.positions.data());
    mesh.GetNormals(arrays.normals.data());
    mesh.GetTangents(arrays.tangents.data());
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    // Reading sub-mesh 0 is enough, since each built-in shape has just one.
    mesh.GetTriangles(triangles, 0, true);
    arrays.triangles.assign(triangles.begin(), triangles.end());
    return arrays;
}

// Distance from the centre to the nearest face plane.
float NearestFacePlane(const MeshArrays& arrays)
{
    float nearest = 1e30f;
    for (size_t t = 0; t + 2 < arrays.triangles.size(); t += 3)
    {
        const Vector3f a = arrays.positions[arrays.triangles[t]];
        const Vector3f b = arrays.positions[arrays.triangles[t + 1]];
        const Vector3f c = arrays.positions[arrays.triangles[t + 2]];
        // The distance is signed, unlike in CoveringScale: a triangle wound inward gives a
        // negative value and pulls the minimum down, so the caller's check fails on bad winding as
        // well as on bad size.
        nearest = std::fmin(nearest, Dot(Normalize(Cross(b - a, c - a)), a));
    }
    return nearest;
}

class BuiltinMeshesTest : public ::testing::Test
{
protected:
    // Runs before the member is destroyed, including for tests that never fill it.
    void TearDown() override { mesh.CleanupBeforeDestroy(); }
    Mesh mesh{kMemBaseObject};
};
}

TEST_F(BuiltinMeshesTest, EveryShapeHasItsSizeBoundsVolumeAndOutwardFaces)
{
    for (const ShapeCase& c : kShapes)
    {
        SCOPED_TRACE(c.label);
        // A fresh mesh for each case, because MakeBuiltinMesh expects an empty one.
        Mesh shape(kMemBaseObject);
        MakeBuiltinMesh(c.shape, shape);
        EXPECT_EQ(c.vertexCount, shape.GetVertexCount());
        EXPECT_EQ(c.indexCount, shape.GetTotalIndexCount());
        EXPECT_EQ(1u, shape.GetSubMeshCount());
        EXPECT_EQ(uint32_t(kMeshIndexFormat16), shape.GetIndexFormat());
        EXPECT_TRUE(shape.GetIsReadable());
        // One bit per vertex channel, so a missing normal, tangent or texture coordinate shows up
        // by its channel number.
        const uint32_t channels = shape.GetSharedData().vertexData.GetChannelMask();
        for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent, kShaderChannelTexCoord0})
            EXPECT_NE(0u, channels & (1u << channel)) << channel;

        const MeshArrays arrays = Read(shape);
        // Stops the test here on a mismatch, because the loops below walk the array in steps of
        // three.
        ASSERT_EQ(c.indexCount, arrays.triangles.size());
        // The icosphere has no expected bounds in the table.
        if (c.shape != kBuiltinMeshIcosphere)
        {
            const Vector3f min = shape.GetLocalAABB().GetMin(), max = shape.GetLocalAABB().GetMax();
            for (int axis = 0; axis < 3; ++axis)
            {
                // A tight tolerance works even for the round shapes: 24 segments place vertices at
                // each quarter turn, so the widest points lie exactly on the axes.
                EXPECT_NEAR(c.boundsMin[axis], min[axis], 1e-5f) << axis;
                EXPECT_NEAR(c.boundsMax[axis], max[axis], 1e-5f) << axis;
            }
        }

        // Every triangle faces the way its corners' normals point; for closed shapes the signed
        // volumes of the triangles seen from the bounds' centre add up to the shape's (a
        // triangle wound inward would count against it).
        const Vector3f centre = shape.GetLocalAABB().GetCenter();
        // Summed in double, so that rounding does not build up over hundreds of small terms.
        double volume = 0;
        for (size_t t = 0; t < arrays.triangles.size(); t += 3)
        {
            const int32_t i0 = arrays.triangles[t], i1 = arrays.triangles[t + 1], i2 = arrays.triangles[t + 2];
            // The indices are checked before they are used to read the arrays. The unsigned cast
            // makes a negative index fail too.
            ASSERT_LT(uint32_t(i0), c.vertexCount);
            ASSERT_LT(uint32_t(i1), c.vertexCount);
            ASSERT_LT(uint32_t(i2), c.vertexCount);
            const Vector3f a = arrays.positions[i0], b = arrays.positions[i1], d = arrays.positions[i2];
            const Vector3f face = Cross(b - a, d - a);
            // A triangle without area would mean that the builder failed to drop one at a pole.
            ASSERT_GT(SqrMagnitude(face), 0.0f) << "triangle " << t / 3;
            // Stricter than the builder, which compares the face only with the sum of the three
            // normals: here each corner's normal must agree by itself.
            for (int32_t corner : {i0, i1, i2})
                EXPECT_GT(Dot(face, arrays.normals[corner]), 0.0f) << "triangle " << t / 3;
            // The signed volume of the tetrahedron between the triangle and the centre. For the
            // cube each of the 12 triangles adds 0.5 × 0.5 / 3 = 1/12, which makes 1 in total.
            volume += double(Dot(a - centre, Cross(b - centre, d - centre))) / 6.0;
        }
        // The small constant leaves room for rounding on top of the relative tolerance.
        if (c.volume != 0.0f)
            EXPECT_NEAR(c.volume, volume, c.volume * c.volumeTolerance + 1e-6);

        for (uint32_t v = 0; v < c.vertexCount; ++v)
        {
            const Vector3f n = arrays.normals[v];
            const Vector4f t = arrays.tangents[v];
            const Vector3f t3(t.x, t.y, t.z);
            EXPECT_NEAR(1.0f, Magnitude(n), 1e-4f) << v;
            EXPECT_NEAR(1.0f, Magnitude(t3), 1e-3f) << v;
            EXPECT_NEAR(0.0f, Dot(n, t3), 1e-3f) << v;
            // The fourth component only carries the sign of the bitangent, so it must be exactly 1
            // or -1.
            EXPECT_EQ(1.0f, std::fabs(t.w)) << v;
        }
        shape.CleanupBeforeDestroy();
    }
}

// The nearest face plane must lie at distance 1: nearer and a face would cut into the unit sphere,
// further and the volume would be larger than needed. The corner distances then limit how far the
// shape sticks out.
TEST_F(BuiltinMeshesTest, PointLightVolumesCoverTheirUnitSphereTightly)
{
    for (BuiltinMeshShape shape : {kBuiltinMeshIcosahedron, kBuiltinMeshIcosphere})
    {
        Mesh volume(kMemBaseObject);
        MakeBuiltinMesh(shape, volume);
        const MeshArrays arrays = Read(volume);
        EXPECT_NEAR(1.0f, NearestFacePlane(arrays), 1e-4f) << shape;
        float farthest = 0;
        for (const Vector3f& p : arrays.positions)
            farthest = std::fmax(farthest, Magnitude(p));
        // The icosphere's faces lie much closer to its corners than the icosahedron's.
        EXPECT_LT(farthest, shape == kBuiltinMeshIcosphere ? 1.05f : kIcosahedronCircumradius + 1e-4f) << shape;
        // Flat faces that touch the sphere from outside must have their corners beyond it.
        EXPECT_GT(farthest, 1.0f) << shape;
        volume.CleanupBeforeDestroy();
    }
}

// Samples 21 directions at three heights and tests each point against all the faces. The pyramid
// is convex, so a point behind every face plane is inside it.
TEST_F(BuiltinMeshesTest, PyramidCoversTheUnitSlopeConeAlongZ)
{
    MakeBuiltinMesh(kBuiltinMeshPyramid, mesh);
    const MeshArrays arrays = Read(mesh);
    // Points of the cone x² + y² ≤ z² (0 ≤ z ≤ 1) lie behind every face plane.
    for (float angle = 0; angle < 2.0f * kPi; angle += 0.3f)
        for (float z : {0.25f, 0.5f, 1.0f})
        {
            // The cone touches the four sides, for instance along (0, -z, z), where the exact
            // distance is zero. Shrinking the points by a thousandth keeps rounding from deciding
            // the result.
            const Vector3f p(z * std::cos(angle) * 0.999f, z * std::sin(angle) * 0.999f, z * 0.999f);
            for (size_t t = 0; t < arrays.triangles.size(); t += 3)
            {
                const Vector3f a = arrays.positions[arrays.triangles[t]];
                const Vector3f b = arrays.positions[arrays.triangles[t + 1]];
                const Vector3f c = arrays.positions[arrays.triangles[t + 2]];
                // The cross product points outward, so a positive value means the point is in
                // front of the face. It is not normalized, which is fine because only the sign
                // matters apart from the small tolerance.
                EXPECT_LE(Dot(Cross(b - a, c - a), p - a), 1e-6f) << angle << " " << z;
            }
        }
}

TEST_F(BuiltinMeshesTest, RowsFollowTheBuiltinTableWithTheNewerShapesMatchingTheOlder)
{
    const std::vector<BuiltinMeshRow>& rows = GetBuiltinMeshRows();
    ASSERT_EQ(13u, rows.size());
    // A strict comparison also rules out duplicate local ids.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].localID, rows[i].localID);
    struct Pair
    {
        int64_t older;
        int64_t newer;
    };
    // Looks a shape up by local id. The enum starts at 0, so -1 cannot be mistaken for a shape.
    auto shapeOf = [&](int64_t id) {
        for (const BuiltinMeshRow& row : rows)
            if (row.localID == id)
                return int(row.shape);
        return -1;
    };
    // Each pair must resolve to the same generated shape, so content that uses either id gets the
    // same geometry.
    for (const Pair& p : {Pair{10200, 10207}, Pair{10203, 10206}, Pair{10204, 10209}, Pair{10205, 10208}})
        EXPECT_EQ(shapeOf(p.older), shapeOf(p.newer)) << p.older;
    EXPECT_EQ(int(kBuiltinMeshCube), shapeOf(10202));
    EXPECT_EQ(int(kBuiltinMeshQuad), shapeOf(10210));
    EXPECT_EQ(int(kBuiltinMeshIcosphere), shapeOf(10211));
    EXPECT_EQ(int(kBuiltinMeshIcosahedron), shapeOf(10212));
    EXPECT_EQ(int(kBuiltinMeshPyramid), shapeOf(10213));
}

class BuiltinMeshFileTest : public FileSystemWithReadManagerFixture
{
};

// Writes all the meshes to a file, opens it through the engine's own reader and compares each
// object with a newly generated one, once for each byte order.
TEST_F(BuiltinMeshFileTest, WrittenMeshesReadBackEqualInBothByteOrders)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileModel model;
        model.bigEndian = bigEndian;
        AddBuiltinMeshes(model);
        // The thirteen meshes must share a single type entry.
        ASSERT_EQ(1u, model.types.size());
        EXPECT_EQ(kTypeRecordMesh.persistentTypeID, model.types[0].persistentTypeID);
        // Relies on a default model storing type trees, and stops if the entry has none.
        ASSERT_TRUE(model.types[0].typeTree.has_value());
        // A separate file for each byte order, so the second pass cannot read what the first one
        // wrote.
        const std::string path = Full(bigEndian ? "meshes-be" : "meshes-le");
        SerializedFileWriter writer(model);
        ASSERT_TRUE(writer.WriteToPath(path)) << writer.GetError();

        SerializedFile* file = nullptr;
        ASSERT_EQ(0, OpenSerializedFile(EngineString(path.c_str()), false, SerializedFileOptionsForPath(EngineString(path.c_str())), file));
        for (const BuiltinMeshRow& row : GetBuiltinMeshRows())
        {
            SCOPED_TRACE(row.localID);
            Mesh read(kMemBaseObject);
            file->ReadObject(row.localID, kCreateObjectDefault, true, nullptr, nullptr, read);
            Mesh made(kMemBaseObject);
            // The expected mesh is generated anew instead of being taken from the model, so the
            // comparison covers both the transfer and the file.
            MakeBuiltinMesh(row.shape, made);
            EXPECT_STREQ(row.name, read.GetName());
            const MeshArrays a = Read(read), b = Read(made);
            // Exact equality is intended: storing a float and swapping its bytes must not change
            // its value. It also needs the generator to give the same result on each run.
            EXPECT_EQ(b.positions, a.positions);
            EXPECT_EQ(b.normals, a.normals);
            EXPECT_EQ(b.triangles, a.triangles);
            EXPECT_EQ(made.GetLocalAABB().GetCenter(), read.GetLocalAABB().GetCenter());
            EXPECT_EQ(made.GetLocalAABB().GetExtent(), read.GetLocalAABB().GetExtent());
            EXPECT_TRUE(read.GetIsReadable());
            read.CleanupBeforeDestroy();
            made.CleanupBeforeDestroy();
        }
        // Released only after the last object has been read from it.
        file->Release();
    }
}

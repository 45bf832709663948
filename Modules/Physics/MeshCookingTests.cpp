// The physics memory stream, collision mesh extraction and the cooking entries on the real kit:
// growth and bounded reads, welding, the non-accessible report, the parameter swap restored on
// every path, mirrored transforms, exact cooked bytes and the raw-array creators.
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsMemoryStream.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{
// The cooking tests share a fixture whose world supplies meshes and the module-wide cooking object
// and whose log capture lets them check failures by message as well as by return value. Results
// are compared with what the kit itself reports, such as vertex counts, ray hits and bounds, and
// cooked meshes are released by hand. The stream tests and the test of a missing foundation run
// without that world.
const PxHitFlags kRayFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE;

TEST(PhysicsMemoryStream, GrowthAndBoundedReads)
{
    struct Growth
    {
        uint32_t initialLength;
        uint32_t writeCount;
        uint32_t lengthAfter;
    };
    // A write that reaches the end grows the buffer: a page, or twice a large write.
    const Growth growths[] = {{10, 10, 4106}, {0, 1, 4096}, {0, 0, 4096}, {0, 4096, 4096}, {0, 4097, 8194}, {10, 9, 10}, {100, 5000, 10100}};
    // The length grows by 4096 for writes up to that size and by twice the count above it: {10,
    // 10} gives 10 + 4096 = 4106 and {100, 5000} gives 100 + 10000 = 10100. {0, 0} already touches
    // the end and grows too, while {10, 9} stops one byte short and leaves the length alone.
    for (const Growth& growth : growths)
    {
        PhysicsMemoryStream stream(nullptr, growth.initialLength, kMemPhysics);
        std::vector<uint8_t> bytes(growth.writeCount, 0xAB);
        EXPECT_EQ(stream.write(bytes.data(), growth.writeCount), growth.writeCount);
        EXPECT_EQ(stream.GetLength(), growth.lengthAfter) << growth.initialLength << " + " << growth.writeCount;
        EXPECT_EQ(stream.GetWriteSize(), growth.writeCount);
        EXPECT_TRUE(stream.OwnsBuffer());
    }

    uint8_t caller[100];
    for (int i = 0; i < 100; ++i)
        caller[i] = uint8_t(i);
    PhysicsMemoryStream over(caller, sizeof(caller), kMemPhysics);
    EXPECT_FALSE(over.OwnsBuffer());
    uint8_t out[150] = {};
    // Asking for more than there is gives a short read, and the next one gives 0.
    EXPECT_EQ(over.read(out, 150), 100u);
    EXPECT_EQ(out[99], 99);
    EXPECT_EQ(over.read(out, 150), 0u);

    // Counts near 2^32: the read is cut to what is left, never wrapped; the write is refused.
    PhysicsMemoryStream partly(caller, sizeof(caller), kMemPhysics);
    EXPECT_EQ(partly.read(out, 50), 50u);
    // At position 50, adding 0xFFFFFFF0 in 32 bits wraps to 34, which would pass a naive end
    // check; the 50 bytes left are the right answer.
    EXPECT_EQ(partly.read(out, 0xFFFFFFF0u), 50u);
    EXPECT_EQ(partly.GetReadPosition(), 100u);
    EXPECT_EQ(partly.read(out, 0xFFFFFFFFu), 0u);
    PhysicsMemoryStream huge(nullptr, 16, kMemPhysics);
    // Twice this count is 2^32 + 2, which wraps to 2 in 32 bits. The refusal also has to come
    // before any copying, since the caller's array has only 100 bytes.
    EXPECT_EQ(huge.write(caller, 0x80000001u), 0u);
    EXPECT_EQ(huge.GetLength(), 16u);
    EXPECT_EQ(huge.GetWriteSize(), 0u);

    // A grown stream still reads up to its length, the tail as zeros.
    PhysicsMemoryStream owned(nullptr, 0, kMemPhysics);
    owned.write(caller, 8);
    // Filled with 0xFF so that the zero found at index 8 must have come from the stream.
    std::vector<uint8_t> all(5000, 0xFF);
    EXPECT_EQ(owned.read(all.data(), 5000), 4096u);
    EXPECT_EQ(all[7], 7);
    EXPECT_EQ(all[8], 0);
}

// The capture is declared after the world, so it is constructed once the world is up and destroyed
// before the world is torn down.
class PhysicsCooking : public ::testing::Test
{
protected:
    PhysicsWorld world;
    PhysicsLogCapture log;
};

TEST_F(PhysicsCooking, CubeWithRepeatedPositionsWeldsToItsEightCorners)
{
    Mesh* cube = world.MakeCubeMesh();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    // Unwelded first: six faces with four corners of their own make 24 vertices.
    ASSERT_TRUE(ExtractCollisionMeshData(*cube, vertices, indices, remap, true));
    EXPECT_EQ(vertices.size(), 24u);
    ASSERT_TRUE(ExtractCollisionMeshData(*cube, vertices, indices, remap, false));
    EXPECT_EQ(vertices.size(), 8u);
    // Welding merges vertices but drops no triangles: 6 faces x 2 triangles x 3 indices = 36.
    ASSERT_EQ(indices.size(), 36u);
    for (uint32_t index : indices)
        EXPECT_LT(index, 8u);
    // The default options include the skip-welding bit, which the convex path does not look at.
    PxBase* hull = CookMesh(*cube, true, kCookingDefaultOptions, Matrix4x4f::identity, 0, 0);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<PxConvexMesh*>(hull)->getNbVertices(), 8u);
    hull->release();
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PhysicsCooking, NonAccessibleMeshIsReportedWithItsContext)
{
    GameObject* owner = world.MakeObject("Owner", Vector3f(0, 0, 0));
    Mesh* cube = world.MakeCubeMesh(0.5f, "Rock");
    // Frees the data but keeps the vertex count, so extraction gets past its empty-mesh check and
    // reaches the report.
    cube->GetWritableSharedData().vertexData.FreeData();
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    EXPECT_FALSE(ExtractCollisionMeshData(*cube, vertices, indices, remap, false));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh asset path \"\" Mesh name \"Rock\"");
    cube->SetOwnerID(owner->GetInstanceID());
    // Goes through CookMesh this time, showing that the failure surfaces as null and is logged
    // once, now with the owner's path in front.
    EXPECT_EQ(CookMesh(*cube, false, kCookingDefaultOptions, Matrix4x4f::identity, 0, 0), nullptr);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1],
        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Scene hierarchy path \"Owner\", Mesh asset path \"\" Mesh name \"Rock\"");
}

TEST_F(PhysicsCooking, ParametersAreRestoredAfterEveryCookOverEveryOptionAndFailure)
{
    PxCooking* cooking = GetPxCooking();
    ASSERT_NE(cooking, nullptr);
    const PxCookingParams start = cooking->getParams();
    // Starting from the simulation hint means that options without kCookingForFasterSimulation
    // really do change a parameter that must be restored.
    EXPECT_EQ(start.meshCookingHint, PxMeshCookingHint::eSIM_PERFORMANCE);
    Mesh* cube = world.MakeCubeMesh();
    Mesh* empty = world.objects.Make<Mesh>();
    Mesh* hidden = world.MakeCubeMesh();
    hidden->GetWritableSharedData().vertexData.FreeData();
    // A sphere of 600 distinct points: too many hull vertices without inflation.
    std::vector<Vector3f> points;
    std::vector<uint32_t> triangles;
    for (int k = 0; k < 600; ++k)
    {
        // Heights run in equal steps from about 0.998 down to -0.998, never reaching a pole, so
        // the radius stays above zero and no two points coincide for welding to merge.
        const float y = 1.0f - (float(k) + 0.5f) * 2.0f / 600.0f;
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(Vector3f(std::cos(2.4f * k) * r, y, std::sin(2.4f * k) * r));
        // Joins each point to the two before it. The result is no closed surface, but the hull is
        // built from the points alone.
        if (k >= 2)
            triangles.insert(triangles.end(), {uint32_t(k - 2), uint32_t(k - 1), uint32_t(k)});
    }
    Mesh* smooth = world.MakeMesh(points, triangles, "Smooth");
    // One mesh that cooks, one without vertices, one without CPU data and one whose hull fails, so
    // the early returns are covered along with the successes.
    for (Mesh* mesh : {cube, empty, hidden, smooth})
    {
        // 0 to 15 covers every combination of the four option bits.
        for (int options = 0; options < 16; ++options)
        {
            for (bool convex : {false, true})
            {
                PxBase* cooked = CookMesh(*mesh, convex, options, Matrix4x4f::identity, 0, 0.05f);
                if (cooked != nullptr)
                    cooked->release();
                EXPECT_TRUE(cooking->getParams() == start) << mesh->GetName() << " options " << options << (convex ? " convex" : "");
            }
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The alternative platform makes the swapped parameter differ from the start. Inflation is
        // off, so the smooth mesh adds one failure message to the eight from the option sets
        // without bit 1.
        CookMeshToBytes(*mesh, true, false, true, bytes);
        EXPECT_TRUE(cooking->getParams() == start);
    }
    // The smooth sphere's hull failed with its message for every option without inflation.
    EXPECT_EQ(log.Count("Failed to create Convex Mesh from source mesh \"Smooth\". Source mesh is likely have too many smooth surface regions."), 8 + 1);
}

TEST_F(PhysicsCooking, MirroredTransformsMirrorTheHullAndFlipTheTriangles)
{
    const std::vector<Vector3f> ground = {Vector3f(-1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, -1)};
    Mesh* plane = world.MakeMesh(ground, {0, 1, 2, 0, 2, 3}, "Plane");
    Matrix4x4f mirror = Matrix4x4f::identity;
    // Triangle 0, 1, 2 has edges (0, 0, 2) and (2, 0, 2), whose cross product is (0, 4, 0), facing
    // up. With x negated the second edge becomes (-2, 0, 2) and the product (0, -4, 0), facing
    // down, unless the winding is flipped.
    mirror.Get(0, 0) = -1;
    // Unmirrored: the front faces up.
    PxBase* upright = CookMesh(*plane, false, kCookingDefaultOptions, Matrix4x4f::identity, 0, 0);
    ASSERT_NE(upright, nullptr);
    PxRaycastHit hit;
    // The ray flags don't ask for both sides, so a downward ray counts a hit only if the front
    // faces up.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(0.5f, 1, 0.5f), PxVec3(0, -1, 0), PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(upright)),
                  PxTransform(), 5, kRayFlags, 1, &hit),
        1u);
    // Mirrored in x with the odd-negative kind: the windings are flipped back, the front still up.
    PxBase* mirrored = CookMesh(*plane, false, kCookingDefaultOptions, mirror, kScaleKindOddNegative | 2, 0);
    ASSERT_NE(mirrored, nullptr);
    // Any nonzero kind bakes the matrix, but only the kScaleKindOddNegative bit flips the
    // windings; without the flip this ray would meet a back face and return 0.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(0.5f, 1, 0.5f), PxVec3(0, -1, 0), PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(mirrored)),
                  PxTransform(), 5, kRayFlags, 1, &hit),
        1u);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // Mirrored without the kind bit the vertices stay, nothing is baked.
    upright->release();
    mirrored->release();

    // Spans x from 0 to 2, lopsided on purpose: the mirrored hull must span -2 to 0, which a
    // symmetric shape could not show.
    Mesh* wedge = world.MakeMesh({Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)}, {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}, "Wedge");
    PxBase* hull = CookMesh(*wedge, true, kCookingDefaultOptions, mirror, kScaleKindOddNegative | 2, 0);
    ASSERT_NE(hull, nullptr);
    const PxBounds3 bounds = static_cast<PxConvexMesh*>(hull)->getLocalBounds();
    // The hull computer works on shifted and scaled points: a corner at 0 comes back within rounding.
    EXPECT_NEAR(bounds.minimum.x, -2.0f, 1e-6f);
    EXPECT_NEAR(bounds.maximum.x, 0.0f, 1e-6f);
    hull->release();
}

TEST_F(PhysicsCooking, CookMeshToBytesGivesExactlyTheWrittenBytesWhichReadBack)
{
    Mesh* cube = world.MakeCubeMesh();
    for (bool convex : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        CookMeshToBytes(*cube, convex, false, false, bytes);
        ASSERT_FALSE(bytes.empty());
        // A second cook of the same mesh into a stream gives the reference for both size and
        // content.
        PhysicsMemoryStream stream(nullptr, 0, kMemTempAlloc);
        ASSERT_TRUE(CookMeshToStream(*cube, convex, false, Matrix4x4f::identity, 0, stream));
        ASSERT_EQ(bytes.size(), stream.GetWriteSize());
        // The stream's buffer is longer than what was written, so equal sizes above mean that the
        // spare tail was left out.
        EXPECT_LT(bytes.size(), stream.GetLength());
        EXPECT_EQ(std::memcmp(bytes.data(), stream.GetBuffer(), bytes.size()), 0);
        PxBase* mesh = CreateMeshFromCookedData(convex, bytes.data(), uint32_t(bytes.size()));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getConcreteType(), convex ? PxU32(PxConcreteType::eCONVEX_MESH) : PxU32(PxConcreteType::eTRIANGLE_MESH));
        mesh->release();
        // Damaged bytes give no mesh.
        bytes[bytes.size() / 2] ^= 0xFF;
        bytes[20] = 0xFF;
        // The flipped bytes are also cut short by three.
        EXPECT_EQ(CreateMeshFromCookedData(convex, bytes.data(), uint32_t(bytes.size() - 3)), nullptr);
        EXPECT_EQ(CreateMeshFromCookedData(!convex, bytes.data(), uint32_t(bytes.size())), nullptr);
    }
    // Cooked for the other platform: written, and refused by this one.
    dynamic_array<uint8_t> other(kMemTempAlloc);
    // Bytes from the alternative target are well formed, so the null below comes from the platform
    // mismatch and not from damage.
    CookMeshToBytes(*cube, true, false, true, other);
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(CreateMeshFromCookedData(true, other.data(), uint32_t(other.size())), nullptr);
    // A failure leaves the array empty.
    Mesh* empty = world.objects.Make<Mesh>();
    // The array still holds the previous cook's bytes, so finding it empty shows that failure
    // clears old content.
    CookMeshToBytes(*empty, true, false, false, other);
    EXPECT_TRUE(other.empty());
    // Every mesh made above was released, and the refused loads must not have left any behind in
    // the physics object.
    EXPECT_EQ(GetPxPhysics()->getNbConvexMeshes() + GetPxPhysics()->getNbTriangleMeshes(), 0u);
}

TEST_F(PhysicsCooking, RawTriangleListsOfThreeGetAFourthReversedAndIndicesPastTheVerticesAreRefused)
{
    PxCooking* cooker = world.manager->GetFastCooker();
    ASSERT_NE(cooker, nullptr);
    EXPECT_EQ(cooker->getParams().meshCookingHint, PxMeshCookingHint::eCOOKING_PERFORMANCE);
    const Vector3f vertices[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 0)};
    struct Case
    {
        std::vector<uint32_t> indices;
        uint32_t triangles;
    };
    // Index counts 9, 12, 10 and 4: three triangles become four, four stay four, ten indices count
    // as three triangles and also become four, and a lone triangle with one leftover index stays
    // one.
    const Case cases[] = {{{0, 1, 2, 1, 3, 2, 2, 3, 4}, 4}, {{0, 1, 2, 1, 3, 2, 2, 3, 4, 0, 1, 4}, 4}, {{0, 1, 2, 1, 3, 2, 2, 3, 4, 0}, 4}, {{0, 1, 2, 1}, 1}};
    for (const Case& c : cases)
    {
        PxTriangleMesh* mesh = CreateTriangleMesh32(&cooker, 5, vertices, c.indices.data(), uint32_t(c.indices.size()));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getNbTriangles(), c.triangles) << c.indices.size() << " indices";
        // The 12-index case brings its own fourth triangle, 0, 1, 4, so the reversed copy is
        // expected only for 9 and 10.
        if (c.indices.size() == 9 || c.indices.size() == 10)
        {
            const PxU32* stored = static_cast<const PxU32*>(mesh->getTriangles());
            EXPECT_EQ(stored[9], 2u);
            EXPECT_EQ(stored[10], 1u);
            EXPECT_EQ(stored[11], 0u);
        }
        mesh->release();
    }
    const uint16_t small[] = {0, 1, 2, 1, 3, 2, 2, 3, 4};
    PxTriangleMesh* mesh = CreateTriangleMesh16(&cooker, 5, vertices, small, 9);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 4u);
    mesh->release();
    // Index 5 is one past the last of five vertices. The creator passes it on unchecked, and it is
    // the kit that refuses it.
    const uint32_t past[] = {0, 1, 5};
    EXPECT_EQ(CreateTriangleMesh32(&cooker, 5, vertices, past, 3), nullptr);
    // The outer pointer is valid and the cooker behind it null, the other half of the creator's
    // check.
    PxCooking* none = nullptr;
    EXPECT_EQ(CreateTriangleMesh32(&none, 5, vertices, past, 3), nullptr);
}

TEST_F(PhysicsCooking, CookingOffTheMainThreadIsRefused)
{
    Mesh* cube = world.MakeCubeMesh();
    PxBase* cooked = nullptr;
    std::thread worker([&] { cooked = CookMesh(*cube, true, kCookingDefaultOptions, Matrix4x4f::identity, 0, 0); });
    // Joining first means that the result and the log are read only after the worker has finished
    // with them.
    worker.join();
    EXPECT_EQ(cooked, nullptr);
    EXPECT_EQ(log.Count(kCookingOffMainThreadMessage), 1);
}

TEST(PhysicsFastCooker, WithoutAFoundationIsAWarningAndNoCooker)
{
    PhysicsLogCapture log;
    // A dummy non-null value that is never dereferenced: finding null afterwards proves that the
    // function wrote the slot.
    PxCooking* cooker = reinterpret_cast<PxCooking*>(uintptr_t(1));
    CreateFastCooker(cooker, nullptr);
    EXPECT_EQ(cooker, nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], kFastCookerNoFoundationMessage);
    EXPECT_EQ(log.modes[0] & kLogModeWarning, unsigned(kLogModeWarning));
    // Releasing an empty slot does nothing, so a failed creation needs no special handling by the
    // caller.
    ReleaseFastCooker(&cooker);
    EXPECT_EQ(CreateTriangleMesh32(&cooker, 0, nullptr, nullptr, 0), nullptr);
}
}

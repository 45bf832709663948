// The kit's cooking and meshes on Bullet: hulls and their limits, triangle meshes with flipped
// windings and cleaning, the stored form read back (and refused when damaged), mesh lifetimes,
// rays, sweeps and overlaps against meshes, and hulls simulated as bodies.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// No eMESH_BOTH_SIDES here, so a ray that reaches a triangle from behind misses unless a call adds
// that flag itself.
const PxHitFlags kRayFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;

// Being both output and input lets cooked bytes go straight from a cook call into a create call.
// Writes append at the end and reads move their own position, so nothing needs rewinding after
// cooking. A second read of the same stream starts where the first one stopped unless position is
// set back to 0.
class VectorStream final : public PxOutputStream, public PxInputStream
{
public:
    // Takes the whole block and reports it all as written, so a cook into this stream cannot fail
    // for lack of room.
    PxU32 write(const void* src, PxU32 count) override
    {
        const PxU8* bytes = static_cast<const PxU8*>(src);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    PxU32 read(void* dest, PxU32 count) override
    {
        // The unsigned difference cannot wrap, because position grows only by what was really
        // read; shrinking data after a read would break that. With 10 bytes stored and position 8,
        // a read of 4 gives 2 and the next one gives 0. This short count is the only sign a loader
        // gets that the data ended early.
        const PxU32 left = PxU32(data.size()) - position;
        const PxU32 n = count < left ? count : left;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes; the cut at 0 below gets here with no data.
        if (n > 0)
            std::memcpy(dest, data.data() + position, n);
        position += n;
        return n;
    }
    std::vector<PxU8> data;
    PxU32 position = 0;
};

// Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 gives (+half, -half, +half). The
// edge is 2 * half long.
std::vector<PxVec3> CubeCorners(PxReal half)
{
    std::vector<PxVec3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(PxVec3((i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half));
    return points;
}

// The descriptor only points into the vector, so the points must live until cooking is done. A
// temporary vector works only when the cook call is in the same full expression. eCOMPUTE_CONVEX
// asks for the hull to be built from the bare points, so no polygons are given.
PxConvexMeshDesc ConvexDesc(const std::vector<PxVec3>& points, PxConvexFlags extra = 0)
{
    PxConvexMeshDesc desc;
    desc.points.count = PxU32(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | extra;
    return desc;
}

// Borrows both vectors just as ConvexDesc does. The stride of three PxU32 matches 32-bit indices,
// so the flags passed in must not ask for 16-bit ones. The count rounds down: indices left over
// after the last full triple are not described.
PxTriangleMeshDesc TriangleDesc(const std::vector<PxVec3>& points, const std::vector<PxU32>& indices, PxMeshFlags flags = 0)
{
    PxTriangleMeshDesc desc;
    desc.points.count = PxU32(points.size());
    desc.points.stride = sizeof(PxVec3);
    desc.points.data = points.data();
    desc.triangles.count = PxU32(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(PxU32);
    desc.triangles.data = indices.data();
    desc.flags = flags;
    return desc;
}

// A 10 x 10 square at y = 0 facing up, as two triangles.
struct Ground
{
    std::vector<PxVec3> points = {PxVec3(-5, 0, -5), PxVec3(-5, 0, 5), PxVec3(5, 0, 5), PxVec3(5, 0, -5)};
    // The order gives the upward front: for 0, 1, 2 the edges (0, 0, 10) and (10, 0, 10) have the
    // cross product (0, 100, 0). The triangles share the diagonal x = z; the first covers z > x
    // and the second x > z, which the ray tests use to tell them apart.
    std::vector<PxU32> indices = {0, 1, 2, 0, 2, 3};
};

class KitMeshes : public ::testing::Test
{
protected:
    // Cooking is made in the body because it needs the foundation of the finished world. The
    // destructor's body releases it before the members, and so the world, are destroyed.
    KitMeshes() : world(dispatcher) { cooking = PxCreateCooking(kPxKitVersion, *world.foundation, PxCookingParams(PxTolerancesScale())); }
    ~KitMeshes() override
    {
        if (cooking != nullptr)
            cooking->release();
    }
    // Goes through the stored form: cooks into a stream and has physics read the same stream back.
    // Null can mean that either half refused. The caller owns the reference it gets and must
    // release it.
    PxConvexMesh* CookConvex(const std::vector<PxVec3>& points, PxConvexFlags extra = 0)
    {
        VectorStream stream;
        if (!cooking->cookConvexMesh(ConvexDesc(points, extra), stream))
            return nullptr;
        return world.physics->createConvexMesh(stream);
    }
    // Hands the cooked mesh to physics through the insertion callback, with no stream between, so
    // reading stored triangle data is covered only by the stored form test. The caller releases
    // the result.
    PxTriangleMesh* MakeTriangles(const std::vector<PxVec3>& points, const std::vector<PxU32>& indices, PxMeshFlags flags = 0)
    {
        return cooking->createTriangleMesh(TriangleDesc(points, indices, flags), world.physics->getPhysicsInsertionCallback());
    }

    // Declared before world, which takes it in its constructor; members are destroyed in reverse,
    // so it also outlives the world.
    InlineKitDispatcher dispatcher;
    KitTestWorld world;
    PxCooking* cooking = nullptr;
};

TEST_F(KitMeshes, HullOfACubeWithRepeatedCornersHasEightVerticesAndItsVolume)
{
    std::vector<PxVec3> points = CubeCorners(1);
    // A second vector, since insert must not be given iterators into the vector it is growing.
    const std::vector<PxVec3> again = CubeCorners(1);
    points.insert(points.end(), again.begin(), again.end());
    // A point inside the hull, which must not become a ninth vertex.
    points.push_back(PxVec3(0, 0, 0));
    PxConvexMesh* mesh = CookConvex(points);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_EQ(mesh->getNbPolygons(), 6u);
    PxReal mass, inertia[9];
    PxVec3 centre;
    mesh->getMassInformation(mass, inertia, centre);
    EXPECT_NEAR(mass, 8.0f, 1e-4f);
    EXPECT_NEAR(centre.magnitude(), 0.0f, 1e-5f);
    // A 2 m cube of density 1: I = m (a^2 + a^2) / 12 = 8 * 8 / 12.
    EXPECT_NEAR(inertia[0], 8.0f * 8.0f / 12.0f, 1e-3f);
    // Off the diagonal of the 3 x 3 tensor: a product of inertia, zero because the cube is
    // symmetric about its centre.
    EXPECT_NEAR(inertia[1], 0.0f, 1e-4f);
    EXPECT_EQ(world.physics->getNbConvexMeshes(), 1u);
    mesh->release();
    EXPECT_EQ(world.physics->getNbConvexMeshes(), 0u);
}

TEST_F(KitMeshes, HullOverTheVertexLimitFailsUnlessInflatedAndInflationGrowsByTheSkin)
{
    // 600 points on a sphere: every one is a hull vertex.
    std::vector<PxVec3> points;
    for (int k = 0; k < 600; ++k)
    {
        // Even steps in y with a turn of 2.4 radians each form a spiral over the unit sphere. The
        // half step keeps y off the poles: k = 0 gives y = 0.9983, so r stays above zero and the
        // root never sees a negative number.
        const PxReal y = 1.0f - (PxReal(k) + 0.5f) * 2.0f / 600.0f;
        const PxReal r = std::sqrt(1.0f - y * y);
        points.push_back(PxVec3(std::cos(2.4f * k) * r, y, std::sin(2.4f * k) * r));
    }
    VectorStream stream;
    // Starts as success, so the check below can only pass if the cook call wrote the reason
    // itself.
    PxConvexMeshCookingResult::Enum condition = PxConvexMeshCookingResult::eSUCCESS;
    EXPECT_FALSE(cooking->cookConvexMesh(ConvexDesc(points), stream, &condition));
    EXPECT_EQ(condition, PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED);

    PxCookingParams params = cooking->getParams();
    params.skinWidth = 0.1f;
    cooking->setParams(params);
    PxConvexMesh* mesh = CookConvex(points, PxConvexFlag::eINFLATE_CONVEX);
    ASSERT_NE(mesh, nullptr);
    EXPECT_LE(mesh->getNbVertices(), 256u);
    const PxBounds3 bounds = mesh->getLocalBounds();
    // Radius 1 plus the skin of 0.1. The tolerance leaves room for a hull of at most 256 vertices
    // not reaching quite as far as the 600 points did.
    EXPECT_NEAR(bounds.maximum.y, 1.1f, 0.02f);
    EXPECT_NEAR(bounds.minimum.x, -1.1f, 0.02f);
    mesh->release();
}

TEST_F(KitMeshes, DegenerateInputIsRefusedWithAReport)
{
    // Four different points, but all on the x axis, so they enclose no volume.
    const std::vector<PxVec3> line = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(2, 0, 0), PxVec3(3, 0, 0)};
    EXPECT_EQ(CookConvex(line), nullptr);
    const std::vector<PxVec3> nan = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 1, 0), PxVec3(0, 0, NAN)};
    EXPECT_EQ(CookConvex(nan), nullptr);
    const std::vector<PxVec3> three = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 1, 0)};
    // An index at the vertex count is past the vertices: no mesh, nothing read beyond them.
    EXPECT_EQ(MakeTriangles(three, {0, 1, 3}), nullptr);
    // Every triangle degenerate: nothing left to make a mesh of.
    EXPECT_EQ(MakeTriangles(three, {0, 0, 1, 2, 2, 2}), nullptr);
    EXPECT_GE(world.errors.messages.size(), 3u);
    // A refused mesh must not stay behind in the count that physics keeps.
    EXPECT_EQ(world.physics->getNbTriangleMeshes(), 0u);
}

TEST_F(KitMeshes, CleaningDropsDegenerateTrianglesAndTheRemapNamesTheSourceTriangles)
{
    // Points 0, 2 and 3 lie on the x axis, so triangle 2 has three different indices and still no
    // area: comparing indices alone would keep it. Triangles 0 and 3 remain, which makes the remap
    // {0, 3}.
    const std::vector<PxVec3> points = {PxVec3(0, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 0), PxVec3(2, 0, 0)};
    // Triangle 1 repeats an index, triangle 2 has no area.
    const std::vector<PxU32> indices = {0, 1, 2, 0, 0, 1, 0, 2, 3, 1, 3, 2};
    PxTriangleMesh* mesh = MakeTriangles(points, indices);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    ASSERT_NE(mesh->getTrianglesRemap(), nullptr);
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 3u);
    mesh->release();

    PxCookingParams params = cooking->getParams();
    // With cleaning off, even the degenerate triangles are kept, so all four source triangles are
    // counted.
    params.meshPreprocessParams = PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH;
    cooking->setParams(params);
    mesh = MakeTriangles(points, indices);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 4u);
    mesh->release();
}

TEST_F(KitMeshes, RaysHitTheFrontOfTrianglesUnlessBothSidesAreAskedAndTheRemapNamesTheSourceTriangle)
{
    Ground ground;
    // A degenerate triangle first, so that the kept ones are source triangles 1 and 2.
    std::vector<PxU32> indices = {0, 0, 0};
    indices.insert(indices.end(), ground.indices.begin(), ground.indices.end());
    PxTriangleMesh* mesh = MakeTriangles(ground.points, indices);
    ASSERT_NE(mesh, nullptr);
    const PxTriangleMeshGeometry geometry(mesh);
    const PxTransform pose(PxVec3(0, 1, 0));
    PxRaycastHit hit;
    // The pose lifts the ground to y = 1, so a ray from y = 3 travels 2. At (2, -1) x is greater
    // than z: the ground's second triangle, which is source triangle 2 behind the degenerate one.
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(2, 3, -1), PxVec3(0, -1, 0), geometry, pose, 10, kRayFlags, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // The face index is a position in the cooked mesh, whose order the test does not assume. It is
    // checked first because it then indexes the remap, which has two entries.
    ASSERT_LT(hit.faceIndex, 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.faceIndex], 2u);
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(-2, 3, 1), PxVec3(0, -1, 0), geometry, pose, 10, kRayFlags, 1, &hit), 1u);
    ASSERT_LT(hit.faceIndex, 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[hit.faceIndex], 1u);
    // From below: the back face.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(2, -3, -1), PxVec3(0, 1, 0), geometry, pose, 10, kRayFlags, 1, &hit), 0u);
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(2, -3, -1), PxVec3(0, 1, 0), geometry, pose, 10, kRayFlags | PxHitFlag::eMESH_BOTH_SIDES, 1, &hit), 1u);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    // Seen from behind, the normal is turned to face the ray's origin instead of following the
    // winding.
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);
    mesh->release();

    // Flipped windings turn the front downwards.
    mesh = MakeTriangles(ground.points, ground.indices, PxMeshFlag::eFLIPNORMALS);
    ASSERT_NE(mesh, nullptr);
    const PxTriangleMeshGeometry flipped(mesh);
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(2, 3, -1), PxVec3(0, -1, 0), flipped, pose, 10, kRayFlags, 1, &hit), 0u);
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(2, -3, -1), PxVec3(0, 1, 0), flipped, pose, 10, kRayFlags, 1, &hit), 1u);
    mesh->release();
}

TEST_F(KitMeshes, MeshScaleStretchesRaysSweepsAndHulls)
{
    // The ground scaled (2, 3, 4) and lifted by 1: x spans +-10, z +-20.
    Ground ground;
    PxTriangleMesh* triangles = MakeTriangles(ground.points, ground.indices);
    ASSERT_NE(triangles, nullptr);
    const PxTriangleMeshGeometry scaled(triangles, PxMeshScale(PxVec3(2, 3, 4), PxQuat()));
    const PxTransform pose(PxVec3(0, 1, 0));
    PxRaycastHit hit;
    // In mesh space this is x = 9 / 2 = 4.5 and z = 19 / 4 = 4.75, inside the 5 m half size; the
    // next ray, at 11 / 2 = 5.5, is outside.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(9, 5, 19), PxVec3(0, -1, 0), scaled, pose, 10, kRayFlags, 1, &hit), 1u);
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(11, 5, 0), PxVec3(0, -1, 0), scaled, pose, 10, kRayFlags, 1, &hit), 0u);
    PxSweepHit sweep;
    ASSERT_TRUE(PxGeometryQuery::sweep(PxVec3(0, -1, 0), 10, PxSphereGeometry(0.5f), PxTransform(PxVec3(8, 4, -18)), scaled, pose, sweep));
    // The centre starts at 4, the surface is at 1 and the radius is 0.5: 4 - 1 - 0.5 = 2.5.
    EXPECT_NEAR(sweep.distance, 2.5f, 2e-3f);
    EXPECT_TRUE(PxGeometryQuery::overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(8, 1.2f, -18)), scaled, pose));
    EXPECT_FALSE(PxGeometryQuery::overlap(PxSphereGeometry(0.5f), PxTransform(PxVec3(8, 1.7f, -18)), scaled, pose));
    PxVec3 direction;
    PxReal depth;
    ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, PxSphereGeometry(0.5f), PxTransform(PxVec3(8, 1.2f, -18)), scaled, pose));
    // The centre is 0.2 above the surface, so the sphere of radius 0.5 reaches 0.3 below it. The
    // check on direction leaves its sign open.
    EXPECT_NEAR(depth, 0.3f, 2e-3f);
    EXPECT_NEAR(std::fabs(direction.y), 1.0f, 1e-3f);
    triangles->release();

    PxConvexMesh* hull = CookConvex(CubeCorners(0.5f));
    ASSERT_NE(hull, nullptr);
    const PxConvexMeshGeometry stretched(hull, PxMeshScale(PxVec3(2, 3, 4), PxQuat()));
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(0, 0, -10), PxVec3(0, 0, 1), stretched, PxTransform(), 20, kRayFlags, 1, &hit), 1u);
    // Half the edge times the z scale is 0.5 * 4 = 2, so the near face is at z = -2, 8 from the
    // origin of the ray.
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-5f);
    hull->release();
}

TEST_F(KitMeshes, StoredFormReadsBackAndDamagedCopiesGiveNoMesh)
{
    Ground ground;
    VectorStream triangles;
    ASSERT_TRUE(cooking->cookTriangleMesh(TriangleDesc(ground.points, ground.indices), triangles));
    VectorStream convex;
    ASSERT_TRUE(cooking->cookConvexMesh(ConvexDesc(CubeCorners(1)), convex));
    PxTriangleMesh* mesh = world.physics->createTriangleMesh(triangles);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getNbVertices(), 4u);
    mesh->release();

    struct Damage
    {
        const char* what;
        size_t offset;
        PxU32 value;
    };
    // Header 16 bytes, then vertex count, triangle count, flags; the first index follows the vertices.
    const Damage damages[] = {{"magic", 0, 0x12345678u}, {"version", 4, 2}, {"kind", 8, 1}, {"platform", 12, 2}, {"vertex count", 16, 0xFFFFFFF0u},
        {"triangle count", 20, 0x7FFFFFFFu}, {"flags", 24, 0x80u}, {"index past the vertices", 28 + 4 * 12, 4}, {"vertex not finite", 28, 0x7FC00000u}};
    for (const Damage& damage : damages)
    {
        VectorStream copy;
        // Only the bytes are copied: the original stream has been read to its end, while the
        // copy's position starts at 0.
        copy.data = triangles.data;
        std::memcpy(copy.data.data() + damage.offset, &damage.value, 4);
        EXPECT_EQ(world.physics->createTriangleMesh(copy), nullptr) << damage.what;
    }
    // Tries every proper prefix, from no bytes to one byte short. The full length is left out
    // because it is valid.
    for (size_t cut = 0; cut < triangles.data.size(); ++cut)
    {
        VectorStream copy;
        copy.data.assign(triangles.data.begin(), triangles.data.begin() + ptrdiff_t(cut));
        EXPECT_EQ(world.physics->createTriangleMesh(copy), nullptr) << "cut at " << cut;
    }
    for (size_t cut = 0; cut < convex.data.size(); ++cut)
    {
        VectorStream copy;
        copy.data.assign(convex.data.begin(), convex.data.begin() + ptrdiff_t(cut));
        EXPECT_EQ(world.physics->createConvexMesh(copy), nullptr) << "cut at " << cut;
    }
    // The other kind is refused too.
    convex.position = 0;
    // These bytes are complete and undamaged, so only their kind can be the ground for refusal.
    EXPECT_EQ(world.physics->createTriangleMesh(convex), nullptr);
    EXPECT_EQ(world.physics->getNbTriangleMeshes() + world.physics->getNbConvexMeshes(), 0u);
}

TEST_F(KitMeshes, AMeshLivesWhileAShapeHoldsIt)
{
    Ground ground;
    PxTriangleMesh* mesh = MakeTriangles(ground.points, ground.indices);
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* actor = world.physics->createRigidStatic(PxTransform());
    PxShape* shape = actor->createShape(PxTriangleMeshGeometry(mesh), &world.material, 1);
    ASSERT_NE(shape, nullptr);
    // One reference belongs to the creator and one to the shape; release below gives up only the
    // first.
    EXPECT_EQ(mesh->getReferenceCount(), 2u);
    mesh->release();
    EXPECT_EQ(world.physics->getNbTriangleMeshes(), 1u);
    PxTriangleMeshGeometry held;
    ASSERT_TRUE(shape->getTriangleMeshGeometry(held));
    EXPECT_EQ(held.triangleMesh->getNbTriangles(), 2u);
    // Takes the shape and with it the last reference to the mesh. The geometry in held does not
    // keep the mesh alive, so its pointer must not be used after this.
    actor->release();
    EXPECT_EQ(world.physics->getNbTriangleMeshes(), 0u);
}

TEST_F(KitMeshes, HullBodyRestsOnATriangleMeshGroundAndSweepsStopAtIt)
{
    Ground ground;
    PxTriangleMesh* mesh = MakeTriangles(ground.points, ground.indices);
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* floor = world.physics->createRigidStatic(PxTransform());
    PxShape* floorShape = floor->createShape(PxTriangleMeshGeometry(mesh), &world.material, 1);
    floorShape->setSimulationFilterData(PxFilterData(0, 0, 1, 0));
    floorShape->setContactOffset(0.01f);
    world.scene->addActor(*floor);
    // The floor's shape keeps the mesh alive through the simulation; the hull is released early in
    // the same way once the body has it.
    mesh->release();
    PxConvexMesh* hull = CookConvex(CubeCorners(0.5f));
    ASSERT_NE(hull, nullptr);
    PxRigidDynamic* box = world.AddBody(PxConvexMeshGeometry(hull), PxVec3(0, 2, 0));
    hull->release();
    EXPECT_NEAR(box->getMass(), 1.0f, 1e-5f);
    for (int i = 0; i < 200; ++i)
        world.Step();
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);

    PxSweepBuffer sweep;
    // Starts well to the side of the box, so the floor is the first thing met: 2 - 0.25 = 1.75.
    // The point (3, 3) lies on the diagonal, the edge both triangles share.
    ASSERT_TRUE(world.scene->sweep(PxSphereGeometry(0.25f), PxTransform(PxVec3(3, 2, 3)), PxVec3(0, -1, 0), 5, sweep));
    ASSERT_TRUE(sweep.hasBlock);
    EXPECT_EQ(sweep.block.shape, floorShape);
    EXPECT_NEAR(sweep.block.distance, 1.75f, 2e-3f);
    EXPECT_NEAR(sweep.block.normal.y, 1.0f, 1e-3f);
    PxOverlapHit touches[4];
    PxOverlapBuffer overlap(touches, 4);
    EXPECT_TRUE(world.scene->overlap(PxSphereGeometry(0.25f), PxTransform(PxVec3(3, 0.2f, 3)), overlap));
    PxRaycastBuffer ray;
    ASSERT_TRUE(world.scene->raycast(PxVec3(0, 5, 0), PxVec3(0, -1, 0), 10, ray));
    // The box rests with its top near y = 1, so the ray from 5 travels about 4; the tolerance
    // allows for where it settled.
    EXPECT_NEAR(ray.block.distance, 4.0f, 0.03f) << "the hull's top";
}
}

// Mesh colliders on the real kit: the shared mesh under axis scale, private cooks for shear and
// inflation, concave shapes only without a moving body (and the kinematic switch that gives them
// one), mesh edits and deletion, triggers, old stored data and the source triangle of ray hits.
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Gives each test its own physics world and log capture. The tests tell shared from private cooks
// by comparing mesh pointers and counting PhysX meshes, and check real geometry with rays.
class MeshColliders : public ::testing::Test
{
protected:
    PxGeometryHolder Geometry(MeshCollider* collider) { return collider->GetShape()->getGeometry(); }
    // Trigger shapes count as hits too, so a miss means that no shape is there at all. Rays end
    // after 20 units unless a test says otherwise.
    bool RayHits(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float distance = 20.0f)
    {
        return world.manager->GetPhysicsQuery().Raycast(Ray(origin, direction), distance, hit, kPhysicsAllLayers, kQueryTriggerCollide);
    }

    PhysicsWorld world;
    PhysicsLogCapture log;
};

// Checks that a scale along the axes stays in the mesh scale, while the cached mesh itself is used
// unchanged.
TEST_F(MeshColliders, AxisScaleUsesTheSharedMeshWithAMeshScale)
{
    Mesh* cube = world.MakeCubeMesh();
    GameObject* object = world.MakeObject("Crate", Vector3f(0, 0, 0));
    object->GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
    MeshCollider* collider = world.AddMeshCollider(object, cube, false);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->UsesSharedMesh());
    const PxGeometryHolder geometry = Geometry(collider);
    ASSERT_EQ(geometry.getType(), PxGeometryType::eTRIANGLEMESH);
    EXPECT_EQ(geometry.triangleMesh().triangleMesh, cube->GetCollisionMeshCache().triangleMesh);
    EXPECT_EQ(geometry.triangleMesh().scale.scale, PxVec3(2, 3, 4));
    RaycastHit hit;
    ASSERT_TRUE(RayHits(Vector3f(0, 0, -10), Vector3f(0, 0, 1), hit));
    // The unit cube reaches 0.5 from its centre, and scaled by 4 along z it reaches 2. A ray from
    // z = -10 therefore travels 10 - 2 = 8.
    EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);

    // A second collider of the same mesh shares it too; convex asks for the shared hull.
    GameObject* other = world.MakeObject("Other", Vector3f(5, 0, 0));
    MeshCollider* hull = world.AddMeshCollider(other, cube, true);
    ASSERT_NE(hull->GetShape(), nullptr);
    // The cache holds the hull and the triangle mesh separately, so both colliders share one Mesh
    // without sharing a kit mesh.
    EXPECT_EQ(Geometry(hull).convexMesh().convexMesh, cube->GetCollisionMeshCache().convexMesh);
    EXPECT_TRUE(log.lines.empty());
}

// Goes through both reasons for a private cook, then shows that such a cook fails once the
// vertices may not be read.
TEST_F(MeshColliders, ShearOrInflationCooksAPrivateMeshWhichNeedsAReadableMesh)
{
    Mesh* cube = world.MakeCubeMesh();
    // A rotated child of a non-uniformly scaled parent: its world scale is sheared.
    GameObject* parent = world.MakeObject("Parent", Vector3f(0, 0, 0));
    parent->GetTransform()->SetLocalScale(Vector3f(2, 1, 1));
    GameObject* child = world.MakeObject("Child", Vector3f(0, 0, 0), parent);
    // The quaternion holds the sine and cosine of the half angle. 0.3926991 radians is 22.5
    // degrees, so the child turns by 45 degrees about z, across the parent's stretched x axis.
    child->GetTransform()->SetRotation(Quaternionf(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));
    MeshCollider* sheared = world.AddMeshCollider(child, cube, true);
    ASSERT_NE(sheared->GetShape(), nullptr);
    EXPECT_TRUE(sheared->RequiresBakedScale());
    EXPECT_FALSE(sheared->UsesSharedMesh());
    // The shear is in the vertices, so the mesh scale has to be one. The empty cache slot below
    // proves that no shared hull was cooked along the way.
    EXPECT_EQ(Geometry(sheared).convexMesh().scale.scale, PxVec3(1, 1, 1));
    EXPECT_EQ(cube->GetCollisionMeshCache().convexMesh, nullptr);

    // Options 15 (inflation on top of the default) never share, even at unit scale.
    GameObject* plain = world.MakeObject("Plain", Vector3f(4, 0, 0));
    MeshCollider* inflated = world.AddMeshCollider(plain, cube, true);
    EXPECT_TRUE(inflated->UsesSharedMesh());
    // Counted after the shared hull exists. The private cook then adds exactly one mesh, because
    // the shared hull stays in the cache when this collider stops using it.
    const PxU32 meshes = GetPxPhysics()->getNbConvexMeshes();
    inflated->SetCookingOptions(kCookingDefaultOptions | kCookingInflateConvexMesh);
    ASSERT_NE(inflated->GetShape(), nullptr);
    EXPECT_FALSE(inflated->UsesSharedMesh());
    EXPECT_EQ(GetPxPhysics()->getNbConvexMeshes(), meshes + 1);
    // Its private mesh goes with its shape.
    inflated->Cleanup();
    EXPECT_EQ(GetPxPhysics()->getNbConvexMeshes(), meshes);

    cube->SetIsReadable(false);
    // The options differ from the current ones, so this calls Create. That drops the old shape
    // before it tries to cook, and the failure therefore leaves none, whereas a failed
    // ScaleChanged keeps the old shape.
    sheared->SetCookingOptions(kCookingDefaultOptions | kCookingInflateConvexMesh);
    EXPECT_EQ(sheared->GetShape(), nullptr);
    EXPECT_EQ(log.Count(kMeshColliderNotReadableMessage), 1);
}

// Follows one concave collider through dynamic, kinematic, dynamic and kinematic again, then makes
// it convex, which lifts the restriction.
TEST_F(MeshColliders, ConcaveColliderOnAMovingBodyWaitsForTheKinematicSwitch)
{
    Mesh* cube = world.MakeCubeMesh();
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    Rigidbody* body = world.Add<Rigidbody>(object);
    body->SetUseGravity(false);
    MeshCollider* collider = world.AddMeshCollider(object, cube, false);
    EXPECT_EQ(collider->GetShape(), nullptr);
    // Being linked without a shape is the state that matters here: the body needs the list to find
    // the collider at the switch.
    EXPECT_TRUE(collider->GetConcaveNode().IsLinked());
    // The refusal is queued and not logged directly, so the test steps the world before it counts
    // messages.
    world.Step();
    EXPECT_EQ(log.Count(kMeshColliderNonKinematicMessage), 1);
    body->SetIsKinematic(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetRigidbody(), body);
    // Back to dynamic: the shape goes again, the collider stays in the list.
    body->SetIsKinematic(false);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetConcaveNode().IsLinked());
    body->SetIsKinematic(true);
    EXPECT_NE(collider->GetShape(), nullptr);
    // A convex collider is simulated on the moving body.
    collider->SetConvex(true);
    body->SetIsKinematic(false);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetShape()->getGeometryType(), PxGeometryType::eCONVEXMESH);
    EXPECT_NEAR(body->GetMass(), 1.0f, 1e-5f);
}

// Tries the forbidden pair from both sides: a trigger on a concave collider, then concave on a
// trigger. Each attempt leaves the state unchanged and logs the message once, which gives the
// counts 1 and 2.
TEST_F(MeshColliders, ConcaveTriggersAreRefused)
{
    Mesh* cube = world.MakeCubeMesh();
    GameObject* object = world.MakeObject("Zone", Vector3f(0, 0, 0));
    MeshCollider* collider = world.AddMeshCollider(object, cube, false);
    collider->SetIsTrigger(true);
    EXPECT_FALSE(collider->GetIsTrigger());
    EXPECT_EQ(log.Count(kMeshColliderTriggerMessage), 1);
    collider->SetConvex(true);
    collider->SetIsTrigger(true);
    EXPECT_TRUE(collider->GetIsTrigger());
    collider->SetConvex(false);
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_EQ(log.Count(kMeshColliderTriggerMessage), 2);
}

// Separates three events: setting the same mesh again, editing it, and deleting it.
TEST_F(MeshColliders, MeshEditsRebuildOnTheNextSetAndDeletionReleasesTheShape)
{
    Mesh* cube = world.MakeCubeMesh();
    GameObject* object = world.MakeObject("Crate", Vector3f(0, 0, 0));
    MeshCollider* collider = world.AddMeshCollider(object, cube, false);
    ASSERT_NE(collider->GetShape(), nullptr);
    PxShape* shape = collider->GetShape();
    // The same mesh again without an edit does nothing.
    collider->SetSharedMesh(cube->GetInstanceID());
    EXPECT_EQ(collider->GetShape(), shape);
    RaycastHit hit;
    ASSERT_TRUE(RayHits(Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.resize_uninitialized(cube->GetVertexCount());
    cube->GetVertices(positions.data());
    for (Vector3f& p : positions)
        p = p * 2.0f;
    // Writing the vertices notifies the mesh's users, which sets the collider's modified flag.
    cube->SetVertices(positions.data(), uint32_t(positions.size()));
    EXPECT_TRUE(collider->IsMeshModified());
    // The edit alone rebuilds nothing.
    ASSERT_TRUE(RayHits(Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
    // The same call as before now rebuilds, because the flag is set. Doubling the vertices moves
    // the top face from y = 0.5 to y = 1.0, and the successful build clears the flag.
    collider->SetSharedMesh(cube->GetInstanceID());
    ASSERT_NE(collider->GetShape(), nullptr);
    ASSERT_TRUE(RayHits(Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
    EXPECT_FALSE(collider->IsMeshModified());

    // Sends the deletion message by hand while the Mesh still exists. The handler runs Cleanup, so
    // the ray that hit before now finds nothing.
    cube->NotifyUsers(kDidModifyMeshDelete);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_FALSE(RayHits(Vector3f(0, 5, 0), Vector3f(0, -1, 0), hit));
}

// Cooking may drop or reorder triangles, so a hit has to be mapped back to the triangle's index in
// the source mesh.
TEST_F(MeshColliders, RayOnATriangleMeshReportsTheSourceTriangleAndABoxMinusOne)
{
    // Two triangles after a degenerate one: the kept triangles are source triangles 1 and 2.
    const std::vector<Vector3f> ground = {Vector3f(-5, 0, -5), Vector3f(-5, 0, 5), Vector3f(5, 0, 5), Vector3f(5, 0, -5)};
    // Indices 0, 0, 1 repeat a vertex and span no area. The winding of the other two makes their
    // normals point up, as the check on normal.y requires.
    Mesh* mesh = world.MakeMesh(ground, {0, 0, 1, 0, 1, 2, 0, 2, 3}, "Ground");
    GameObject* floor = world.MakeObject("Floor", Vector3f(0, 0, 0));
    MeshCollider* collider = world.AddMeshCollider(floor, mesh, false);
    ASSERT_NE(collider->GetShape(), nullptr);
    struct Case
    {
        Vector3f origin;
        int32_t faceID;
    };
    // The shared edge runs along x = z. The point (-2, 2) has z above x and lies in triangle 1
    // (vertices 0, 1, 2); (2, -2) lies on the other side, in triangle 2 (vertices 0, 2, 3).
    const Case cases[] = {{Vector3f(-2, 3, 2), 1}, {Vector3f(2, 3, -2), 2}};
    for (const Case& c : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(RayHits(c.origin, Vector3f(0, -1, 0), hit));
        EXPECT_EQ(hit.faceID, c.faceID);
        EXPECT_EQ(hit.collider, collider);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    }
    // The box stands above the floor on the ray's path, so it is hit first; it has no source
    // triangles, hence -1.
    GameObject* crate = world.MakeObject("Crate", Vector3f(0, 5, 0));
    world.AddBox(crate, Vector3f(1, 1, 1));
    RaycastHit hit;
    ASSERT_TRUE(RayHits(Vector3f(0, 10, 0), Vector3f(0, -1, 0), hit));
    EXPECT_EQ(hit.faceID, -1);
}

// Writes the version 2 layout by hand, with the inflation flag where version 3 stores the options.
// It stores no mesh reference, so the test covers the convex flag, the options and the width.
struct MeshColliderVersion2
{
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        bool convex = true, inflate = true;
        transfer.Transfer(convex, "m_Convex");
        transfer.Transfer(inflate, "m_InflateMesh");
        transfer.Align();
        float skin = 0.2f;
        transfer.Transfer(skin, "m_SkinWidth");
    }
};

// Reads a version 2 record through its type tree, then sends a version 3 collider through a write
// and a read.
TEST_F(MeshColliders, StoredFormsOfVersionsTwoAndThree)
{
    MeshColliderVersion2 layout;
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> data = WriteStoredLayout(layout, "MeshCollider", tree);
    MeshCollider* old = world.objects.Make<MeshCollider>();
    old->Reset();
    ReadWithTypeTree(*old, tree, data);
    // The stored flag was true, so the default bits and the inflation bit combine to 15.
    EXPECT_EQ(old->GetCookingOptions(), 15);
    EXPECT_TRUE(old->GetConvex());
    EXPECT_FLOAT_EQ(old->GetSkinWidth(), 0.2f);

    MeshCollider* source = world.objects.Make<MeshCollider>();
    source->Reset();
    // 6 is not the default value, so finding it in the copy shows that it was read from the data
    // and not left over from Reset.
    source->SetCookingOptions(6);
    // The width is clamped when set, so the minimum is what gets stored, and the copy must return
    // exactly that value.
    source->SetSkinWidth(-1);
    EXPECT_EQ(source->GetSkinWidth(), kMeshColliderMinimumSkinWidth);
    MeshCollider* copy = world.objects.Make<MeshCollider>();
    copy->Reset();
    ReadWithStreamTransfer(*copy, WriteWithStreamTransfer(*source));
    EXPECT_EQ(copy->GetCookingOptions(), 6);
    EXPECT_EQ(copy->GetSkinWidth(), kMeshColliderMinimumSkinWidth);
}
}

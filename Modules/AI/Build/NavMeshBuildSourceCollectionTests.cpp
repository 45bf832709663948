// Build sources collected from the scene: markups, colliders through the real physics module,
// mesh renderers of a hierarchy, terrains through the terrain module's interface, and a collected
// ground that bakes with the real Recast.
#include "Modules/AI/Build/NavMeshBuildSourceCollection.h"
#include "Modules/AI/Build/NavMeshBuildTestSupport.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NavMeshTest;

namespace
{
    // Center and extents: reaches from -1000 to 1000 on each axis, well past every object placed
    // in these tests.
    const AABB kEverywhere(Vector3f(0, 0, 0), Vector3f(1000, 1000, 1000));

    // Takes its arguments in a different order from the record's fields, so the initializer
    // reorders them: overrideArea, area, ignoreFromBuild, root.
    NavMeshBuildMarkup Markup(Transform* root, int ignore, int overrideArea, int area)
    {
        return NavMeshBuildMarkup{overrideArea, area, ignore, root->GetInstanceID()};
    }

    // Gives the first source of the component, or null. The pointer goes into the array and is
    // stale after the next collection into it.
    const NavMeshBuildSource* SourceOf(const dynamic_array<NavMeshBuildSource>& sources, const Component* component)
    {
        for (const NavMeshBuildSource& source : sources)
            if (source.componentID == component->GetInstanceID())
                return &source;
        return nullptr;
    }

    // The translation sits in elements 12 to 14 of the stored matrix.
    Vector3f Translation(const NavMeshBuildSource& source) { return Vector3f(source.transform[12], source.transform[13], source.transform[14]); }
}

// Queries the resolver directly over two branches, root > parent > child and root > other >
// grandchild. The default area 7 appears in no markup, so a result of 7 shows that the walk
// reached the top without a match.
TEST(NavMeshBuildSources, MarkupsLeaveOutSubtreesAndTheNearestAreaWins)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("root", Vector3f(0, 0, 0));
    GameObject* parent = world.MakeObject("parent", Vector3f(0, 0, 0), root);
    GameObject* child = world.MakeObject("child", Vector3f(0, 0, 0), parent);
    GameObject* other = world.MakeObject("other", Vector3f(0, 0, 0), root);
    GameObject* grandchild = world.MakeObject("grandchild", Vector3f(0, 0, 0), other);
    Transform* r = root->GetTransform();
    Transform* p = parent->GetTransform();
    Transform* c = child->GetTransform();
    Transform* o = other->GetTransform();
    Transform* g = grandchild->GetTransform();

    struct Case
    {
        const char* name;
        std::vector<NavMeshBuildMarkup> markups;
        Transform* query;
        bool ignored;
        int area;
    };
    // In the nearest-override case the walk from g passes g and stops at o with 4, never reaching
    // the 2 on r. In the sibling case it passes g, o and r, none of which has an entry, so p's
    // ignore and area 6 have no effect.
    const std::vector<Case> cases = {
        {"no markups: default area", {}, c, false, 7},
        {"an ignored parent leaves out a child whose own area is overridden", {Markup(p, 1, 0, 0), Markup(c, 0, 1, 3)}, c, true, 3},
        {"the nearest area override above wins", {Markup(r, 0, 1, 2), Markup(o, 0, 1, 4)}, g, false, 4},
        {"a root's area reaches every level", {Markup(r, 0, 1, 2)}, c, false, 2},
        {"a later markup for the same root wins", {Markup(o, 0, 1, 4), Markup(o, 0, 1, 5)}, g, false, 5},
        {"a later markup does not undo an ignore", {Markup(o, 1, 0, 0), Markup(o, 0, 1, 5)}, g, true, 5},
        {"a sibling's markup does not apply", {Markup(p, 1, 1, 6)}, g, false, 7},
    };
    for (const Case& testCase : cases)
    {
        // A new resolver for each case, as answers cached by one would leak into the next.
        NavMeshMarkupResolver resolver(7, testCase.markups.data(), int(testCase.markups.size()));
        EXPECT_EQ(testCase.ignored, resolver.IsIgnored(testCase.query)) << testCase.name;
        EXPECT_EQ(testCase.area, resolver.GetArea(testCase.query)) << testCase.name;
        // The answers cached on the way up are the same on a second query.
        EXPECT_EQ(testCase.ignored, resolver.IsIgnored(testCase.query)) << testCase.name;
        EXPECT_EQ(testCase.area, resolver.GetArea(testCase.query)) << testCase.name;
    }
}

// Creates no PhysicsWorld, so the collider path has no module to ask and has to fail, while the
// render mesh path still succeeds.
TEST(NavMeshBuildSources, CollidersWithoutThePhysicsModuleGiveFalseAndNothing)
{
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // A leftover source shows that the results are emptied even when the call fails.
    sources.push_back(BoxSource(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // Guards the test's own precondition: a module left registered would make the next check
    // meaningless.
    ASSERT_EQ(nullptr, GetPhysicsModule());
    EXPECT_FALSE(CollectNavMeshBuildSources(-1, kEverywhere, nullptr, false, kNavMeshCollectPhysicsColliders, 0, nullptr, 0, sources));
    EXPECT_TRUE(sources.empty());
    // Render meshes need no physics.
    EXPECT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, nullptr, false, kNavMeshCollectRenderMeshes, 0, nullptr, 0, sources));
}

// Puts one collider of each kind under a root, plus two that must not appear, and checks how
// shape, size, area and ids are recorded for each.
TEST(NavMeshBuildSources, CollidersBecomeShapesWithTheirSizesAreasAndComponents)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("root", Vector3f(0, 0, 0));
    GameObject* boxObject = world.MakeObject("box", Vector3f(1, 2, 3), root);
    BoxCollider* box = world.AddBox(boxObject, Vector3f(2, 0.5f, 4));
    GameObject* sphereObject = world.MakeObject("sphere", Vector3f(-3, 1, 0), root);
    SphereCollider* sphere = world.Add<SphereCollider>(sphereObject);
    sphere->SetRadius(0.75f);
    GameObject* capsuleObject = world.MakeObject("capsule", Vector3f(0, 1, -3), root);
    CapsuleCollider* capsule = world.Add<CapsuleCollider>(capsuleObject);
    GameObject* meshObject = world.MakeObject("mesh", Vector3f(5, 0, 5), root);
    // Shows up later as 2 in transform[0], since a mesh source carries its scale in the matrix.
    meshObject->GetTransform()->SetLocalScale(Vector3f(2, 1, 2));
    Mesh* cube = world.MakeCubeMesh();
    MeshCollider* meshCollider = world.Add<MeshCollider>(meshObject);
    meshCollider->SetSharedMesh(cube->GetInstanceID());
    GameObject* layered = world.MakeObject("other layer", Vector3f(0, 0, 8), root);
    // The mask ~(1 << 9) clears only this layer's bit. A query from a root ignores layers, so it
    // is the later check on each collider that drops this one.
    layered->SetLayer(9);
    world.AddBox(layered, Vector3f(1, 1, 1));
    GameObject* disabledObject = world.MakeObject("disabled", Vector3f(0, 0, -8), root);
    // The collection code does not test whether a collider is enabled, so this relies on the
    // physics module to leave it out.
    world.AddBox(disabledObject, Vector3f(1, 1, 1))->SetEnabled(false);

    const NavMeshBuildMarkup markups[] = {Markup(sphereObject->GetTransform(), 0, 1, 3)};
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // The default area is 1 and the sphere's markup says 3, so the two cannot be confused.
    ASSERT_TRUE(CollectNavMeshBuildSources(~(1 << 9), kEverywhere, root->GetTransform(), false, kNavMeshCollectPhysicsColliders, 1, markups, 1, sources));
    ASSERT_EQ(4u, sources.size()) << "the other layer and the disabled collider are left out";

    const NavMeshBuildSource* b = SourceOf(sources, box);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(kNavMeshSourceBox, b->shape);
    EXPECT_EQ(1, b->area);
    // Only mesh sources name an asset; a box records 0.
    EXPECT_EQ(0, b->instanceID);
    EXPECT_EQ(Vector3f(1, 2, 3), Translation(*b));
    EXPECT_EQ(Vector3f(2, 0.5f, 4), Vector3f(b->size[0], b->size[1], b->size[2]));

    const NavMeshBuildSource* s = SourceOf(sources, sphere);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(kNavMeshSourceSphere, s->shape);
    EXPECT_EQ(3, s->area) << "its markup's area";
    // The size holds the diameter: radius 0.75 gives 1.5.
    EXPECT_FLOAT_EQ(1.5f, s->size[0]);

    const NavMeshBuildSource* k = SourceOf(sources, capsule);
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(kNavMeshSourceCapsule, k->shape);

    const NavMeshBuildSource* m = SourceOf(sources, meshCollider);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(kNavMeshSourceMesh, m->shape);
    EXPECT_EQ(cube->GetInstanceID(), m->instanceID);
    // Zero because the dimensions are already in the matrix and the mesh.
    EXPECT_EQ(Vector3f(0, 0, 0), Vector3f(m->size[0], m->size[1], m->size[2]));
    EXPECT_FLOAT_EQ(2.0f, m->transform[0]) << "the mesh's scale is in its matrix";
    EXPECT_EQ(Vector3f(5, 0, 5), Translation(*m));
}

// The small bounds reach 5 units from the origin and the far box sits at x = 40, so only the
// bounds can decide whether it is found. With a root, the physics query takes the hierarchy and
// never looks at them.
TEST(NavMeshBuildSources, BoundsRestrictTheOverlapButNotARoot)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("root", Vector3f(0, 0, 0));
    BoxCollider* near = world.AddBox(world.MakeObject("near", Vector3f(0, 0, 0), root), Vector3f(1, 1, 1));
    BoxCollider* far = world.AddBox(world.MakeObject("far", Vector3f(40, 0, 0), root), Vector3f(1, 1, 1));
    const AABB small(Vector3f(0, 0, 0), Vector3f(5, 5, 5));

    struct Case
    {
        const char* name;
        Transform* root;
        bool useBounds;
        bool farFound;
    };
    const Case cases[] = {
        {"the whole scene", nullptr, false, true},
        {"the scene within the bounds", nullptr, true, false},
        {"a root ignores the bounds", root->GetTransform(), true, true},
    };
    for (const Case& c : cases)
    {
        dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
        ASSERT_TRUE(CollectNavMeshBuildSources(-1, small, c.root, c.useBounds, kNavMeshCollectPhysicsColliders, 0, nullptr, 0, sources)) << c.name;
        // The near box must be found in every case, which shows that a missing far box is not just
        // an empty collection.
        EXPECT_NE(nullptr, SourceOf(sources, near)) << c.name;
        EXPECT_EQ(c.farFound, SourceOf(sources, far) != nullptr) << c.name;
    }
}

// Checks the hierarchy walk by itself first, then the full collection, so the difference between
// the two counts comes from the filters applied after the walk.
TEST(NavMeshBuildSources, MeshRenderersOfAHierarchyWithAMeshAndEnabled)
{
    PhysicsWorld world;
    Mesh* cube = world.MakeCubeMesh();
    GameObject* root = world.MakeObject("root", Vector3f(0, 0, 0));
    // Places each object at x = 1 and gives it a mesh only on request. The active flag is passed
    // at creation.
    auto addRenderer = [&](const char* name, GameObject* parent, bool withMesh, bool active = true) {
        GameObject* gameObject = world.MakeObject(name, Vector3f(1, 0, 0), parent, active);
        MeshRenderer* renderer = world.Add<MeshRenderer>(gameObject);
        if (withMesh)
            renderer->SetCachedMesh(cube->GetInstanceID());
        return renderer;
    };
    MeshRenderer* first = addRenderer("first", root, true);
    MeshRenderer* nested = addRenderer("nested", first->GetGameObjectPtr(), true);
    // Set as a local position, so the object ends up at world x = 1 + 1 = 2.
    nested->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
    MeshRenderer* disabled = addRenderer("disabled", root, true);
    disabled->SetEnabled(false);
    addRenderer("no mesh", root, false);
    MeshRenderer* inactive = addRenderer("inactive", root, true, false);
    // Active itself, but the walk stops at its inactive parent and never gets here.
    addRenderer("under an inactive one", inactive->GetGameObjectPtr(), true);

    dynamic_array<MeshRenderer*> found(kMemTempAlloc);
    CollectMeshRenderersInHierarchy(root, found);
    // The four are first, nested, disabled and the one without a mesh: the walk filters neither by
    // enabled state nor by mesh.
    ASSERT_EQ(4u, found.size()) << "an inactive object's subtree is skipped";
    EXPECT_EQ(first, found[0]);
    // Nested comes before the root's other children because the walk goes depth first.
    EXPECT_EQ(nested, found[1]);

    const NavMeshBuildMarkup markups[] = {Markup(first->GetGameObjectPtr()->GetTransform(), 0, 1, 2)};
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // The default area is 0, so an area of 2 can only come from the markup on first.
    ASSERT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, root->GetTransform(), false, kNavMeshCollectRenderMeshes, 0, markups, 1, sources));
    ASSERT_EQ(2u, sources.size()) << "a disabled renderer and one without a mesh add nothing";
    EXPECT_EQ(first->GetInstanceID(), sources[0].componentID);
    EXPECT_EQ(nested->GetInstanceID(), sources[1].componentID);
    for (const NavMeshBuildSource& source : sources)
    {
        EXPECT_EQ(kNavMeshSourceMesh, source.shape);
        EXPECT_EQ(cube->GetInstanceID(), source.instanceID);
        EXPECT_EQ(2, source.area) << "the markup reaches the nested renderer";
    }
    EXPECT_EQ(Vector3f(2, 0, 0), Translation(sources[1])) << "world matrices";
}

// Passes no root, so the renderers have to come from the scene's table, after the registry has
// brought their bounds up to date.
TEST(NavMeshBuildSources, WithoutARootTheSceneRendererTableGivesTheMeshRenderers)
{
    // Declared before the world and so destroyed after it: the table is still there while the
    // world's objects go away.
    ScopedSceneRendererTable scoped;
    PhysicsWorld world;
    Mesh* cube = world.MakeCubeMesh();
    MeshRenderer* renderers[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // Created inactive so that the renderer and its mesh are in place before activation.
        GameObject* gameObject = world.MakeObject("renderer", Vector3f(float(i * 10), 0, 0), nullptr, false);
        renderers[i] = world.Add<MeshRenderer>(gameObject);
        renderers[i]->SetCachedMesh(cube->GetInstanceID());
        gameObject->Activate();
    }
    renderers[2]->SetEnabled(false);
    // At least the two enabled renderers must be in the table. Whether the disabled one keeps an
    // entry is left open, because the collection filters it either way.
    ASSERT_GE(scoped.table.GetEntryCount(), 2);

    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    ASSERT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, nullptr, false, kNavMeshCollectRenderMeshes, 0, nullptr, 0, sources));
    ASSERT_EQ(2u, sources.size()) << "the disabled renderer adds nothing";
    EXPECT_NE(nullptr, SourceOf(sources, renderers[0]));
    EXPECT_NE(nullptr, SourceOf(sources, renderers[1]));
    // The second renderer was placed at 1 * 10, which shows that its world matrix was used.
    EXPECT_EQ(Vector3f(10, 0, 0), Translation(*SourceOf(sources, renderers[1])));
}

namespace
{
    // The terrain module is not part of this tree: a stand-in answers its navigation calls with
    // one terrain whose pieces are a mesh's shared data.
    class StandInTerrainModule final : public TerrainModuleInterface
    {
    public:
        void CullAllTerrains(const CullingParameters&, SceneCullingParameters&) override {}
        // Appends a single terrain, or null if the test has not set one.
        void GetActiveTerrains(dynamic_array<Component*, 0>& out) override { out.push_back(terrain); }
        Object* GetTerrainData(Component*) override { return data; }
        bool GetTerrainWorldBounds(Component*, AABB& out) override
        {
            // The box starts at the terrain's position and runs 10 units along x and z. For
            // position (3, 0, 4) it covers x from 3 to 13 and z from 4 to 14.
            out = AABB(position + Vector3f(5, 0, 5), Vector3f(5, 1, 5));
            return true;
        }
        bool GetTerrainPosition(Component*, Vector3f& out) override
        {
            out = position;
            return true;
        }
        bool CollectNavMeshPieces(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<SharedMeshData*, 0>& out, const AABB&) override
        {
            if (terrainData == nullptr)
                return false;
            // Kept so the test can check which position the build passed in.
            askedPosition = terrainPosition;
            // Hands out a reference of its own, which the receiver has to release.
            out.push_back(piece->RetainSharedData());
            return true;
        }

        // Plain pointers to objects the test creates; the module does not release them.
        Component* terrain = nullptr;
        Object* data = nullptr;
        Mesh* piece = nullptr;
        Vector3f position = Vector3f(0, 0, 0);
        Vector3f askedPosition = Vector3f(0, 0, 0);
    };

    // Registers a module for one scope and clears it again, so later tests start without one. The
    // module must outlive this object, since the registration is a bare pointer.
    struct ScopedTerrainModule
    {
        explicit ScopedTerrainModule(TerrainModuleInterface* module) { SetTerrainModule(module); }
        ~ScopedTerrainModule() { SetTerrainModule(nullptr); }
    };
}

// Follows a terrain through both stages: first its collection as a source under different filters,
// then the build input made from the piece the module supplies.
TEST(NavMeshBuildSources, TerrainsComeFromTheTerrainModuleAndTheirPiecesBecomeInputs)
{
    PhysicsWorld world;
    GameObject* root = world.MakeObject("root", Vector3f(0, 0, 0));
    GameObject* terrainObject = world.MakeObject("terrain", Vector3f(3, 0, 4), root);
    StandInTerrainModule module;
    // A MeshRenderer plays the terrain's part, as the collection treats a terrain as a plain
    // Component. It is given no mesh, so the renderer pass adds no source for it and whatever is
    // found comes from the terrain pass.
    module.terrain = world.Add<MeshRenderer>(terrainObject);
    module.data = world.MakeCubeMesh(0.5f, "terrain data");
    module.piece = world.MakeCubeMesh(0.5f, "piece");
    // The same place as the object's transform, but the collection takes it from the module.
    module.position = Vector3f(3, 0, 4);

    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    {
        // Without the module a terrain adds nothing.
        ASSERT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, root->GetTransform(), false, kNavMeshCollectRenderMeshes, 0, nullptr, 0, sources));
        // Also shows that the mesh renderer alone gives no source, which the cases below rely on.
        EXPECT_TRUE(sources.empty());
    }
    ScopedTerrainModule scoped(&module);
    struct Case
    {
        const char* name;
        int layerMask;
        bool useBounds;
        AABB bounds;
        int geometry;
        bool found;
    };
    // Each rejected case fails one filter. The bounds around -50 end at -49, far from a terrain
    // that starts at x = 3. The mask 1 << 4 admits only layer 4. In the last case physics runs,
    // but the object has no terrain collider to match.
    const Case cases[] = {
        {"render meshes", -1, false, kEverywhere, kNavMeshCollectRenderMeshes, true},
        {"outside the bounds", -1, true, AABB(Vector3f(-50, 0, -50), Vector3f(1, 1, 1)), kNavMeshCollectRenderMeshes, false},
        {"another layer", 1 << 4, false, kEverywhere, kNavMeshCollectRenderMeshes, false},
        {"colliders without a terrain collider found", -1, false, kEverywhere, kNavMeshCollectPhysicsColliders, false},
    };
    for (const Case& c : cases)
    {
        // The same array serves each case, since the collection clears it first. No markups are
        // given, so the default area 4 is expected.
        ASSERT_TRUE(CollectNavMeshBuildSources(c.layerMask, c.bounds, root->GetTransform(), c.useBounds, c.geometry, 4, nullptr, 0, sources)) << c.name;
        const NavMeshBuildSource* terrain = SourceOf(sources, module.terrain);
        ASSERT_EQ(c.found, terrain != nullptr) << c.name;
        if (terrain == nullptr)
            continue;
        EXPECT_EQ(kNavMeshSourceTerrain, terrain->shape) << c.name;
        EXPECT_EQ(module.data->GetInstanceID(), terrain->instanceID) << c.name;
        EXPECT_EQ(4, terrain->area) << c.name;
        EXPECT_EQ(Vector3f(3, 0, 4), Translation(*terrain)) << c.name;
    }

    // The build takes the pieces with their reference; the task releases them.
    ASSERT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, root->GetTransform(), false, kNavMeshCollectRenderMeshes, 4, nullptr, 0, sources));
    ASSERT_EQ(1u, sources.size());
    NavMeshBuildTask* task = CreateNavMeshBuildTask();
    // An identity placement for the build, so the values checked below are not shifted by it.
    CollectBuildInputs(task, sources.data(), int(sources.size()), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), kEverywhere);
    // One terrain source gives one input for each piece, and the module supplies a single piece.
    ASSERT_EQ(1u, task->inputs.size());
    EXPECT_EQ(Vector3f(3, 0, 4), module.askedPosition);
    // The terrain shape is gone at this stage: its piece arrives as an ordinary mesh that keeps
    // the source's area.
    EXPECT_EQ(kNavMeshSourceMesh, task->inputs[0].shape);
    EXPECT_EQ(4, task->inputs[0].area);
    // The cube is centered on the origin, so taking away (3, 0, 4) leaves (-3, 0, -4).
    EXPECT_EQ(Vector3f(-3, 0, -4), task->inputs[0].meshBounds.GetCenter()) << "the piece's bounds less the terrain position";
    DestroyNavMeshBuildTask(task);
}

// Runs the whole path from a scene collider to a baked tile, so a source that looks right but
// cannot be built would show up here.
TEST(NavMeshBuildSources, ACollectedGroundColliderBakesWithRecast)
{
    PhysicsWorld world;
    GameObject* ground = world.MakeObject("ground", Vector3f(0, 0, 0));
    // 10 units wide around the origin, so the ground's edge is at x = 5.
    world.AddBox(ground, Vector3f(10, 0.2f, 10));
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // No root and useBounds on, so the collider is found through the overlap query with the given
    // bounds.
    ASSERT_TRUE(CollectNavMeshBuildSources(-1, kEverywhere, nullptr, true, kNavMeshCollectPhysicsColliders, 0, nullptr, 0, sources));
    ASSERT_EQ(1u, sources.size());

    BuildWorld build;
    NavMeshData* data = build.Make<NavMeshData>();
    ASSERT_TRUE(UpdateNavMeshData(data, NavMeshBuildSettings(), sources.data(), int(sources.size()), BuildBounds()));
    const TileSummary summary = Summarize(*data);
    // At least one polygon shows that the box was rasterized as walkable ground.
    EXPECT_GT(summary.polygons, 0);
    // Recast shrinks the walkable area inward from its edges by the agent's radius, so the mesh
    // ends about 0.5 short of the edge at 5. The tolerance of 0.2 leaves room for rounding to
    // whole cells.
    EXPECT_NEAR(4.5f, summary.bmax[0], 0.2f);
}

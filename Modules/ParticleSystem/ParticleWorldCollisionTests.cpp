// World collision over a scripted stand-in of the 3D physics module's particle query, which
// records the four-lane blocks it is handed and answers hits for chosen particles: the budgeted
// cursor, the cache answers, padding, local-space hand-over, the pushes after the update and no
// interface at all.
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using namespace ParticleTest;

namespace
{
class ScriptedRaycast : public IRaycast
{
public:
    void CollideParticles(const float timeVector[4], const void* particleBlocks, int blockCount, int particleCount, const CollisionQuerySettings& settings,
        dynamic_array<ParticleCollision, 0>& collisions, dynamic_array<CollisionForce, 0>& forces) override
    {
        ++queries;
        // Combined over all queries, so a single block pointer off a 16-byte boundary leaves the
        // flag false for good.
        aligned = aligned && (reinterpret_cast<uintptr_t>(particleBlocks) & 15u) == 0;
        const ParticleCollisionQueryGroup* groups = static_cast<const ParticleCollisionQueryGroup*>(particleBlocks);
        blocks.assign(groups, groups + blockCount);
        lastCount = particleCount;
        lastSettings = settings;
        lastTime = timeVector[0];
        for (const ParticleCollisionQueryGroup& group : blocks)
            for (int k = 0; k < 4; ++k)
            {
                // Filler lanes carry an index equal to the particle count, so the first test drops
                // them before the set is consulted.
                if (group.index[k] >= particleCount || answered.count(group.index[k]) == 0)
                    continue;
                ParticleCollision hit = {};
                hit.particleIndex = group.index[k];
                hit.startPosition = Vector3f(group.startX[k], group.startY[k], group.startZ[k]);
                hit.direction = Vector3f(0, -1, 0);
                hit.normal = Vector3f(0, 1, 0);
                // The contact lies straight below or above the segment's end on the plane y = 0,
                // whose normal points up.
                hit.point = Vector3f(group.endX[k], 0.0f, group.endZ[k]);
                hit.colliderInstanceID = 77;
                hit.rigidbodyOrColliderInstanceID = 78;
                collisions.push_back(hit);
                // The rigidbody is a made-up address that may be passed along but not
                // dereferenced. The push points down, so its y is the negated collider force.
                if (settings.colliderForce > 0.0f)
                    forces.push_back(CollisionForce{Vector3f(0, -settings.colliderForce, 0), hit.point, reinterpret_cast<Rigidbody*>(uintptr_t(0x1000))});
            }
    }
    // Keeps a copy, since the system empties its own list once the pushes are applied.
    void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>& forces) override
    {
        ++applies;
        applied.assign(forces.begin(), forces.end());
    }
    // The remaining queries are there to complete the interface and report nothing.
    void TestParticlesAgainstColliders(void*, int, Collider* const*, int) override {}
    bool Raycast(const Ray&, float, unsigned, int, RaycastHit*) override { return false; }
    bool RaycastContactPoint(const Ray&, float, unsigned, int, RaycastContact&) override { return false; }
    int RaycastAll(const Ray&, float, unsigned, int, dynamic_array<RaycastHit, 0>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

    std::set<int32_t> answered;
    std::vector<ParticleCollisionQueryGroup> blocks;
    std::vector<CollisionForce> applied;
    int queries = 0;
    int applies = 0;
    int lastCount = 0;
    float lastTime = 0.0f;
    bool aligned = true;
    CollisionQuerySettings lastSettings = {};
};

// Swaps the global physics interface for the life of a scope and puts the earlier one back, also
// when an ASSERT leaves the test early.
struct InstalledRaycast
{
    explicit InstalledRaycast(IRaycast* raycast) : previous(GetPhysicsRaycastModule()) { SetPhysicsRaycastModule(raycast); }
    ~InstalledRaycast() { SetPhysicsRaycastModule(previous); }
    IRaycast* previous;
};

struct WorldFixture
{
    explicit WorldFixture(int quality) : system(kMemParticles), installed(&raycast)
    {
        // The module is configured before the context is initialised and the planes are built,
        // because that last step also makes the collision cache that the Medium test relies on.
        CollisionModule& module = this->module();
        module.SetEnabled(true);
        module.type = kParticleCollisionWorld;
        module.quality = quality;
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        context.Init(system);
        module.BuildPlanes(context);
    }
    ~WorldFixture() { context.Release(); }
    CollisionModule& module() { return system.GetModules().collision; }

    // count particles falling at 1 per second, particle i at x = i.
    void Fill(size_t count)
    {
        // Particles stand 3 apart at height 0.2. Falling at 1 per second with steps of 0.1, each
        // began its step at 0.3, which is the start height the tests expect.
        for (size_t i = 0; i < count; ++i)
            AddParticle(*particles, Vector3f(float(i) * 3.0f, 0.2f, 0.0f), Vector3f(0, -1, 0), 1.0f);
    }
    // The hits of one query from the cursor and budget given.
    void Collide(size_t first, uint32_t cursor, uint32_t budget)
    {
        // Cursor and budget live in the system's state and have to be set before FillParameters.
        // The hits are cleared so that each call reports only its own.
        system.GetState().collisionQueryCursor = cursor;
        system.GetState().collisionQueryBudget = budget;
        module().FillParameters(parameters, context, first, particles->GetParticleCount());
        hits.resize_uninitialized(0);
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        CollideWithWorld(hits, context, *particles, parameters, first, steps);
    }
    // A set ignores order and repeats, so cached and queried hits can be compared together.
    std::set<int32_t> HitParticles() const
    {
        std::set<int32_t> set;
        for (const ParticleCollisionHit& hit : hits)
            set.insert(hit.particleIndex);
        return set;
    }

    ParticleSystem system;
    ScriptedRaycast raycast;
    InstalledRaycast installed;
    ParticleSystemUpdateData context;
    OwnedParticles particles;
    ParticleCollisionParameters parameters;
    ParticleCollisionHitList hits{kMemTempAlloc};
};

std::vector<int32_t> LaneIndices(const std::vector<ParticleCollisionQueryGroup>& blocks)
{
    std::vector<int32_t> indices;
    for (const ParticleCollisionQueryGroup& group : blocks)
        indices.insert(indices.end(), group.index, group.index + 4);
    return indices;
}
} // namespace

// Cursor and budget are both 0 here, yet every particle from first on is queried: High does not
// ration. Ten particles need three groups of four, which leaves two lanes filled with index 10;
// the range from 6 to 9 fills one group exactly.
TEST(ParticleWorldCollision, HighQueriesEveryParticleInPaddedGroups)
{
    struct Case
    {
        const char* name;
        size_t count;
        size_t first;
        std::vector<int32_t> lanes;
    };
    const Case cases[] = {
        {"ten particles, two filler lanes", 10, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        {"a range from 6 to 9 in one group", 9, 6, {6, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WorldFixture f(kParticleCollisionHigh);
        f.Fill(c.count);
        f.raycast.answered = {7};
        f.Collide(c.first, 0, 0);
        EXPECT_EQ(c.lanes, LaneIndices(f.raycast.blocks));
        EXPECT_TRUE(f.raycast.aligned);
        EXPECT_EQ(int(c.count), f.raycast.lastCount);
        const ParticleCollisionQueryGroup& last = f.raycast.blocks.back();
        EXPECT_EQ(last.startX[0], last.startX[3]) << "filler lanes copy lane 0";
        // High: the segment ends at the particle, starts where the step began.
        EXPECT_FLOAT_EQ(0.3f, f.raycast.blocks[0].startY[0]);
        EXPECT_FLOAT_EQ(0.2f, f.raycast.blocks[0].endY[0]);
        EXPECT_FLOAT_EQ(0.5f, f.raycast.blocks[0].radius[0]);
        EXPECT_EQ(std::set<int32_t>({7}), f.HitParticles());
        EXPECT_EQ(1u, f.raycast.lastSettings.collidesWithDynamic) << "dynamic colliders at High";
    }
}

TEST(ParticleWorldCollision, MediumQueriesItsBudgetFromTheCursorAndAnswersTheRestFromTheCache)
{
    WorldFixture f(kParticleCollisionMedium);
    ASSERT_NE(nullptr, f.module().collisionCache) << "made by the plane step at Medium";
    f.Fill(20);
    // The cache knows the cells of particles 0 to 15 falling.
    for (size_t i = 0; i < 16; ++i)
    {
        // Start and travel repeat the step of the fixture's particles, from 0.3 down by 0.1, so
        // that the later lookup falls into the same cells.
        const float start[3] = {float(i) * 3.0f, 0.3f, 0.0f};
        const float travel[3] = {0.0f, -0.1f, 0.0f};
        const float normal[3] = {0.0f, 1.0f, 0.0f};
        const float point[3] = {float(i) * 3.0f, 0.0f, 0.0f};
        f.module().collisionCache->Insert(start, travel, normal, point, 5, 6, f.module().voxelSize);
    }
    f.raycast.answered = {17};
    f.Collide(0, 16, 8);
    EXPECT_EQ(std::vector<int32_t>({16, 17, 18, 19}), LaneIndices(f.raycast.blocks));
    EXPECT_EQ(0u, f.raycast.lastSettings.collidesWithDynamic) << "never dynamic colliders below High";
    std::set<int32_t> expected;
    for (int32_t i = 0; i < 16; ++i)
        expected.insert(i);
    expected.insert(17);
    EXPECT_EQ(expected, f.HitParticles());
    EXPECT_EQ(24u, f.system.GetState().collisionQueryCursor);
    EXPECT_EQ(4u, f.system.GetState().collisionQueryBudget);
    // The queried hit went into the cache; the segment reached four voxels past the particle.
    EXPECT_FLOAT_EQ(0.2f - 2.0f, f.raycast.blocks[0].endY[1]);
    // Cursor 24 is past the count: the next query starts at the first particle.
    f.raycast.answered.clear();
    f.Collide(0, 24, 4);
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 3}), LaneIndices(f.raycast.blocks));
}

// The sum of cursor and budget can exceed 32 bits: 9 + 0xFFFFFFFF wraps to 8, an end before the
// start that would query nothing. The expected lanes show the range ending at the count of 11
// instead, with index 11 as filler.
TEST(ParticleWorldCollision, ACursorOrBudgetPastAShrunkCountNeverWraps)
{
    struct Case
    {
        const char* name;
        uint32_t cursor;
        uint32_t budget;
        std::vector<int32_t> lanes;
    };
    const Case cases[] = {
        {"cursor past the count restarts", 40, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"the largest budget stops at the count", 2, 0xFFFFFFF0u, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11}},
        {"the largest budget from late in the range", 9, 0xFFFFFFFFu, {9, 10, 11, 11}},
        {"no budget queries nothing", 3, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WorldFixture f(kParticleCollisionLow);
        f.Fill(11);
        f.Collide(0, c.cursor, c.budget);
        EXPECT_EQ(c.lanes, LaneIndices(f.raycast.blocks));
    }
}

// With a voxel size of 0.5 a cell is 0.5 wide and 2 tall. Heights 1.9 and 0.1 therefore share a
// cell, while x = 0.6 falls into the next one. The same place with upward travel is a different
// key and misses.
TEST(ParticleWorldCollision, CacheCellsAreFourTimesAsTallAndKeyedByDirection)
{
    CollisionVoxelCache cache;
    const float down[3] = {0.0f, -1.0f, 0.0f};
    const float normal[3] = {0.0f, 1.0f, 0.0f};
    const float point[3] = {0.0f, 0.0f, 0.0f};
    const float a[3] = {0.1f, 1.9f, 0.1f};
    const float b[3] = {0.4f, 0.1f, 0.4f};
    const float c[3] = {0.6f, 0.1f, 0.1f};
    ASSERT_TRUE(cache.Insert(a, down, normal, point, 1, 2, 0.5f));
    float n[3], p[3];
    int32_t collider = 0, receiver = 0;
    EXPECT_TRUE(cache.Find(b, down, n, p, collider, receiver, 0.5f));
    EXPECT_EQ(1, collider);
    EXPECT_FALSE(cache.Find(c, down, n, p, collider, receiver, 0.5f));
    const float up[3] = {0.0f, 1.0f, 0.0f};
    EXPECT_FALSE(cache.Find(b, up, n, p, collider, receiver, 0.5f));
}

TEST(ParticleWorldCollision, ALocalSystemQueriesInWorldSpaceAndGetsHitsBackInItsOwn)
{
    WorldFixture f(kParticleCollisionHigh);
    // Both matrices are set by hand because the state keeps them separately; they must stay
    // inverse to each other for the contact to return to local x = 0.
    f.system.GetMainState().moveWithTransform = kParticleSimulationSpaceLocal;
    f.system.GetState().localToWorld.SetTRS(Vector3f(10, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    f.system.GetState().worldToLocal.SetTRS(Vector3f(-10, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    f.Fill(1);
    f.raycast.answered = {0};
    f.Collide(0, 0, 0);
    ASSERT_EQ(1u, f.hits.size());
    EXPECT_FLOAT_EQ(10.0f, f.raycast.blocks[0].startX[0]);
    EXPECT_FLOAT_EQ(0.0f, f.hits[0].point.x) << "the contact point back in the system's frame";
    EXPECT_FLOAT_EQ(10.0f, f.hits[0].startPosition.x) << "the query words stay in world space";
}

// The interface is removed after the fixture has installed its own; the fixture still restores the
// earlier one at the end. Update has to leave positions alone in both 3D and 2D mode.
TEST(ParticleWorldCollision, WithoutAPhysicsInterfaceThereAreNoHits)
{
    WorldFixture f(kParticleCollisionHigh);
    SetPhysicsRaycastModule(nullptr);
    f.Fill(4);
    const Vector3f before = PositionOf(*f.particles, 0);
    f.module().Update(f.context, *f.particles, 0, 0.1f);
    EXPECT_EQ(0, f.raycast.queries);
    EXPECT_EQ(before, PositionOf(*f.particles, 0));
    f.module().collisionMode = kParticleCollision2D;
    f.module().Update(f.context, *f.particles, 0, 0.1f);
    EXPECT_EQ(before, PositionOf(*f.particles, 0));
}

TEST(ParticleWorldCollision, TheStepRespondsToQueriedHitsAndPushesAreAppliedOnceAfterTheFrame)
{
    World world;
    ScriptedRaycast raycast;
    InstalledRaycast installed(&raycast);
    ParticleSystem* system = world.MakeSystem("Sparks");
    UseOnlyMainModule(*system);
    system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    CollisionModule& collision = system->GetModules().collision;
    collision.SetEnabled(true);
    collision.type = kParticleCollisionWorld;
    collision.colliderForce = 3.0f;
    // Without start speed the emitted particles have no motion of their own from the initial
    // module.
    system->GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    system->Play(true);
    system->EmitCount(6);
    // Indices 0 to 5 cover all six emitted particles, so pushes are certain to be collected.
    raycast.answered = {0, 1, 2, 3, 4, 5};
    world.Frame();
    // The update may still be pending when Frame returns, so it has to finish before the counters
    // are read.
    ParticleSystem::WaitForPendingUpdate(*system, true);
    // The number of queries in a frame is left open, but their pushes must arrive together in one
    // call.
    EXPECT_GE(raycast.queries, 1);
    EXPECT_EQ(1, raycast.applies) << "once per frame";
    EXPECT_FALSE(raycast.applied.empty());
    EXPECT_EQ(-3.0f, raycast.applied[0].force.y);
    EXPECT_TRUE(system->GetState().collisionForces.empty()) << "the list is emptied";
    // With no answers the second frame collects no pushes, so the count of applies must stay at 1.
    raycast.answered.clear();
    world.Frame();
    EXPECT_EQ(1, raycast.applies) << "no pushes, no call";
}

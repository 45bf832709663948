// The trigger module: stored ranges, animated properties, the blocks handed to the physics tests
// (recorded by fakes in place of the installed interfaces, 3D before 2D on the same blocks), the
// four actions with their lists and the was-inside state, and one run against the real 3D layer.
#include "Modules/ParticleSystem/TriggerModule.h"

#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ParticleTest;

// Made in TriggerModulePhysics2DTests.cpp.
struct TriggerTest2DScene;
// The scene type is incomplete in this unit, so it can only be held by pointer here; deleting it
// has to happen in the unit that defines it, where its destructor is known. The collider comes
// back through the reference and lives as long as the scene.
TriggerTest2DScene* MakeTriggerTest2DScene(Component*& collider);
void DestroyTriggerTest2DScene(TriggerTest2DScene* scene);

namespace
{
// Both fakes write down what they were handed and mark the lanes whose particle index is listed.
struct TestLog
{
    // The three vectors grow together: entry n of calls, blocks and colliderCounts describes the
    // same call.
    std::vector<std::string> calls;
    // Copies of the blocks as they arrived, before the fake marked anything in them.
    std::vector<std::vector<ParticleTriggerBlock4>> blocks;
    std::vector<int> colliderCounts;
    // Particle indices, not lane numbers: index 4 would match lane 0 of the second block.
    std::set<int32_t> inside3D;
    std::set<int32_t> inside2D;
};

// Marks are written into the caller's blocks and only ever set to 1. A lane marked by the 3D fake
// therefore stays marked when the 2D fake handles the same blocks, even if its index is not in
// inside2D.
void Record(TestLog& log, const char* who, ParticleTriggerBlock4* blocks, int blockCount, int colliders, const std::set<int32_t>& inside)
{
    log.calls.push_back(who);
    // The copy has to come before the marking loop, or the log would show this call's own marks as
    // if they had been handed in.
    log.blocks.emplace_back(blocks, blocks + blockCount);
    log.colliderCounts.push_back(colliders);
    // Padding lanes are looked up too. With five particles they carry index 5, which the tests
    // keep out of both sets, so they stay unmarked.
    for (int b = 0; b < blockCount; ++b)
        for (int lane = 0; lane < 4; ++lane)
            if (inside.count(blocks[b].particles.index[lane]) != 0)
                blocks[b].result[lane] = 1;
}

// Only the trigger test does anything; the other overrides exist to satisfy the interface and
// report no hit.
class FakeRaycast : public IRaycast
{
public:
    explicit FakeRaycast(TestLog& log) : m_Log(log) {}
    void CollideParticles(const float*, const void*, int, int, const CollisionQuerySettings&, dynamic_array<ParticleCollision, 0>&,
        dynamic_array<CollisionForce, 0>&) override
    {
    }
    void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>&) override {}
    void TestParticlesAgainstColliders(void* blocks, int blockCount, Collider* const*, int colliderCount) override
    {
        // The blocks travel as an untyped pointer, so this cast must match the block type the
        // trigger module passes. The colliders themselves are ignored and only their number is
        // logged.
        Record(m_Log, "3D", static_cast<ParticleTriggerBlock4*>(blocks), blockCount, colliderCount, m_Log.inside3D);
    }
    bool Raycast(const Ray&, float, unsigned, int, RaycastHit*) override { return false; }
    bool RaycastContactPoint(const Ray&, float, unsigned, int, RaycastContact&) override { return false; }
    int RaycastAll(const Ray&, float, unsigned, int, dynamic_array<RaycastHit, 0>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }

private:
    TestLog& m_Log;
};

// The 2D counterpart, sharing the same log, so the order of the entries in calls shows which test
// ran first.
class FakePhysics2D : public Physics2DModuleInterface
{
public:
    explicit FakePhysics2D(TestLog& log) : m_Log(log) {}
    void SimulateFixedStep() override {}
    void Interpolate() override {}
    MonoObject* CreateManagedCollision2D(const void*) override { return nullptr; }
    bool GetRayIntersection(const Ray&, float, int, RaycastHit2D*) override { return false; }
    GameObject* GetHitGameObject(const RaycastHit2D&) override { return nullptr; }
    void CollideParticles(void*) override {}
    void TestParticlesInColliders(void* arguments) override
    {
        // The 2D interface takes one untyped argument record instead of separate parameters. Its
        // blocks pointer is written through, which is how the marks get back to the module.
        ParticleTriggerRequest2D* request = static_cast<ParticleTriggerRequest2D*>(arguments);
        Record(m_Log, "2D", request->blocks, request->blockCount, request->colliderCount, m_Log.inside2D);
    }
    void ApplyForces(const Physics2DForceRecord*, int) override {}
    Vector2f GetRigidbodyVelocity(Component*) override { return Vector2f(0, 0); }
    bool IsRigidbodyKinematic(Component*) override { return false; }
    void AutoSyncTransforms() override {}
    void SetAutoSyncTransforms(bool) override {}
    bool GetAutoSyncTransforms() override { return false; }
    void Unused() override {}

private:
    TestLog& m_Log;
};

// The fakes in place of the installed interfaces while the fixture lives.
struct InstalledFakes
{
    // The installed pointers are saved in the initializer list, before the body replaces them. The
    // fakes keep a reference to the log, so the log must be declared first and outlive this
    // object.
    explicit InstalledFakes(TestLog& log) : raycast(log), physics2D(log), savedRaycast(GetPhysicsRaycastModule()), saved2D(GetPhysics2DModule())
    {
        SetPhysicsRaycastModule(&raycast);
        SetPhysics2DModule(&physics2D);
    }
    // Without this the global interfaces would keep pointing at the two fakes after they are
    // destroyed.
    ~InstalledFakes()
    {
        SetPhysicsRaycastModule(savedRaycast);
        SetPhysics2DModule(saved2D);
    }
    FakeRaycast raycast;
    FakePhysics2D physics2D;
    IRaycast* savedRaycast;
    Physics2DModuleInterface* saved2D;
};

// A system's records around a container of the test's own.
struct TriggerFixture
{
    // The context is bound to the system here, so the system is declared ahead of it and is
    // destroyed after it.
    TriggerFixture() : system(kMemParticles)
    {
        context.Init(system);
        // In world space the tests can expect block positions to equal the ones given to Add.
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        module.SetEnabled(true);
    }
    // This body runs before any member is destroyed, so the context is released while the system
    // still exists.
    ~TriggerFixture() { context.Release(); }
    size_t Add(const Vector3f& position, const Vector3f& velocity = Vector3f(0, 0, 0)) { return AddParticle(*particles, position, velocity); }
    // Starting from 0 makes each step cover the whole container, including particles that earlier
    // steps already handled.
    void Step(float dt = 0.5f) { module.Update(context, *particles, 0, dt); }
    // Returns a copy, so a result can be compared with a plain vector and is not changed by a
    // later step.
    std::vector<uint32_t> List(int kind) const
    {
        const auto& list = particles.p->triggerParticles[kind];
        return std::vector<uint32_t>(list.begin(), list.end());
    }
    // A kill shows as an age beyond 100 percent, not as a removal, so particle indices remain
    // valid after the step. An age of exactly 100 does not count.
    bool Killed(size_t i) const { return particles.p->agePercent[i] > 100.0f; }

    ParticleSystem system;
    ParticleSystemUpdateData context;
    OwnedParticles particles;
    TriggerModule module{kMemParticles};
};
} // namespace

TEST(TriggerModuleStoredForm, ActionsAndRadiusScaleAreClampedInEveryKind)
{
    // References are typed by their class's registered name.
    EnsureEngineClassesNumbered();
    StoredTriggerModule stored;
    // Values on both sides of the range: 7 comes down to 2, -3 comes up to 0, and the 2 given to
    // exit is already legal and stays.
    stored.inside = 7;
    stored.outside = -3;
    stored.exit = 2;
    stored.radiusScale = 0.0f;
    stored.collisionShapes[3].fileID = 55;
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        // A new module for each reader, so the second pass cannot succeed on values left by the
        // first.
        TriggerModule module(kMemParticles);
        ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
        EXPECT_EQ(kParticleTriggerCallback, module.inside);
        EXPECT_EQ(kParticleTriggerIgnore, module.outside);
        EXPECT_EQ(kParticleTriggerCallback, module.exit);
        EXPECT_EQ(0.0001f, module.radiusScale);
        EXPECT_EQ(55, module.collisionShapes[3]) << "in memory the reference is its id";
    }
    TriggerModule module(kMemParticles);
    module.SetEnabled(true);
    // Assigned directly, so nothing has clamped it yet when the write begins.
    module.enter = 9;
    StoredTriggerModule expected;
    expected.enter = 9;
    // The write happens inside this expectation and changes the module: the bytes hold 9, and
    // enter is 2 afterwards. The check of enter must therefore come second.
    EXPECT_EQ(MakeParticleStoredForm(expected, false).bytes, WriteThroughTransfer(module)) << "written as held";
    EXPECT_EQ(kParticleTriggerCallback, module.enter) << "and left clamped";

    // A non-zero id, so a slot that was kept can be told from one that was cleared.
    module.collisionShapes[0] = 77;
    module.Reset();
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(kParticleTriggerKill, module.inside);
    EXPECT_EQ(77, module.collisionShapes[0]) << "reset leaves the slots";
}

TEST(TriggerModuleBinding, TwoPaths)
{
    const BoundModule bound(kParticleBindingTriggerModule);
    ASSERT_NE(nullptr, bound.binding);
    ASSERT_EQ(size_t(2), bound.entries.size());
    EXPECT_EQ(&kTypeRecordBool, bound.entries[0].type);
    EXPECT_EQ(&kTypeRecordFloat, bound.entries[1].type);
    ParticleSystem system(kMemParticles);
    // Each row gives a path, the value written and the value expected back. For the bool, 0.0005
    // is close enough to zero to count as off, while -0.5 counts as on, so the sign does not
    // matter.
    bound.ExpectWrites(system, {
        {"TriggerModule.enabled", 0.0005f, 0.0f},
        {"TriggerModule.enabled", -0.5f, 1.0f},
        {"TriggerModule.radiusScale", 0.0f, 0.0001f},
        {"TriggerModule.radiusScale", 2.5f, 2.5f},
    });
    // The valid entries are 0 and 1; index 2 is one past them and reads as 0.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 2));
}

TEST(TriggerModuleStep, BlocksGoTo3DThen2DAndTheActionsFollow)
{
    PhysicsWorld physics;
    GameObject* box = physics.MakeObject("box", Vector3f(0, 0, 0));
    BoxCollider* collider3D = physics.Add<BoxCollider>(box);
    Component* collider2D = nullptr;
    TriggerTest2DScene* scene2D = MakeTriggerTest2DScene(collider2D);
    GameObject* bare = physics.MakeObject("bare", Vector3f(0, 0, 0));

    TestLog log;
    // Held by pointer so that the fakes can be removed before the end of the test, ahead of the 2D
    // scene's destruction.
    auto fakes = std::make_unique<InstalledFakes>(log);
    TriggerFixture f;
    // Slot 0 names the 3D collider's game object through its transform; slot 2 a game object
    // without a collider; slot 4 an id nothing is loaded under.
    f.module.collisionShapes[0] = box->GetTransform()->GetInstanceID();
    // This slot names the collider component itself, while slot 0 goes through a transform; both
    // ways must lead to a collider.
    f.module.collisionShapes[1] = collider2D->GetInstanceID();
    f.module.collisionShapes[2] = bare->GetTransform()->GetInstanceID();
    f.module.collisionShapes[4] = 987654;
    (void)collider3D;
    f.module.radiusScale = 2.0f;
    // With all four actions set to callback, every list can be inspected after one step.
    f.module.inside = kParticleTriggerCallback;
    f.module.outside = kParticleTriggerCallback;
    f.module.enter = kParticleTriggerCallback;
    f.module.exit = kParticleTriggerCallback;
    // Five particles fill one block of four and leave a single real lane in the second, which
    // brings the padding into play.
    for (int i = 0; i < 5; ++i)
        f.Add(Vector3f(float(i), 1.0f, 2.0f), Vector3f(1.0f, 0.0f, -2.0f));
    // Each layer claims a different particle, so the final lists show whether the two results were
    // merged.
    log.inside3D = {1};
    log.inside2D = {3};
    f.Step(0.5f);

    ASSERT_EQ((std::vector<std::string>{"3D", "2D"}), log.calls);
    // Four slots are filled, yet each layer receives one collider: the bare object and the unknown
    // id add nothing to either count.
    EXPECT_EQ(1, log.colliderCounts[0]);
    EXPECT_EQ(1, log.colliderCounts[1]);
    ASSERT_EQ(size_t(2), log.blocks[0].size());
    const ParticleTriggerBlock4& first = log.blocks[0][0];
    EXPECT_EQ(0, first.particles.index[0]);
    EXPECT_EQ(3, first.particles.index[3]);
    // Lane 2 is at x = 2 with velocity 1, so half a second earlier it was at 1.5. For z, the
    // velocity of -2 puts the start at 2 + 1 = 3.
    EXPECT_EQ(2.0f - 0.5f, first.particles.startX[2]) << "previous position one step back along the velocity";
    EXPECT_EQ(3.0f, first.particles.startZ[2]);
    EXPECT_EQ(2.0f, first.particles.endX[2]);
    EXPECT_EQ(1.0f, first.particles.radius[0]) << "size 1 x 0.5 x radius scale 2";
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(0, first.result[lane]) << "the 3D test gets zeroed results";
    EXPECT_EQ(1, log.blocks[1][0].result[1]) << "the 2D test gets the 3D results on the same blocks";
    const ParticleTriggerBlock4& last = log.blocks[0][1];
    EXPECT_EQ(4, last.particles.index[0]);
    for (int lane = 1; lane < 4; ++lane)
    {
        EXPECT_EQ(5, last.particles.index[lane]) << "lanes past the range carry the count";
        EXPECT_EQ(last.particles.endX[0], last.particles.endX[lane]) << "and repeat the block's first particle";
    }

    // Inside is the union of 3D's particle 1 and 2D's particle 3. Nobody was inside before this
    // step, so both also enter and the exit list stays empty.
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), f.List(kParticleTriggerInside));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), f.List(kParticleTriggerOutside));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), f.List(kParticleTriggerEnter));
    EXPECT_TRUE(f.List(kParticleTriggerExit).empty());

    // Staying inside enters once; leaving exits; inside and outside hold this step only.
    log.inside2D = {};
    f.Step(0.5f);
    // Particle 1 is still claimed by the 3D fake. Particle 3 has lost its only claim, so it moves
    // from inside to exit.
    EXPECT_EQ((std::vector<uint32_t>{1}), f.List(kParticleTriggerInside));
    EXPECT_EQ((std::vector<uint32_t>{1, 3}), f.List(kParticleTriggerEnter)) << "the enter list is appended to, never emptied here";
    EXPECT_EQ((std::vector<uint32_t>{3}), f.List(kParticleTriggerExit));

    // When the last collider goes, whoever was inside exits at the next step, with no test.
    for (int32_t& slot : f.module.collisionShapes)
        slot = 0;
    // The first two steps left four entries here; they are cleared so that any new entry must come
    // from the next step.
    log.calls.clear();
    // The exit list already holds particle 3, so a kill gives the third step a separate, visible
    // effect.
    f.module.exit = kParticleTriggerKill;
    f.Step(0.5f);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(f.Killed(1));
    // Particle 3 had already left in the second step, so it is no longer remembered as inside and
    // does not exit again.
    EXPECT_FALSE(f.Killed(3));
    EXPECT_TRUE(f.List(kParticleTriggerInside).empty());
    // The 2D scene goes with its own interface in place.
    fakes.reset();
    DestroyTriggerTest2DScene(scene2D);
}

TEST(TriggerModuleStep, KillActionsAndIgnoringEverything)
{
    struct Case
    {
        const char* what;
        int32_t inside, outside, enter, exit;
        std::vector<bool> killed;
        bool tested;
    };
    // Particle 0 is inside, particle 1 outside.
    const Case cases[] = {
        {"inside kills", kParticleTriggerKill, kParticleTriggerIgnore, kParticleTriggerIgnore, kParticleTriggerIgnore, {true, false}, true},
        {"enter kills as inside does", kParticleTriggerIgnore, kParticleTriggerIgnore, kParticleTriggerKill, kParticleTriggerIgnore, {true, false}, true},
        {"outside kills", kParticleTriggerIgnore, kParticleTriggerKill, kParticleTriggerIgnore, kParticleTriggerIgnore, {false, true}, true},
        {"all ignored", kParticleTriggerIgnore, kParticleTriggerIgnore, kParticleTriggerIgnore, kParticleTriggerIgnore, {false, false}, false},
    };
    PhysicsWorld physics;
    GameObject* box = physics.MakeObject("box", Vector3f(0, 0, 0));
    const int32_t colliderID = physics.Add<BoxCollider>(box)->GetInstanceID();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestLog log;
        InstalledFakes fakes(log);
        TriggerFixture f;
        // The last slot is used, so a search that stopped early would find no collider.
        f.module.collisionShapes[5] = colliderID;
        f.module.inside = c.inside;
        f.module.outside = c.outside;
        f.module.enter = c.enter;
        f.module.exit = c.exit;
        f.Add(Vector3f(0, 0, 0));
        f.Add(Vector3f(9, 9, 9));
        // Index 7 belongs to no particle here. Finding both lists empty afterwards proves that the
        // step clears them, even in the row where everything is ignored and no test runs.
        f.particles.p->triggerParticles[kParticleTriggerInside].push_back(7);
        f.particles.p->triggerParticles[kParticleTriggerOutside].push_back(7);
        log.inside3D = {0};
        f.Step();
        EXPECT_EQ(c.tested, !log.calls.empty());
        EXPECT_EQ(c.killed[0], f.Killed(0));
        EXPECT_EQ(c.killed[1], f.Killed(1));
        EXPECT_TRUE(f.List(kParticleTriggerInside).empty());
        EXPECT_TRUE(f.List(kParticleTriggerOutside).empty());
        // Every row ignores exit and none sets enter to callback, so false is expected throughout.
        // Killing on enter needs no memory of the previous step, as a particle found inside dies
        // whether or not it has just arrived.
        EXPECT_EQ(c.exit != kParticleTriggerIgnore || c.enter == kParticleTriggerCallback, f.particles.p->usesTriggerInsideBits);
    }
}

TEST(TriggerModuleStep, NoInterfacesMeansEveryParticleIsOutside)
{
    PhysicsWorld physics;
    GameObject* box = physics.MakeObject("box", Vector3f(0, 0, 0));
    const int32_t colliderID = physics.Add<BoxCollider>(box)->GetInstanceID();
    IRaycast* saved = GetPhysicsRaycastModule();
    // The collider is still found through its slot, but the 3D test has nothing to run it.
    SetPhysicsRaycastModule(nullptr);
    TriggerFixture f;
    f.module.collisionShapes[0] = colliderID;
    // The particle sits at the box's centre, so it would be killed if a test did take place.
    f.module.inside = kParticleTriggerKill;
    f.module.outside = kParticleTriggerCallback;
    f.Add(Vector3f(0, 0, 0));
    f.Step();
    // Put back before the expectations and before the physics world is torn down at the end of the
    // scope.
    SetPhysicsRaycastModule(saved);
    EXPECT_FALSE(f.Killed(0));
    EXPECT_EQ((std::vector<uint32_t>{0}), f.List(kParticleTriggerOutside));
}

TEST(TriggerModuleStep, TheRealLayerFindsTheParticleInsideTheBox)
{
    PhysicsWorld physics;
    GameObject* box = physics.MakeObject("box", Vector3f(0, 0, 0));
    const int32_t colliderID = physics.Add<BoxCollider>(box)->GetInstanceID();
    TriggerFixture f;
    f.module.collisionShapes[0] = colliderID;
    f.module.inside = kParticleTriggerCallback;
    f.module.outside = kParticleTriggerCallback;
    // No fakes are installed here, so positions matter. This particle moves only 0.01 x 0.02 =
    // 0.0002 in the step and stays near the box's centre, while the other is 20 units away.
    f.Add(Vector3f(0.1f, 0.0f, 0.0f), Vector3f(0.0f, 0.01f, 0.0f));
    f.Add(Vector3f(20.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.01f, 0.0f));
    f.Step(0.02f);
    EXPECT_EQ((std::vector<uint32_t>{0}), f.List(kParticleTriggerInside));
    EXPECT_EQ((std::vector<uint32_t>{1}), f.List(kParticleTriggerOutside));
}

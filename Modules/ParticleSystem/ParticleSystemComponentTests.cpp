// The particle system component: its random numbers, its records and modules, clamps through the
// setters and the stored form, consistency and reset, the class wiring (slots, engine events,
// module interface), the accessors, and destruction with the store still held by a job.
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleRandom.h"
#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ParticleTest;

namespace
{
// Copies the bytes with memcpy instead of casting the pointer, since reading a float through a
// uint32_t pointer breaks the aliasing rule. The result allows a check of the exact bit pattern
// rather than of a rounded decimal.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(ParticleRandom, SeedingRuleAndFirstOutputs)
{
    struct Case
    {
        uint32_t seed;
        uint32_t words[4];
    };
    // The words follow w(k+1) = w(k) * 1812433253 + 1 from the seed.
    const Case cases[] = {
        {0u, {0u, 1u, 0x6C078966u, 0x714ACB3Fu}},
        {1u, {1u, 0x6C078966u, 0x714ACB3Fu, 0xDBFFE6DCu}},
        {12345u, {12345u, 12345u * 1812433253u + 1u, (12345u * 1812433253u + 1u) * 1812433253u + 1u,
                     ((12345u * 1812433253u + 1u) * 1812433253u + 1u) * 1812433253u + 1u}},
    };
    for (const Case& test : cases)
    {
        RandomState state;
        state.InitState(test.seed);
        EXPECT_EQ(test.words[0], state.x) << test.seed;
        EXPECT_EQ(test.words[1], state.y) << test.seed;
        EXPECT_EQ(test.words[2], state.z) << test.seed;
        EXPECT_EQ(test.words[3], state.w) << test.seed;
        // One xorshift128 step by hand.
        const uint32_t t = test.words[0] ^ (test.words[0] << 11);
        // For seed 0, t is 0, so only the last word counts: 0x714ACB3F ^ (0x714ACB3F >> 19) =
        // 0x714ACB3F ^ 0xE29 = 0x714AC516. All of this is uint32_t arithmetic, so bits shifted out
        // on the left are dropped.
        const uint32_t first = test.words[3] ^ (test.words[3] >> 19) ^ t ^ (t >> 8);
        EXPECT_EQ(first, ParticleRandomFirstOutput(test.seed)) << test.seed;
    }
    // The manager's seeding from the clock is the same rule written out.
    ParticleSystemManager manager;
    manager.SeedFromTime(1700000000u);
    // With a = 1812433253, unrolling the recurrence gives y = s*a + 1, z = s*a*a + a + 1 and w =
    // s*a*a*a + a*a + a + 1, all modulo 2^32. The constants are those powers and sums already
    // reduced: 88293849 is a*a, and 88293849 + 1812433254 = 1900727103 is the addend of w.
    EXPECT_EQ(1700000000u * 1812433253u + 1u, manager.seedState.y);
    EXPECT_EQ(1700000000u * 88293849u + 1812433254u, manager.seedState.z);
    EXPECT_EQ(1700000000u * 1790253981u + 1900727103u, manager.seedState.w);
}

TEST(ParticleRandom, BothFloatRulesStayBelowOneAtTheirTopInput)
{
    // The word rule multiplies by the float 0x34000001, which makes the top value exactly 1: it
    // takes the float below 1 instead, and no other value changes.
    EXPECT_EQ(0x34000001u, FloatBits(kParticleRandomWordScale));
    EXPECT_EQ(0.99999994f, ParticleRandomWordToFloat(0x7FFFFFu));
    // Only the low 23 bits take part: 0xFFFFFFFF gives the same as 0x7FFFFF, and 0x800000 further
    // down, whose low 23 bits are clear, gives 0.
    EXPECT_EQ(0.99999994f, ParticleRandomWordToFloat(0xFFFFFFFFu));
    EXPECT_EQ(float(0x7FFFFEu) * kParticleRandomWordScale, ParticleRandomWordToFloat(0x7FFFFEu));
    EXPECT_LT(ParticleRandomWordToFloat(0x7FFFFEu), 0.99999994f);
    EXPECT_EQ(0.0f, ParticleRandomWordToFloat(0x800000u));
    // The 23-bit rule is below 1 by construction.
    EXPECT_EQ(8388607.0f / 8388608.0f, ParticleRandomWordTo23BitFloat(0x7FFFFFu));
    // 0x400000 is 2^22, and 2^22 / 2^23 is exactly one half, so no tolerance is needed.
    EXPECT_EQ(0.5f, ParticleRandomWordTo23BitFloat(0x400000u));

    // The four-wide form agrees with the scalar one, lane by lane.
    const uint32_t seeds[4] = {0u, 1u, 0xFFFFFFFFu, 2527743459u};
    // _mm_store_ps needs a 16-byte aligned address and may fault on any other, so the alignment
    // must stay.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, ParticleRandom01x4(seeds, kParticleRandomStartSpeed));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ParticleRandom01(seeds[k] + kParticleRandomStartSpeed), lanes[k]) << k;
}

// Reads a system straight after creation, before any setter or frame has touched it, so each value
// here is what construction leaves behind. Later tests build on some of them: the lifetime of 5,
// the limit of 1000 particles and the active list index of -1, which means "not in the list".
TEST(ParticleSystemComponent, RecordsAndModulesInTheirOrderAndAtTheirDefaults)
{
    World world;
    ParticleSystem* system = world.MakeSystem("fresh");
    const ParticleSystemRuntimeState& state = system->GetState();
    EXPECT_EQ(kParticleSystemStopped, state.playbackState);
    EXPECT_TRUE(state.needRestart);
    EXPECT_TRUE(state.firstUpdate);
    EXPECT_TRUE(state.supportsProcedural);
    EXPECT_EQ(-1, system->GetActiveListIndex());
    EXPECT_EQ(5.0f, system->GetMainState().lengthInSec);
    const ParticleSystemModules& modules = system->GetModules();
    EXPECT_TRUE(modules.initial.GetEnabled());
    EXPECT_EQ(1000, modules.initial.maxNumParticles);
    EXPECT_EQ(5.0f, modules.initial.startLifetime.scalar);
    EXPECT_EQ(5.0f, modules.initial.startSpeed.scalar);
    EXPECT_TRUE(modules.emission.GetEnabled());
    EXPECT_EQ(10.0f, modules.emission.rateOverTime.scalar);
    EXPECT_TRUE(modules.shape.GetEnabled());
    EXPECT_FALSE(modules.collision.GetEnabled());
    EXPECT_FALSE(modules.sub.GetEnabled());

    // The 22 modules lie in their memory order.
    const ParticleSystemModule* order[] = {&modules.initial, &modules.shape, &modules.emission, &modules.size, &modules.rotation, &modules.color,
        &modules.uv, &modules.velocity, &modules.inheritVelocity, &modules.force, &modules.externalForces, &modules.clampVelocity, &modules.noise,
        &modules.sizeBySpeed, &modules.rotationBySpeed, &modules.colorBySpeed, &modules.collision, &modules.trail, &modules.trigger, &modules.sub,
        &modules.lights, &modules.customData};
    // Ties the length of the list to the 22 in the loop below: changing one without the other
    // stops the build instead of leaving entries unchecked or reading past the end.
    static_assert(sizeof(order) / sizeof(order[0]) == 22, "every module");
    // Starts at 1 because each entry is compared with the one before it. The strict comparison
    // also rules out the same module being listed twice. The destruction test at the end expects
    // exactly the reverse of this order.
    for (size_t i = 1; i < 22; ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(order[i - 1]), reinterpret_cast<uintptr_t>(order[i])) << i;
}

TEST(ParticleSystemComponent, SettersClampSilently)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("clamps");
    // Each row pairs a setter with its getter as member function pointers, so one loop covers
    // every property. The name goes into the failure text, because the line number alone would not
    // tell which row failed.
    struct FloatCase
    {
        void (ParticleSystem::*set)(float);
        float (ParticleSystem::*get)() const;
        float written;
        float expected;
        const char* name;
    };
    // The ranges held here are 0 to 100 for the playback speed and 0.0001 to 100000 for the
    // duration. NaN has its own row because every ordered comparison with it is false: a clamp
    // written the other way round would let it through, while this one must end at the lower
    // bound.
    const FloatCase floats[] = {
        {&ParticleSystem::SetPlaybackSpeed, &ParticleSystem::GetPlaybackSpeed, -3.0f, 0.0f, "playbackSpeed -3"},
        {&ParticleSystem::SetPlaybackSpeed, &ParticleSystem::GetPlaybackSpeed, 1000.0f, 100.0f, "playbackSpeed 1000"},
        {&ParticleSystem::SetPlaybackSpeed, &ParticleSystem::GetPlaybackSpeed, std::nanf(""), 0.0f, "playbackSpeed NaN"},
        {&ParticleSystem::SetDuration, &ParticleSystem::GetDuration, 0.0f, 0.0001f, "duration 0"},
        {&ParticleSystem::SetDuration, &ParticleSystem::GetDuration, 200000.0f, 100000.0f, "duration 200000"},
    };
    for (const FloatCase& test : floats)
    {
        (system.*test.set)(test.written);
        EXPECT_EQ(test.expected, (system.*test.get)()) << test.name;
    }
    struct IntCase
    {
        void (ParticleSystem::*set)(int32_t);
        int32_t (ParticleSystem::*get)() const;
        int32_t written;
        int32_t expected;
        const char* name;
    };
    // The enumerated settings are pulled to the nearest end of their range: 0 to 3 for the stop
    // action, and 2 as the top of simulation space and scaling mode. The particle limit is raised
    // to 0 when negative, but 70000 passes unchanged, so it must not be narrowed to 16 bits.
    const IntCase ints[] = {
        {&ParticleSystem::SetStopAction, &ParticleSystem::GetStopAction, 7, 3, "stopAction 7"},
        {&ParticleSystem::SetStopAction, &ParticleSystem::GetStopAction, -1, 0, "stopAction -1"},
        {&ParticleSystem::SetSimulationSpace, &ParticleSystem::GetSimulationSpace, 5, 2, "simulationSpace 5"},
        {&ParticleSystem::SetSimulationSpace, &ParticleSystem::GetSimulationSpace, -4, 0, "simulationSpace -4"},
        {&ParticleSystem::SetScalingMode, &ParticleSystem::GetScalingMode, 3, 2, "scalingMode 3"},
        {&ParticleSystem::SetMaxParticles, &ParticleSystem::GetMaxParticles, -5, 0, "maxParticles -5"},
        {&ParticleSystem::SetMaxParticles, &ParticleSystem::GetMaxParticles, 70000, 70000, "maxParticles 70000"},
    };
    for (const IntCase& test : ints)
    {
        (system.*test.set)(test.written);
        EXPECT_EQ(test.expected, (system.*test.get)()) << test.name;
    }
    // Turned on first so that the seed setter has something to turn off; otherwise the last check
    // could pass on a flag that was never set.
    system.SetUseAutoRandomSeed(true);
    system.SetRandomSeed(77);
    EXPECT_EQ(77u, system.GetRandomSeed());
    EXPECT_FALSE(system.GetUseAutoRandomSeed()) << "a seed of one's own turns the automatic seed off";
}

TEST(ParticleSystemComponent, StartValueSettersRebuildFormsAndOnlyMotionOnesLeaveProceduralMode)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("starts");
    struct Case
    {
        bool (ParticleSystem::*set)(float);
        bool invalidates;
        const char* name;
    };
    const Case cases[] = {
        {&ParticleSystem::SetStartLifetime, true, "startLifetime"},
        {&ParticleSystem::SetStartSpeed, true, "startSpeed"},
        {&ParticleSystem::SetGravityModifier, true, "gravityModifier"},
        {&ParticleSystem::SetStartSize, false, "startSize"},
        {&ParticleSystem::SetStartRotation, false, "startRotation"},
    };
    for (const Case& test : cases)
    {
        // The setters raise this flag and nothing in the loop lowers it again. Without clearing it
        // for each row, the size and rotation rows would see the value left by the gravity row and
        // fail.
        system.GetState().proceduralInvalidated = false;
        (system.*test.set)(2.5f);
        EXPECT_EQ(test.invalidates, system.GetState().proceduralInvalidated) << test.name;
    }
    EXPECT_EQ(2.5f, system.GetStartLifetime());
    EXPECT_EQ(2.5f, system.GetStartSize());

    // A curve-mode curve keeps its forms usable through a scalar write.
    MinMaxCurve& size = system.GetModules().initial.startSize;
    // Curve mode with a scalar of 1. The write of 3 below replaces only the multiplier and leaves
    // the mode and the curve alone, so the evaluated value is 0.5 * 3 = 1.5.
    size.Reset(kMinMaxCurveCurve, 1.0f);
    EXPECT_TRUE(system.SetStartSize(3.0f));
    EXPECT_TRUE(size.GetPolynomialFormsUsable());
    float out[4];
    // Evaluate4 works on four particles at once, so it takes four times and four random values.
    // All lanes are equal here and the check reads only the first.
    const float t[4] = {0.5f, 0.5f, 0.5f, 0.5f}, r[4] = {0, 0, 0, 0};
    size.Evaluate4(t, r, out);
    EXPECT_NEAR(1.5f, out[0], 1e-5f) << "the ramp at one half, times the new scalar";

    // Three different values, so that a swap of two axes would show. They must come back bit for
    // bit, as the comparisons allow no tolerance.
    system.SetStartRotation3D(Vector3f(0.1f, 0.2f, 0.3f));
    const Vector3f rotation = system.GetStartRotation3D();
    EXPECT_EQ(0.1f, rotation.x);
    EXPECT_EQ(0.2f, rotation.y);
    EXPECT_EQ(0.3f, rotation.z);
}

TEST(ParticleSystemComponent, ConsistencyAndResets)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("consistent");
    ParticleSystemMainState& main = system.GetMainState();
    // The fields are written directly, past the setters, to produce a combination that only
    // CheckConsistency then repairs.
    main.looping = false;
    main.prewarm = true;
    system.CheckConsistency();
    EXPECT_FALSE(main.prewarm) << "no prewarm without looping";
    main.looping = true;
    // Has to be set again, because the previous CheckConsistency call cleared it.
    main.prewarm = true;
    main.startDelay.Reset(kMinMaxCurveScalar, 2.0f);
    system.CheckConsistency();
    EXPECT_EQ(0.0f, main.startDelay.scalar) << "a prewarmed loop starts without delay";

    // Two resets take two consecutive values of the manager's generator.
    RandomState expected = World::Manager().seedState;
    system.ScriptReset();
    EXPECT_EQ(expected.Get(), main.randomSeed);
    system.ScriptReset();
    EXPECT_EQ(expected.Get(), main.randomSeed);
    EXPECT_TRUE(main.autoRandomSeed);
    EXPECT_NE(nullptr, system.GetRenderer()) << "a reset adds the renderer the system draws with";
}

TEST(ParticleSystemComponent, WrapTimeAndTheStateQueries)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("queries");
    system.GetMainState().lengthInSec = 3.0f;
    // A looping system folds the time into its length: 7.5 - 2 * 3 = 1.5. Once looping is off the
    // same input comes back as it is.
    EXPECT_NEAR(1.5, system.WrapTime(7.5), 1e-9);
    system.GetMainState().looping = false;
    EXPECT_EQ(7.5, system.WrapTime(7.5));

    // Playing, paused, stopped; and a culled non-looping system past its life reads as stopped.
    ParticleSystem::PlayOne(system, true);
    EXPECT_TRUE(system.IsPlayingQuery());
    EXPECT_TRUE(system.IsEmitting());
    EXPECT_NE(-1, system.GetActiveListIndex());
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    EXPECT_EQ(-1, system.GetActiveListIndex()) << "pausing leaves the active list";
    // The pause took the system out of the active list, so it is played again to give the culling
    // checks a running system. Looping is still off from above, which matters: the end of life
    // worked out below exists only for a system that does not loop.
    ParticleSystem::PlayOne(system, true);
    ParticleSystemRuntimeState& state = system.GetState();
    state.culled = true;
    state.cullTime = world.time.GetCurTime();
    // While culled, the age is the playback time plus the time since culling. The limit is the
    // length of 3 plus the default start lifetime of 5, so 1 + 6 = 7 still lives and 1 + 7.5 = 8.5
    // does not.
    state.playbackTime = 1.0f;
    EXPECT_TRUE(system.IsAliveAt(world.time.GetCurTime() + 6.0)) << "1 + 6 is within 3 + 5";
    EXPECT_FALSE(system.IsAliveAt(world.time.GetCurTime() + 7.5));
    // The queries below take no time argument and use the world's clock. Moving the cull time back
    // by 7.5 gives them the same age of 8.5 without running frames.
    state.cullTime = world.time.GetCurTime() - 7.5;
    EXPECT_FALSE(system.IsPlayingQuery());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsAliveQuery());
    state.culled = false;
}

TEST(ParticleSystemComponent, PausedSystemKeepsItsParticles)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("paused");
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    ParticleSystem::PlayOne(system, true);
    world.Frames(10);
    const size_t count = system.GetParticleCount();
    // Stops the test if nothing was emitted, as 0 == 0 after the pause would prove nothing.
    ASSERT_GT(count, 0u);
    system.Pause();
    world.Frames(5);
    EXPECT_EQ(count, system.GetParticleCount());
    EXPECT_EQ(-1, system.GetActiveListIndex());
}

TEST(ParticleSystemClass, InitialisesOnceAndCleansUp)
{
    World world;
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Counts are compared with these starting values rather than with fixed numbers, since other
    // code may have entries in the same lists.
    const uint32_t loaded = events.finishingSceneLoad.GetCount();
    const uint32_t rendering = events.rendererCulling[8].GetCount();
    // A second initialisation adds nothing twice.
    ParticleSystemManager* manager = GetParticleSystemManager();
    ParticleSystem::InitializeClass();
    EXPECT_EQ(manager, GetParticleSystemManager());
    EXPECT_EQ(loaded, events.finishingSceneLoad.GetCount());
    EXPECT_EQ(rendering, events.rendererCulling[8].GetCount());
    EXPECT_TRUE(events.finishingSceneLoad.IsRegistered(ParticleSystem::SyncAndRestartUpdate));
    EXPECT_TRUE(events.rendererCulling[8].IsRegistered(RenderParticleSystems));
    EXPECT_EQ(PlayerLoopFunction(ParticleSystem::BeginUpdateAll), PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate));
    EXPECT_EQ(PlayerLoopFunction(ParticleSystem::EndUpdateAll), PlayerLoopSlot(kPlayerLoopParticleSystemsEnd));
    EXPECT_EQ(32u, manager->activeSystems.capacity());
    EXPECT_EQ(1.0f, manager->deltaTime);

    // Systems with lights put the lights hook into list 57 once.
    ParticleSystem& a = *world.MakeSystem("a");
    ParticleSystem& b = *world.MakeSystem("b");
    a.GetModules().lights.SetEnabled(true);
    b.GetModules().lights.SetEnabled(true);
    // Taken after the lights are enabled but before any update is finished: the hook goes in
    // during FinishUpdate, not when the module is switched on. The first system adds it and the
    // second must find it there, hence lights + 1 and not + 2.
    const uint32_t lights = events.lightCulling.GetCount();
    ParticleSystem::FinishUpdate(a);
    ParticleSystem::FinishUpdate(b);
    EXPECT_EQ(lights + 1, events.lightCulling.GetCount());

    ParticleSystem::CleanupClass();
    EXPECT_EQ(nullptr, GetParticleSystemManager());
    EXPECT_FALSE(events.finishingSceneLoad.IsRegistered(ParticleSystem::SyncAndRestartUpdate));
    EXPECT_FALSE(events.rendererCulling[8].IsRegistered(RenderParticleSystems));
    EXPECT_EQ(lights, events.lightCulling.GetCount());
    EXPECT_EQ(nullptr, PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate));
    // The world and both systems are still alive and are torn down when the scope ends, so the
    // manager is put back before that happens.
    ParticleSystem::InitializeClass();
}

TEST(ParticleSystemClass, MeshEditsReachTheSystemsThatEmitFromThem)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("mesh shape");
    MessageHandlers* table = GetMessageHandlers();
    ASSERT_NE(nullptr, table);
    // The order matters: clear the registrations, let InitializeClass enter its own, then build
    // the table that the queries read. The handlers object outlives the test, so the last two
    // lines clear and build it once more.
    table->ClearMessageHandlers();
    ParticleSystem::InitializeClass();
    table->BuildMessageHandlerTable();
    EXPECT_TRUE(WillHandleMessage(*table, &system, kDidModifyMesh));
    EXPECT_TRUE(WillHandleMessage(*table, &system, kDidModifyMeshDelete));
    table->ClearMessageHandlers();
    table->BuildMessageHandlerTable();
}

TEST(ParticleSystemClass, ADestroyedSystemGetsNoMessageOfTheMeshItEmittedFrom)
{
    World world;
    MessageHandlers* table = GetMessageHandlers();
    ASSERT_NE(nullptr, table);
    table->ClearMessageHandlers();
    ParticleSystem::InitializeClass();
    table->BuildMessageHandlerTable();

    Mesh* mesh = world.objects.Make<Mesh>();
    const Vector3f quad[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    // Two triangles that share the diagonal from corner 0 to corner 2. The shape keeps one area
    // record per triangle in this setup, so the counts below follow directly: 2 now, 1 after the
    // edit.
    const uint32_t two[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(quad, 4);
    ASSERT_TRUE(mesh->SetIndices(two, 6, 0, kPrimitiveTriangles, false, 0));

    // Not owned by the world: this test deletes it while the mesh lives on.
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(ParticleSystem::GetTypeRecord(), ParticleSystem::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
    ShapeModule& shape = system->GetModules().shape;
    shape.type = kParticleShapeMesh;
    shape.placementMode = 2;
    // The shape stores the mesh by instance ID. The fields are set directly here, so it is
    // OnLoaded that turns the ID into the cached pointer and builds the area records; both are
    // checked right after it.
    shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
    system->OnLoaded();
    ASSERT_EQ(mesh, shape.cachedMesh);
    EXPECT_EQ(2u, shape.areaRecords.size());

    // While it lives, the mesh's edit reaches it and its tables follow.
    const uint32_t one[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(one, 3, 0, kPrimitiveTriangles, false, 0));
    mesh->NotifyUsers(kDidModifyMesh);
    EXPECT_EQ(1u, shape.areaRecords.size());

    // Gone, the next edits reach no one (the sanitizer build reports any use of the freed system).
    DeleteObject(system);
    mesh->NotifyUsers(kDidModifyMesh);
    mesh->NotifyUsers(kDidModifyMeshDelete);
    table->ClearMessageHandlers();
    table->BuildMessageHandlerTable();
}

// Declared by hand, so the signatures must stay the same as those of the definitions; a changed
// parameter list would show up only when linking.
void CreateParticleSystemModuleInterface();
void ReleaseParticleSystemModuleInterface();

TEST(ParticleSystemClass, TheSceneStepBeforeRenderingFinishesEveryPendingUpdate)
{
    World world;
    // The interface must be absent at the start, otherwise the first call below would not exercise
    // the path without it.
    ASSERT_EQ(nullptr, GetParticleSystemModule());
    // Without systems the step returns at once; without the interface it does not ask.
    UpdateSceneBeforeRendering();
    CreateParticleSystemModuleInterface();
    ASSERT_NE(nullptr, GetParticleSystemModule());
    UpdateSceneBeforeRendering();

    ParticleSystem& system = *world.MakeSystem("pending");
    ParticleSystem::PlayOne(system, true);
    world.Frame();
    // Static because the observer is passed as a plain function, and a lambda converts to one only
    // if it captures nothing. A static keeps its value between runs in one process, so it is set
    // to 0 separately.
    static int s_Finished;
    s_Finished = 0;
    SetParticleSystemFinishObserverFunctionForTests([](ParticleSystem&) { ++s_Finished; });
    // Raises the flag by hand, so that exactly one finish is due whatever the frame above left
    // behind. The first step clears the flag and calls the observer; the second finds it clear and
    // must not call it.
    system.SetUpdatePendingForTests(true);
    UpdateSceneBeforeRendering();
    EXPECT_FALSE(system.IsUpdatePending());
    EXPECT_EQ(1, s_Finished);
    UpdateSceneBeforeRendering();
    EXPECT_EQ(1, s_Finished) << "finished once per update";
    // The observer is global and would go on counting in later tests, so it is removed here.
    SetParticleSystemFinishObserverFunctionForTests(nullptr);
    ReleaseParticleSystemModuleInterface();
    EXPECT_EQ(nullptr, GetParticleSystemModule());
}

TEST(ParticleSystemAccessors, PlayOnAwakeSpreadsOverTheConnectedHierarchy)
{
    World world;
    ParticleSystem& root = *world.MakeSystem("root");
    ParticleSystem& child = *world.MakeSystem("child", root.GetGameObjectPtr());
    // The tree is root > child, and child holds both "below" and "plain", with "under plain"
    // beneath the latter. The object "plain" carries no system and so breaks the chain.
    GameObject* plain = world.MakeObject("plain", child.GetGameObjectPtr());
    ParticleSystem& below = *world.MakeSystem("below", child.GetGameObjectPtr());
    ParticleSystem& underPlain = *world.MakeSystem("under plain", plain);
    for (ParticleSystem* system : {&root, &child, &below, &underPlain})
        system->GetMainState().playOnAwake = true;
    EXPECT_EQ(&root, ParticleSystem::FindTopParticleSystem(below));
    // Called on the lowest system on purpose: the change first has to climb to the root and then
    // come down again through the children that carry a system.
    below.SetPlayOnAwake(false);
    EXPECT_FALSE(root.GetPlayOnAwake());
    EXPECT_FALSE(child.GetPlayOnAwake());
    EXPECT_FALSE(below.GetPlayOnAwake());
    EXPECT_TRUE(underPlain.GetPlayOnAwake()) << "a game object without a system ends the walk";
}

TEST(ParticleSystemAccessors, ParticlesTriggerListsAndCustomData)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("records");
    ParticleSystemParticles& particles = system.GetParticles();
    std::vector<ManagedParticle> records(3);
    for (int i = 0; i < 3; ++i)
    {
        records[i] = ManagedParticle{};
        records[i].position = Vector3f(float(i), 0.0f, 0.0f);
        records[i].startSize = Vector3f(1.0f, 1.0f, 1.0f);
        records[i].startLifetime = 4.0f;
        records[i].remainingLifetime = 3.0f;
        records[i].color = ColorRGBA32(255, 255, 255, 255);
    }
    system.SetParticles(records.data(), 3);
    ASSERT_EQ(3u, system.GetParticleCount());

    // Without the stream, zeros for the particles there are.
    std::vector<Vector4f> data(5, Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    EXPECT_EQ(3, system.GetCustomParticleData(data.data(), 5, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0.0f, data[i].x + data[i].y + data[i].z + data[i].w);
    EXPECT_EQ(9.0f, data[3].x);
    data[1] = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    // Written to stream 1, while the read above used stream 0. Reading stream 1 back gives 3 for
    // the z of the second particle.
    system.SetCustomParticleData(data.data(), 3, 1);
    std::vector<Vector4f> back(3);
    system.GetCustomParticleData(back.data(), 3, 1);
    EXPECT_EQ(3.0f, back[1].z);

    // Trigger lists are readable only for a callback action; writing past the list reports once.
    TriggerModule& trigger = system.GetModules().trigger;
    // The list holds particle indices, not records. They are entered out of order, 2 before 0, so
    // that a mix-up of list position and particle index shows in the checks below.
    particles.triggerParticles[kParticleTriggerEnter].push_back(2);
    particles.triggerParticles[kParticleTriggerEnter].push_back(0);
    trigger.enter = 1;
    EXPECT_EQ(0, system.GetSafeTriggerParticlesSize(kParticleTriggerEnter));
    trigger.enter = 2;
    EXPECT_EQ(2, system.GetSafeTriggerParticlesSize(kParticleTriggerEnter));
    // 7 is no trigger list, and the size query answers 0 for it.
    EXPECT_EQ(0, system.GetSafeTriggerParticlesSize(7));
    std::vector<ManagedParticle> read(2);
    EXPECT_EQ(2, system.GetTriggerParticles(kParticleTriggerEnter, read.data(), 2));
    EXPECT_EQ(2.0f, read[0].position.x);
    read[0].position.x = 20.0f;
    read[1].position.x = 10.0f;
    // Four records for a list of two. Entry 0 goes to particle 2 (x = 20) and entry 1 to particle
    // 0 (x = 10); entries 2 and 3 have no place in the list and together cause a single report.
    std::vector<ManagedParticle> written(4, read[0]);
    written[1] = read[1];
    // Must exist before the call below, so that the message it logs is captured.
    LogTestCapture capture;
    system.SetTriggerParticles(kParticleTriggerEnter, written.data(), 0, 4);
    EXPECT_EQ(20.0f, particles.position[0][2]);
    EXPECT_EQ(10.0f, particles.position[0][0]);
    int reports = 0;
    for (const std::string& line : capture.ListenedTexts())
        reports += line.find(kWrongTriggerEventTypeMessage) != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, reports);

    // With the module off the sheet counts as one tile, whatever its fields say. Once it is on,
    // tilesX = 4 and the untouched tilesY give 4 by 1.
    EXPECT_EQ(Vector2f(1.0f, 1.0f), system.GetTextureSheetTiles());
    system.GetModules().uv.SetEnabled(true);
    system.GetModules().uv.tilesX = 4;
    EXPECT_EQ(Vector2f(4.0f, 1.0f), system.GetTextureSheetTiles());
    EXPECT_EQ(1000u, system.ClampToMaxParticles(5000u));
    // The three inputs fall into three ranges: 3 yields the second argument and 11 the third,
    // while 6 yields 0.2, which is none of the arguments and so has to be computed.
    EXPECT_EQ(0.5f, ParticleSystem::SelectByThreshold(3.0f, 0.5f, 0.7f, 0.1f));
    EXPECT_EQ(0.2f, ParticleSystem::SelectByThreshold(6.0f, 0.5f, 0.7f, 0.1f));
    EXPECT_EQ(0.7f, ParticleSystem::SelectByThreshold(11.0f, 0.5f, 0.7f, 0.1f));
}

namespace
{
// The destruction hook is a lambda without captures, so it reaches its list through this function.
// The pointers refer to modules being destroyed and serve only for comparing addresses; they must
// not be followed.
std::vector<const ParticleSystemModule*>& DestroyedModules()
{
    static std::vector<const ParticleSystemModule*> destroyed;
    return destroyed;
}
} // namespace

TEST(ParticleSystemDestruction, AJobHoldingTheStoreKeepsItAndTheModulesUntilItLetsGo)
{
    World world;
    GameObject* gameObject = world.MakeObject("held");
    ParticleSystem* system = world.objects.Make<ParticleSystem>();
    gameObject->AddComponentInternal(system);
    system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystem::PlayOne(*system, true);
    world.Frames(3);
    // Both references point into storage that outlives the component only because of the
    // AddReference below. After the final Release neither may be used.
    ParticleSystemParticles& store = system->GetParticles();
    ParticleSystemModules& modules = system->GetModules();
    const size_t count = store.GetParticleCount();
    ASSERT_GT(count, 0u);
    std::vector<const ParticleSystemModule*> order = {&modules.customData, &modules.lights, &modules.sub, &modules.trigger, &modules.trail,
        &modules.collision, &modules.colorBySpeed, &modules.rotationBySpeed, &modules.sizeBySpeed, &modules.noise, &modules.clampVelocity,
        &modules.externalForces, &modules.force, &modules.inheritVelocity, &modules.velocity, &modules.uv, &modules.color, &modules.rotation,
        &modules.size, &modules.emission, &modules.shape, &modules.initial};

    // A geometry job's reference.
    store.AddReference();
    DestroyedModules().clear();
    SetParticleModuleDestructionFunctionForTests([](const ParticleSystemModule* module) { DestroyedModules().push_back(module); });
    // The world would otherwise delete the system a second time at its end. The component is also
    // taken off its game object before deletion, so that the object keeps no pointer to it.
    world.objects.Disown(system);
    gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(system));
    DeleteObject(system);
    EXPECT_TRUE(DestroyedModules().empty()) << "the job still reads the modules";
    // What the job reads stays valid after the component is gone.
    EXPECT_EQ(count, store.GetParticleCount());
    EXPECT_EQ(1000, modules.initial.maxNumParticles);
    // Summing reads every z position, so a store freed too early would be caught by a memory
    // checker and not only by a wrong count.
    float sum = 0.0f;
    for (size_t p = 0; p < count; ++p)
        sum += store.position[2][p];
    EXPECT_TRUE(std::isfinite(sum));
    // Release returns true when the last reference goes, and this is the call that destroys the
    // modules. The hook must therefore stay set until after it. The expected order was collected
    // earlier, while the modules were still alive.
    EXPECT_TRUE(store.Release()) << "the job is the last holder";
    SetParticleModuleDestructionFunctionForTests(nullptr);
    EXPECT_EQ(order, DestroyedModules()) << "each module once, from the last to the first";
}

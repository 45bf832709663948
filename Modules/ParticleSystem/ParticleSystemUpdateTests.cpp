// The frame of particle systems in jobs: one chain per tree of sub-emitters (parents before
// children, a shared sub-emitter after both of its parents), the same particles on every worker
// count, the wait between slots 73 and 83 with exactly one finish per update, and the stop pass
// with its stop actions.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSystemPrivate.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace ParticleTest;

namespace
{
// One call of the update observer. The updates may run on several threads at once, so the order
// number drawn from a shared counter, not the place in s_Records, tells which came first.
struct UpdateRecord
{
    const ParticleSystem* system;
    uint64_t thread;
    int order;
};

// Guards s_Records while jobs append to it. The tests read the records without it, so they must do
// so only after the frame's updates have ended.
std::mutex s_RecordMutex;
std::vector<UpdateRecord> s_Records;
std::atomic<int> s_Order{0};
std::atomic<int> s_Finishes{0};

void RecordUpdate(ParticleSystem& system)
{
    // The number is drawn before the lock is taken. If one thread draws 4 and another 5, and the
    // second gets the lock first, the vector holds 5 before 4, but the numbers still compare
    // correctly.
    const int order = s_Order.fetch_add(1);
    std::lock_guard<std::mutex> lock(s_RecordMutex);
    s_Records.push_back(UpdateRecord{&system, uint64_t(Thread::GetCurrentThreadID()), order});
}

void RecordFinish(ParticleSystem&)
{
    // Atomic, so a finish needs no lock whichever thread it is reported from.
    ++s_Finishes;
}

// Records updates and finishes for as long as it lives. Create it while no update is running: the
// clearing takes no lock. The records outlive the scope and are dropped when the next one starts.
class RecordingScope
{
public:
    RecordingScope()
    {
        s_Records.clear();
        s_Order = 0;
        s_Finishes = 0;
        // Installed after the reset, so that no recorded call is wiped or numbered from an old
        // counter.
        SetParticleSystemUpdateObserverFunctionForTests(RecordUpdate);
        SetParticleSystemFinishObserverFunctionForTests(RecordFinish);
    }
    ~RecordingScope()
    {
        // The observers are global; left installed, they would go on recording in later tests.
        SetParticleSystemUpdateObserverFunctionForTests(nullptr);
        SetParticleSystemFinishObserverFunctionForTests(nullptr);
    }
};

// A death sub-emitter: a burst of three particles per parent death, short lives.
void MakeDeathSubEmitter(ParticleSystem& parent, ParticleSystem& child)
{
    SubModule& sub = parent.GetModules().sub;
    sub.SetEnabled(true);
    // Adds an entry on each call, so a parent can be given several children. The settings written
    // to the child below are the same each time, so a child shared by two parents can be passed
    // twice.
    sub.AddSubEmitter(&child, kSubEmitterDeath, 0);
    EmissionModule& emission = child.GetModules().emission;
    emission.m_BurstCount = 1;
    emission.m_Bursts[0].time = 0.0f;
    emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
    // The short life matters for a chain: the deaths of these particles are what feed the next
    // level down.
    child.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
    child.GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
}

// Holds plain pointers to systems made by a World, so it must not be used after that World is
// gone.
struct Scene
{
    ParticleSystem* root;
    std::vector<ParticleSystem*> systems;
    // Each system with the systems that spawn into it.
    std::map<const ParticleSystem*, std::vector<const ParticleSystem*>> parents;
};

// root -> child -> grandchild, and root -> left, right -> shared (both siblings spawn into it).
Scene MakeScene(World& world)
{
    Scene scene;
    ParticleSystem& root = *world.MakeSystem("root", nullptr, 11);
    ParticleSystem& child = *world.MakeSystem("child", nullptr, 22);
    ParticleSystem& grandchild = *world.MakeSystem("grandchild", nullptr, 33);
    ParticleSystem& left = *world.MakeSystem("left", nullptr, 44);
    ParticleSystem& right = *world.MakeSystem("right", nullptr, 55);
    ParticleSystem& shared = *world.MakeSystem("shared", nullptr, 66);
    // At 100 particles per second living 0.1 s, about 10 root particles are alive at a time, and
    // they die steadily enough to keep the sub-emitters fed.
    root.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    root.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
    // With three particles per death, one root death leads to 3 in child and then 9 in grandchild;
    // left and right get 3 each, and their 6 deaths put 18 into shared.
    MakeDeathSubEmitter(root, child);
    MakeDeathSubEmitter(child, grandchild);
    MakeDeathSubEmitter(root, left);
    MakeDeathSubEmitter(root, right);
    MakeDeathSubEmitter(left, shared);
    MakeDeathSubEmitter(right, shared);
    scene.root = &root;
    scene.systems = {&root, &child, &grandchild, &left, &right, &shared};
    // Mirrors the links made above and must be changed together with them: the order check knows
    // only the pairs listed here, so a link left out would go unchecked.
    scene.parents[&child] = {&root};
    scene.parents[&grandchild] = {&child};
    scene.parents[&left] = {&root};
    scene.parents[&right] = {&root};
    scene.parents[&shared] = {&left, &right};
    // Only the root is played; the other five are reached through the deaths above them.
    ParticleSystem::PlayOne(root, true);
    return scene;
}

// Every system's particles, bit for bit.
std::vector<float> Snapshot(const Scene& scene)
{
    // Per system the layout is the count, then position and velocity interleaved by axis for each
    // particle: two particles give 1 + 2 * 6 = 13 floats. The systems are walked in the order of
    // the vector, since their addresses differ from one World to the next.
    std::vector<float> values;
    for (const ParticleSystem* system : scene.systems)
    {
        const ParticleSystemParticles& particles = system->GetParticles();
        values.push_back(float(particles.GetParticleCount()));
        for (size_t p = 0; p < particles.GetParticleCount(); ++p)
            for (int c = 0; c < 3; ++c)
            {
                values.push_back(particles.position[c][p]);
                values.push_back(particles.velocity[c][p]);
            }
    }
    return values;
}

// Runs the scene for the frames on the given worker count (-1: no job queue).
std::vector<float> RunScene(int workers, int frames, std::string& orderProblems, std::map<std::string, int>& updates)
{
    // A fresh World per run, so that a run starts from the same state whatever ran before.
    // Problems and update counts are added to what the caller passes in; neither is cleared here.
    World world(workers);
    Scene scene = MakeScene(world);
    std::vector<float> result;
    for (int frame = 0; frame < frames; ++frame)
    {
        // One scope per frame: the records and the order numbers start again, so the checks below
        // compare updates of the same frame.
        RecordingScope recording;
        world.Frame();
        std::map<const ParticleSystem*, int> seen;
        for (const UpdateRecord& record : s_Records)
        {
            // Checked before the entry is written, because a second update would overwrite the
            // first one's order.
            if (seen.count(record.system) != 0)
                orderProblems += std::string(record.system->GetGameObjectPtr()->GetName()) + " twice in one frame; ";
            seen[record.system] = record.order;
            // Counted by name rather than by pointer, so that the counts of two runs with
            // different objects can be compared.
            ++updates[record.system->GetGameObjectPtr()->GetName()];
        }
        for (const auto& [child, parents] : scene.parents)
        {
            // A child that was not updated in this frame has no order to check.
            if (seen.count(child) == 0)
                continue;
            // A parent must have been updated in the same frame and earlier. With left at 2,
            // shared at 3 and right at 4, right is reported because 4 > 3. The count test comes
            // first, so the lookup of a missing parent cannot add an entry with order 0.
            for (const ParticleSystem* parent : parents)
                if (seen.count(parent) == 0 || seen[parent] > seen[child])
                    orderProblems += std::string(child->GetGameObjectPtr()->GetName()) + " before a parent; ";
        }
    }
    result = Snapshot(scene);
    return result;
}
} // namespace

// The parameter is the number of workers given to the World.
class ParticleUpdateJobs : public ::testing::TestWithParam<int>
{
};

TEST_P(ParticleUpdateJobs, TreesRunParentsFirstAndGiveTheSameParticlesOnEveryWorkerCount)
{
    std::string problems;
    std::map<std::string, int> updates;
    // The run without a job queue is the reference that the run with workers must match.
    const std::vector<float> reference = RunScene(-1, 40, problems, updates);
    ASSERT_TRUE(problems.empty()) << problems;
    // Without these two checks a scene that never got past the root would compare equal and prove
    // nothing about the deeper levels. The lookups add no entry when they pass, so the maps can
    // still be compared below.
    ASSERT_GT(updates["shared"], 0) << "the scene reaches the shared sub-emitter";
    ASSERT_GT(updates["grandchild"], 0);
    std::map<std::string, int> workerUpdates;
    // The problems string is known to be empty here, so whatever it holds afterwards comes from
    // the run with workers.
    const std::vector<float> jobs = RunScene(GetParam(), 40, problems, workerUpdates);
    EXPECT_TRUE(problems.empty()) << problems;
    EXPECT_EQ(updates, workerUpdates);
    // Must stop the test on a mismatch: the comparison below reads this many floats from both
    // arrays.
    ASSERT_EQ(reference.size(), jobs.size());
    // Compares bits, not values: 0.0 and -0.0 count as different, and equal NaN patterns as the
    // same.
    EXPECT_EQ(0, std::memcmp(reference.data(), jobs.data(), reference.size() * sizeof(float))) << "the particles differ between worker counts";
}

TEST_P(ParticleUpdateJobs, JobsRunBetweenTheSlotsAndEveryUpdateFinishesOnce)
{
    World world(GetParam());
    std::vector<ParticleSystem*> systems;
    // Eight systems with no sub-emitters between them, so each is updated as a tree of its own and
    // can be waited for alone.
    for (int i = 0; i < 8; ++i)
    {
        ParticleSystem& system = *world.MakeSystem("system", nullptr, uint32_t(100 + i));
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
        ParticleSystem::PlayOne(system, true);
        systems.push_back(&system);
    }
    for (int frame = 0; frame < 20; ++frame)
    {
        RecordingScope recording;
        // The clock must move before the time manager reads it. The two slots are then called by
        // hand, which leaves room to act between them.
        ScriptedNow() += 0.02;
        world.time.Update();
        PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate)();
        for (ParticleSystem* system : systems)
            EXPECT_TRUE(system->IsUpdatePending());
        // A script between the slots touches one system: its update is finished there.
        ParticleSystem::WaitForPendingUpdate(*systems[3], true);
        EXPECT_FALSE(systems[3]->IsUpdatePending());
        // The other seven updates are not finished by this wait; the end slot brings the count
        // from 1 to 8.
        EXPECT_EQ(1, s_Finishes.load());
        ParticleSystem::WaitForPendingUpdate(*systems[3], true);
        EXPECT_EQ(1, s_Finishes.load()) << "a second wait finds nothing pending";
        PlayerLoopSlot(kPlayerLoopParticleSystemsEnd)();
        EXPECT_EQ(8, s_Finishes.load()) << "every update finished once";
        EXPECT_EQ(8u, s_Records.size());
        for (ParticleSystem* system : systems)
            EXPECT_FALSE(system->IsUpdatePending());
    }
    // 20 frames of 0.02 s at 200 particles per second emit about 80, so the bound leaves room for
    // a late start but not for lost frames in large number.
    EXPECT_GT(systems[0]->GetParticleCount(), 50u);
}

// The suffix makes the worker count readable in the test name, as in "4Workers".
INSTANTIATE_TEST_SUITE_P(Workers, ParticleUpdateJobs, ::testing::Values(1, 4), [](const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Workers";
});

// The two systems are set up alike except for useUnscaledTime, so the different finish counts come
// from that setting.
TEST(ParticleUpdate, ZeroTimeScaleClearsThePendingUpdateWithoutFinishingUnlessUnscaled)
{
    World world;
    ParticleSystem& scaled = *world.MakeSystem("scaled");
    ParticleSystem& unscaled = *world.MakeSystem("unscaled");
    unscaled.GetMainState().useUnscaledTime = true;
    ParticleSystem::PlayOne(scaled, true);
    ParticleSystem::PlayOne(unscaled, true);
    world.time.SetTimeScale(0.0f);
    // The clock still advances: the scale of 0 brings the scaled delta to zero while the unscaled
    // one stays positive, and the two assertions confirm this before anything is scheduled.
    ScriptedNow() += 0.02;
    world.time.Update();
    ASSERT_EQ(0.0f, world.time.GetDeltaTime());
    ASSERT_GT(world.time.GetUnscaledDeltaTime(), 0.0f);
    RecordingScope recording;
    PlayerLoopSlot(kPlayerLoopParticleSystemsUpdate)();
    ParticleSystem::WaitForPendingUpdate(scaled, false);
    // The flag is cleared although no finish is counted, so a cleared flag alone does not show
    // that an update was finished.
    EXPECT_FALSE(scaled.IsUpdatePending());
    EXPECT_EQ(0, s_Finishes.load());
    ParticleSystem::WaitForPendingUpdate(unscaled, false);
    EXPECT_EQ(1, s_Finishes.load());
    PlayerLoopSlot(kPlayerLoopParticleSystemsEnd)();
    EXPECT_EQ(1, s_Finishes.load()) << "the stop pass waits, but a paused game's update is not finished";
    world.time.SetTimeScale(1.0f);
}

// Three cases in one World: a system that ends by itself, a sub-emitter that ends under a living
// parent, and a stop action out of range. Systems of an earlier case stay in the World, so the
// later checks look at their own systems.
TEST(ParticleUpdate, AStoppedSystemEndsWhenItsLastParticleDiesAndRunsItsStopActionOnce)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("ends");
    system.GetMainState().stopAction = kParticleSystemStopActionDisable;
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    ParticleSystem::PlayOne(system, true);
    world.Frames(10);
    ASSERT_GT(system.GetParticleCount(), 0u);
    system.Stop(kParticleSystemStopEmitting);
    EXPECT_GT(system.GetParticleCount(), 0u) << "stopping the emission keeps the particles";
    world.Frame();
    EXPECT_NE(-1, system.GetActiveListIndex()) << "listed while particles remain";
    EXPECT_TRUE(system.GetGameObjectPtr()->IsActive());
    // Long enough to outlast the 0.2 s life of the particles that were left when the emission
    // stopped.
    world.Frames(20);
    EXPECT_EQ(0u, system.GetParticleCount());
    // -1 is the index of a system that is not in the active list.
    EXPECT_EQ(-1, system.GetActiveListIndex());
    EXPECT_EQ(kParticleSystemStopped, system.GetState().playbackState);
    EXPECT_FALSE(system.GetGameObjectPtr()->IsSelfActive()) << "the Disable action ran";

    // A sub-emitter whose particles all died ends too, without its stop action: one burst of
    // parents that die at once, while the parent stays listed.
    ParticleSystem& parent = *world.MakeSystem("parent");
    ParticleSystem& sub = *world.MakeSystem("sub");
    // Not looping, so the burst is not repeated and the sub-emitter can run dry; the length of 10
    // s keeps the parent playing meanwhile.
    parent.GetMainState().looping = false;
    parent.GetMainState().lengthInSec = 10.0f;
    // With no steady emission the burst is the sole source: 5 parents, whose deaths give 5 * 3 =
    // 15 particles in the sub-emitter.
    parent.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    parent.GetModules().emission.m_BurstCount = 1;
    parent.GetModules().emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 5.0f);
    parent.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
    sub.GetMainState().stopAction = kParticleSystemStopActionDisable;
    MakeDeathSubEmitter(parent, sub);
    ParticleSystem::PlayOne(parent, true);
    // Remembers whether the sub-emitter was ever fed. At the end its count is zero either way, so
    // without this the test would also pass if no death had emitted anything.
    bool subHadParticles = false;
    for (int i = 0; i < 30; ++i)
    {
        world.Frame();
        subHadParticles = subHadParticles || sub.GetParticleCount() != 0;
    }
    ASSERT_TRUE(subHadParticles);
    EXPECT_EQ(0u, sub.GetParticleCount());
    EXPECT_EQ(-1, sub.GetActiveListIndex());
    EXPECT_TRUE(sub.GetGameObjectPtr()->IsSelfActive()) << "a sub-emitter never runs its stop action";

    // A stop action outside 0..3 is reported, and the system stays stopped.
    ParticleSystem& odd = *world.MakeSystem("odd");
    odd.GetMainState().stopAction = 7;
    ParticleSystem::PlayOne(odd, true);
    odd.Stop(kParticleSystemStopEmitting);
    // Set up after Stop, so the report looked for is the one made during the frame, where the stop
    // action is handled.
    LogTestCapture capture;
    world.Frame();
    EXPECT_TRUE(Reported(capture, kUnexpectedStopActionMessage));
    EXPECT_EQ(-1, odd.GetActiveListIndex());
}

namespace
{
// Counts the transform synchronisations the frame asks of the physics modules.
class CountingPhysics final : public PhysicsModuleInterface
{
public:
    // Stubs: nothing is cooked or created, so the release functions have nothing to free.
    void* CookMesh(Mesh*, bool, int, const Matrix4x4f&, int, float) override { return nullptr; }
    void* CreateMeshFromCookedData(bool, const void*, unsigned) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void SyncTransformsIfAutoSync() override { ++syncs; }
    bool GetAutoSyncTransforms() override { return true; }
    void SetAutoSyncTransforms(bool) override {}
    int syncs = 0;
};
} // namespace

TEST(ParticleUpdate, PhysicsIsSynchronisedOnlyWhenThereIsARoot)
{
    World world;
    CountingPhysics physics;
    // The module is registered by address and lives on this stack frame, so it must be taken out
    // again before the test returns. The checks in between are EXPECTs, which do not leave the
    // function early and skip that.
    SetPhysicsModule(&physics);
    world.Frame();
    EXPECT_EQ(0, physics.syncs) << "no system, no synchronisation";
    ParticleSystem& system = *world.MakeSystem("root");
    ParticleSystem::PlayOne(system, true);
    world.Frame();
    // The count runs over both frames: the first added nothing, so this is one synchronisation for
    // the frame with a root.
    EXPECT_EQ(1, physics.syncs);
    SetPhysicsModule(nullptr);
}

TEST(ParticleUpdate, ASubEmitterScheduledOnItsOwnIsReportedAndItsUpdateStillFinishes)
{
    World world;
    ParticleSystem& sub = *world.MakeSystem("sub");
    ParticleSystem& parent = *world.MakeSystem("parent");
    MakeDeathSubEmitter(parent, sub);
    ParticleSystem::PlayOne(parent, true);
    world.Frame();
    // Starts after the first frame, so that frame's finishes are not counted.
    RecordingScope recording;
    // The sub-emitter still pending (as after a tree of its own) when its parent is prepared.
    sub.SetUpdatePendingForTests(true);
    LogTestCapture capture;
    world.Frame();
    EXPECT_TRUE(Reported(capture, kSubEmitterNotChildMessage));
    // A lower bound, since the parent's own update may be finished in the same frame and counted
    // too.
    EXPECT_GE(s_Finishes.load(), 1) << "the pending update was finished, its messages delivered";
}

TEST(ParticleUpdate, TransformInterestFollowsPlaybackAndCulling)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("interested");
    const ParticleSystemDispatchSystems& systems = GetParticleSystemDispatchSystems();
    TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch();
    // The lambda below dereferences the pointer, so the test has to stop here if it is null.
    ASSERT_NE(nullptr, hierarchy);
    const TransformHierarchyRef ref = system.GetTransform()->GetTransformHierarchyRef();
    // Asks the dispatch anew on each call, so the same expression can be checked after every
    // change of state.
    const auto interested = [&] { return hierarchy->GetSystemInterested(ref.hierarchy, ref.index, systems.hierarchySystem); };
    EXPECT_FALSE(interested());
    ParticleSystem::PlayOne(system, true);
    EXPECT_TRUE(interested());
    system.Stop(kParticleSystemStopEmittingAndClear);
    ParticleSystem::FinishUpdate(system);
    EXPECT_FALSE(interested()) << "a stopped system loses its interest when it is finished";

    // Culled and looping keeps it; culled, not looping and past its life loses it.
    ParticleSystem::PlayOne(system, true);
    // No frame is run in this test: FinishUpdate is called directly after each change, and it is
    // what brings the interest in line with the new state.
    system.Cull();
    ParticleSystem::FinishUpdate(system);
    EXPECT_TRUE(interested());
    system.GetMainState().looping = false;
    // Moves the moment of culling 100 s into the past instead of running that many frames. Looping
    // has to be off as well, since a looping system keeps its interest while culled.
    system.GetState().cullTime = world.time.GetCurTime() - 100.0;
    ParticleSystem::FinishUpdate(system);
    EXPECT_FALSE(interested());
}

TEST(ParticleUpdate, DeactivationClearsAndLeavesTheList)
{
    World world;
    ParticleSystem& system = *world.MakeSystem("deactivated");
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystem::PlayOne(system, true);
    world.Frames(5);
    ASSERT_GT(system.GetParticleCount(), 0u);
    // No frame follows before the checks, so the clearing and the removal from the list have to
    // happen within this call.
    system.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_EQ(-1, system.GetActiveListIndex());
    // The state left behind: emission is stopped, and the system is marked as needing a restart.
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_TRUE(system.GetState().stopEmitting);
}

// The humanoid channel lookup over every channel id against std::lower_bound on a sorted array of
// the same ids, in the same run; the avatar's humanoid steps against their parts and the controller
// memory's stream write against memcpy (below).
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/AvatarSteps.h"
#include "Modules/Animation/runtime/ControllerMemoryTestData.h"
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/runtime/RotationTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Utilities/CRC32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // Times three pieces of animation code, each paired with a baseline that processes the same
    // data. The lookup pair hashes the channel names into ids before timing and reports lookups
    // per second, while the stream pair reports bytes per second, so the rates within a pair
    // compare directly. The two humanoid benchmarks share one lazily built character and reset
    // their working pose from the same evaluated pose in each iteration. The stream benchmarks
    // each build their own memory, whose constructor already performs one write.
    std::vector<uint32_t> ChannelIds()
    {
        // The comma expression runs the initialiser and yields true, so the static makes it run
        // once, on the first call, before the names are read. Later calls skip it.
        static const bool initialised = (InitializeAvatarRuntime(), true);
        (void)initialised;
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < kHumanoidChannelCount; ++i)
        {
            const EngineString& name = GetHumanoidChannelName(i);
            // The ids stay in channel order, so ids[i] is the hash of channel i's name.
            ids.push_back(ComputeCRC32(name.c_str(), name.size()));
        }
        return ids;
    }

    void BM_FindHumanoidChannel(benchmark::State& state)
    {
        const std::vector<uint32_t> ids = ChannelIds();
        for (auto _ : state)
        {
            // One iteration is a full sweep in which each id queried is a known channel's, so
            // misses are not measured. The item count multiplies by the number of ids to give a
            // rate per lookup.
            for (uint32_t id : ids)
                benchmark::DoNotOptimize(FindHumanoidChannel(id));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    }
    BENCHMARK(BM_FindHumanoidChannel);

    void BM_FindHumanoidChannelBaselineLowerBound(benchmark::State& state)
    {
        const std::vector<uint32_t> ids = ChannelIds();
        // Only the copy is sorted. The queries still come from ids in channel order, so both
        // benchmarks look up the same sequence. The result here is a position in the sorted array,
        // not a channel index.
        std::vector<uint32_t> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        for (auto _ : state)
        {
            for (uint32_t id : ids)
                benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), id) - sorted.begin());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
    }
    BENCHMARK(BM_FindHumanoidChannelBaselineLowerBound);
}

// The avatar's humanoid steps for one character (retarget, a script's goals, IK, the skeleton
// pose) against the sum of their parts called directly on the same poses: the retargeting, the
// global pose the IK pass needs with the IK pass, and the twist pass. And a controller memory's
// stream write against a memcpy of as many bytes.
namespace
{
    struct StepsBench
    {
        HumanoidRig rig;
        SkeletonPose* pose;
        AvatarConstant* constant;
        AvatarInput* input;
        AvatarMemory* memory;
        AvatarWorkspace* workspace;
        AvatarOutput* output;
        HumanPose evaluated;
        HumanPose work;
        SkeletonPose* local;
        SkeletonPose* global;
        SkeletonPose* scratch;
        StepsBench()
        {
            pose = rig.NewPose();
            constant = CreateAvatarConstant(&rig.GetSkeleton(), pose, pose, &rig.GetHuman(), nullptr, -1, IdentityXform(), rig.GetAllocator());
            input = CreateAvatarInput(*constant, rig.GetAllocator());
            memory = CreateAvatarMemory(*constant, rig.GetAllocator());
            workspace = CreateAvatarWorkspace(*constant, rig.GetAllocator());
            output = CreateAvatarOutput(*constant, true, rig.GetAllocator());
            local = rig.NewPose();
            global = rig.NewPose();
            scratch = rig.NewPose();
            // The fixed seed gives the generator the same sequence in each run, which keeps
            // timings comparable.
            std::mt19937 random(7);
            RandomHumanPose(random, evaluated, 0.5f);
            // Goals a quarter of the way up each limb from its end, as the script below sets them.
            SkeletonPoseFromHumanPose(rig.GetHuman(), evaluated, nullptr, IdentityXform(), work, *local, *global);
            // The goals below are read from global positions, so the local pose has to be
            // converted first.
            PoseLocalToGlobal(rig.GetSkeleton(), *local, *global);
            for (uint32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoalChain& chain = GetGoalChain(g);
                const float4 end = HumanMath::Point(global->m_X[rig.Node(chain.m_End)].t);
                const float4 top = HumanMath::Point(global->m_X[rig.Node(chain.m_Top)].t);
                // With an end at height 0 and a top at 0.8, the goal is at 0 + 0.25 * 0.8 = 0.2.
                // It lies at three quarters of the present distance from the top, so the limb must
                // bend to meet it.
                goals[g] = HumanMath::ToFloat3(HumanMath::Add(end, HumanMath::Scale(HumanMath::Sub(top, end), 0.25f)));
            }
        }
        // Sets only position and position weight; the goals' rotations keep what the target
        // already holds.
        void SetGoals(HumanPose& target) const
        {
            for (uint32_t g = 0; g < kGoalCount; ++g)
            {
                target.m_GoalArray[g].m_X.t = goals[g];
                target.m_GoalArray[g].m_WeightT = 1.0f;
            }
        }
        float3 goals[kGoalCount];
    };

    // Built on the first call, which both callers make ahead of their timed loop. Both write into
    // its poses, so they must not run at the same time.
    StepsBench& SharedSteps()
    {
        static StepsBench bench;
        return bench;
    }

    void BM_AvatarHumanoidSteps(benchmark::State& state)
    {
        StepsBench& b = SharedSteps();
        for (auto _ : state)
        {
            *b.output->m_HumanPoseIK = b.evaluated;
            AvatarRetargetStep(*b.constant, *b.input, *b.output, *b.memory, *b.workspace, true);
            // Comes after the retarget step and before the IK step that uses the goals. It is
            // repeated in each iteration because the pose was just overwritten with the evaluated
            // one.
            b.SetGoals(*b.output->m_HumanPoseIK);
            AvatarIKStep(*b.constant, *b.input, *b.output, *b.memory, *b.workspace, false);
            AvatarSkeletonPoseStep(*b.constant, *b.input, *b.output, *b.memory, *b.workspace);
            benchmark::DoNotOptimize(b.output->m_SkeletonPose->m_X[5]);
        }
    }
    BENCHMARK(BM_AvatarHumanoidSteps);

    void BM_AvatarHumanoidStepsBaselineParts(benchmark::State& state)
    {
        StepsBench& b = SharedSteps();
        for (auto _ : state)
        {
            // Drops the goals and weights left in work by the previous iteration.
            b.work = b.evaluated;
            SkeletonPoseFromHumanPose(b.rig.GetHuman(), b.evaluated, nullptr, IdentityXform(), b.work, *b.local, *b.global);
            b.SetGoals(b.work);
            // The IK call takes both poses, so the global one is rebuilt from the retargeted local
            // one first.
            PoseLocalToGlobal(b.rig.GetSkeleton(), *b.local, *b.global);
            HumanSolveIK(b.rig.GetHuman(), b.work, *b.local, *b.global, *b.scratch);
            HumanDistributeTwists(b.rig.GetHuman(), *b.local, *b.scratch);
            benchmark::DoNotOptimize(b.local->m_X[5]);
        }
    }
    BENCHMARK(BM_AvatarHumanoidStepsBaselineParts);

    // Four state machines of three motion sets, eight layers and parameters of every group.
    struct MemoryBench
    {
        BlobAllocator allocator{kMemAnimation};
        ControllerMemoryTest::MemoryRoot* root;
        dynamic_array<uint8_t> stream{kMemTempAlloc};
        MemoryBench()
        {
            root = ControllerMemoryTest::NewMemory(allocator, {3, 3, 3, 3}, 8, 4);
            ValueArray& values = *root->m_Memory.m_Values;
            // Each count must equal the number of elements allocated for its group. The four
            // groups hold 24 * 4 + 8 * 4 + 12 + 4 * 16 = 204 bytes of values.
            values.m_FloatValues.Set(AllocateZeroedElements<float>(24, allocator, 4));
            values.m_FloatCount = 24;
            values.m_IntValues.Set(AllocateZeroedElements<int32_t>(8, allocator, 4));
            values.m_IntCount = 8;
            values.m_BoolValues.Set(AllocateZeroedElements<bool>(12, allocator, 1));
            values.m_BoolCount = 12;
            values.m_QuaternionValues.Set(AllocateZeroedElements<float4>(4, allocator, 16));
            values.m_QuaternionCount = 4;
            // Fills the stream once, so the memcpy baseline has bytes to copy and a size to work
            // with.
            Write();
        }
        void Write()
        {
            // Emptying the stream first makes its size that of a single write, which the byte
            // rates rely on.
            stream.resize_uninitialized(0);
            MemoryCacheWriter cache(&stream);
            StreamWriteTransfer writer;
            writer.GetCachedWriter().Init(cache);
            root->Transfer(writer);
            // Finishes the cached writing before the stream's data or size is read, while the
            // local cache still exists.
            writer.GetCachedWriter().CompleteWriting();
        }
    };

    void BM_ControllerMemoryStreamWrite(benchmark::State& state)
    {
        MemoryBench b;
        for (auto _ : state)
        {
            b.Write();
            benchmark::DoNotOptimize(b.stream.data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.stream.size()));
    }
    BENCHMARK(BM_ControllerMemoryStreamWrite);

    void BM_ControllerMemoryStreamWriteBaselineMemcpy(benchmark::State& state)
    {
        MemoryBench b;
        std::vector<uint8_t> source(b.stream.begin(), b.stream.end());
        // Allocated before the loop, so only the copy is timed.
        std::vector<uint8_t> destination(source.size());
        for (auto _ : state)
        {
            std::memcpy(destination.data(), source.data(), source.size());
            benchmark::DoNotOptimize(destination.data());
            // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
            // repeated copies.
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    }
    BENCHMARK(BM_ControllerMemoryStreamWriteBaselineMemcpy);
}

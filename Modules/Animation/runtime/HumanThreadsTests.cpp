// Four threads retarget, solve goals and look-at, distribute twists and read poses back over one
// shared human (the full rig and the variants without upper body or shoulders), each with poses
// of its own, and must agree bit for bit with the same work done on one thread.
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"
#include "Modules/Animation/runtime/RotationTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
    // Per rig this gives 4 x 150 = 600 round trips on one thread and the same 600 again spread
    // over four.
    constexpr int kThreads = 4;
    constexpr int kIterations = 150;

    // Chains: the result goes back in as the next call's hash, so the order of calls matters as
    // much as the bytes. Xor and multiplication by an odd constant are both reversible, so a
    // single changed byte always changes the result. Comparing bits also tells 0.0 from -0.0.
    uint64_t Mix(uint64_t hash, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }

    // The result depends on human and seed alone: the generator, the pose buffers and the
    // allocator adapter are local, and human is the one object that concurrent calls share.
    uint64_t Work(const Human& human, int seed)
    {
        MemLabelAllocatorAdapter allocator(kMemAnimation);
        const Skeleton& skeleton = *human.m_Skeleton;
        SkeletonPose* poses[6];
        for (SkeletonPose*& pose : poses)
        {
            // Every buffer starts as a copy of the human's own pose, so no result can depend on
            // what the heap held before.
            pose = AllocateSkeletonPose(skeleton, allocator);
            PoseCopy(*human.m_SkeletonPose, *pose);
        }
        std::mt19937 random{uint32_t(seed)};
        uint64_t hash = 14695981039346656037ull;
        for (int i = 0; i < kIterations; ++i)
        {
            HumanPose pose;
            RandomHumanPose(random, pose, 0.6f);
            pose.m_LookAtPosition = float3{0.3f, 1.6f, 2.0f, 0};
            pose.m_LookAtWeight = float4{0.5f, 0.5f, 1.0f, 1.0f};
            // Goals sit at height 0.8, at the root's horizontal position times the human's scale:
            // a root x of 0.5 at scale 0.9 gives 0.45. The weights of one half ask for neither the
            // untouched limb nor the full goal.
            for (HumanGoal& goal : pose.m_GoalArray)
            {
                goal.m_X.t = float3{pose.m_RootX.t.x * human.m_Scale, 0.8f, pose.m_RootX.t.z * human.m_Scale, 0};
                goal.m_WeightT = 0.5f;
                goal.m_WeightR = 0.5f;
                goal.m_HintWeightT = 0.5f;
            }
            HumanPose work = pose;
            SkeletonPoseFromHumanPose(human, pose, nullptr, IdentityXform(), work, *poses[0], *poses[1]);
            PoseLocalToGlobal(skeleton, *poses[0], *poses[1]);
            HumanSolveIK(human, work, *poses[0], *poses[1], *poses[2]);
            HumanDistributeTwists(human, *poses[0], *poses[2]);
            // The pose is hashed before the read-back, so a difference in solving counts even if
            // the way back would hide it.
            hash = Mix(hash, poses[0]->m_X.Get(), sizeof(xform) * poses[0]->m_Count);
            HumanPose back;
            HumanPoseFromSkeletonPose(human, *poses[0], back, *poses[1], *poses[2], *poses[3], *poses[4], nullptr);
            // Member by member: the record's padding holds whatever the stack had.
            hash = Mix(hash, &back.m_RootX, sizeof(back.m_RootX));
            for (const HumanGoal& goal : back.m_GoalArray)
                hash = Mix(hash, &goal.m_X, sizeof(goal.m_X));
            hash = Mix(hash, back.m_DoFArray, sizeof(back.m_DoFArray));
            hash = Mix(hash, back.m_TDoFArray, sizeof(back.m_TDoFArray));
            hash = Mix(hash, &back.m_LeftHandPose, sizeof(back.m_LeftHandPose));
            hash = Mix(hash, &back.m_RightHandPose, sizeof(back.m_RightHandPose));
        }
        for (SkeletonPose* pose : poses)
            FreeSkeletonPose(pose, allocator);
        return hash;
    }
}

TEST(HumanThreads, RetargetingAndGoalsOverOneSharedHuman)
{
    HumanoidOptions noUpperBody;
    noUpperBody.chest = noUpperBody.upperChest = noUpperBody.neck = false;
    HumanoidOptions noShoulders;
    noShoulders.shoulders = noShoulders.toes = false;
    for (const HumanoidOptions& options : {HumanoidOptions(), noUpperBody, noShoulders})
    {
        HumanoidRig rig(options);
        const Human& human = rig.GetHuman();
        // The single-threaded results are complete before the first thread starts.
        std::vector<uint64_t> expected(kThreads);
        for (int t = 0; t < kThreads; ++t)
            expected[t] = Work(human, 100 + t);
        // Sized up front: each thread writes only its own element and nothing reallocates, so no
        // lock is needed.
        std::vector<uint64_t> results(kThreads, 0);
        std::vector<std::thread> threads;
        // t is captured by value because the loop goes on changing it; human and results are
        // references and must outlive the join below.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&human, &results, t] { results[t] = Work(human, 100 + t); });
        // Joining makes the writes to results visible here, and a std::thread destroyed while
        // still joinable would end the process.
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(expected[t], results[t]) << t;
    }
}

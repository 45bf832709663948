// The humanoid runtime against hand loops in the same run: retargeting a human pose onto the
// test humanoid against the same number of local-to-global composes over its skeleton (the
// per-character cost of retargeting in pose passes), and the limb solver on four limbs against a
// hand loop of the two-bone law-of-cosines solve on the same limbs.
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace HumanMath;

namespace
{
    // The rig and poses that all four benchmarks work on. The solvers write their results back
    // into local and global, so an iteration starts from what the previous one left there.
    struct Bench
    {
        HumanoidRig rig;
        HumanPose pose;
        HumanPose work;
        SkeletonPose* local;
        SkeletonPose* global;
        Bench()
        {
            local = rig.NewPose();
            global = rig.NewPose();
            // A fixed seed gives the same random human pose in each run of the program.
            std::mt19937 random(7);
            RandomHumanPose(random, pose, 0.5f);
            SkeletonPoseFromHumanPose(rig.GetHuman(), pose, nullptr, IdentityXform(), work, *local, *global);
            // The goals below are placed from global joint positions, so the global pose is
            // computed from the local one first.
            PoseLocalToGlobal(rig.GetSkeleton(), *local, *global);
            for (uint32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoalChain& chain = GetGoalChain(g);
                const float4 end = Point(global->m_X[rig.Node(chain.m_End)].t);
                const float4 top = Point(global->m_X[rig.Node(chain.m_Top)].t);
                // Each goal lies a quarter of the way from the limb's end back to its top joint:
                // an end 0.8 away from the top gets a goal 0.6 away. The limb therefore has to
                // bend, not just turn.
                work.m_GoalArray[g].m_X.t = ToFloat3(Add(end, Scale(Sub(top, end), 0.25f)));
            }
        }
    };

    Bench& Shared()
    {
        static Bench bench;
        return bench;
    }

    void BM_SkeletonPoseFromHumanPose(benchmark::State& state)
    {
        Bench& b = Shared();
        for (auto _ : state)
        {
            SkeletonPoseFromHumanPose(b.rig.GetHuman(), b.pose, nullptr, IdentityXform(), b.work, *b.local, *b.global);
            benchmark::DoNotOptimize(b.local->m_X[1]);
        }
    }
    BENCHMARK(BM_SkeletonPoseFromHumanPose);

    // Baseline: one compose per node, parents first.
    void BM_SkeletonPoseFromHumanPose_ComposeLoop(benchmark::State& state)
    {
        Bench& b = Shared();
        const Skeleton& skeleton = b.rig.GetSkeleton();
        for (auto _ : state)
        {
            // Node 0 has no parent to compose with, so its local transform is its global one.
            // Every later node reads its parent's finished global transform, which requires
            // parents to have lower indices than their children.
            b.global->m_X[0] = b.local->m_X[0];
            for (uint32_t i = 1; i < skeleton.m_Count; ++i)
                b.global->m_X[i] = Compose(b.global->m_X[skeleton.m_Node[i].m_ParentId], b.local->m_X[i]);
            benchmark::DoNotOptimize(b.global->m_X[skeleton.m_Count - 1]);
        }
    }
    BENCHMARK(BM_SkeletonPoseFromHumanPose_ComposeLoop);

    void BM_HumanLimbIK_FourLimbs(benchmark::State& state)
    {
        Bench& b = Shared();
        const Skeleton& skeleton = b.rig.GetSkeleton();
        for (auto _ : state)
        {
            for (uint32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoalChain& chain = GetGoalChain(g);
                const int32_t t = b.rig.Node(chain.m_Top), m = b.rig.Node(chain.m_Middle), e = b.rig.Node(chain.m_End);
                HumanLimbIK(&skeleton, t, m, e, b.work.m_GoalArray[g], 1.0f, *b.local, *b.global);
            }
            benchmark::DoNotOptimize(b.local->m_X[1]);
        }
    }
    BENCHMARK(BM_HumanLimbIK_FourLimbs);

    // Baseline: the two-bone solve by the law of cosines, written out.
    void BM_HumanLimbIK_LawOfCosinesLoop(benchmark::State& state)
    {
        Bench& b = Shared();
        const Skeleton& skeleton = b.rig.GetSkeleton();
        for (auto _ : state)
        {
            for (uint32_t g = 0; g < kGoalCount; ++g)
            {
                const HumanGoalChain& chain = GetGoalChain(g);
                const int32_t t = b.rig.Node(chain.m_Top), m = b.rig.Node(chain.m_Middle), e = b.rig.Node(chain.m_End);
                xform* G = b.global->m_X.Get();
                xform* L = b.local->m_X.Get();
                // A, B and C are the top, middle and end joints in global space and T is the goal;
                // l and n are the lengths of the two bones.
                const float4 A = Point(G[t].t), B = Point(G[m].t), C = Point(G[e].t), T = Point(b.work.m_GoalArray[g].m_X.t);
                const float l = Length3(Sub(B, A)), n = Length3(Sub(C, B));
                // Angle at the middle joint of a triangle with sides l and n when top and end are
                // d apart. With l = n = 1, d = 1 gives a cosine of 0.5, or 60 degrees. The clamp
                // keeps acos defined when d is longer than l + n, where the limb is simply
                // straight.
                auto angle = [&](float d) {
                    const float c = (l * l + n * n - d * d) / (2.0f * l * n);
                    return std::acos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c));
                };
                // Current angle minus wanted angle, so a positive delta folds the limb further.
                // With unit bones, going from a distance of 1.414 to 1 takes 90 - 60 = 30 degrees.
                const float delta = angle(Length3(Sub(C, A))) - angle(Length3(Vector(Sub(T, A))));
                const float4 axis = Normalize(Cross(Sub(B, A), Sub(C, B)));
                const float s = std::sin(0.5f * delta);
                // A quaternion holds the sine and cosine of half the angle. Multiplying from the
                // left applies the turn in global space, where the axis was computed.
                G[m].q = Normalize(Mul(float4{axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * delta)}, G[m].q));
                // The local rotation is the inverse of the parent's global rotation times the
                // joint's own. It must be taken before the top joint turns below, as that turn
                // carries the middle joint along.
                L[m].q = Normalize(Mul(Conj(G[t].q), G[m].q));
                // The end's new place after the bend is needed to find how far the top joint must
                // swing to aim at the goal.
                G[e] = Compose(G[m], L[e]);
                const float4 reached = Point(G[e].t);
                G[t].q = Normalize(Mul(Normalize(FromToUnnormalized(Vector(Sub(reached, A)), Vector(Sub(T, A)))), G[t].q));
                // Here the top joint's own parent is needed, so a limb's top node must not be the
                // root.
                L[t].q = Normalize(Mul(Conj(G[skeleton.m_Node[t].m_ParentId].q), G[t].q));
            }
            benchmark::DoNotOptimize(b.local->m_X[1]);
        }
    }
    BENCHMARK(BM_HumanLimbIK_LawOfCosinesLoop);
}

// Tests of the limb solvers (reach, weight, unreachable goals, the hint law, stretch) and of the
// look-at and goal pass on the humanoid rig: weights of zero, the cone clamp, the head's three
// quarter-weight passes, the spine's share of the body weight with and without chest and upper
// chest, the eyes, goal positions through the whole pass and a rotation-only foot goal.
#include "Modules/Animation/runtime/HumanIK.h"
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanRetarget.h"
#include "Modules/Animation/runtime/HumanoidTestRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace HumanMath;

namespace
{
    // One minus the cosine of half the angle between two rotations, taking q and -q as equal.
    // Identical rotations give 0, a half turn gives 1. The bound 1e-6 used below stands for about
    // 0.16 degrees. The clamp keeps rounding from making the result negative.
    float RotationDistance(const float4& a, const float4& b)
    {
        const float d = std::fabs(Dot4(a, b));
        return 1.0f - (d > 1.0f ? 1.0f : d);
    }

    // Angle in radians, whatever the vectors' lengths. A vector of no length gives NaN, and NaN
    // fails the less-than checks instead of slipping through.
    float Angle(const float4& a, const float4& b)
    {
        const float c = Dot3(a, b) / (Length3(a) * Length3(b));
        return std::acos(c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c));
    }

    // A humanoid in a random but repeatable pose, with local and global pose in step as the
    // solvers require. The fixed seed gives cases built with the same options the same start.
    struct PosedRig
    {
        explicit PosedRig(const HumanoidOptions& options = HumanoidOptions(), uint32_t seed = 9) : rig(options)
        {
            local = rig.NewPose();
            global = rig.NewPose();
            scratch = rig.NewPose();
            std::mt19937 random(seed);
            RandomHumanPose(random, pose, 0.4f);
            HumanPose work;
            SkeletonPoseFromHumanPose(rig.GetHuman(), pose, nullptr, IdentityXform(), work, *local, *global);
            // The solvers read positions from the global pose, so it is rebuilt from the finished
            // local one.
            PoseLocalToGlobal(rig.GetSkeleton(), *local, *global);
        }
        float4 Position(int32_t bone) const { return Point(global->m_X[rig.Node(bone)].t); }
        // To be called after a solver and before Position, since the solvers leave parts of the
        // global pose behind the local one.
        void Refresh() { PoseLocalToGlobal(rig.GetSkeleton(), *local, *global); }
        HumanoidRig rig;
        HumanPose pose;
        SkeletonPose* local;
        SkeletonPose* global;
        SkeletonPose* scratch;
    };

    float LimbLength(const PosedRig& r, const HumanGoalChain& chain)
    {
        return Length3(Sub(r.Position(chain.m_Middle), r.Position(chain.m_Top))) + Length3(Sub(r.Position(chain.m_End), r.Position(chain.m_Middle)));
    }

    // Straight down a three-node chain under a root, with no axes: A at 0, B at (1, h), C at (2, 0).
    struct ThreeNodes
    {
        // Positions are set in the global pose and the local ones derived, so node 3 ends up at
        // (1, -h) relative to node 2. Both bones are sqrt(1 + h^2) long.
        explicit ThreeNodes(float h)
        {
            skeleton = CreateSkeleton(4, 0, allocator);
            for (int i = 1; i < 4; ++i)
                skeleton->m_Node[i].m_ParentId = i - 1;
            global = AllocateSkeletonPose(*skeleton, allocator);
            local = AllocateSkeletonPose(*skeleton, allocator);
            global->m_X[2].t = float3{1, h, 0, 0};
            global->m_X[3].t = float3{2, 0, 0, 0};
            PoseGlobalToLocal(*skeleton, *global, *local);
        }
        PoisoningAllocator allocator;
        Skeleton* skeleton;
        SkeletonPose* global;
        SkeletonPose* local;
    };
}

TEST(HumanIK, LimbsReachGoalsWithinReachAndPointAtOthers)
{
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        // Goal distances in limb lengths; the first three can be reached, 3.0 cannot.
        for (float reach : {0.5f, 0.8f, 0.95f, 3.0f})
        {
            // Built anew for each case because the solver overwrites the pose.
            PosedRig r;
            const HumanGoalChain& chain = GetGoalChain(g);
            const int32_t t = r.rig.Node(chain.m_Top), m = r.rig.Node(chain.m_Middle), e = r.rig.Node(chain.m_End);
            const float length = LimbLength(r, chain);
            const float4 A = r.Position(chain.m_Top);
            const float4 direction = Normalize(float4{0.3f, -0.8f, 0.4f, 0});
            HumanGoal goal;
            goal.m_X.t = ToFloat3(Add(A, Scale(direction, reach * length)));
            HumanLimbIK(&r.rig.GetSkeleton(), t, m, e, goal, 1.0f, *r.local, *r.global);
            r.Refresh();
            const float4 C = r.Position(chain.m_End);
            if (reach < 1.0f)
            {
                EXPECT_LT(Length3(Vector(Sub(C, Point(goal.m_X.t)))), 1e-4f * length) << g << " " << reach;
                continue;
            }
            // Out of reach: straight, and pointing at the goal.
            const float4 B = r.Position(chain.m_Middle);
            // For a goal too far away the solver clamps the cosine of the joint angle to -1, which
            // straightens the limb. The bound is wider than the next one: near zero the arc cosine
            // magnifies rounding.
            EXPECT_LT(Angle(Sub(B, A), Sub(C, B)), 2e-3f) << g;
            EXPECT_LT(Angle(Sub(C, A), direction), 1e-4f) << g;
        }
    }
}

TEST(HumanIK, WeightZeroRestoresTheLimb)
{
    PosedRig r;
    const HumanGoalChain& chain = GetGoalChain(kRightHandGoal);
    const int32_t t = r.rig.Node(chain.m_Top), m = r.rig.Node(chain.m_Middle), e = r.rig.Node(chain.m_End);
    const float4 top = r.local->m_X[t].q, middle = r.local->m_X[m].q;
    HumanGoal goal;
    goal.m_X.t = float3{0.2f, 1.2f, 0.3f, 0};
    // The solver still runs in full at weight 0 and then blends back to the kept rotations. They
    // pass through a normalisation, hence a comparison by distance and not by bytes.
    HumanLimbIK(&r.rig.GetSkeleton(), t, m, e, goal, 0.0f, *r.local, *r.global);
    EXPECT_LT(RotationDistance(top, r.local->m_X[t].q), 1e-6f);
    EXPECT_LT(RotationDistance(middle, r.local->m_X[m].q), 1e-6f);
    // Half weight lands between.
    HumanLimbIK(&r.rig.GetSkeleton(), t, m, e, goal, 0.5f, *r.local, *r.global);
    // At half weight just 0.0625 of the old top rotation is mixed in, so a clear turn must remain.
    EXPECT_GT(RotationDistance(top, r.local->m_X[t].q), 1e-5f);
}

TEST(HumanIK, TheHintActsFullyPartlyOrNotAtAll)
{
    // |b| = 1.5 t: the vector part of the turn is halved. h solves h = 0.15 sqrt(1 + h^2).
    const float h15 = std::sqrt(0.0225f / 0.9775f);
    struct Case
    {
        const char* name;
        float h;
        float4 hint;
        float weight;
        float4 expected;
    };
    const float4 identity{0, 0, 0, 1};
    // The limb axis is x and the joint leans towards +y. The hint (1, 0, 1) lies towards +z from
    // the axis, so the full turn is 90 degrees about x, or (1, 0, 0, 1) before normalising. The
    // threshold t is 0.05 of the limb, 0.1 sqrt(1 + h^2): at h = 0.5 that is 0.112, and the joint
    // is well past 2t. At h = 0.05 it is 0.1001 and the hint is ignored.
    const Case cases[] = {
        {"full: |b| above 2t", 0.5f, {1, 0, 1, 0}, 1.0f, Normalize(float4{1, 0, 0, 1})},
        {"half: |b| = 1.5 t", h15, {1, 0, 1, 0}, 1.0f, Normalize(float4{0.5f, 0, 0, 1})},
        {"half of half by the weight", h15, {1, 0, 1, 0}, 0.5f, Normalize(float4{0.25f, 0, 0, 1})},
        {"straight limb", 0.0f, {1, 0, 1, 0}, 1.0f, identity},
        {"nearly straight: |b| below t", 0.05f, {1, 0, 1, 0}, 1.0f, identity},
        {"hint on the limb axis", 0.5f, {1.5f, 0, 0, 0}, 1.0f, identity},
        {"hint on the bend already", 0.5f, {1, 2, 0, 0}, 1.0f, identity},
    };
    for (const Case& c : cases)
    {
        // The chain starts unrotated, so the top's global rotation afterwards is the hint's turn
        // itself.
        ThreeNodes limb(c.h);
        HumanApplyLimbHint(limb.skeleton, 1, 2, 3, c.hint, c.weight, *limb.local, *limb.global, 0.05f);
        const float4 q = limb.global->m_X[1].q;
        EXPECT_LT(RotationDistance(c.expected, q), 1e-6f) << c.name << ": " << q.x << " " << q.y << " " << q.z << " " << q.w;
        // The local transform follows the global one.
        EXPECT_LT(RotationDistance(q, limb.local->m_X[1].q), 1e-6f) << c.name;
    }
    // A hint straight opposite the bend turns the limb half a revolution about its axis.
    ThreeNodes limb(0.5f);
    // Here b = (0, 0.5, 0) and p = (0, -2, 0): their cross product is zero and the scalar part
    // cancels to zero as well. The solver then falls back to the limb axis, which at k = 1 gives
    // (1, 0, 0, 0).
    HumanApplyLimbHint(limb.skeleton, 1, 2, 3, float4{1, -2, 0, 0}, 1.0f, *limb.local, *limb.global, 0.05f);
    EXPECT_LT(RotationDistance(float4{1, 0, 0, 0}, limb.global->m_X[1].q), 1e-6f);
}

TEST(HumanIK, StretchLengthensOnlyTowardsFarGoals)
{
    // Reach is the goal's distance in limb lengths. For stretch 0.05 and reach 0.9 the goal is
    // nearer than 0.95 and nothing changes; at reach 2, s = 1.05 / 0.1 clamps to 1 and the factor
    // stops at 1.05. For stretch 0.1 and reach 1, s is 0.5 and the factor 1.025.
    struct Case
    {
        float stretch, reach, factor;
    };
    // Length of the limb is 2 sqrt(1.25); the factor is 1 + h s^2 with s = (r - (1 - h)) / 2h.
    const Case cases[] = {{0.0f, 1.5f, 1.0f}, {0.05f, 0.9f, 1.0f}, {0.05f, 1.05f, 1.05f}, {0.05f, 2.0f, 1.05f}, {0.1f, 1.0f, 1.025f}};
    for (const Case& c : cases)
    {
        // The stretch multiplies the local positions in place, so a limb used twice would be
        // stretched twice.
        ThreeNodes limb(0.5f);
        const float length = 2.0f * std::sqrt(1.25f);
        const float3 before = limb.local->m_X[3].t;
        // The top sits at the origin, so the goal's x is its distance.
        HumanStretchLimb(limb.skeleton, 1, 2, 3, float4{c.reach * length, 0, 0, 0}, float4{c.stretch, c.stretch, c.stretch, c.stretch}, *limb.local, *limb.global);
        // The results are read from the local pose, as the stretch does not write the global one.
        // The end is checked on x and the middle on y.
        EXPECT_NEAR(c.factor * before.x, limb.local->m_X[3].t.x, 1e-6f) << c.stretch << " " << c.reach;
        EXPECT_NEAR(c.factor * 0.5f, limb.local->m_X[2].t.y, 1e-6f) << c.stretch << " " << c.reach;
    }
}

TEST(HumanIK, ReachByMusclesBendsTowardsTheGoal)
{
    PosedRig r;
    const HumanGoalChain& chain = GetGoalChain(kLeftHandGoal);
    const int32_t t = r.rig.Node(chain.m_Top), m = r.rig.Node(chain.m_Middle), e = r.rig.Node(chain.m_End);
    SkeletonPose* before = r.rig.NewPose();
    PoseCopy(*r.local, *before);
    // A weight of 0 returns before any write, so the poses must agree to the last byte.
    LimbReachByMuscles(&r.rig.GetSkeleton(), t, m, e, r.Position(chain.m_Top), 0.0f, *r.local, *r.global);
    EXPECT_EQ(0, std::memcmp(before->m_X.Get(), r.local->m_X.Get(), sizeof(xform) * before->m_Count));
    // The goal is about 0.37 from the top. Arrival is not tested, because the bend depends on the
    // distance alone; finite rotations and a turned top are what the solver promises here.
    const float4 goal = Add(r.Position(chain.m_Top), float4{-0.2f, -0.3f, 0.1f, 0});
    LimbReachByMuscles(&r.rig.GetSkeleton(), t, m, e, goal, 1.0f, *r.local, *r.global);
    for (int32_t n : {t, m, e})
        EXPECT_TRUE(std::isfinite(r.local->m_X[n].q.w));
    EXPECT_GT(RotationDistance(before->m_X[t].q, r.local->m_X[t].q), 1e-4f);
}

TEST(HumanIK, NothingMovesWithoutWeights)
{
    PosedRig r;
    SkeletonPose* before = r.rig.NewPose();
    PoseCopy(*r.local, *before);
    HumanPose pose;
    pose.m_LookAtPosition = float3{1, 2, 3, 0};
    // Goals away from the limbs make a stage that ran without a weight visible.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.t = float3{0.5f, 0.5f, 0.5f, 0};
    HumanSolveIK(r.rig.GetHuman(), pose, *r.local, *r.global, *r.scratch);
    // Compared by bytes: even a rotation normalised again to nearly the same value would count as
    // a change. It holds because each stage of the pass is entered only for a weight above zero.
    EXPECT_EQ(0, std::memcmp(before->m_X.Get(), r.local->m_X.Get(), sizeof(xform) * before->m_Count));
}

namespace
{
    // Head look direction (-y of its axes frame) and the direction from the head to a target.
    float HeadAngleTo(PosedRig& r, const float4& target)
    {
        // Without the refresh the head's frame would be the one from before the last pass over its
        // parents.
        r.Refresh();
        const int32_t head = r.rig.Node(kHead);
        const float4 frame = HumanGetAxesRotation(r.rig.GetHuman(), head, r.global->m_X[head].q);
        const float4 look = Rotate(frame, float4{0, -1, 0, 0});
        return Angle(look, Vector(Sub(target, Point(r.global->m_X[head].t))));
    }

    // A point two units from the head, the given angle away from where it looks now. The turn is
    // multiplied on the right of the frame and so is about the frame's own z axis; the quaternion
    // takes half the angle.
    float4 TargetOffTheLook(PosedRig& r, float degrees)
    {
        r.Refresh();
        const int32_t head = r.rig.Node(kHead);
        const float4 frame = HumanGetAxesRotation(r.rig.GetHuman(), head, r.global->m_X[head].q);
        const float a = degrees * 0.017453292f;
        const float4 turned = Rotate(Mul(frame, Normalize(float4{0, 0, std::sin(0.5f * a), std::cos(0.5f * a)})), float4{0, -1, 0, 0});
        return Add(Point(r.global->m_X[head].t), Scale(turned, 2.0f));
    }
}

TEST(HumanIK, HeadWeightIsSquaredAndAppliedThreeTimes)
{
    HumanoidOptions options;
    // Without a neck the head does the whole turn. Without eyes the look starts at the head's
    // position, the same point from which HeadAngleTo measures.
    options.neck = options.eyes = false;
    struct Case
    {
        float weight, remaining;
    };
    // A per-pass weight of w^2 leaves (1 - w^2)^3 of a small angle.
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, 0.421875f}, {0.25f, 0.83056641f}};
    for (const Case& c : cases)
    {
        PosedRig r(options);
        const float4 target = TargetOffTheLook(r, 10.0f);
        const float before = HeadAngleTo(r, target);
        HumanPose pose;
        pose.m_LookAtPosition = ToFloat3(target);
        pose.m_LookAtWeight = float4{0, 0, c.weight, 0};
        HumanSolveIK(r.rig.GetHuman(), pose, *r.local, *r.global, *r.scratch);
        // The share of the starting angle that is left. At weight 0.5 each pass closes about a
        // quarter of it, and 0.75 * 0.75 * 0.75 = 0.421875. This is exact only for small angles,
        // since the weight scales the quaternion's vector part and not the angle; hence the 10
        // degrees and the tolerance.
        EXPECT_NEAR(c.remaining, HeadAngleTo(r, target) / before, 0.01f) << c.weight;
    }
}

TEST(HumanIK, TheConeClampPullsTargetsTowardsTheLookDirection)
{
    HumanoidOptions options;
    options.neck = options.eyes = false;
    struct Case
    {
        float clamp;
        float turned;
    };
    // 40 degrees off the look: inside the cone of 90 degrees (clamp 0.5), outside those of 18 and
    // 0 (clamps 0.9 and 1). The pull rotates by the unnormalised quaternion through the general
    // formula, which keeps it mild: 0.8 and 1.0 degrees.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.9f, 0.9803f}, {1.0f, 0.9753f}};
    for (const Case& c : cases)
    {
        PosedRig r(options);
        // At clamp 0.5 the cosine of half the cone is 0.7071, below cos 20 = 0.9397 for this
        // target, so it is not pulled.
        const float4 target = TargetOffTheLook(r, 40.0f);
        const float before = HeadAngleTo(r, target);
        const int32_t head = r.rig.Node(kHead);
        const float4 headBefore = r.global->m_X[head].q;
        HumanPose pose;
        pose.m_LookAtPosition = ToFloat3(target);
        // The clamp goes into x and the head gets the full weight in z, so the head ends up on the
        // pulled target and its own turn shows where that target lies.
        pose.m_LookAtWeight = float4{c.clamp, 0, 1, 0};
        HumanSolveIK(r.rig.GetHuman(), pose, *r.local, *r.global, *r.scratch);
        r.Refresh();
        // The head's turn as a fraction of the original angle. For clamp 1 the vector part sin 20
        // = 0.342 shrinks to 0.3214 with a scalar part of 1; the general formula then turns by
        // 39.0 degrees, and 39.0 / 40 = 0.975. The minimum keeps rounding from pushing the arc
        // cosine out of its domain.
        const float turned = 2.0f * std::acos(std::min(1.0f, std::fabs(Dot4(headBefore, r.global->m_X[head].q)))) / before;
        EXPECT_NEAR(c.turned, turned, 2e-3f) << c.clamp;
    }
}

TEST(HumanIK, TheSpineTakesItsShareOfTheBodyWeight)
{
    struct Case
    {
        const char* name;
        bool chest, upperChest;
        // Share of the body weight due to the spine: half when a chest follows, all of it
        // otherwise, even if there is an upper chest.
        float spineWeight;
    };
    const Case cases[] = {{"all three", true, true, 0.5f}, {"no upper chest", true, false, 0.5f}, {"no chest", false, true, 1.0f}};
    for (const Case& c : cases)
    {
        HumanoidOptions options;
        options.chest = c.chest;
        options.upperChest = c.upperChest;
        PosedRig r(options);
        const float4 target = TargetOffTheLook(r, 25.0f);
        const Human& human = r.rig.GetHuman();
        const int32_t spine = r.rig.Node(kSpine), head = r.rig.Node(kHead);
        const float4 frame = HumanGetAxesRotation(human, head, r.global->m_X[head].q);
        // Worked out on the untouched pose with the inputs the pass uses for its first turn: the
        // head's position as origin, its axes frame and +y as the axis.
        const float4 expected = ComputeLookAtRotation(Point(r.global->m_X[spine].t), Point(r.global->m_X[head].t), frame, float4{0, 1, 0, 0}, target, float4{c.spineWeight, c.spineWeight, c.spineWeight, c.spineWeight});
        SkeletonPose* before = r.rig.NewPose();
        PoseCopy(*r.local, *before);
        // Copied, because the pass overwrites the global pose.
        const float4 spineBefore = r.global->m_X[spine].q;
        HumanPose pose;
        pose.m_LookAtPosition = ToFloat3(target);
        pose.m_LookAtWeight = float4{0, 1, 0, 0};
        HumanSolveIK(human, pose, *r.local, *r.global, *r.scratch);
        r.Refresh();
        // TurnBone multiplies from the left, so the new rotation times the conjugate of the old
        // one recovers the turn. The spine's parents stay still in this pass, so the difference is
        // the spine's alone.
        EXPECT_LT(RotationDistance(expected, Normalize(Mul(r.global->m_X[spine].q, Conj(spineBefore)))), 1e-6f) << c.name;
        // Which bones turned.
        const int32_t chest = r.rig.Node(kChest), upperChest = r.rig.Node(kUpperChest);
        if (chest >= 0)
            EXPECT_GT(RotationDistance(before->m_X[chest].q, r.local->m_X[chest].q), 1e-6f) << c.name;
        // The upper chest is handled inside the chest's branch; without a chest it must keep its
        // rotation.
        if (upperChest >= 0)
            EXPECT_EQ(c.chest, RotationDistance(before->m_X[upperChest].q, r.local->m_X[upperChest].q) > 1e-6f) << c.name;
        // The head is carried along by the trunk, but with a head weight of 0 its local transform
        // must be the same to the last byte.
        EXPECT_EQ(0, std::memcmp(&before->m_X[head], &r.local->m_X[head], sizeof(xform))) << c.name;
    }
}

TEST(HumanIK, EyesLookAlongTheirAxesFrame)
{
    PosedRig r;
    const float4 target = TargetOffTheLook(r, 15.0f);
    HumanPose pose;
    pose.m_LookAtPosition = ToFloat3(target);
    pose.m_LookAtWeight = float4{0, 0, 0, 1};
    HumanSolveIK(r.rig.GetHuman(), pose, *r.local, *r.global, *r.scratch);
    r.Refresh();
    for (int32_t bone : {kLeftEye, kRightEye})
    {
        const int32_t eye = r.rig.Node(bone);
        const float4 frame = HumanGetAxesRotation(r.rig.GetHuman(), eye, r.global->m_X[eye].q);
        // An eye turns about the very point it looks from, so a single pass at full weight lands
        // on the target.
        EXPECT_LT(Angle(Rotate(frame, float4{1, 0, 0, 0}), Vector(Sub(target, Point(r.global->m_X[eye].t)))), 1e-3f) << HumanBoneName(bone);
    }
}

TEST(HumanIK, GoalPositionsOfWeightOneAreReachedThroughThePass)
{
    PosedRig r;
    HumanPose pose;
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        // A third of the way back towards the top of the limb, a little aside.
        const HumanGoalChain& chain = GetGoalChain(g);
        const float4 end = r.Position(chain.m_End);
        // Moving the goal inwards keeps it within reach, and the step aside takes it off the line
        // between top and end, so the limb has to turn as well as bend.
        const float4 goal = Add(Add(end, Scale(Sub(r.Position(chain.m_Top), end), 0.3f)), float4{0.05f, 0, 0.05f, 0});
        pose.m_GoalArray[g].m_X.t = ToFloat3(goal);
        pose.m_GoalArray[g].m_WeightT = 1.0f;
        // The hint comes from the pose before the pass and is applied after the limb is solved. It
        // swings the joint about the top-to-end axis, so the end must still be on the goal.
        pose.m_GoalArray[g].m_HintT = ToFloat3(HumanGetGoalHintPosition(r.rig.GetHuman(), *r.global, int32_t(g)));
        pose.m_GoalArray[g].m_HintWeightT = 1.0f;
    }
    HumanSolveIK(r.rig.GetHuman(), pose, *r.local, *r.global, *r.scratch);
    r.Refresh();
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const float length = LimbLength(r, GetGoalChain(g));
        // The tolerance scales with the limb, measured after the pass and so including any
        // stretch.
        EXPECT_LT(Length3(Vector(Sub(r.Position(GetGoalChain(g).m_End), Point(pose.m_GoalArray[g].m_X.t)))), 1e-4f * length) << g;
    }
}

TEST(HumanIK, ARotationOnlyFootGoalMovesItsTwistToTheLowerLeg)
{
    PosedRig r;
    const Human& human = r.rig.GetHuman();
    const int32_t foot = r.rig.Node(kLeftFoot), lowerLeg = r.rig.Node(kLeftLowerLeg);
    // The goal's rotation is meant in the foot's axes frame, so the starting value is read in that
    // frame too.
    const float4 current = HumanGetAxesRotation(human, foot, r.global->m_X[foot].q);
    // The goal: the foot's goal frame twisted 30 degrees about its own x axis.
    const float4 twist{std::sin(0.2617994f), 0, 0, std::cos(0.2617994f)};
    HumanPose pose;
    // Multiplying on the right twists about the foot's own x axis; 0.2617994 is 15 degrees, half
    // of the 30.
    pose.m_GoalArray[kLeftFootGoal].m_X.q = Normalize(Mul(current, twist));
    pose.m_GoalArray[kLeftFootGoal].m_WeightR = 1.0f;
    const float4 lowerLegBefore = r.local->m_X[lowerLeg].q;
    HumanSolveIK(human, pose, *r.local, *r.global, *r.scratch);
    r.Refresh();
    // Giving twist to the lower leg must not show in the foot's global rotation, which still has
    // to meet the goal.
    EXPECT_LT(RotationDistance(pose.m_GoalArray[kLeftFootGoal].m_X.q, HumanGetAxesRotation(human, foot, r.global->m_X[foot].q)), 1e-5f);
    EXPECT_GT(RotationDistance(lowerLegBefore, r.local->m_X[lowerLeg].q), 1e-4f) << "the lower leg took the twist";
    // What twist is left in the foot is far below the 30 degrees asked.
    const Axes& axes = r.rig.GetSkeleton().m_AxesArray[foot];
    // The foot's local rotation seen in its axes frame; twice the arc tangent of x over w is the
    // twist about x. The bound of 0.1 radians is about 5.7 degrees, against the 0.52 radians of
    // the goal's twist.
    const float4 a = Normalize(Mul(Conj(axes.m_PreQ), Mul(r.local->m_X[foot].q, axes.m_PostQ)));
    EXPECT_LT(std::fabs(2.0f * std::atan(a.x / a.w)), 0.1f);
}

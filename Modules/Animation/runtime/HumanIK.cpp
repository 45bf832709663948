// Limb goal solvers and the look-at and goal pass.
#include "Modules/Animation/runtime/HumanIK.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanMuscles.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanVectorMath.h"
#include "Modules/Animation/runtime/RotationTransfer.h"

#include <cmath>

using namespace HumanMath;

namespace
{
    // Guards the limb solvers before they index anything. The negative test stands before the
    // casts because -1, the mark of an absent bone, would turn into a huge unsigned number. A null
    // skeleton fails first, since the loop reads its count. On false the callers return with the
    // poses untouched.
    bool LimbFits(const Skeleton* skeleton, const SkeletonPose& local, const SkeletonPose& global, std::initializer_list<int32_t> nodes)
    {
        if (skeleton == nullptr)
            return false;
        for (int32_t node : nodes)
        {
            if (node < 0 || uint32_t(node) >= skeleton->m_Count || uint32_t(node) >= local.m_Count || uint32_t(node) >= global.m_Count)
                return false;
        }
        return true;
    }

    float4 Position(const SkeletonPose& pose, int32_t node)
    {
        return Point(pose.m_X[node].t);
    }

    float Clamp01(float value)
    {
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }

    // Blends in a straight line and normalises again. q and -q are the same rotation, so b is
    // first flipped to the side of a: with a = (0, 0, 0, 1) and b = (0, 0, 0, -1), sigma is -1 and
    // the result stays a instead of passing through zero. Weight 0 gives a, weight 1 gives b up to
    // its sign.
    float4 Nlerp(const float4& a, const float4& b, float w)
    {
        const float sigma = SignBitSet(Dot4(a, b)) ? -1.0f : 1.0f;
        return Normalize(Add(a, Scale(Sub(Scale(b, sigma), a), w)));
    }

    // Global rotation turned by r, the local one derived from the parent's global rotation.
    void TurnBone(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node, const float4& r)
    {
        global.m_X[node].q = Normalize(Mul(r, global.m_X[node].q));
        // The local rotation follows from the parent's global one, so the parent must be current.
        // Globals of the bones below stay as they were; callers run PoseLocalToGlobalChain before
        // they read them.
        PoseGlobalToLocalRotationsChain(skeleton, global, local, node, node);
    }

    float4 FromToRotation(const float4& from, const float4& to)
    {
        const float4 r = FromToUnnormalized(from, to);
        // Directions of no length (or turned exactly around) give no turn rather than NaNs.
        if (!(Dot4(r, r) > 1e-20f))
            return Identity();
        return Normalize(r);
    }

    // Inner angle at the middle joint by the law of cosines. Bones of 1 and 1 with a span of 1.414
    // give 90 degrees. A span of 3 gives a cosine of -3.5, clamped to -1, so a goal out of reach
    // asks for a straight limb. A bone of length zero can yield NaN, which passes both
    // comparisons; HumanLimbIK tests for it.
    float JointAngle(float upper, float lower, float span)
    {
        const float c = (upper * upper + lower * lower - span * span) / (2.0f * upper * lower);
        return BoneArcCos(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c));
    }

    // rotate(q, v) by the general formula, valid for a quaternion that is not of unit length.
    float4 RotateGeneral(const float4& q, const float4& v)
    {
        const float4 u = Vector(q);
        const float4 uv = Cross(u, v);
        return Add(Add(v, Scale(uv, 2.0f * q.w)), Scale(Cross(u, uv), 2.0f));
    }

    float4 All(float value)
    {
        return Make(value, value, value, value);
    }

    // Bundles the caller's poses by reference for the look-at steps, so a turn made through it is
    // visible at once to the code that holds the same poses.
    struct LookAtRig
    {
        const Human& human;
        const Skeleton& skeleton;
        SkeletonPose& local;
        SkeletonPose& global;

        // Gives -1 both for a bone the human lacks and for an index that does not fit the skeleton
        // or either pose; one sign test afterwards is enough.
        int32_t Node(int32_t bone) const
        {
            const int32_t node = human.m_HumanBoneIndex[bone];
            return node >= 0 && uint32_t(node) < skeleton.m_Count && uint32_t(node) < local.m_Count && uint32_t(node) < global.m_Count ? node : -1;
        }
        // Needs a head node, which HumanSolveIK establishes before the look-at block starts.
        float4 HeadFrame() const
        {
            const int32_t head = Node(kHead);
            return HumanGetAxesRotation(human, head, global.m_X[head].q);
        }
        // Point from which the head looks. The reference pose's two eye positions are averaged,
        // taken as an offset from the head, scaled by its global scale and turned by its global
        // rotation. It therefore follows the head but ignores how the eyes themselves are turned.
        // If either eye is missing, the head's own position serves.
        float4 EyeCentre() const
        {
            const int32_t head = Node(kHead);
            const int32_t left = Node(kLeftEye);
            const int32_t right = Node(kRightEye);
            const SkeletonPose* reference = human.m_SkeletonPose.Get();
            const xform& H = global.m_X[head];
            if (left < 0 || right < 0 || reference == nullptr || uint32_t(left) >= reference->m_Count || uint32_t(right) >= reference->m_Count)
                return Point(H.t);
            const float4 middle = Scale(Add(Point(reference->m_X[left].t), Point(reference->m_X[right].t)), 0.5f);
            return Add(Point(H.t), Vector(Rotate(H.q, MulComponents(middle, Point(H.s)))));
        }
        void Turn(int32_t bone, const float4& origin, const float4& frame, const float4& axis, const float4& target, float weight)
        {
            const int32_t node = Node(bone);
            const float4 r = ComputeLookAtRotation(Position(global, node), origin, frame, axis, target, All(weight));
            TurnBone(skeleton, local, global, node, r);
        }
    };
}

// Writes local positions only; the global pose is const here, so the caller has to recompute it
// before solving the limb.
void HumanStretchLimb(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& goalPosition, const float4& stretch, SkeletonPose& localPose, const SkeletonPose& globalPose)
{
    if (!LimbFits(skeleton, localPose, globalPose, {top, middle, end}))
        return;
    const float4 A = Position(globalPose, top), B = Position(globalPose, middle), C = Position(globalPose, end);
    const float length = Length3(Sub(B, A)) + Length3(Sub(C, B));
    const float r = Length3(Vector(Sub(goalPosition, A))) / length;
    const float h = stretch.x;
    // Written as a negated comparison so that a NaN ratio, from a limb of no length, also returns.
    if (!(1.0f - h < r))
        return;
    // The ease runs from 1 - h to 1 + h limb lengths. With h = 0.1 and r = 1, s = 0.1 / 0.2 = 0.5
    // and f = 1 + 0.1 * 0.25 = 1.025. With h = 0 and r above 1 the quotient is infinite, s clamps
    // to 1 and f remains 1.
    const float s = Clamp01((r - (1.0f - h)) / (2.0f * h));
    const float f = 1.0f + h * s * s;
    // The local position of a node is the bone leading to it, so scaling these two lengthens the
    // upper and lower bone by the same factor and leaves the top in place.
    for (int32_t node : {middle, end})
    {
        float3& t = localPose.m_X[node].t;
        t.x *= f;
        t.y *= f;
        t.z *= f;
    }
}

// Solves in two steps: the middle joint is bent until the top-to-end distance fits the goal, then
// the top swings the end onto it. The goal position is used in full; weight acts by blending the
// solved rotations with those kept at the start. Afterwards the global pose is out of step with
// the blended local one, so callers must refresh it.
void HumanLimbIK(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const HumanGoal& goal, float weight, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    if (!LimbFits(skeleton, localPose, globalPose, {top, middle, end}))
        return;
    const Skeleton& sk = *skeleton;
    const float4 topKept = localPose.m_X[top].q;
    const float4 middleKept = localPose.m_X[middle].q;

    // The middle joint without its side bend and with a tenth less of its main bend.
    const float4 v = NodeRotationToDoF(sk, localPose, middle);
    NodeDoFToRotation(sk, localPose, Make(v.x, 0.0f, 0.9f * v.z, 0.0f), middle);
    PoseLocalToGlobalChain(sk, localPose, globalPose, end, middle);

    const float4 A = Position(globalPose, top), B = Position(globalPose, middle), C = Position(globalPose, end);
    const float4 T = Point(goal.m_X.t);
    const float l = Length3(Sub(B, A)), m = Length3(Sub(C, B));
    // Positive when the joint must close. Bones of 1 and 1 spanning 1.414 stand at 90 degrees; a
    // goal at distance 1 needs 60, so delta is 30 degrees. A positive turn about the normal below
    // carries the lower bone further away from the upper one's direction, which bends the limb by
    // just that much.
    const float delta = JointAngle(l, m, Length3(Sub(C, A))) - JointAngle(l, m, Length3(Vector(Sub(T, A))));
    float4 normal = Cross(Sub(B, A), Sub(C, B));
    // A straight limb bends in the plane of the goal.
    if (!(Dot3(normal, normal) > 1e-20f))
        normal = Cross(Sub(B, A), Vector(Sub(T, A)));
    // No turn is made if even the goal lies on the line of a straight limb, which leaves no plane
    // to bend in, or if delta is NaN; the comparison with itself fails for NaN.
    if (Dot3(normal, normal) > 1e-20f && delta == delta)
    {
        normal = Normalize(Vector(normal));
        float sine, cosine;
        BoneSinCos(0.5f * delta, sine, cosine);
        const float4 G = Make(normal.x * sine, normal.y * sine, normal.z * sine, cosine);
        TurnBone(sk, localPose, globalPose, middle, G);
    }
    localPose.m_X[middle].q = Nlerp(middleKept, localPose.m_X[middle].q, weight);
    // The blend changed the middle's local rotation, so the end has to be placed again before the
    // top is aimed with it.
    PoseLocalToGlobalChain(sk, localPose, globalPose, end, middle);

    const float4 reached = Position(globalPose, end);
    TurnBone(sk, localPose, globalPose, top, FromToRotation(Vector(Sub(reached, A)), Vector(Sub(T, A))));
    // The fourth power makes the top follow early: at weight 0.5 only 0.0625 of the kept rotation
    // is mixed back in. At weight 0 the share is 1 and the kept rotation returns.
    const float rest = 1.0f - weight;
    localPose.m_X[top].q = Nlerp(localPose.m_X[top].q, topKept, rest * rest * rest * rest);
}

void HumanApplyLimbHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& hintPosition, float weight, SkeletonPose& localPose, SkeletonPose& globalPose, float straightFraction)
{
    if (!LimbFits(skeleton, localPose, globalPose, {top, middle, end}))
        return;
    const float4 A = Position(globalPose, top), B = Position(globalPose, middle), C = Position(globalPose, end);
    const float L = Length3(Sub(C, A));
    if (!(L > 0.0f))
        return;
    const float4 a = Scale(Vector(Sub(C, A)), 1.0f / L);
    const float4 ba = Vector(Sub(B, A));
    const float4 ha = Vector(Sub(hintPosition, A));
    // b and p are the parts of the joint's and the hint's offset at right angles to the limb axis.
    // The turn from b to p is about that axis, which runs through top and end, so the end stays
    // where a preceding solve put it.
    const float4 b = Sub(ba, Scale(a, Dot3(ba, a)));
    const float4 p = Sub(ha, Scale(a, Dot3(ha, a)));
    const float bl = Length3(b), pl = Length3(p);
    if (!(bl > 0.0f) || !(pl > 0.0f))
        return;
    // A joint closer to the axis than this has no dependable bend direction and is left alone.
    const float t = (Length3(ba) + Length3(Sub(C, B))) * straightFraction;
    if (!(bl > t))
        return;
    // Fades the hint in between t and 2t: an offset of 1.5t gives 0.5, from 2t on it is 1, so the
    // limb does not jump as it straightens. With t = 0 the first branch is taken and nothing is
    // divided by zero.
    const float k = (bl > 2.0f * t ? 1.0f : (bl - t) / t) * weight;
    const float4 c = Scale(Cross(b, p), k);
    // Unscaled, this is the quaternion from b to p before normalising. Shrinking the vector part
    // by k shortens the turn: at 90 degrees and k = 0.5, half the angle has tangent 0.5, which
    // makes about 53 degrees.
    float4 R = Make(c.x, c.y, c.z, Dot3(b, p) + std::sqrt(Dot3(b, b) * Dot3(p, p)));
    // A hint exactly opposite the joint: the turn about the limb axis, half a revolution at full weight.
    if (!(Dot4(R, R) > 1e-20f))
        R = Make(a.x * k, a.y * k, a.z * k, 1.0f - k);
    globalPose.m_X[top].q = Normalize(Mul(R, globalPose.m_X[top].q));
    PoseGlobalToLocalChain(*skeleton, globalPose, localPose, top, top);
}

// Sets the bend of middle and end from the goal's distance alone, then aims the top. Nothing is
// iterated, so the limb points at the goal without being certain to touch it.
void LimbReachByMuscles(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& goalPosition, float weight, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    if (!(weight > 0.0f) || !LimbFits(skeleton, localPose, globalPose, {top, middle, end}))
        return;
    const Skeleton& sk = *skeleton;
    const int32_t nodes[3] = {top, middle, end};
    float4 kept[3];
    float length = 0.0f;
    const Axes fallback;
    for (int i = 0; i < 3; ++i)
    {
        kept[i] = localPose.m_X[nodes[i]].q;
        // The node indices serve as axes indices, as for the bone tip.
        length += uint32_t(nodes[i]) < sk.m_AxesCount ? sk.m_AxesArray[nodes[i]].m_Length : fallback.m_Length;
    }
    const float4 A = Position(globalPose, top);
    const float d = Length3(Vector(Sub(goalPosition, A)));
    const float s = length > 0.0f ? Clamp01(d / length) : 1.0f;
    // Bend value from -1 at distance zero to 1 at full length. The fourth power keeps it low for
    // long: half the length gives 2 * 0.0625 - 1 = -0.875.
    const float bend = 2.0f * s * s * s * s - 1.0f;
    NodeDoFToRotation(sk, localPose, Make(0.0f, 0.0f, bend, 0.0f), middle);
    NodeDoFToRotation(sk, localPose, Make(0.0f, 0.0f, bend, 0.0f), end);
    PoseLocalToGlobalChain(sk, localPose, globalPose, end, middle);
    // The tip of the end bone is aimed, not its joint, so the refresh above must come first.
    const float4 tip = NodeBoneTip(sk, end, globalPose);
    TurnBone(sk, localPose, globalPose, top, FromToRotation(Vector(Sub(tip, A)), Vector(Sub(goalPosition, A))));
    for (int i = 0; i < 3; ++i)
        localPose.m_X[nodes[i]].q = Nlerp(kept[i], localPose.m_X[nodes[i]].q, weight);
}

// The look direction is the negative of axis. A point at the target's distance along it is carried
// towards the target by turning about the bone's own position, which may differ from origin.
// Weighting the vector part before normalising gives identity at 0 and the full turn at 1; between
// them the angle is only roughly proportional.
float4 ComputeLookAtRotation(const float4& bonePosition, const float4& origin, const float4& frameRotation, const float4& axis, const float4& target, const float4& weight)
{
    const float d = Length3(Vector(Sub(target, origin)));
    const float4 aim = Sub(origin, Rotate(frameRotation, Vector(Scale(axis, d))));
    const float4 r = FromToRotation(Vector(Sub(aim, bonePosition)), Vector(Sub(target, bonePosition)));
    return Normalize(Make(r.x * weight.x, r.y * weight.y, r.z * weight.z, r.w));
}

void SetGoalBoneRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || goal < 0 || goal >= int32_t(kGoalCount))
        return;
    const HumanGoalChain& chain = GetGoalChain(uint32_t(goal));
    const int32_t node = human.m_HumanBoneIndex[chain.m_GoalBone];
    if (!LimbFits(skeleton, local, global, {node}))
        return;
    const int32_t parent = skeleton->m_Node[node].m_ParentId;
    // The parent's global rotation must be current. A root has no parent, so the rotation is taken
    // as its local one.
    const float4 parentRotation = parent >= 0 && uint32_t(parent) < global.m_Count ? global.m_X[parent].q : Identity();
    local.m_X[node].q = Normalize(Mul(Conj(parentRotation), rotation));
    // One pass down to a twentieth of a degree: the goal's twist goes to the forearm or lower leg.
    TransferEndBoneTwist(human, local, scratch, chain.m_Middle, chain.m_End, 0.05f, 1);
}

// Works from the trunk outwards: look-at, then limb positions with their hints, then hand and foot
// rotations. Each stage turns bones that carry those of the next, so the order matters, and the
// chains are recomputed wherever a stage reads what an earlier one moved.
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    const Skeleton& sk = *skeleton;
    LookAtRig rig{human, sk, local, global};
    const float4 w = Make(Clamp01(pose.m_LookAtWeight.x), Clamp01(pose.m_LookAtWeight.y), Clamp01(pose.m_LookAtWeight.z), Clamp01(pose.m_LookAtWeight.w));
    float4 T = Point(pose.m_LookAtPosition);
    const int32_t head = rig.Node(kHead);
    const int32_t spine = rig.Node(kSpine);
    const int32_t chest = rig.Node(kChest);
    const int32_t upperChest = rig.Node(kUpperChest);
    const float4 lookAxis = Make(0.0f, 1.0f, 0.0f, 0.0f);

    if (head >= 0 && spine >= 0)
    {
        if (w.x > 0.0f)
        {
            const float4 o = rig.EyeCentre();
            const float4 E = Vector(Sub(T, o));
            // Current look direction, stretched to the target's distance so that turning it yields
            // a point and not just a direction.
            const float4 f = Rotate(rig.HeadFrame(), Make(0.0f, -Length3(E), 0.0f, 0.0f));
            float4 r = FromToRotation(f, E);
            if (r.w < 0.0f)
                r = Scale(r, -1.0f);
            float sine, c;
            // Cosine of half the permitted cone angle. A clamp of 0.5 permits 90 degrees, so c =
            // cos 45 = 0.7071; a clamp of 1 gives c = 1. With r.w made non-negative above, r.w < c
            // tells that the target lies outside the cone, and c is then above zero for the
            // division.
            BoneSinCos((1.0f - w.x) * 180.0f * 0.017453292f * 0.5f, sine, c);
            if (r.w < c)
            {
                // Pulled towards the cone by a quaternion deliberately left unnormalised.
                const float k = (c - r.w) / c;
                r = Make((1.0f - k) * r.x, (1.0f - k) * r.y, (1.0f - k) * r.z, c + k * (1.0f - c));
            }
            T = Add(o, RotateGeneral(r, f));
            T.w = 0.0f;
        }
        if (w.y > 0.0f)
        {
            // Where a chest follows, the spine takes half the weight and leaves the rest to it;
            // the last bone of the row takes the full weight. An upper chest without a chest is
            // not turned.
            rig.Turn(kSpine, Position(global, head), rig.HeadFrame(), lookAxis, T, chest >= 0 ? 0.5f * w.y : w.y);
            if (chest >= 0)
            {
                // Turning the spine moved the head, whose position and frame aim the next bone.
                PoseLocalToGlobalChain(sk, local, global, head, spine);
                rig.Turn(kChest, Position(global, head), rig.HeadFrame(), lookAxis, T, upperChest >= 0 ? 0.5f * w.y : w.y);
                if (upperChest >= 0)
                {
                    PoseLocalToGlobalChain(sk, local, global, head, chest);
                    rig.Turn(kUpperChest, Position(global, head), rig.HeadFrame(), lookAxis, T, w.y);
                }
            }
        }
        if (w.z > 0.0f)
        {
            PoseLocalToGlobalChain(sk, local, global, head, spine);
            if (rig.Node(kNeck) >= 0)
                rig.Turn(kNeck, rig.EyeCentre(), rig.HeadFrame(), lookAxis, T, 0.5f * w.z);
            // The eye centre moves with the head, so one turn does not settle the aim; the head is
            // refreshed and aimed again after each pass.
            for (int i = 0; i < 3; ++i)
            {
                rig.Turn(kHead, rig.EyeCentre(), rig.HeadFrame(), lookAxis, T, w.z * w.z);
                PoseLocalToGlobalChain(sk, local, global, head, head);
            }
        }
        if (w.w > 0.0f)
        {
            for (int32_t eyeBone : {kLeftEye, kRightEye})
            {
                const int32_t eye = rig.Node(eyeBone);
                if (eye < 0)
                    continue;
                PoseLocalToGlobalChain(sk, local, global, eye, spine);
                const float4 frame = HumanGetAxesRotation(human, eye, global.m_X[eye].q);
                const float4 position = Position(global, eye);
                // The look direction is the negated axis, so -x here makes the eyes look along +x
                // of their frame, where the head uses -y.
                rig.Turn(eyeBone, position, frame, Make(-1.0f, 0.0f, 0.0f, 0.0f), T, w.w);
            }
        }
    }

    const int32_t hips = rig.Node(kHips);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const HumanGoalChain& chain = GetGoalChain(g);
        const int32_t t = rig.Node(chain.m_Top), m = rig.Node(chain.m_Middle), e = rig.Node(chain.m_End);
        if (t < 0 || m < 0 || e < 0)
            continue;
        if (goal.m_WeightT > 0.0f)
        {
            const float u = Clamp01(goal.m_WeightT);
            PoseLocalToGlobalChain(sk, local, global, e, hips);
            const float4 end = Position(global, e);
            // The stretch has no weight of its own, so its goal is moved from the current end by
            // the weight instead. The solver below gets the unmoved goal together with u.
            const float4 target = Add(end, Scale(Vector(Sub(Point(goal.m_X.t), end)), u));
            const float stretch = u * (g == kLeftFootGoal || g == kRightFootGoal ? human.m_LegStretch : human.m_ArmStretch);
            HumanStretchLimb(skeleton, t, m, e, target, All(stretch), local, global);
            // The stretch altered local positions only; without this the solver would measure the
            // old bone lengths.
            PoseLocalToGlobalChain(sk, local, global, e, t);
            HumanLimbIK(skeleton, t, m, e, goal, u, local, global);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            PoseLocalToGlobalChain(sk, local, global, e, t);
            HumanApplyLimbHint(skeleton, t, m, e, Point(goal.m_HintT), Clamp01(goal.m_HintWeightT), local, global, 0.05f);
        }
    }
    // Rotations wait until the limbs are placed, because solving a limb turns the parents of its
    // hand or foot and would carry a rotation set earlier away with it.
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const HumanGoalChain& chain = GetGoalChain(g);
        const int32_t b = rig.Node(chain.m_GoalBone), e = rig.Node(chain.m_End);
        if (!(goal.m_WeightR > 0.0f) || b < 0 || e < 0)
            continue;
        const float u = Clamp01(goal.m_WeightR);
        PoseLocalToGlobalChain(sk, local, global, e, hips);
        // Goal rotations are given in the bone's axes frame, so the blend happens there and the
        // result is converted back to a bone rotation.
        const float4 Y = HumanGetAxesRotation(human, b, global.m_X[b].q);
        float4 q = goal.m_X.q;
        if (Dot4(q, Y) < 0.0f)
            q = Scale(q, -1.0f);
        const float4 R = Normalize(Add(Y, Scale(Sub(q, Y), u)));
        SetGoalBoneRotation(human, HumanGetBoneRotation(human, b, R), int32_t(g), local, global, scratch);
    }
}

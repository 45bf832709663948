// Human pose construction, copies, masks and arithmetic.
#include "Modules/Animation/runtime/HumanPose.h"

#include "Modules/Animation/runtime/AnimationMath.h"

#include <cstring>

namespace
{
    // Resets, copies, mirrors, scales and blends human poses, treating each as a set of parts:
    // muscles, two hands, four goals, the root and the translation DoFs. Masked operations select
    // parts by bit; the masked copy resets unselected parts, while the masked blends leave them
    // alone. A weighted average takes three steps in order: HumanPoseClear, one
    // HumanPoseAccumulate per pose, then HumanPoseFinishAccumulation to make the summed rotations
    // unit length. Apart from HumanPose::Reset, the functions here leave goal weights, goal hints
    // and the look-at fields untouched.
    inline __m128 XYZMask()
    {
        return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    }
    // Takes the first three lanes from xyz and the last from w. The quaternion code uses it to
    // scale the vector part alone, and the translation code to keep the destination's fourth lane.
    inline __m128 SelectXYZ(__m128 xyz, __m128 w)
    {
        const __m128 mask = XYZMask();
        return _mm_or_ps(_mm_and_ps(mask, xyz), _mm_andnot_ps(mask, w));
    }

    void SetIdentity(xform& x)
    {
        x = IdentityXform();
    }

    // Applies op to the root transform and to the four goals' transforms.
    template<class Operation>
    void ForEachTransform(HumanPose& pose, Operation op)
    {
        // The second argument is the part's mask bit, so an operation can tell which transform it
        // was given.
        op(pose.m_RootX, kMaskRootIndex);
        for (uint32_t g = 0; g < kGoalCount; ++g)
            op(pose.m_GoalArray[g].m_X, kMaskGoalStartIndex + g);
    }

    // x mirrored: t (-x, y, z, 0), q (x, -y, -z, w), s as it is.
    inline __m128 MirrorTranslation(const float3& t)
    {
        return _mm_mul_ps(Load(t), _mm_setr_ps(-1.0f, 1.0f, 1.0f, 0.0f));
    }
    // Reflection in the x = 0 plane keeps a turn about x and reverses turns about y and z.
    // Flipping sign bits is exact, so doing it twice restores the input.
    inline __m128 MirrorRotation(const float4& q)
    {
        return _mm_xor_ps(Load(q), SignMask(false, true, true, false));
    }

    // The override blend of one transform: interpolated below weight 1 (rotations in the nearer
    // hemisphere), copied from 1 on.
    void BlendTransform(xform& destination, const xform& source, float weight)
    {
        // Copying from 1 on gives the source exactly and keeps a larger weight from overshooting
        // it.
        if (weight >= 1.0f)
        {
            destination = source;
            return;
        }
        const __m128 w = _mm_set1_ps(weight);
        const __m128 dt = Load(destination.t);
        const __m128 dq = Load(destination.q);
        const __m128 ds = Load(destination.s);
        const __m128 sq = Load(source.q);
        // q and -q are the same rotation, but interpolating towards the farther one would take the
        // long way round. A negative dot product marks that case, and the source is negated.
        const __m128 sq2 = SignBitSet(Dot4Broadcast(sq, dq)) ? _mm_xor_ps(sq, _mm_set1_ps(-0.0f)) : sq;
        Store(_mm_add_ps(dt, _mm_mul_ps(_mm_sub_ps(Load(source.t), dt), w)), destination.t);
        // A straight interpolation between unit quaternions comes out shorter than 1, hence the
        // normalisation.
        Store(QuaternionNormalize(_mm_add_ps(dq, _mm_mul_ps(_mm_sub_ps(sq2, dq), w))), destination.q);
        Store(_mm_add_ps(ds, _mm_mul_ps(_mm_sub_ps(Load(source.s), ds), w)), destination.s);
    }

    // The additive blend of one transform: the weighted source rotation applied after the
    // destination's, its translation taken through the destination's rotation and scale.
    void AddTransform(xform& destination, const xform& source, float weight)
    {
        const __m128 w = _mm_set1_ps(weight);
        const __m128 sq = Load(source.q);
        // Scales the vector part, keeps w and normalises, which scales the tangent of the half
        // angle, not the angle itself. A 90 degree turn at weight 0.5 goes from (0, 0, 0.707,
        // 0.707) to (0, 0, 0.354, 0.707) and comes out as about 53 degrees. Weight 1 gives the
        // source rotation back.
        const __m128 r = QuaternionNormalize(SelectXYZ(_mm_mul_ps(sq, w), sq));
        const __m128 dq = Load(destination.q);
        // Uses the destination's rotation from before this blend, so the offset is in the frame
        // the source was authored against, not the one it produces.
        const __m128 moved = QuaternionRotate(dq, _mm_mul_ps(_mm_mul_ps(Load(source.t), w), Load(destination.s)));
        Store(_mm_add_ps(Load(destination.t), moved), destination.t);
        // The source's scale plays no part, and the destination keeps its own.
        Store(QuaternionMultiply(dq, r), destination.q);
    }

    void BlendValues(float* destination, const float* source, uint32_t count, float weight)
    {
        if (weight >= 1.0f)
        {
            // memmove allows source and destination to be the same array.
            memmove(destination, source, count * sizeof(float));
            return;
        }
        // For example, 2 blended towards 4 at weight 0.25 gives 1.5 + 1 = 2.5.
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = destination[i] * (1.0f - weight) + source[i] * weight;
    }

    // Maps a mask bit to its part and gives that part its neutral value. A goal loses its
    // transform but keeps weights and hints, and a hand loses its DoFs but keeps its grab fields.
    // A bit that matches no range does nothing.
    void ResetPart(HumanPose& pose, uint32_t bit)
    {
        if (bit >= kMaskDoFStartIndex && bit < kMaskGoalStartIndex)
            pose.m_DoFArray[bit - kMaskDoFStartIndex] = 0.0f;
        else if (bit == kMaskLeftHandIndex)
            memset(pose.m_LeftHandPose.m_DoFArray, 0, sizeof(pose.m_LeftHandPose.m_DoFArray));
        else if (bit == kMaskRightHandIndex)
            memset(pose.m_RightHandPose.m_DoFArray, 0, sizeof(pose.m_RightHandPose.m_DoFArray));
        else if (bit >= kMaskGoalStartIndex && bit < kMaskLeftHandIndex)
            SetIdentity(pose.m_GoalArray[bit - kMaskGoalStartIndex].m_X);
        else if (bit == kMaskRootIndex)
            SetIdentity(pose.m_RootX);
        else if (bit >= kMaskTDoFStartIndex && bit < kMaskBitCount)
            pose.m_TDoFArray[bit - kMaskTDoFStartIndex] = float3{0.0f, 0.0f, 0.0f, 0.0f};
    }

    // The ranges have to stay in step with ResetPart, since the masked copy sends each bit to one
    // or the other.
    void CopyPart(HumanPose& destination, const HumanPose& source, uint32_t bit)
    {
        if (bit >= kMaskDoFStartIndex && bit < kMaskGoalStartIndex)
            destination.m_DoFArray[bit - kMaskDoFStartIndex] = source.m_DoFArray[bit - kMaskDoFStartIndex];
        else if (bit == kMaskLeftHandIndex)
            HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
        else if (bit == kMaskRightHandIndex)
            HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
        else if (bit >= kMaskGoalStartIndex && bit < kMaskLeftHandIndex)
            destination.m_GoalArray[bit - kMaskGoalStartIndex].m_X = source.m_GoalArray[bit - kMaskGoalStartIndex].m_X;
        else if (bit == kMaskRootIndex)
            destination.m_RootX = source.m_RootX;
        else if (bit >= kMaskTDoFStartIndex && bit < kMaskBitCount)
            destination.m_TDoFArray[bit - kMaskTDoFStartIndex] = source.m_TDoFArray[bit - kMaskTDoFStartIndex];
    }

    // The parts in the masked copy's order: muscles, left hand, right hand, goals, root, TDoF.
    template<class Operation>
    void ForEachPartInOrder(Operation op)
    {
        for (uint32_t i = 0; i < kMuscleCount; ++i)
            op(kMaskDoFStartIndex + i);
        op(kMaskLeftHandIndex);
        op(kMaskRightHandIndex);
        for (uint32_t g = 0; g < kGoalCount; ++g)
            op(kMaskGoalStartIndex + g);
        op(kMaskRootIndex);
        for (uint32_t t = 0; t < kTDoFCount; ++t)
            op(kMaskTDoFStartIndex + t);
    }

    // Compares whole words, so a mask that also has a bit set beyond the valid ones does not count
    // as full and takes the slower path part by part.
    bool IsFullMask(const HumanPoseMask& mask)
    {
        const HumanPoseMask full = FullHumanPoseMask();
        return mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2;
    }

    template<class T>
    void SwapValues(T& a, T& b)
    {
        T held = a;
        a = b;
        b = held;
    }
}

void HandPose::Reset()
{
    m_GrabX = IdentityXform();
    memset(m_DoFArray, 0, sizeof(m_DoFArray));
    m_Override = 0.0f;
    m_CloseOpen = 0.0f;
    m_InOut = 0.0f;
    m_Grab = 0.0f;
}

// Goals and root become identity transforms here, unlike in HumanPoseClear, which zeroes their
// rotations for summing.
void HumanPose::Reset()
{
    m_RootX = IdentityXform();
    for (HumanGoal& goal : m_GoalArray)
    {
        goal.m_X = IdentityXform();
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = float3{0.0f, 0.0f, 0.0f, 0.0f};
        goal.m_HintWeightT = 0.0f;
    }
    m_LeftHandPose.Reset();
    m_RightHandPose.Reset();
    memset(m_DoFArray, 0, sizeof(m_DoFArray));
    for (float3& tdof : m_TDoFArray)
        tdof = float3{0.0f, 0.0f, 0.0f, 0.0f};
    m_LookAtPosition = float3{0.0f, 0.0f, 0.0f, 0.0f};
    m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
}

HumanPoseMask FullHumanPoseMask()
{
    // Asked for by every layer and mixer of every evaluation: built once, copied after.
    static const HumanPoseMask full = [] {
        HumanPoseMask mask;
        for (uint32_t bit = 0; bit < kMaskBitCount; ++bit)
            mask.Set(bit, true);
        return mask;
    }();
    return full;
}

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalStartIndex + kLeftFootGoal);
}

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalStartIndex + kRightFootGoal);
}

// Copies the finger DoFs alone; the destination keeps its grab transform, override, close-open,
// in-out and grab values. The source comes first here, whereas HumanPoseCopy takes the destination
// first.
void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    memmove(destination.m_DoFArray, source.m_DoFArray, sizeof(destination.m_DoFArray));
}

// With musclesOnly the root and goal transforms stay as they are, but hands and translation DoFs
// are still copied along with the muscles.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (uint32_t g = 0; g < kGoalCount; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    memmove(destination.m_DoFArray, source.m_DoFArray, sizeof(destination.m_DoFArray));
    HandPoseCopy(source.m_LeftHandPose, destination.m_LeftHandPose);
    HandPoseCopy(source.m_RightHandPose, destination.m_RightHandPose);
    memmove(static_cast<void*>(destination.m_TDoFArray), source.m_TDoFArray, sizeof(destination.m_TDoFArray));
}

// Afterwards each listed part holds either the source's value or its neutral one; nothing of the
// destination's earlier value survives in an unselected part.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // The plain copy covers the same parts, so a full mask gets the same result without a test per
    // bit.
    if (IsFullMask(mask))
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    ForEachPartInOrder([&](uint32_t bit) {
        if (mask.Test(bit))
            CopyPart(destination, source, bit);
        else
            ResetPart(destination, bit);
    });
}

// Prepares a pose as an empty sum for HumanPoseAccumulate. Rotations are set to zero, not
// identity, because an identity would count as an extra pose in the sum. Until the accumulation is
// finished they are not valid rotations.
void HumanPoseClear(HumanPose& pose)
{
    memset(pose.m_DoFArray, 0, sizeof(pose.m_DoFArray));
    memset(pose.m_LeftHandPose.m_DoFArray, 0, sizeof(pose.m_LeftHandPose.m_DoFArray));
    memset(pose.m_RightHandPose.m_DoFArray, 0, sizeof(pose.m_RightHandPose.m_DoFArray));
    for (float3& tdof : pose.m_TDoFArray)
        tdof = float3{0.0f, 0.0f, 0.0f, 0.0f};
    ForEachTransform(pose, [](xform& x, uint32_t) {
        x.t = float3{0.0f, 0.0f, 0.0f, 0.0f};
        x.q = float4{0.0f, 0.0f, 0.0f, 0.0f};
        // Accumulation never touches scale, so the 1 set here is what the finished pose ends up
        // with.
        x.s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    });
}

void HumanPoseClearOutsideMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachPartInOrder([&](uint32_t bit) {
        if (!mask.Test(bit))
            ResetPart(pose, bit);
    });
}

// All of these are unit quaternions in x, y, z, w order. The feet share one offset of 120 degrees,
// whereas the hands differ: a half turn on the left and a quarter turn about y on the right.
// Another goal index gets the identity.
float4 GetGoalOrientationOffset(uint32_t goal)
{
    switch (goal)
    {
    case kLeftFootGoal:
    case kRightFootGoal: return float4{0.5f, -0.5f, 0.5f, 0.5f};
    case kLeftHandGoal: return float4{0.707107f, 0.0f, 0.707107f, 0.0f};
    case kRightHandGoal: return float4{0.0f, 0.707107f, 0.0f, 0.707107f};
    default: return float4{0.0f, 0.0f, 0.0f, 1.0f};
    }
}

// Muscles, finger and translation DoFs add up, but transforms are composed, so swapping a and b
// can change the root and the goals.
void HumanPoseAdd(HumanPose& output, const HumanPose& a, const HumanPose& b)
{
    // Slot 0 is the root and slots 1 to 4 are the goals; the three arrays need the same order
    // because the loop pairs them by index.
    const xform* aTransforms[5] = {&a.m_RootX, &a.m_GoalArray[0].m_X, &a.m_GoalArray[1].m_X, &a.m_GoalArray[2].m_X, &a.m_GoalArray[3].m_X};
    const xform* bTransforms[5] = {&b.m_RootX, &b.m_GoalArray[0].m_X, &b.m_GoalArray[1].m_X, &b.m_GoalArray[2].m_X, &b.m_GoalArray[3].m_X};
    xform* outTransforms[5] = {&output.m_RootX, &output.m_GoalArray[0].m_X, &output.m_GoalArray[1].m_X, &output.m_GoalArray[2].m_X, &output.m_GoalArray[3].m_X};
    for (int k = 0; k < 5; ++k)
        *outTransforms[k] = Compose(*aTransforms[k], *bTransforms[k]);
    for (uint32_t i = 0; i < kMuscleCount; ++i)
        output.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        output.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] + b.m_LeftHandPose.m_DoFArray[i];
        output.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] + b.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        Store(_mm_add_ps(Load(a.m_TDoFArray[t]), Load(b.m_TDoFArray[t])), output.m_TDoFArray[t]);
}

// Builds the difference that leads from reference to pose, with transforms expressed in the
// reference's own frame.
void HumanPoseSub(HumanPose& output, const HumanPose& pose, const HumanPose& reference)
{
    const xform* poseTransforms[5] = {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X, &pose.m_GoalArray[2].m_X, &pose.m_GoalArray[3].m_X};
    const xform* referenceTransforms[5] = {&reference.m_RootX, &reference.m_GoalArray[0].m_X, &reference.m_GoalArray[1].m_X, &reference.m_GoalArray[2].m_X, &reference.m_GoalArray[3].m_X};
    xform* outTransforms[5] = {&output.m_RootX, &output.m_GoalArray[0].m_X, &output.m_GoalArray[1].m_X, &output.m_GoalArray[2].m_X, &output.m_GoalArray[3].m_X};
    for (int k = 0; k < 5; ++k)
    {
        // The conjugate is the inverse only for a unit quaternion, so the reference's rotations
        // have to be normalised.
        const __m128 inverse = QuaternionConjugate(Load(referenceTransforms[k]->q));
        // With the reference at x = 1 turned half way round y and the pose at x = 3, the offset of
        // 2 comes out as -2 along x.
        const __m128 t = QuaternionRotate(inverse, _mm_sub_ps(Load(poseTransforms[k]->t), Load(referenceTransforms[k]->t)));
        const __m128 q = QuaternionMultiply(inverse, Load(poseTransforms[k]->q));
        // Both results are computed before either is stored, so output may be the same object as
        // pose or reference.
        Store(t, outTransforms[k]->t);
        Store(q, outTransforms[k]->q);
        outTransforms[k]->s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    }
    for (uint32_t i = 0; i < kMuscleCount; ++i)
        output.m_DoFArray[i] = pose.m_DoFArray[i] - reference.m_DoFArray[i];
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        output.m_LeftHandPose.m_DoFArray[i] = pose.m_LeftHandPose.m_DoFArray[i] - reference.m_LeftHandPose.m_DoFArray[i];
        output.m_RightHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] - reference.m_RightHandPose.m_DoFArray[i];
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        Store(_mm_sub_ps(Load(pose.m_TDoFArray[t]), Load(reference.m_TDoFArray[t])), output.m_TDoFArray[t]);
}

// Scales a pose towards no change, as suits a difference from HumanPoseSub. Scales are written as
// 1 whatever the input holds.
void HumanPoseWeight(HumanPose& output, const HumanPose& input, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    const xform* inTransforms[5] = {&input.m_RootX, &input.m_GoalArray[0].m_X, &input.m_GoalArray[1].m_X, &input.m_GoalArray[2].m_X, &input.m_GoalArray[3].m_X};
    xform* outTransforms[5] = {&output.m_RootX, &output.m_GoalArray[0].m_X, &output.m_GoalArray[1].m_X, &output.m_GoalArray[2].m_X, &output.m_GoalArray[3].m_X};
    for (int k = 0; k < 5; ++k)
    {
        const __m128 q = Load(inTransforms[k]->q);
        Store(_mm_mul_ps(Load(inTransforms[k]->t), w), outTransforms[k]->t);
        // Scales the vector part only, as in AddTransform, so angles do not shrink in strict
        // proportion to the weight.
        Store(QuaternionNormalize(SelectXYZ(_mm_mul_ps(q, w), q)), outTransforms[k]->q);
        outTransforms[k]->s = float3{1.0f, 1.0f, 1.0f, 1.0f};
    }
    for (uint32_t i = 0; i < kMuscleCount; ++i)
        output.m_DoFArray[i] = input.m_DoFArray[i] * weight;
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        output.m_LeftHandPose.m_DoFArray[i] = input.m_LeftHandPose.m_DoFArray[i] * weight;
        output.m_RightHandPose.m_DoFArray[i] = input.m_RightHandPose.m_DoFArray[i] * weight;
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
        Store(_mm_mul_ps(Load(input.m_TDoFArray[t]), w), output.m_TDoFArray[t]);
}

// Swaps the pose's left and right in place. Mirroring a second time brings the pose back, apart
// from rounding and the sign of a goal's quaternion.
void HumanPoseMirror(HumanPose& pose)
{
    // The left-right, twist, tilt and turn muscles of the spine to the head, the eyes' In-Out and
    // the jaw's Left-Right change sign.
    static const uint32_t kNegated[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 18, 20};
    for (uint32_t muscle : kNegated)
        pose.m_DoFArray[muscle] = -pose.m_DoFArray[muscle];
    // Swaps the legs' blocks of eight, 21 to 28 with 29 to 36, without a change of sign.
    for (uint32_t i = 0; i < 8; ++i)
        SwapValues(pose.m_DoFArray[21 + i], pose.m_DoFArray[29 + i]);
    // The arms' blocks have nine muscles, shoulder included: 37 to 45 with 46 to 54.
    for (uint32_t i = 0; i < 9; ++i)
        SwapValues(pose.m_DoFArray[37 + i], pose.m_DoFArray[46 + i]);

    // Goals change sides with their transforms mirrored; weights and hints stay with the slots.
    const __m128 footFactor = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    const __m128 handFactor = _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f);
    for (uint32_t pair = 0; pair < 2; ++pair)
    {
        // Relies on goals being stored as left and right neighbours: pair 0 is goals 0 and 1, the
        // feet, and pair 1 is goals 2 and 3, the hands.
        xform& left = pose.m_GoalArray[2 * pair].m_X;
        xform& right = pose.m_GoalArray[2 * pair + 1].m_X;
        const __m128 factor = pair == 0 ? footFactor : handFactor;
        // left and right refer into the pose, so both are copied before the first write; otherwise
        // the right goal would be built from the already replaced left one.
        const xform heldLeft = left;
        const xform heldRight = right;
        const xform* sources[2] = {&heldRight, &heldLeft};
        xform* targets[2] = {&left, &right};
        for (int k = 0; k < 2; ++k)
        {
            Store(MirrorTranslation(sources[k]->t), targets[k]->t);
            Store(QuaternionNormalize(QuaternionMultiply(MirrorRotation(sources[k]->q), factor)), targets[k]->q);
            targets[k]->s = sources[k]->s;
        }
    }

    // The root has no partner, so it is reflected where it is and gets no extra half turn.
    Store(MirrorTranslation(pose.m_RootX.t), pose.m_RootX.t);
    Store(MirrorRotation(pose.m_RootX.q), pose.m_RootX.q);

    for (uint32_t i = 0; i < kHandDoFCount; ++i)
        SwapValues(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);

    const __m128 tdofMirror = _mm_setr_ps(-1.0f, 1.0f, 1.0f, 0.0f);
    for (float3& tdof : pose.m_TDoFArray)
        Store(_mm_mul_ps(Load(tdof), tdofMirror), tdof);
    // Swaps entries 5 to 8 with 9 to 12 and 13 to 16 with 17 to 20. Entries 0 to 4 have no partner
    // and just had their x negated.
    for (uint32_t i = 0; i < 4; ++i)
    {
        SwapValues(pose.m_TDoFArray[5 + i], pose.m_TDoFArray[9 + i]);
        SwapValues(pose.m_TDoFArray[13 + i], pose.m_TDoFArray[17 + i]);
    }
}

// Adds one weighted pose to a running sum started by HumanPoseClear. Nothing is divided by the
// total weight, so weights that should average have to add up to 1.
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    for (uint32_t i = 0; i < kMuscleCount; ++i)
        accumulator.m_DoFArray[i] += pose.m_DoFArray[i] * weight;
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        accumulator.m_LeftHandPose.m_DoFArray[i] += pose.m_LeftHandPose.m_DoFArray[i] * weight;
        accumulator.m_RightHandPose.m_DoFArray[i] += pose.m_RightHandPose.m_DoFArray[i] * weight;
    }
    const xform* poseTransforms[5] = {&pose.m_RootX, &pose.m_GoalArray[0].m_X, &pose.m_GoalArray[1].m_X, &pose.m_GoalArray[2].m_X, &pose.m_GoalArray[3].m_X};
    xform* accumulated[5] = {&accumulator.m_RootX, &accumulator.m_GoalArray[0].m_X, &accumulator.m_GoalArray[1].m_X, &accumulator.m_GoalArray[2].m_X, &accumulator.m_GoalArray[3].m_X};
    for (int k = 0; k < 5; ++k)
    {
        const __m128 at = Load(accumulated[k]->t);
        Store(SelectXYZ(_mm_add_ps(at, _mm_mul_ps(Load(poseTransforms[k]->t), w)), at), accumulated[k]->t);
        const __m128 aq = Load(accumulated[k]->q);
        const __m128 pq = Load(poseTransforms[k]->q);
        // Negating the weight keeps each rotation in the sum's hemisphere, so that q and -q
        // reinforce instead of cancelling. Onto a cleared sum the dot product is zero, and either
        // sign gives the same rotation.
        const __m128 signedWeight = SignBitSet(Dot4Broadcast(aq, pq)) ? _mm_xor_ps(w, _mm_set1_ps(-0.0f)) : w;
        // The sum is deliberately left without normalisation here, since its length carries the
        // weight gathered so far; normalising early would make later poses count wrongly.
        Store(_mm_add_ps(aq, _mm_mul_ps(signedWeight, pq)), accumulated[k]->q);
    }
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        const __m128 at = Load(accumulator.m_TDoFArray[t]);
        Store(SelectXYZ(_mm_add_ps(at, _mm_mul_ps(Load(pose.m_TDoFArray[t]), w)), at), accumulator.m_TDoFArray[t]);
    }
}

// Turns the summed rotations into unit quaternions; translations, muscles and the other DoFs stay
// as summed.
void HumanPoseFinishAccumulation(HumanPose& accumulator, const float* totalWeight)
{
    // Weight short of 1 is filled up with the identity rotation: a total of 0.75 adds 0.25 to w. A
    // null total counts as 1 and adds nothing, and so does a total above 1 after the clamp.
    float missing = 1.0f - (totalWeight != nullptr ? *totalWeight : 1.0f);
    missing = missing < 0.0f ? 0.0f : (missing > 1.0f ? 1.0f : missing);
    const __m128 identity = _mm_setr_ps(0.0f, 0.0f, 0.0f, missing);
    ForEachTransform(accumulator, [&](xform& x, uint32_t) { Store(QuaternionNormalize(_mm_add_ps(Load(x.q), identity)), x.q); });
}

// Moves the selected parts towards the source and leaves the others as they are. Weights from 1 on
// act as a plain copy of those parts.
void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    // A weight that is not a number does nothing either.
    if (!(weight > 0.0f))
        return;
    for (uint32_t i = 0; i < kMuscleCount; ++i)
    {
        if (mask.Test(kMaskDoFStartIndex + i))
            BlendValues(&destination.m_DoFArray[i], &source.m_DoFArray[i], 1, weight);
    }
    if (mask.Test(kMaskLeftHandIndex))
        BlendValues(destination.m_LeftHandPose.m_DoFArray, source.m_LeftHandPose.m_DoFArray, kHandDoFCount, weight);
    if (mask.Test(kMaskRightHandIndex))
        BlendValues(destination.m_RightHandPose.m_DoFArray, source.m_RightHandPose.m_DoFArray, kHandDoFCount, weight);
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        if (mask.Test(kMaskGoalStartIndex + g))
            BlendTransform(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X, weight);
    }
    if (mask.Test(kMaskRootIndex))
        BlendTransform(destination.m_RootX, source.m_RootX, weight);
    const __m128 w = _mm_set1_ps(weight);
    const __m128 keep = _mm_set1_ps(1.0f - weight);
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        if (!mask.Test(kMaskTDoFStartIndex + t))
            continue;
        if (weight >= 1.0f)
            destination.m_TDoFArray[t] = source.m_TDoFArray[t];
        else
            Store(_mm_add_ps(_mm_mul_ps(keep, Load(destination.m_TDoFArray[t])), _mm_mul_ps(w, Load(source.m_TDoFArray[t]))), destination.m_TDoFArray[t]);
    }
}

// Layers a difference pose onto the selected parts. Unlike the override blend, a weight above 1 is
// not capped, so at weight 2 a muscle difference of 0.1 adds 0.2.
void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    for (uint32_t i = 0; i < kMuscleCount; ++i)
    {
        if (mask.Test(kMaskDoFStartIndex + i))
            destination.m_DoFArray[i] += source.m_DoFArray[i] * weight;
    }
    const HandPose* sourceHands[2] = {&source.m_LeftHandPose, &source.m_RightHandPose};
    HandPose* destinationHands[2] = {&destination.m_LeftHandPose, &destination.m_RightHandPose};
    for (int hand = 0; hand < 2; ++hand)
    {
        // Needs the right hand's bit to come directly after the left hand's.
        if (!mask.Test(kMaskLeftHandIndex + hand))
            continue;
        for (uint32_t i = 0; i < kHandDoFCount; ++i)
            destinationHands[hand]->m_DoFArray[i] += sourceHands[hand]->m_DoFArray[i] * weight;
    }
    for (uint32_t g = 0; g < kGoalCount; ++g)
    {
        if (mask.Test(kMaskGoalStartIndex + g))
            AddTransform(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X, weight);
    }
    if (mask.Test(kMaskRootIndex))
        AddTransform(destination.m_RootX, source.m_RootX, weight);
    const __m128 w = _mm_set1_ps(weight);
    for (uint32_t t = 0; t < kTDoFCount; ++t)
    {
        if (!mask.Test(kMaskTDoFStartIndex + t))
            continue;
        const __m128 d = Load(destination.m_TDoFArray[t]);
        // Adds x, y and z and keeps the destination's fourth lane, which the source's may not
        // alter.
        Store(SelectXYZ(_mm_add_ps(d, _mm_mul_ps(Load(source.m_TDoFArray[t]), w)), d), destination.m_TDoFArray[t]);
    }
}

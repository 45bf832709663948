// Hand tables, hand records and the finger conversions.
#include "Modules/Animation/runtime/HumanHands.h"

#include "Modules/Animation/runtime/BoneDoF.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanSetup.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <new>

namespace
{
    // Maps finger muscles to hand bones and back, and uses those maps to move hand poses into and
    // out of skeleton rotations. Everything rests on two layouts: a hand bone is three times the
    // finger plus the phalanx, and a muscle is four times the finger plus its kind. The name,
    // default and muscle tables all follow these orders, so changing one means changing the
    // others. The operations take an array of 15 skeleton nodes in hand bone order, where a
    // negative node marks an unmapped bone that is passed over. Axes have to be set up or copied
    // into the skeleton before muscles are converted, since the conversions work through that
    // skeleton.
    const char* const kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    const char* const kPhalanxNames[kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
    const char* const kFingerDoFNames[kFingerDoFCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
    // Position of "Spread" in the kind names; the override uses it to tell spreads from stretches.
    constexpr int32_t kSpreadKind = 1;

    bool IsSkeletonNode(const Skeleton& skeleton, int32_t node)
    {
        return node >= 0 && uint32_t(node) < skeleton.m_Count;
    }
}

// Indexed by three times the finger plus the phalanx, so row 4 is finger 1, phalanx 1: Index
// Intermediate. The rows cannot be reordered on their own.
const HumanBoneAxesDefault kHandBoneAxesDefaults[kHandBoneCount] = {
    // pre-rotation, main axis, lower limits, upper limits, sign, type, direction
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0}, {0, -25, -20}, {0, 25, 20}, {-1, -1, 1, -1}, 1, 0}, // Thumb Proximal
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1, -1}, 1, 0}, // Thumb Intermediate
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1, -1}, 1, 0}, // Thumb Distal
    {{0, 0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, -1, -1, -1}, 1, 0}, // Index Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Index Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Index Distal
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, -1, -1, -1}, 1, 0}, // Middle Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Middle Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Middle Distal
    {{0, -0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, 1, -1, -1}, 1, 0}, // Ring Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Ring Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Ring Distal
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, 1, -1, -1}, 1, 0}, // Little Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Little Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1, -1}, 1, 0}, // Little Distal
};

// Each finger names its first bone twice, because the proximal phalanx carries both a stretch and
// the spread. Muscle 9, for example, is kind 1 of finger 2 and drives bone 6. Must stay the
// inverse of kPhalanxMuscles.
const int32_t kFingerDoFBones[kHandDoFCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};

const int32_t kPhalanxMuscles[kPhalanxCount][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};

const char* GetFingerName(uint32_t finger)
{
    return finger < kFingerCount ? kFingerNames[finger] : nullptr;
}

const char* GetPhalanxName(uint32_t phalanx)
{
    return phalanx < kPhalanxCount ? kPhalanxNames[phalanx] : nullptr;
}

// Takes the kind within a finger, 0 to 3, not a muscle index of the whole hand; muscle 6 would be
// passed as 6 % 4 = 2.
const char* GetFingerDoFName(uint32_t kind)
{
    return kind < kFingerDoFCount ? kFingerDoFNames[kind] : nullptr;
}

const HumanBoneAxesDefault* GetHandBoneAxesDefault(uint32_t handBone)
{
    return handBone < kHandBoneCount ? &kHandBoneAxesDefaults[handBone] : nullptr;
}

int32_t HandBoneFromFingerDoF(uint32_t muscle)
{
    return muscle < kHandDoFCount ? kFingerDoFBones[muscle] : -1;
}

int32_t FingerDoFFromHandBoneAxis(uint32_t handBone, uint32_t axis)
{
    if (handBone >= kHandBoneCount || axis > 2)
        return -1;
    // The columns are stored z first, hence 2 - axis. For bone 4 and axis 2, the phalanx is 1 and
    // the column 0, giving kind 2; finger 1 adds 4, so the result is muscle 6, which
    // kFingerDoFBones maps back to bone 4. The x column is -1 throughout, so no finger muscle
    // turns about x.
    const int32_t kind = kPhalanxMuscles[handBone % kPhalanxCount][2 - axis];
    return kind < 0 ? -1 : kind + int32_t(kFingerDoFCount * (handBone / kPhalanxCount));
}

Hand* CreateHand(AnimationAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Hand), alignof(Hand));
    // The constructor's member defaults mark all 15 bones as unmapped.
    return memory != nullptr ? new (memory) Hand() : nullptr;
}

void DestroyHand(Hand* hand, AnimationAllocator& allocator)
{
    if (hand != nullptr)
        allocator.Deallocate(hand);
}

void HandPoseApplyOverride(const HandPose& source, HandPose& destination)
{
    for (uint32_t d = 0; d < kHandDoFCount; ++d)
    {
        // The constant is added whole and not weighted by the override. With an override of 0.25,
        // a muscle of 0.8 and a close-open of 0.1, the result is 0.75 * 0.8 + 0.1 = 0.7.
        const float constant = d % kFingerDoFCount == uint32_t(kSpreadKind) ? source.m_InOut : source.m_CloseOpen;
        destination.m_DoFArray[d] = (1.0f - source.m_Override) * source.m_DoFArray[d] + constant;
    }
}

// Turns the pose into local rotations bone by bone, leaving the rotations of unmapped bones as
// they were.
void HandApplyMuscles(const int32_t* handBoneNode, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local)
{
    for (uint32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = handBoneNode[bone];
        if (node < 0)
            continue;
        float values[3];
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = FingerDoFFromHandBoneAxis(bone, axis);
            // An axis without a muscle is driven with 0 rather than left out, because the
            // conversion takes all three axes together.
            values[axis] = muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
        }
        NodeDoFToRotation(skeleton, local, float4{values[0], values[1], values[2], 0.0f}, node);
    }
}

// The reverse of HandApplyMuscles, with the offset added to each value read. Muscles of unmapped
// or out-of-range bones are not written, so the caller must have given the pose meaningful values
// beforehand.
void HandReadMuscles(const int32_t* handBoneNode, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose, float offset)
{
    for (uint32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        const int32_t node = handBoneNode[bone];
        if (node < 0 || uint32_t(node) >= local.m_Count)
            continue;
        const float4 v = NodeRotationToDoF(skeleton, local, node);
        const float values[3] = {v.x, v.y, v.z};
        for (uint32_t axis = 0; axis < 3; ++axis)
        {
            const int32_t muscle = FingerDoFFromHandBoneAxis(bone, axis);
            // Values on axes without a muscle are discarded, so a rotation about them does not
            // survive a round trip through the pose.
            if (muscle >= 0)
                pose.m_DoFArray[muscle] = values[axis] + offset;
        }
    }
}

void SetupHandAxes(const int32_t* handBoneNode, const SkeletonPose& global, Skeleton& skeleton, bool useAsIs)
{
    for (uint32_t finger = 0; finger < kFingerCount; ++finger)
    {
        const int32_t* nodes = handBoneNode + kPhalanxCount * finger;
        for (uint32_t phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            // Stays -1 when the finger offers no usable neighbour, as when only one of its
            // phalanges is mapped.
            int32_t reference = -1;
            float factor = 1.0f;
            // The next phalanx where there is one; else the one before, reached backwards. The
            // first phalanx never looks back: its parent is the hand.
            if (phalanx < 2 && nodes[phalanx + 1] >= 0)
                reference = nodes[phalanx + 1];
            else if (phalanx > 0 && nodes[phalanx - 1] >= 0)
                reference = nodes[phalanx - 1], factor = -0.75f;
            // The reference was chosen from the neighbours alone; only now does it matter whether
            // this phalanx is mapped itself.
            const int32_t node = nodes[phalanx];
            if (node >= 0)
                SetupBoneAxes(skeleton, global, kHandBoneAxesDefaults[kPhalanxCount * finger + phalanx], node, reference, useAsIs, factor);
        }
    }
}

void CopyHandAxes(const int32_t* sourceNode, const Skeleton& source, const int32_t* destinationNode, Skeleton& destination)
{
    for (uint32_t bone = 0; bone < kHandBoneCount; ++bone)
    {
        // Unmapped and out-of-range nodes are both rejected here, before either node array is
        // indexed.
        if (!IsSkeletonNode(source, sourceNode[bone]) || !IsSkeletonNode(destination, destinationNode[bone]))
            continue;
        const Axes* from = NodeAxes(source, sourceNode[bone]);
        const int32_t to = destination.m_Node[destinationNode[bone]].m_AxesId;
        // Both nodes must already have axes. The record is overwritten in place and the
        // destination node keeps its own axes index, so no axes are added to a skeleton that lacks
        // them.
        if (from != nullptr && NodeAxes(destination, destinationNode[bone]) != nullptr)
            destination.m_AxesArray[to] = *from;
    }
}

void HandGetFingerLengths(const int32_t* index, const Skeleton& skeleton, float* out)
{
    const Axes fallback;
    for (uint32_t finger = 0; finger < kFingerCount; ++finger)
    {
        // Unmapped phalanges add nothing, so a finger with none mapped comes out as 0. The output
        // array needs room for all five fingers, since each one is written.
        float length = 0.0f;
        for (uint32_t phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            const int32_t i = index[kPhalanxCount * finger + phalanx];
            if (i < 0)
                continue;
            // The node index serves as the axes index; one past the array reads the default axes.
            length += uint32_t(i) < skeleton.m_AxesCount ? skeleton.m_AxesArray[i].m_Length : fallback.m_Length;
        }
        out[finger] = length;
    }
}

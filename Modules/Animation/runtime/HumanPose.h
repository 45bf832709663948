// Human poses: the skeleton-independent state of a humanoid body (root, look-at, four limb goals,
// both hands' finger muscles, the 55 body muscles and the 21 TDoF), the human pose mask that
// selects parts of one, and the operations on them: construction and reset, copies, masked copies
// and clears, goal orientation offsets, composition, difference, weighting, mirroring, weighted
// accumulation and the masked override and additive blends. Every operation reads a member
// before writing it, so the output may be an input.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Modules/Animation/runtime/HumanTables.h"

#include <cstdint>

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    static constexpr size_t kMinimumStreamSize = 64;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    xform m_GrabX;
    float m_DoFArray[kHandDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    static constexpr size_t kMinimumStreamSize = 60;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }

    // Identity grab transform, every muscle and scalar 0.
    void Reset();
};

// Constructed with identity root and goal transforms and every value 0 (look-at, goal weights and
// hints and the hands' grab members start at zero and identity as well).
struct HumanPose
{
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kMuscleCount] = {};
    float3 m_TDoFArray[kTDoFCount];

    static const char* GetTypeString() { return "HumanPose"; }
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr int kVersion = 2;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        const int32_t storedTDoF = TransferStaticArray(m_TDoFArray, "m_TDoFArray", transfer);
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
        {
            if (transfer.IsStoredVersionAtMost(1) && storedTDoF >= 0 && storedTDoF <= 20)
                ConvertVersion1TDoF(uint32_t(storedTDoF));
        }
    }

    // The first layout had eight translation entries where the current one spreads them out:
    // entries past the stored ones up to 20 become zero, then 4, 5, 6 and 7 also go to 5, 9, 13
    // and 17.
    void ConvertVersion1TDoF(uint32_t storedCount)
    {
        for (uint32_t i = storedCount; i <= 20 && i < kTDoFCount; ++i)
            m_TDoFArray[i] = float3{0, 0, 0, 0};
        const float3 moved[4] = {m_TDoFArray[4], m_TDoFArray[5], m_TDoFArray[6], m_TDoFArray[7]};
        m_TDoFArray[5] = moved[0];
        m_TDoFArray[9] = moved[1];
        m_TDoFArray[13] = moved[2];
        m_TDoFArray[17] = moved[3];
    }

    // Every member: identity transforms, zero values, weights, hints and look-at, reset hands.
    void Reset();
};

// Bit k is bit k % 32 of word k / 32.
inline constexpr uint32_t kMaskRootIndex = 0;
inline constexpr uint32_t kMaskDoFStartIndex = 1;
inline constexpr uint32_t kMaskGoalStartIndex = kMaskDoFStartIndex + kMuscleCount;
inline constexpr uint32_t kMaskLeftHandIndex = kMaskGoalStartIndex + kGoalCount;
inline constexpr uint32_t kMaskRightHandIndex = kMaskLeftHandIndex + 1;
inline constexpr uint32_t kMaskTDoFStartIndex = kMaskRightHandIndex + 1;
inline constexpr uint32_t kMaskBitCount = kMaskTDoFStartIndex + kTDoFCount;
static_assert(kMaskGoalStartIndex == 56 && kMaskTDoFStartIndex == 62 && kMaskBitCount == 83, "the mask's bit assignments");

struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    static const char* GetTypeString() { return "HumanPoseMask"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }

    bool Test(uint32_t bit) const
    {
        const uint32_t word = bit < 32 ? word0 : bit < 64 ? word1 : word2;
        return bit < 96 && ((word >> (bit % 32)) & 1) != 0;
    }
    void Set(uint32_t bit, bool value)
    {
        if (bit >= 96)
            return;
        uint32_t& word = bit < 32 ? word0 : bit < 64 ? word1 : word2;
        const uint32_t flag = 1u << (bit % 32);
        word = value ? (word | flag) : (word & ~flag);
    }
};

HumanPoseMask FullHumanPoseMask();
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

// The 20 finger muscles only.
void HandPoseCopy(const HandPose& source, HandPose& destination);
// Muscles, finger muscles and TDoF; the root and goal transforms too unless musclesOnly.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// The selected parts copied, the others reset (transforms to identity, values to 0).
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// Ready to accumulate into: values 0, root and goal t and q (0, 0, 0, 0), s (1, 1, 1, 1).
void HumanPoseClear(HumanPose& pose);
void HumanPoseClearOutsideMask(HumanPose& pose, const HumanPoseMask& mask);
// The fixed rotation between a goal's stored rotation and the one scripts see.
float4 GetGoalOrientationOffset(uint32_t goal);

void HumanPoseAdd(HumanPose& output, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& output, const HumanPose& pose, const HumanPose& reference);
void HumanPoseWeight(HumanPose& output, const HumanPose& input, float weight);
void HumanPoseMirror(HumanPose& pose);
void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& pose, float weight);
// Fills the weight missing below 1 with the identity rotation; null counts as full weight.
void HumanPoseFinishAccumulation(HumanPose& accumulator, const float* totalWeight);
void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);
void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);

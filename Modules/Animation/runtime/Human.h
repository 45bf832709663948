// The humanoid description of an avatar: its skeleton and reference pose, the mapping of the 25
// body bones onto skeleton nodes, the hands' 15 finger bones each, handles and colliders on
// bones, per-bone masses and the retargeting settings; their stored forms (with the conversion of
// humans stored before "UpperChest" existed), defaults, creation, the folding of absent bones'
// masses into their neighbours and the axes of a bone.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;

struct Hand
{
    // Per finger bone (thumb, index, middle, ring, little; three phalanges each), its skeleton node.
    int32_t m_HandBoneIndex[kHandBoneCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    static const char* GetTypeString() { return "Hand"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticArray(m_HandBoneIndex, "m_HandBoneIndex", transfer);
    }
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "Handle"; }
    static constexpr size_t kMinimumStreamSize = 48;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

// The human's collision volume record ("Collider" in the stored type tree; named apart in code
// from the physics module's Collider component); x has a lower limit, y and z upper limits only.
struct HumanCollider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static const char* GetTypeString() { return "Collider"; }
    static constexpr size_t kMinimumStreamSize = 72;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

inline constexpr int kHumanVersion = 2;

namespace HumanDetail
{
    // Humans stored before version 2 with at most 24 bone indices lack "UpperChest": it is
    // inserted unmapped at its index.
    void InsertUpperChest(int32_t (&boneIndex)[kHumanBoneCount]);
}

// A new human has the defaults of InitHuman.
struct Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasLeftHand;
    bool m_HasRightHand;
    bool m_HasTDoF;

    Human();

    static const char* GetTypeString() { return "Human"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kHumanVersion);
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_LeftHand, "m_LeftHand");
        transfer.Transfer(m_RightHand, "m_RightHand");
        TransferBlobOnly(m_HandlesCount, "m_HandlesCount", transfer);
        TransferBlobArray(m_Handles, m_HandlesCount, "m_Handles", transfer);
        TransferBlobOnly(m_ColliderCount, "m_ColliderCount", transfer);
        TransferBlobArray(m_ColliderArray, m_ColliderCount, "m_ColliderArray", transfer);
        const int32_t storedBones = TransferStaticArray(m_HumanBoneIndex, "m_HumanBoneIndex", transfer);
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
        {
            if (storedBones >= 0 && storedBones < int32_t(kHumanBoneCount) && transfer.IsStoredVersionAtMost(1))
                HumanDetail::InsertUpperChest(m_HumanBoneIndex);
        }
        TransferStaticArray(m_HumanBoneMass, "m_HumanBoneMass", transfer);
        TransferStaticArray(m_ColliderIndex, "m_ColliderIndex", transfer);
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        transfer.Align();
    }
};

// Offset pointers are 4 bytes on every build: the blob sizes of the 4-byte column hold in memory
// on the host as on the product.
static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4, "a hand is 15 indices");
static_assert(sizeof(Handle) == 64 && sizeof(HumanCollider) == 80, "the stored strides of handles and colliders");
static_assert(sizeof(Human) == 416 && alignof(Human) == 16, "a human is 416 bytes, 16-aligned");

// The defaults, in place: identity root, null skeleton, pose and hands, no handles or colliders,
// every bone unmapped, the default masses divided by their sum, scale 1, twists 0.5, stretches
// 0.05, no feet spacing, no hands, no TDoF.
void InitHuman(Human& human);
// A new human with the defaults, pointing at the skeleton and pose given (null stays null), with
// default handle and collider arrays of the given counts. Null without memory.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, AnimationAllocator& allocator);
// Releases the handles, the colliders and the human; the skeleton, pose and hands stay.
void DestroyHuman(Human* human, AnimationAllocator& allocator);
// Moves the masses of absent optional bones onto the bones that stand in for them.
void FoldMissingBoneMasses(Human& human);
// The skeleton's axes of the bone's node, or the default axes when the bone or its axes are absent.
Axes GetHumanBoneAxes(const Human& human, uint32_t bone);

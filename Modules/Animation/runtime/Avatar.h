// The avatar: its read-only constant (skeleton, poses, name ids, the optional human, the maps
// between the human and avatar skeletons, the root-motion bone) with its stored forms, and the
// four per-animator records (input, memory, workspace, output) with their creation and release.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

struct ValueArray;
struct ValueArrayMask;
struct HumanPose;

inline constexpr int kAvatarConstantVersion = 3;

struct AvatarConstant;

namespace AvatarDetail
{
    // The conversions of stored versions 1 (root-motion data derived from the avatar skeleton)
    // and 2 (the reverse human map recomputed).
    void ConvertStoredAvatarConstant(AvatarConstant& constant, bool versionAtMost1, bool versionAtMost2, AnimationAllocator* allocator);
}

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kAvatarConstantVersion);
        transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
        transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        transfer.Transfer(m_DefaultPose, "m_DefaultPose");
        TransferBlobOnly(m_SkeletonNameIDCount, "m_SkeletonNameIDCount", transfer);
        TransferBlobArray(m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray", transfer);
        transfer.Transfer(m_Human, "m_Human");
        TransferBlobOnly(m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount", transfer);
        TransferBlobArray(m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray", transfer);
        TransferBlobOnly(m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexCount", transfer);
        TransferBlobArray(m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray", transfer);
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
        transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
        transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        TransferBlobOnly(m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexCount", transfer);
        TransferBlobArray(m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray", transfer);
        transfer.Align();
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
            AvatarDetail::ConvertStoredAvatarConstant(*this, transfer.IsStoredVersionAtMost(1), transfer.IsStoredVersionAtMost(2), GetTransferAllocator(transfer));
    }
};

// Offset pointers are 4 bytes on both builds, so the record and its blob image are one size.
static_assert(sizeof(AvatarConstant) == 112 && alignof(AvatarConstant) == 16, "the avatar constant's blob layout");
static_assert(offsetof(AvatarConstant, m_RootMotionBoneX) == 48 && offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray) == 108, "the avatar constant's field offsets");

struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    static constexpr size_t kMinimumStreamSize = 140;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AvatarX, "m_AvatarX");
        transfer.Transfer(m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(m_RightFootX, "m_RightFootX");
        transfer.Transfer(m_Pivot, "m_Pivot");
        transfer.Transfer(m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(m_FirstEval, "m_FirstEval");
        transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
        transfer.Align();
    }
};

static_assert(sizeof(AvatarMemory) == 176 && alignof(AvatarMemory) == 16, "the avatar memory's blob layout");
static_assert(offsetof(AvatarMemory, m_PivotWeight) == 160 && offsetof(AvatarMemory, m_SkeletonPoseOutputReady) == 165, "166 bytes used");

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
    bool m_IKOnFeet = false;
};

// A local rotation a script gave one human bone: it replaces the pose's rotation of that avatar
// node after every skeleton pose step until the frame's end clears it.
struct alignas(16) AvatarBoneRotation
{
    float4 m_Rotation;
    int32_t m_Node;
    bool m_Set;
};
// One record per human bone: the body's, then the left and the right hand's.
inline constexpr uint32_t kAvatarBoneRotationCount = kHumanBoneCount + 2 * kHandBoneCount;

struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_BodySkeletonPose = nullptr;
    SkeletonPose* m_BodySkeletonPoseWork = nullptr;
    SkeletonPose* m_BodySkeletonPoseScratch = nullptr;
    xform m_BodyX;
    bool m_IKGoalHints = false;
    bool m_IKPass = false;
    bool m_OutputPending = false;
    // kAvatarBoneRotationCount records for a humanoid, else null.
    AvatarBoneRotation* m_BoneRotations = nullptr;
    bool m_AnyBoneRotation = false;
};

struct AvatarOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr;
    MatrixPose* m_SkeletonMatrixPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseIK = nullptr;
};

// The constant points to the given parts and does not own them: DestroyAvatarConstant returns
// only its three index arrays and the record; the skeletons, poses and human stay with their
// builder. Null without memory.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, AnimationAllocator& allocator);
// Frees the index arrays and the record only (see CreateAvatarConstant).
void DestroyAvatarConstant(AvatarConstant* constant, AnimationAllocator& allocator);

// A humanoid avatar: a human whose skeleton has nodes.
bool AvatarIsHuman(const AvatarConstant& constant);

AvatarInput* CreateAvatarInput(const AvatarConstant& constant, AnimationAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, AnimationAllocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, AnimationAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, AnimationAllocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, AnimationAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, AnimationAllocator& allocator);
// Stores a human bone's local rotation for the avatar node; false without records or for a bone
// or node out of range.
bool SetAvatarBoneRotation(AvatarWorkspace& workspace, uint32_t bone, int32_t node, const float4& rotation);
void ClearAvatarBoneRotations(AvatarWorkspace& workspace);
// The stored rotations onto the pose's nodes (their local rotations).
void ApplyAvatarBoneRotations(const AvatarWorkspace& workspace, SkeletonPose& pose);
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, AnimationAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, AnimationAllocator& allocator);

// First stays true only while every step so far had a delta time of exactly 0 (NaN clears it).
void UpdateFirstEval(AvatarMemory& memory, float deltaTime);

// Blob measures of the records themselves, the pointed data not included.
uint32_t AvatarConstantBlobSize();
uint32_t AvatarMemoryBlobSize();

// "m_Skeleton" and "m_SkeletonPose" of older avatar constants, "m_ID" of older states.
void RegisterAvatarConstantRenames();

// The avatar runtime's part of the Animator's class initialisation (main thread, once): the
// field renames of the stored constants, the humanoid channel tables, and the humanoid lookups
// installed on the clip and the binding cache. The cleanup frees the channel names.
void InitializeAvatarRuntime();
void CleanupAvatarRuntime();

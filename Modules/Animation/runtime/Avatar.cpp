/*
 * Builds and releases the avatar constant and the records an animator keeps over it, and brings
 * constants stored in older forms up to date as they are read. CreateAvatarConstant links the
 * caller's parts and derives the index maps between skeletons; the workspace and output creators
 * then consult that constant to decide which poses to allocate, so a generic avatar gets fewer
 * than a humanoid. A record can come back with null members when memory runs out part way. Bone
 * rotations wait in the workspace between being set, applied and cleared. InitializeAvatarRuntime
 * has to run before older constants are read.
 */
#include "Modules/Animation/runtime/Avatar.h"

#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanoidChannels.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"

#include <new>

namespace
{
    bool HumanHasSkeletonNodes(const Human* human)
    {
        return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
    }

    // count zeroed entries linked into the pointer; the count stays 0 without memory.
    int32_t* LinkIndexArray(OffsetPtr<int32_t>& array, uint32_t& countField, uint32_t count, AnimationAllocator& allocator)
    {
        // Pointer and count are cleared first, so a failed allocation leaves an empty array and
        // not old entries under a wrong count.
        array.Reset();
        countField = 0;
        int32_t* entries = AllocateZeroedElements<int32_t>(count, allocator, 4);
        if (entries == nullptr || !array.Set(entries))
            return nullptr;
        countField = count;
        return entries;
    }

    void FreeIndexArray(OffsetPtr<int32_t>& array, AnimationAllocator& allocator)
    {
        // The count field is not touched, which suits a record that is itself about to be
        // released.
        if (!array.IsNull())
            allocator.Deallocate(array.Get());
        array.Reset();
    }

    HumanPose* NewHumanPose(AnimationAllocator& allocator)
    {
        HumanPose* pose = NewAnimationRecord<HumanPose>(allocator);
        if (pose != nullptr)
            pose->Reset();
        return pose;
    }

    // The clip's lookup and the binding cache's both end in FindHumanoidChannel, so one attribute
    // hash gives the same index in both.
    int32_t FindHumanCurveIndex(uint32_t attributeHash)
    {
        return FindHumanoidChannel(attributeHash);
    }
}

namespace AvatarDetail
{
    void ConvertStoredAvatarConstant(AvatarConstant& constant, bool versionAtMost1, bool versionAtMost2, AnimationAllocator* allocator)
    {
        // Both conversions need new arrays, so without an allocator the constant stays as it was
        // stored.
        if (allocator == nullptr || constant.m_AvatarSkeleton.IsNull())
            return;
        const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
        // Version 1 data passes both version tests and goes through both conversions, this one
        // first.
        if (versionAtMost1 && constant.m_RootMotionBoneIndex != -1)
        {
            // Older avatars carried the root motion on the avatar skeleton itself.
            Skeleton* rootSkeleton = CreateSkeleton(avatarSkeleton.m_Count, avatarSkeleton.m_AxesCount, *allocator);
            // The copy is linked only once it is filled, so a failed copy leaves no half-filled
            // skeleton in the constant.
            if (rootSkeleton != nullptr && CopySkeleton(avatarSkeleton, *rootSkeleton) && constant.m_RootMotionSkeleton.Set(rootSkeleton))
            {
                SkeletonPose* rootPose = AllocateSkeletonPose(*rootSkeleton, *allocator);
                if (rootPose != nullptr && constant.m_RootMotionSkeletonPose.Set(rootPose) && !constant.m_AvatarSkeletonPose.IsNull())
                    PoseCopy(*constant.m_AvatarSkeletonPose, *rootPose);
                // The root-motion skeleton is a node-for-node copy here, so its map is the
                // identity: three nodes give 0, 1, 2.
                int32_t* map = LinkIndexArray(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount, avatarSkeleton.m_Count, *allocator);
                for (uint32_t i = 0; map != nullptr && i < avatarSkeleton.m_Count; ++i)
                    map[i] = int32_t(i);
            }
        }
        const Human* human = constant.m_Human.IsNull() ? nullptr : constant.m_Human.Get();
        if (versionAtMost2 && HumanHasSkeletonNodes(human))
        {
            // The stored reverse map of older avatars is not trusted: it is recomputed from the
            // forward map, which must then cover every human node.
            const Skeleton& humanSkeleton = *human->m_Skeleton;
            int32_t* reverse = LinkIndexArray(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount, avatarSkeleton.m_Count, *allocator);
            // InvertNodeIndexMap is given no length for the forward map, so a map shorter than the
            // human skeleton must not reach it: 20 entries for 25 human nodes take the other
            // branch.
            if (reverse != nullptr && constant.m_HumanSkeletonIndexCount >= humanSkeleton.m_Count)
                InvertNodeIndexMap(reverse, constant.m_HumanSkeletonIndexArray.Get(), humanSkeleton, avatarSkeleton);
            else if (reverse != nullptr)
            {
                // The entries come zeroed and 0 is a valid node, so having no human node must be
                // written as -1.
                for (uint32_t i = 0; i < avatarSkeleton.m_Count; ++i)
                    reverse[i] = -1;
            }
        }
    }
}

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* skeletonPose, SkeletonPose* defaultPose, Human* human, Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, AnimationAllocator& allocator)
{
    AvatarConstant* constant = NewAnimationRecord<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    // A human takes precedence: with one, no root-motion map is built, even when a root-motion
    // bone is given.
    if (human != nullptr)
    {
        if (!human->m_Skeleton.IsNull() && skeleton != nullptr)
        {
            const Skeleton& humanSkeleton = *human->m_Skeleton;
            int32_t* map = LinkIndexArray(constant->m_HumanSkeletonIndexArray, constant->m_HumanSkeletonIndexCount, humanSkeleton.m_Count, allocator);
            if (map != nullptr)
                BuildNodeIndexMap(map, humanSkeleton, *skeleton);
            // This map has one entry per avatar node, the forward map one per human node: 25 human
            // and 60 avatar nodes give arrays of 25 and 60.
            int32_t* reverse = LinkIndexArray(constant->m_HumanSkeletonReverseIndexArray, constant->m_HumanSkeletonReverseIndexCount, skeleton->m_Count, allocator);
            if (reverse != nullptr)
            {
                // Without a forward map its count is 0 as well, and AvatarSkeletonPoseStep returns
                // on that count.
                if (map != nullptr)
                    InvertNodeIndexMap(reverse, map, humanSkeleton, *skeleton);
                else
                    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
                        reverse[i] = -1;
            }
        }
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        int32_t* map = LinkIndexArray(constant->m_RootMotionSkeletonIndexArray, constant->m_RootMotionSkeletonIndexCount, rootMotionSkeleton->m_Count, allocator);
        if (map != nullptr)
            BuildNodeIndexMap(map, *rootMotionSkeleton, *skeleton);
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The array pointers live inside the record, so they must be followed before the record goes.
    FreeIndexArray(constant->m_HumanSkeletonIndexArray, allocator);
    FreeIndexArray(constant->m_HumanSkeletonReverseIndexArray, allocator);
    FreeIndexArray(constant->m_RootMotionSkeletonIndexArray, allocator);
    allocator.Deallocate(constant);
}

// This test decides what the creators below allocate and whether the humanoid steps run; a human
// with an empty skeleton counts as generic.
bool AvatarIsHuman(const AvatarConstant& constant)
{
    return HumanHasSkeletonNodes(constant.m_Human.IsNull() ? nullptr : constant.m_Human.Get());
}

// The constant is not consulted: this record has the same size for every avatar, unlike the
// workspace and output.
AvatarInput* CreateAvatarInput(const AvatarConstant&, AnimationAllocator& allocator)
{
    return NewAnimationRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, AnimationAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, AnimationAllocator& allocator)
{
    return NewAnimationRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, AnimationAllocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, AnimationAllocator& allocator)
{
    AvatarWorkspace* workspace = NewAnimationRecord<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // All three poses are sized by the human skeleton, not the avatar's. For a generic avatar they
    // stay null, as do the bone records, and the humanoid steps return early.
    if (AvatarIsHuman(constant) && !constant.m_AvatarSkeleton.IsNull())
    {
        const Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton;
        workspace->m_BodySkeletonPose = AllocateSkeletonPose(humanSkeleton, allocator);
        workspace->m_BodySkeletonPoseWork = AllocateSkeletonPose(humanSkeleton, allocator);
        workspace->m_BodySkeletonPoseScratch = AllocateSkeletonPose(humanSkeleton, allocator);
        workspace->m_BoneRotations = AllocateZeroedElements<AvatarBoneRotation>(kAvatarBoneRotationCount, allocator);
    }
    return workspace;
}

bool SetAvatarBoneRotation(AvatarWorkspace& workspace, uint32_t bone, int32_t node, const float4& rotation)
{
    // Only a negative node is refused here, as the pose's size is not known yet;
    // ApplyAvatarBoneRotations checks the upper bound.
    if (workspace.m_BoneRotations == nullptr || bone >= kAvatarBoneRotationCount || node < 0)
        return false;
    AvatarBoneRotation& record = workspace.m_BoneRotations[bone];
    record.m_Rotation = rotation;
    record.m_Node = node;
    record.m_Set = true;
    // The flag is raised only after the records are known to exist, which lets the clear and apply
    // functions index them without a null test.
    workspace.m_AnyBoneRotation = true;
    return true;
}

void ClearAvatarBoneRotations(AvatarWorkspace& workspace)
{
    if (!workspace.m_AnyBoneRotation)
        return;
    // Rotation and node keep their old values; m_Set alone decides whether a record counts.
    for (uint32_t i = 0; i < kAvatarBoneRotationCount; ++i)
        workspace.m_BoneRotations[i].m_Set = false;
    workspace.m_AnyBoneRotation = false;
}

void ApplyAvatarBoneRotations(const AvatarWorkspace& workspace, SkeletonPose& pose)
{
    if (!workspace.m_AnyBoneRotation)
        return;
    for (uint32_t i = 0; i < kAvatarBoneRotationCount; ++i)
    {
        const AvatarBoneRotation& record = workspace.m_BoneRotations[i];
        // A node beyond this pose is skipped: node 45 does nothing to a pose of 40 nodes. If two
        // bones name the same node, the later record wins.
        if (record.m_Set && uint32_t(record.m_Node) < pose.m_Count)
            pose.m_X[record.m_Node].q = record.m_Rotation;
    }
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeSkeletonPose(workspace->m_BodySkeletonPoseScratch, allocator);
    FreeSkeletonPose(workspace->m_BodySkeletonPoseWork, allocator);
    FreeSkeletonPose(workspace->m_BodySkeletonPose, allocator);
    if (workspace->m_BoneRotations != nullptr)
        allocator.Deallocate(workspace->m_BoneRotations);
    allocator.Deallocate(workspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, AnimationAllocator& allocator)
{
    AvatarOutput* output = NewAnimationRecord<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const bool human = AvatarIsHuman(constant);
    const bool skeletonHasNodes = !constant.m_AvatarSkeleton.IsNull() && constant.m_AvatarSkeleton->m_Count > 0;
    // With a transform hierarchy a generic avatar gets an empty output and a humanoid the skeleton
    // pose and both human poses. Without one, a generic avatar gets the skeleton and matrix poses,
    // and a humanoid those two and both human poses.
    if (hasTransformHierarchy)
    {
        if (!human)
            return output;
        if (skeletonHasNodes)
            output->m_SkeletonPose = AllocateSkeletonPose(*constant.m_AvatarSkeleton, allocator);
    }
    else
    {
        if (skeletonHasNodes)
        {
            output->m_SkeletonPose = AllocateSkeletonPose(*constant.m_AvatarSkeleton, allocator);
            output->m_SkeletonMatrixPose = AllocateMatrixPose(*constant.m_AvatarSkeleton, allocator);
        }
        if (!human)
            return output;
    }
    output->m_HumanPose = NewHumanPose(allocator);
    output->m_HumanPoseIK = NewHumanPose(allocator);
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    // Values, mask and motion output are not made by CreateAvatarOutput, yet they are released
    // here, so whoever fills them in hands them over and must have used this same allocator.
    FreeValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    FreeSkeletonPose(output->m_SkeletonPose, allocator);
    FreeMatrixPose(output->m_SkeletonMatrixPose, allocator);
    if (output->m_MotionOutput != nullptr)
        allocator.Deallocate(output->m_MotionOutput);
    if (output->m_HumanPoseIK != nullptr)
        allocator.Deallocate(output->m_HumanPoseIK);
    if (output->m_HumanPose != nullptr)
        allocator.Deallocate(output->m_HumanPose);
    allocator.Deallocate(output);
}

void UpdateFirstEval(AvatarMemory& memory, float deltaTime)
{
    // The old value is part of the test, so a later pause cannot bring the flag back: delta times
    // 0, 0.02, 0 give true, false, false. While it is true, the pivot correction and the foot
    // stabilisation are left out.
    memory.m_FirstEval = memory.m_FirstEval && deltaTime == 0.0f;
}

uint32_t AvatarConstantBlobSize()
{
    // A default record has null pointers and zero counts, so nothing beyond the record itself is
    // measured.
    AvatarConstant constant;
    return BlobSizeTransfer::Measure(constant, false);
}

uint32_t AvatarMemoryBlobSize()
{
    AvatarMemory memory;
    return BlobSizeTransfer::Measure(memory, false);
}

void RegisterAvatarConstantRenames()
{
    // The old name comes first, and the rename holds for the named type only, since Human has an
    // m_Skeleton of its own.
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
}

void InitializeAvatarRuntime()
{
    RegisterControllerConstantRenames();
    RegisterAvatarConstantRenames();
    // The tables are set up before the lookups are installed, so no caller can reach a lookup
    // ahead of them.
    InitHumanoidChannelTables();
    AnimationClip::SetHumanCurveIndexFunction(FindHumanCurveIndex);
    BindingCache::SetMuscleIndexFunction(FindHumanoidChannel);
}

void CleanupAvatarRuntime()
{
    // The lookups are taken out before the channel names are freed. The field renames stay
    // registered.
    AnimationClip::SetHumanCurveIndexFunction(nullptr);
    BindingCache::SetMuscleIndexFunction(nullptr);
    FreeHumanoidChannelNames();
}

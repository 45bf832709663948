// Shared by the controller assets fuzz target, its seed test and the assets' tests: the asset a
// first byte picks (animator controller with its constant, avatar mask, override controller), read
// from a stream or through the tree its own build transfer gives, in either byte order; then the
// queries its users make, and the asset written back.
#pragma once

#include "Modules/Animation/avatars/AvatarMask.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/AnimatorOverrideController.h"
#include "Modules/Animation/controllers/ControllerConstantFuzzTargets.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/Skeleton.h"

#include <cstdint>

namespace ControllerAssetsFuzz
{
    // Turns one input into a full round through an asset: RunInput splits the header from the
    // payload and picks the class, and Run reads, queries, writes back and cleans up an instance
    // of it. The Query overloads share one signature so that Run can stay a single template. Read
    // and WriteBack do not depend on the header, which lets tests call them directly with their
    // own bytes. The enumerators are header values, so renumbering them changes what existing
    // inputs mean.
    enum AssetKind : uint8_t
    {
        kAnimatorControllerKind = 0,
        kAvatarMaskKind = 1,
        kOverrideControllerKind = 2,
    };
    // Both flags must stay clear of the kind mask 0x03 and of the high four bits, which RunInput
    // shifts down as the seed.
    inline constexpr uint8_t kBigEndianBit = 0x04;
    inline constexpr uint8_t kTypeTreeBit = 0x08;

    inline uint8_t Header(AssetKind kind, bool big, bool typeTree)
    {
        return uint8_t(kind | (big ? kBigEndianBit : 0) | (typeTree ? kTypeTreeBit : 0));
    }

    // The byte order is a template argument on the stream path but a run-time option on the
    // type-tree path, hence the three branches.
    template<class T>
    void Read(T& asset, const char* typeName, const AnimationTransferTest::Bytes& bytes, bool big, bool typeTree)
    {
        if (typeTree)
        {
            // The tree is built from a separate default asset, so the asset being read is still
            // untouched when the read starts.
            T declared(kMemAnimation);
            TypeTree tree(kMemTypeTree);
            AnimationTransferTest::BuildTree(declared, tree, typeName);
            AnimationTransferTest::ReadTypeTree(asset, tree, bytes, nullptr, big ? uint32_t(kSwapEndianOption) : 0u);
        }
        else if (big)
            AnimationTransferTest::ReadStream<StreamReadTransferSwapped>(asset, bytes, nullptr);
        else
            AnimationTransferTest::ReadStream(asset, bytes, nullptr);
    }

    // Always writes the stream form, whichever way the asset was read. Swapped output takes both
    // the swapped transfer type and the matching option.
    template<class T>
    AnimationTransferTest::Bytes WriteBack(T& asset, bool big)
    {
        if (big)
            return AnimationTransferTest::WriteStream<StreamWriteTransferSwapped>(asset, nullptr, kSwapEndianOption);
        return AnimationTransferTest::WriteStream(asset, nullptr);
    }

    inline void Query(AnimatorController& controller, uint8_t seed)
    {
        controller.OnLoaded();
        // Looks up every key the table holds, then the seed as an id that may or may not be in it.
        for (ControllerStringTable::Element& element : controller.GetStringTable())
            (void)controller.StringFromID(element.key).size();
        (void)controller.StringFromID(seed);
        // A state's behaviours as a user finds them: the indices of its range, each naming a
        // behaviour, both checked against their arrays.
        const StateMachineBehaviourVectorDescription& description = controller.GetStateMachineBehaviourVectorDescription();
        const StateMachineBehaviourList& behaviours = controller.GetStateMachineBehaviours();
        const StateBehaviourRanges& ranges = description.m_StateMachineBehaviourRanges;
        for (size_t r = 0; r < ranges.size(); ++r)
        {
            const StateRange& range = ranges[r].value;
            // The end is summed in 64 bits: a start of 0xFFFFFFFF with a count of 2 would wrap to
            // 1 in 32 bits. The second condition ends the loop at the index array, however large
            // the stored count is.
            for (uint64_t i = range.m_StartIndex; i < uint64_t(range.m_StartIndex) + range.m_Count && i < description.m_StateMachineBehaviourIndices.size(); ++i)
            {
                const uint32_t index = description.m_StateMachineBehaviourIndices[size_t(i)];
                if (index < behaviours.size())
                    (void)behaviours[index].GetInstanceID();
            }
        }
        // An asset may yield no constant, and then there is nothing to exercise.
        if (ControllerConstant* constant = controller.GetControllerConstant(true))
        {
            MemLabelAllocatorAdapter runtime(kMemAnimation);
            ControllerConstantFuzz::Exercise(*constant, runtime, seed);
        }
    }

    // The seed is unnamed because these queries take no id; the parameter is there to match the
    // call in Run.
    inline void Query(AvatarMask& mask, uint8_t)
    {
        mask.OnLoaded();
        for (uint32_t part = 0; part < AvatarMask::kBodyPartCount; ++part)
            (void)mask.GetBodyPartActive(part);
        (void)mask.HasFeetIK();
        (void)mask.GetHumanPoseMask();
        for (int32_t i = 0; i < mask.GetTransformCount(); ++i)
            (void)mask.GetTransformPath(i).size();
        // The allocator is declared outside the condition so that it outlives the mask created
        // from it. A null result is accepted.
        BlobAllocator allocator(kMemAnimation);
        if (SkeletonMask* skeleton = mask.CreateSkeletonMask(allocator))
            (void)skeleton->m_Count;
    }

    inline void Query(AnimatorOverrideController& controller, uint8_t seed)
    {
        controller.OnLoaded();
        (void)controller.GetAnimationClips().size();
        (void)controller.GetOriginalClip(seed);
        (void)controller.GetDependencyClips().size();
        // The lookups finish before the cleanup call, so the list is not changed while it is being
        // walked.
        for (const AnimationClipOverride& entry : controller.GetClipList())
            (void)controller.GetOverrideClip(entry.m_OriginalClip.GetInstanceID());
        controller.CleanupOverrideClipList();
        (void)ResolveBaseController(&controller);
    }

    template<class T>
    void Run(const char* typeName, const AnimationTransferTest::Bytes& bytes, bool big, bool typeTree, uint8_t seed)
    {
        T asset(kMemAnimation);
        Read(asset, typeName, bytes, big, typeTree);
        Query(asset, seed);
        (void)WriteBack(asset, big);
        // The asset lives on the stack, so this function has to make the cleanup call itself,
        // after the last use and before the destructor runs.
        asset.CleanupBeforeDestroy();
    }

    // data[0] is the header, the rest the stored asset.
    inline void RunInput(const uint8_t* data, size_t size)
    {
        // A header without a payload is dropped, and data[0] is not touched before this check.
        if (size < 2)
            return;
        const bool big = (data[0] & kBigEndianBit) != 0;
        const bool typeTree = (data[0] & kTypeTreeBit) != 0;
        // The seed ranges from 0 to 15. A header of 0xA5 gives seed 10, the big-endian flag, the
        // stream read and kind 1, the avatar mask.
        const uint8_t seed = data[0] >> 4;
        const AnimationTransferTest::Bytes bytes(data + 1, data + size);
        switch (data[0] & 0x03)
        {
            case kAvatarMaskKind:
                Run<AvatarMask>("AvatarMask", bytes, big, typeTree, seed);
                break;
            case kOverrideControllerKind:
                Run<AnimatorOverrideController>("AnimatorOverrideController", bytes, big, typeTree, seed);
                break;
            // Takes kind 0 and also the unassigned value 3, so every header byte leads to a run.
            default:
                Run<AnimatorController>("AnimatorController", bytes, big, typeTree, seed);
                break;
        }
    }
}

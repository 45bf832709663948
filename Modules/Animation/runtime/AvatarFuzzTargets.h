// Shared by the AvatarConstant fuzz target and its seed test: the record a first byte picks, the
// reads of its stream and type-tree forms, and what is done with what was read (its blob, its
// stream form, and the per-animator records built over it).
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationConstantFuzzTargets.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanPose.h"

namespace AvatarFuzz
{
    // Byte 0: bit 0 the record (constant or memory), bit 1 the type-tree form (a stored tree
    // precedes the data), bit 7 big-endian data and tree.
    enum : uint8_t
    {
        kMemoryBit = 0x01,
        kTypeTreeBit = 0x02,
        kBigEndianBit = 0x80,
    };

    inline void Use(AvatarConstant& constant, AnimationAllocator& allocator)
    {
        AnimationConstantFuzz::WriteForms(constant, allocator);
        // What the animator builds over a loaded avatar.
        AvatarWorkspace* workspace = CreateAvatarWorkspace(constant, allocator);
        AvatarOutput* output = CreateAvatarOutput(constant, false, allocator);
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        if (!constant.m_AvatarSkeleton.IsNull())
        {
            AvatarConstant* rebuilt = CreateAvatarConstant(constant.m_AvatarSkeleton.Get(), nullptr, nullptr, constant.m_Human.Get(), constant.m_RootMotionSkeleton.Get(), constant.m_RootMotionBoneIndex, constant.m_RootMotionBoneX, allocator);
            DestroyAvatarConstant(rebuilt, allocator);
        }
    }

    inline void Use(AvatarMemory& memory, AnimationAllocator& allocator)
    {
        AnimationConstantFuzz::WriteForms(memory, allocator);
        UpdateFirstEval(memory, 0.0f);
    }

    // Reads the input into a root of the picked record and uses what was read.
    inline void Run(const uint8_t* data, size_t size)
    {
        AnimationConstantFuzz::WithStoredInput(data, size, kTypeTreeBit, kBigEndianBit, [](uint8_t mode, auto& read, BlobAllocator& allocator) {
            auto use = [&](auto* root) {
                read(*root);
                if (!root->m_Data.IsNull())
                    Use(*root->m_Data, allocator);
            };
            if ((mode & kMemoryBit) != 0)
                use(AnimationConstantFuzz::NewRoot<AvatarMemory>(allocator));
            else
                use(AnimationConstantFuzz::NewRoot<AvatarConstant>(allocator));
        });
    }
}

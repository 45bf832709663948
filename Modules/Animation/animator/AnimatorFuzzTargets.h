// Shared by the Animator fuzz target and its seed test: byte 0 picks the type-tree read against the
// Animator's own tree (bit 3) over the stream read; the rest is a stored Animator (little-endian,
// as components are stored for this player), which is read, asked what its users ask and written
// back.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <cstdint>

namespace AnimatorFuzz
{
    inline constexpr uint8_t kTypeTreeBit = 0x08;

    inline void Read(Animator& animator, const AnimationTransferTest::Bytes& bytes, bool typeTree)
    {
        if (typeTree)
        {
            Animator declared(kMemAnimation);
            TypeTree tree(kMemTypeTree);
            AnimationTransferTest::BuildTree(declared, tree, "Animator");
            AnimationTransferTest::ReadTypeTree(animator, tree, bytes, nullptr, 0u);
        }
        else
            AnimationTransferTest::ReadStream(animator, bytes, nullptr);
    }

    inline AnimationTransferTest::Bytes Write(Animator& animator)
    {
        return AnimationTransferTest::WriteStream(animator, nullptr);
    }

    inline void Query(Animator& animator)
    {
        (void)animator.GetCullingMode();
        (void)animator.GetUpdateMode();
        (void)animator.GetRuntimeAnimatorController();
        (void)animator.GetAvatar();
        (void)animator.IsInitialized();
        // Without a game object nothing binds; the neutral answers come back.
        animator.Rebind();
        float value = 0.0f;
        (void)animator.GetFloat(Animator::StringToHash("Speed"), value);
        (void)animator.GetLayerWeight(0);
    }

    inline void RunInput(const uint8_t* data, size_t size)
    {
        if (size < 2)
            return;
        EnsureEngineClassesNumbered();
        const bool typeTree = (data[0] & kTypeTreeBit) != 0;
        const AnimationTransferTest::Bytes bytes(data + 1, data + size);
        Animator animator(kMemAnimation);
        Read(animator, bytes, typeTree);
        Query(animator);
        (void)Write(animator);
    }
}

// Shared by the Animator fuzz target and its seed test: byte 0 picks the type-tree read against the
// record's own tree (bit 3) over the stream read, the AnimationEvent record (bit 4) over the
// Animator and the byte-reversed order (bit 2; an Animator's stream is read little-endian only,
// as components are stored for this player); the rest is the stored record, which is read, asked what its
// users ask and written back.
#pragma once

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <cstdint>
#include <type_traits>

namespace AnimatorFuzz
{
    inline constexpr uint8_t kTypeTreeBit = 0x08;
    inline constexpr uint8_t kSwappedBit = 0x04;
    inline constexpr uint8_t kEventBit = 0x10;

    inline const char* StoredTypeName(const Animator&) { return "Animator"; }
    inline const char* StoredTypeName(const AnimationEvent&) { return AnimationEvent::GetTypeString(); }

    template<class T>
    void Read(T& record, const AnimationTransferTest::Bytes& bytes, bool typeTree, bool swapped = false)
    {
        if (typeTree)
        {
            T declared(kMemAnimation);
            TypeTree tree(kMemTypeTree);
            AnimationTransferTest::BuildTree(declared, tree, StoredTypeName(declared));
            AnimationTransferTest::ReadTypeTree(record, tree, bytes, nullptr, swapped ? uint32_t(kSwapEndianOption) : 0u);
        }
        else if constexpr (!std::is_same_v<T, Animator>)
        {
            if (swapped)
                AnimationTransferTest::ReadStream<StreamReadTransferSwapped>(record, bytes, nullptr);
            else
                AnimationTransferTest::ReadStream(record, bytes, nullptr);
        }
        else
            AnimationTransferTest::ReadStream(record, bytes, nullptr);
    }

    template<class T>
    AnimationTransferTest::Bytes Write(T& record, bool swapped = false)
    {
        if constexpr (!std::is_same_v<T, Animator>)
            if (swapped)
                return AnimationTransferTest::WriteStream<StreamWriteTransferSwapped>(record, nullptr);
        return AnimationTransferTest::WriteStream(record, nullptr);
    }

    // The event record as the fuzzer and its seeds build it (a label-taking constructor, as the
    // Animator has, for the shared read).
    struct EventRecord : AnimationEvent
    {
        explicit EventRecord(MemLabel) {}
    };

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
        const bool swapped = (data[0] & kSwappedBit) != 0;
        const AnimationTransferTest::Bytes bytes(data + 1, data + size);
        if ((data[0] & kEventBit) != 0)
        {
            EventRecord event(kMemAnimation);
            Read(event, bytes, typeTree, swapped);
            (void)event.functionName.size();
            (void)Write(event, swapped);
            return;
        }
        Animator animator(kMemAnimation);
        Read(animator, bytes, typeTree, swapped);
        Query(animator);
        (void)Write(animator);
    }
}

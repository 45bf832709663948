// Shared by the constant fuzz targets and their seed test: the constant types a first byte picks,
// a root that reaches the constant through an offset pointer, and what is done with a constant
// once read (its blob, its stream form, and the operations that walk it).
#pragma once

#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

#include <new>

namespace AnimationConstantFuzz
{
    // The constant a fuzz input reads, by the low bits of its first byte.
    enum ConstantKind : uint8_t
    {
        kSkeletonKind,
        kSkeletonPoseKind,
        kHumanKind,
        kHandKind,
        kHandleKind,
        kColliderKind,
        kAxesKind,
        kValueArrayConstantKind,
        kHumanPoseKind,
        kSkeletonMaskKind,
        kConstantKindCount,
    };

    template<class T>
    struct Root
    {
        OffsetPtr<T> m_Data;
        static const char* GetTypeString() { return "Root"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Data, "m_Data"); }
    };

    // A root in the allocator's memory, where its target lies within reach.
    template<class T>
    Root<T>* NewRoot(AnimationAllocator& allocator)
    {
        return new (allocator.Allocate(sizeof(Root<T>), alignof(Root<T>))) Root<T>();
    }

    inline void CopyBytes(const uint8_t* data, size_t size, dynamic_array<uint8_t>& bytes)
    {
        bytes.resize_uninitialized(size);
        memcpy(bytes.data(), data, size);
    }

    // A root read from the stream form of the bytes, its targets from the allocator.
    template<class Reader, class RootType>
    void ReadStreamRoot(RootType& root, dynamic_array<uint8_t>& bytes, AnimationAllocator& allocator)
    {
        MemoryCacheReader cache(&bytes);
        Reader reader(0, kMemAnimation);
        reader.SetUserData(&allocator);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        root.Transfer(reader);
        reader.GetCachedReader().End();
    }

    // The same through a stored type tree, with the transfer options given.
    template<class RootType>
    void ReadTypeTreeRoot(RootType& root, const TypeTree& tree, dynamic_array<uint8_t>& bytes, uint32_t flags, AnimationAllocator& allocator)
    {
        MemoryCacheReader cache(&bytes);
        TypeTreeReadTransfer transfer;
        transfer.SetUserData(&allocator);
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), flags, kMemAnimation);
        reader.Init(cache, 0, uint32_t(bytes.size()));
        transfer.TransferRoot(root);
        reader.End();
    }

    inline void Exercise(Skeleton& skeleton, AnimationAllocator& allocator)
    {
        SkeletonPose* local = AllocateSkeletonPose(skeleton, allocator);
        SkeletonPose* global = AllocateSkeletonPose(skeleton, allocator);
        if (local == nullptr || global == nullptr)
            return;
        PoseLocalToGlobal(skeleton, *local, *global);
        PoseGlobalToLocal(skeleton, *global, *local);
        if (skeleton.m_Count != 0)
        {
            const int32_t last = int32_t(skeleton.m_Count - 1);
            PoseLocalToGlobalChain(skeleton, *local, *global, last, 0);
            PoseGlobalToLocalRotationsChain(skeleton, *global, *local, last, -1);
            NodeGlobalRotationMirrored(skeleton, *local, last);
            FindAncestorWithID(skeleton, last, skeleton.m_ID[0]);
        }
        Skeleton* copy = CreateSkeleton(skeleton.m_Count, skeleton.m_AxesCount, allocator);
        if (copy != nullptr)
            CopySkeleton(skeleton, *copy);
    }
    inline void Exercise(Human& human, AnimationAllocator& allocator)
    {
        for (uint32_t bone = 0; bone < kHumanBoneCount; ++bone)
            GetHumanBoneAxes(human, bone);
        FoldMissingBoneMasses(human);
        if (Skeleton* skeleton = human.m_Skeleton.Get())
            Exercise(*skeleton, allocator);
    }
    inline void Exercise(ValueArrayConstant& constant, AnimationAllocator& allocator)
    {
        ValueArray* values = AllocateValueArray(constant, allocator);
        ValueArray* output = AllocateValueArray(constant, allocator);
        ValueArrayMask* mask = AllocateValueArrayMask(constant, allocator);
        ValueArrayWeight* weights = AllocateValueArrayWeight(constant, allocator);
        if (values == nullptr || output == nullptr || mask == nullptr || weights == nullptr)
            return;
        mask->Fill(1);
        ValueArrayMask* written = AllocateValueArrayMask(constant, allocator);
        if (written == nullptr)
            return;
        ValueArrayAccumulate(*values, *mask, *output, *written, *weights, 0.5f);
        ValueArrayAccumulateDefault(values, *written, *weights, *output);
        ValueArrayBlend(*values, *output, *mask, 0.25f, false, *values, *written);
        if (constant.m_ValueCount != 0)
            ValueArrayConstant::FindValueIndex(&constant, constant.m_ValueArray[constant.m_ValueCount - 1].m_ID);
    }
    inline void Exercise(HumanPose& pose, AnimationAllocator&)
    {
        HumanPose other = pose;
        HumanPoseMirror(other);
        HumanPoseBlendMasked(other, pose, 0.5f, FullHumanPoseMask());
    }
    template<class T>
    void Exercise(T&, AnimationAllocator&)
    {
    }

    // The blob and the stream form of what was read.
    template<class T>
    void WriteForms(T& constant, AnimationAllocator& allocator)
    {
        ConstantBlobWriter::Output blob(kMemTempAlloc);
        WriteConstantBlob(constant, blob);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        MemoryCacheWriter cache(&stream);
        StreamWriteTransfer writer;
        writer.SetUserData(&allocator);
        writer.GetCachedWriter().Init(cache);
        SerializeTraits<T>::Transfer(constant, writer);
        writer.GetCachedWriter().CompleteWriting();
    }

    // The fuzz input of a stored record: byte 0 holds typeTreeBit when a stored tree precedes the
    // data and bigEndianBit for big-endian data and tree (other bits are the caller's). Calls
    // use(mode, read, allocator), where read(root) reads a root of any record type from the data
    // into the allocator; nothing is called for input too short or a tree that does not read.
    template<class Use>
    void WithStoredInput(const uint8_t* data, size_t size, uint8_t typeTreeBit, uint8_t bigEndianBit, Use use)
    {
        if (size < 2)
            return;
        const uint8_t mode = data[0];
        const bool big = (mode & bigEndianBit) != 0;
        const bool typeTree = (mode & typeTreeBit) != 0;
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        TypeTree tree(kMemTypeTree);
        if (typeTree && !tree.ReadBlob(cursor, end, big))
            return;
        // An empty object leaves the cursor's block null; the readers are what this exercises.
        if (cursor == end)
            return;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        CopyBytes(cursor, size_t(end - cursor), bytes);
        BlobAllocator allocator(kMemAnimation);
        auto read = [&](auto& root) {
            if (typeTree)
                ReadTypeTreeRoot(root, tree, bytes, big ? kSwapEndianOption : kNoTransferOptions, allocator);
            else if (big)
                ReadStreamRoot<StreamReadTransferSwapped>(root, bytes, allocator);
            else
                ReadStreamRoot<StreamReadTransfer>(root, bytes, allocator);
        };
        use(mode, read, allocator);
    }

    // Those forms, and the operations that walk it.
    template<class T>
    void UseConstant(T& constant, AnimationAllocator& allocator)
    {
        WriteForms(constant, allocator);
        Exercise(constant, allocator);
    }

    // Calls read(root) for the root of the kind's constant, then uses the constant.
    template<class Read>
    void WithConstant(uint8_t kind, BlobAllocator& allocator, Read read)
    {
        auto run = [&](auto* root) {
            read(*root);
            if (!root->m_Data.IsNull())
                UseConstant(*root->m_Data, allocator);
        };
        switch (kind % kConstantKindCount)
        {
        case kSkeletonKind: run(NewRoot<Skeleton>(allocator)); break;
        case kSkeletonPoseKind: run(NewRoot<SkeletonPose>(allocator)); break;
        case kHumanKind: run(NewRoot<Human>(allocator)); break;
        case kHandKind: run(NewRoot<Hand>(allocator)); break;
        case kHandleKind: run(NewRoot<Handle>(allocator)); break;
        case kColliderKind: run(NewRoot<HumanCollider>(allocator)); break;
        case kAxesKind: run(NewRoot<Axes>(allocator)); break;
        case kValueArrayConstantKind: run(NewRoot<ValueArrayConstant>(allocator)); break;
        case kHumanPoseKind: run(NewRoot<HumanPose>(allocator)); break;
        case kSkeletonMaskKind: run(NewRoot<SkeletonMask>(allocator)); break;
        default: break;
        }
    }
}

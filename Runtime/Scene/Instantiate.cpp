// Instantiation: clones produced under the object mutex (hierarchies slot array to slot array),
// data copied through one memory stream, references remapped within the clone set, then awoken.
#include "Runtime/Scene/Instantiate.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Scene/TransformSpaceConversions.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <algorithm>

namespace
{
    // Transfer options of cloning: links between game objects and components stay out of the
    // copy; the read and the remapping add the cloning bits.
    constexpr uint32_t kCloneWriteOptions = 0x4000;
    // Repeats 0x4000 from the write options, so that reading expects the same links to be left out
    // as writing did. It shares 0x80 with the remap options, while 0x10000000 is set for reading
    // alone.
    constexpr uint32_t kCloneReadOptions = 0x10004080;
    constexpr uint32_t kCloneRemapOptions = 0x4080;
    // Counts bytes, not entries, and the comparison is strict: with 8-byte pointers 249 entries
    // (1992 bytes) stay on the stack and 250 (2000 bytes) go to the heap.
    constexpr size_t kStackIndexBytes = 2000;

    // Null until a provider is set; script components are then produced without this extra step.
    CloneScriptProvider s_CloneScript = nullptr;

    // Turns references to objects inside the clone set into references to their clones. References
    // to anything else, such as a shared material, keep their ID. The map is borrowed and must
    // already be sorted, since FindClone searches by halving.
    class CloneMapRemapFunctor : public GenerateIDFunctor
    {
    public:
        explicit CloneMapRemapFunctor(const CloneMap& map) : m_Map(map) {}
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            // Zero means not in the set. A null reference, ID 0, therefore comes out as 0 again.
            const int32_t clone = m_Map.FindClone(instanceID);
            return clone != 0 ? clone : instanceID;
        }

    private:
        const CloneMap& m_Map;
    };

    // An index array on the stack while small, otherwise on the heap.
    template<typename T>
    class TempIndexArray
    {
    public:
        // The entries are not initialised; a slot must be written before it is read.
        explicit TempIndexArray(size_t count)
            : m_Data(count * sizeof(T) < kStackIndexBytes ? reinterpret_cast<T*>(m_Stack) : static_cast<T*>(KAVRI_MALLOC(kMemTempAlloc, count * sizeof(T))))
        {
        }
        ~TempIndexArray()
        {
            // The address tells where the array lives, so no separate flag is needed.
            if (m_Data != reinterpret_cast<T*>(m_Stack))
                KAVRI_FREE(kMemTempAlloc, m_Data);
        }
        // A copy would hold a pointer into the other array's stack buffer or free the same heap
        // block twice.
        TempIndexArray(const TempIndexArray&) = delete;
        TempIndexArray& operator=(const TempIndexArray&) = delete;
        T& operator[](size_t index) { return m_Data[index]; }

    private:
        alignas(8) unsigned char m_Stack[kStackIndexBytes];
        T* m_Data;
    };

    // The bytes of one object at a time in 256-byte blocks that stay allocated for the whole clone
    // operation, so that no object's data is copied or moved to grow the stream.
    class MemoryBlockCacheWriter : public CacheWriterBase
    {
    public:
        static constexpr uint32_t kBlockSize = 256;

        explicit MemoryBlockCacheWriter(MemLabel label) : m_Blocks(label), m_Label(label), m_Length(0), m_LockCount(0)
        {
            // Room for 256 block pointers; the blocks themselves are allocated as they are needed.
            m_Blocks.reserve(256);
        }
        ~MemoryBlockCacheWriter() override
        {
            for (size_t i = 0; i < m_Blocks.size(); ++i)
                KAVRI_FREE(m_Label, m_Blocks[i]);
        }
        MemoryBlockCacheWriter(const MemoryBlockCacheWriter&) = delete;
        MemoryBlockCacheWriter& operator=(const MemoryBlockCacheWriter&) = delete;

        // Fixes the length of the object just written. GetFileLength and the reader that uses it
        // depend on this having run.
        bool CompleteWriting(size_t finalSize) override
        {
            Resize(finalSize);
            return true;
        }
        void LockCacheBlock(uint32_t block, uint8_t** blockStart, uint8_t** blockEnd) override
        {
            // Block numbers start at 0, so block 3 needs four blocks. Blocks written earlier keep
            // their address when the list grows.
            EnsureBlocks(size_t(block) + 1);
            ++m_LockCount;
            *blockStart = m_Blocks[block];
            *blockEnd = *blockStart + kBlockSize;
        }
        void UnlockCacheBlock(uint32_t) override { --m_LockCount; }
        uint32_t GetCacheSize() const override { return kBlockSize; }
        EngineString GetPathName() const override { return EngineString("MemoryStream"); }

        uint32_t GetFileLength() const { return m_Length; }
        // Points into the pointer list, which may move when blocks are added, so it is to be
        // fetched after writing is complete.
        uint8_t* const* GetBlocks() const { return m_Blocks.data(); }

    private:
        // The length becomes the size; blocks beyond size / 256 + 1 go, missing ones are made.
        void Resize(size_t size)
        {
            m_Length = static_cast<uint32_t>(size);
            // 600 bytes keep 600 / 256 + 1 = 3 blocks. An exact multiple keeps one more than it
            // fills: 512 bytes also give 3, and an empty object still gives 1.
            const size_t keep = size / kBlockSize + 1;
            while (m_Blocks.size() > keep)
            {
                KAVRI_FREE(m_Label, m_Blocks.back());
                m_Blocks.pop_back();
            }
            EnsureBlocks(keep);
        }
        void EnsureBlocks(size_t count)
        {
            while (m_Blocks.size() < count)
                m_Blocks.push_back(static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
        }

        dynamic_array<uint8_t*> m_Blocks;
        MemLabel m_Label;
        uint32_t m_Length;
        int32_t m_LockCount;
    };

    // The source's streamed data read back into the clone through the shared blocks.
    void CopyThroughBlocks(Object& source, Object& clone, MemoryBlockCacheWriter& writer)
    {
        // The write leaves the source unchanged, and the writer is shared: data of the previous
        // object is overwritten from the first block on.
        StreamWriteTransfer write(kCloneWriteOptions);
        write.GetCachedWriter().Init(writer);
        source.VirtualTransfer(write);
        // Must come before the length is read, because this is what passes the final size on to
        // the writer.
        write.GetCachedWriter().CompleteWriting();

        const uint32_t length = writer.GetFileLength();
        // Reads directly from the writer's blocks without copying them, so the writer may not be
        // used for another object until this read is over.
        BlockListCacheReader blocks(writer.GetBlocks(), length, MemoryBlockCacheWriter::kBlockSize);
        StreamReadTransfer read(kCloneReadOptions, clone.GetMemoryLabel());
        read.GetCachedReader().Init(blocks, 0, length);
        clone.VirtualTransfer(read);
        const bool ranOut = read.GetCachedReader().HasReadOutOfBounds();
        // Reading past the written data means that write and read disagree about the layout. It is
        // reported, and the clone keeps what it has read so far.
        if (read.GetCachedReader().End() > length || ranOut)
            ErrorString("Error while reading serialized data.");
    }

    // The caller holds the object mutex.
    Object* ProduceCloneOf(Object& source)
    {
        // The variant without locking, because the caller already owns the mutex for the whole
        // clone set.
        Object* clone = ProduceObject(&kTypeRecordObject, source.GetType(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
        // Gives the clone its script before the data is copied in, which happens later in
        // CloneObjectCore.
        if (clone != nullptr && s_CloneScript != nullptr && clone->IsDerivedFrom(&kTypeRecordMonoBehaviour))
            s_CloneScript(source, *clone);
        return clone;
    }

    // A transform's tree links are built by the hierarchy clone, not carried by its data.
    struct SavedTransformLinks
    {
        // Accepts null, so that the caller can create it for objects of every kind; saving and
        // restoring then do nothing.
        explicit SavedTransformLinks(Transform* transform) : owner(transform), children(kMemTempAlloc), father(nullptr)
        {
            if (owner == nullptr)
                return;
            // A copy of the list, not a reference: reading the source's data into the clone may
            // overwrite the original.
            children.assign(owner->GetChildren().begin(), owner->GetChildren().end());
            father = owner->GetParent();
        }
        void Restore()
        {
            if (owner == nullptr)
                return;
            // Goes through the internal accessors because the links are simply put back. The
            // hierarchy itself has not changed.
            owner->GetChildrenInternal().assign(children.begin(), children.end());
            owner->SetParentInternal(father);
        }

        Transform* owner;
        dynamic_array<Transform*> children;
        Transform* father;
    };

    // Turns Thing into Thing(Clone), and cloning that clone gives Thing(Clone)(Clone). Null is
    // accepted because producing the clone may have failed.
    void RenameClone(Object* clone)
    {
        if (clone == nullptr)
            return;
        EngineString name(clone->GetName(), kMemTempAlloc);
        name += "(Clone)";
        clone->SetName(name.c_str());
    }

    // Informs two audiences: the systems that watch the hierarchy, if there is a dispatcher and
    // the parent is part of a hierarchy, and then the components on the parent through a message.
    void NotifyChildrenChanged(Transform& parent)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch(); dispatch != nullptr && parent.GetHierarchy() != nullptr)
            dispatch->NotifyAncestors(parent.GetHierarchy(), parent.GetSlot(), kHierarchyChangeChildrenChanged);
        MessageData data = {nullptr, 0, 0};
        parent.SendMessage(kTransformChildrenChanged, &data);
    }
}

void SetCloneScriptProvider(CloneScriptProvider function) { s_CloneScript = function; }

// ---------------------------------------------------------------------------------------------
// CloneMap

CloneMap::CloneMap() : m_Pairs(kMemTempAlloc)
{
    m_Pairs.reserve(kInitialCapacity);
}

// Has to run after the last Append and before the first FindClone; the pairs are appended in the
// order of traversal, not of their IDs.
void CloneMap::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const CloneMapPair& a, const CloneMapPair& b) { return a.source < b.source; });
}

// Returns 0 for a source that is not in the map. With the pairs 10 to -4 and 20 to -6, asking for
// 20 gives -6, while 15 lands on the entry for 20, does not match and gives 0.
int32_t CloneMap::FindClone(int32_t source) const
{
    const CloneMapPair* found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
        [](const CloneMapPair& pair, int32_t id) { return pair.source < id; });
    return found != m_Pairs.end() && found->source == source ? found->clone : 0;
}

// ---------------------------------------------------------------------------------------------
// Producing the clones

Transform* GetTransformOfObject(Object& object)
{
    // Accepts a game object or any component on one. Assets and detached components have no
    // transform to offer and give null.
    if (object.Is<GameObject>())
        return static_cast<GameObject&>(object).GetTransform();
    if (object.Is<Component>())
    {
        GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    return nullptr;
}

// Copies the slot arrays first and creates the objects afterwards. One pass over the copied slots
// produces the clones and records where each source went, a second rebuilds the parent links from
// that, and a last one brings the clones' own fields in line. The caller holds the object mutex
// and sorts the map afterwards.
Transform* CloneTransformHierarchy(Transform& root, Transform* parent, CloneMap& map)
{
    root.EnsureHierarchy();
    if (root.GetHierarchy() == nullptr)
        return nullptr;
    // Includes the root itself, so it serves both as the capacity needed and as the number of
    // steps in the loops below.
    const uint32_t count = root.GetHierarchy()->m_DeepChildCounts[root.GetSlot()];
    TransformHierarchy* destination = nullptr;
    int32_t first = -1, last = -1, insertAfter = -1;
    uint64_t extraChanged = ~uint64_t(0);
    // A clone's own rect transform values are its anchored position already.
    if (RectTransform::GetPositionChangeSystem() >= 0)
        extraChanged &= ~TransformChangeDispatch::SystemBit(RectTransform::GetPositionChangeSystem());
    if (parent != nullptr)
    {
        parent->EnsureHierarchy();
        // May rebuild the hierarchy, the source's own when both share it.
        Transform::EnsureHierarchyCapacity(parent, count);
        // Read after the capacity was ensured, since a pointer taken earlier might refer to the
        // hierarchy that was replaced.
        destination = parent->GetHierarchy();
        if (destination == nullptr)
            return nullptr;
        // The place behind which the copied slots will be linked, so that the clone follows the
        // parent's existing descendants. It is determined while the list does not contain the copy
        // yet.
        insertAfter = Transform::GetLastDescendantSlot(parent);
        destination->CopySubtreeInto(*root.GetHierarchy(), root.GetSlot(), &first, &last, ~uint64_t(0), extraChanged, ~0u, false);
        // The copy reports its range through first and last; a negative first means that it did
        // not take place.
        if (first < 0)
            return nullptr;
    }
    else
    {
        destination = CreateTransformHierarchy(count, kMemTransform);
        if (destination == nullptr)
            return nullptr;
        destination->CopySubtreeToNew(*root.GetHierarchy(), root.GetSlot(), ~uint64_t(0), extraChanged, ~0u, false);
        first = 0;
    }
    // Fetched only now because growing the parent's hierarchy may have replaced the one the source
    // lives in.
    const TransformHierarchy* source = root.GetHierarchy();

    // Both arrays are indexed by slot, and slots need not be consecutive, so they are sized by
    // capacity and not by count.
    TempIndexArray<Transform*> sourceOfSlot(destination->m_Capacity);
    TempIndexArray<int32_t> destinationOfSourceSlot(source->m_Capacity);

    int32_t slot = first;
    for (uint32_t i = 0; i < count; ++i, slot = destination->m_NextIndices[slot])
    {
        // The copied slot still names the source's transform. It is saved here because the clone
        // replaces it at the end of the step, and the second pass needs both.
        Transform* original = destination->m_Transforms[slot];
        sourceOfSlot[slot] = original;
        destinationOfSourceSlot[original->GetSlot()] = slot;
        GameObject* gameObject = original->GetGameObjectPtr();
        Transform* cloned = nullptr;
        if (gameObject != nullptr)
        {
            GameObject* clonedGameObject = static_cast<GameObject*>(
                ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefaultNoLock));
            map.Append(gameObject->GetInstanceID(), clonedGameObject->GetInstanceID());
            // Done here because CloneObjectCore leaves game objects out of its data copy.
            gameObject->CopyStateForClone(*clonedGameObject);
            for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
            {
                Component* component = gameObject->GetComponentAtIndex(c);
                Component* clonedComponent = static_cast<Component*>(ProduceCloneOf(*component));
                // Without an entry in the map, references to this component keep pointing at the
                // source's component.
                if (clonedComponent == nullptr)
                    continue;
                // Appending in the source's order keeps the component order. The components are
                // not told, as none of the clones has been awoken yet.
                clonedGameObject->AppendComponentWithoutNotification(clonedComponent);
                map.Append(component->GetInstanceID(), clonedComponent->GetInstanceID());
            }
            cloned = clonedGameObject->GetTransform();
        }
        else
        {
            // A transform without a game object is cloned by itself.
            cloned = static_cast<Transform*>(ProduceCloneOf(*original));
            map.Append(original->GetInstanceID(), cloned->GetInstanceID());
        }
        destination->m_Transforms[slot] = cloned;
    }

    // Parent slots, bindings and the clones' tree links, parents before their children.
    slot = first;
    Transform* clonedRoot = destination->m_Transforms[first];
    for (uint32_t i = 0; i < count; ++i, slot = destination->m_NextIndices[slot])
    {
        Transform* cloned = destination->m_Transforms[slot];
        cloned->SetTransformHierarchyRefInternal(TransformHierarchyRef{destination, slot});
        cloned->GetChildrenInternal().clear();
        if (i == 0)
        {
            // When cloning under a parent, the parent's slot is in this same hierarchy and can be
            // stored directly; otherwise -1 marks a root.
            destination->m_ParentIndices[slot] = parent != nullptr ? parent->GetSlot() : -1;
            cloned->SetParentInternal(nullptr);
            continue;
        }
        // Goes from the copied slot to the source's slot, to the parent there, and back. If slot 9
        // with parent 7 was copied to 3, and 7 to 2, then slot 3 leads to 9, 9 to 7, and 7 to 2.
        const int32_t parentSlot = destinationOfSourceSlot[source->m_ParentIndices[sourceOfSlot[slot]->GetSlot()]];
        destination->m_ParentIndices[slot] = parentSlot;
        Transform* father = destination->m_Transforms[parentSlot];
        cloned->SetParentInternal(father);
        // Children are added in the order they are visited, which rebuilds each list after it was
        // cleared above.
        father->GetChildrenInternal().push_back(cloned);
    }
    if (parent != nullptr)
    {
        // Makes the link in both directions, the counterpart of the slot index set for the root in
        // the loop.
        clonedRoot->SetParentInternal(parent);
        parent->GetChildrenInternal().push_back(clonedRoot);
        // Until here the copied range was not part of the parent's traversal order; the loops
        // above started at first and counted their steps instead.
        destination->InsertRangeAfter(insertAfter, first, last);
        destination->AddToDeepChildCounts(parent->GetSlot(), static_cast<int32_t>(count));
    }
    slot = first;
    for (uint32_t i = 0; i < count; ++i, slot = destination->m_NextIndices[slot])
    {
        Transform* cloned = destination->m_Transforms[slot];
        // Plain transforms take no part in the later data copy, so this is where their fields
        // receive the copied values.
        cloned->CopyHierarchyToFields();
        cloned->UpdateSlotInterest();
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(TransformHierarchyRef{destination, 0});
    return clonedRoot;
}

void ProduceClones(Object& source, Transform* parent, CloneMap& map)
{
    // Reserves before the mutex is taken.
    if (map.capacity() < CloneMap::kInitialCapacity)
        map.Reserve(CloneMap::kInitialCapacity);
    // Held for the whole production, which is why the clones are made with the variant that does
    // not lock.
    LockObjectMutex();
    Transform* root = nullptr;
    if (source.Is<GameObject>())
        root = static_cast<GameObject&>(source).GetTransform();
    else if (source.Is<Component>() && static_cast<Component&>(source).GetGameObjectPtr() != nullptr)
        root = static_cast<Component&>(source).GetGameObjectPtr()->GetTransform();
    // Cloning a component clones its whole game object with the hierarchy below it. The
    // single-object branch is for assets, detached components and game objects without a
    // transform, and it ignores the parent.
    if (root != nullptr)
        CloneTransformHierarchy(*root, parent, map);
    else if (Object* clone = ProduceCloneOf(source))
        map.Append(source.GetInstanceID(), clone->GetInstanceID());
    UnlockObjectMutex();
    map.Sort();
}

// Produces the whole set before copying data, so that a reference to an object further on in the
// map can already be remapped. Returns the counterpart of the source, a component for a component,
// still not awoken; null if it could not be made.
Object* CloneObjectCore(Object& source, Transform* parent, CloneMap& map)
{
    ProduceClones(source, parent, map);

    MemoryBlockCacheWriter writer(kMemTempAlloc);
    // Refers to the map, which ProduceClones has sorted by now.
    CloneMapRemapFunctor functor(map);
    PPtrRemapTransfer remap(kCloneRemapOptions, true);
    remap.SetGenerateIDFunctor(&functor);
    for (size_t i = 0; i < map.size(); ++i)
    {
        Object* original = FindOrLoadPPtrTarget(map[i].source);
        if (original == nullptr)
            continue;
        // Game objects and plain transforms were cloned structurally.
        const TypeRecord* type = original->GetType();
        // Compares exact types, so a rect transform is not skipped and has its own data copied.
        if (type == &kTypeRecordGameObject || type == &kTypeRecordTransform)
            continue;
        Object* clone = FindOrLoadPPtrTarget(map[i].clone);
        if (clone == nullptr)
            continue;
        SavedTransformLinks links(clone->Is<Transform>() ? static_cast<Transform*>(clone) : nullptr);
        CopyThroughBlocks(*original, *clone, writer);
        // Runs on the clone after the copy, when it still holds the source's references. The
        // source itself is not remapped.
        clone->VirtualTransfer(remap);
        links.Restore();
    }
    const int32_t result = map.FindClone(source.GetInstanceID());
    return result != 0 ? FindOrLoadPPtrTarget(result) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Waking and placing

void AwakeClones(Object*& result, CloneMap& map)
{
    // Remembers the game object when a transform was asked for, because that component may not
    // survive waking.
    GameObject* remembered = nullptr;
    if (result != nullptr && result->Is<Transform>())
        remembered = static_cast<Transform*>(result)->GetGameObjectPtr();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(map.size());
    for (size_t i = 0; i < map.size(); ++i)
    {
        Object* clone = FindOrLoadPPtrTarget(map[i].clone);
        if (clone == nullptr)
            continue;
        // Clones start without the hide flags of their sources.
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    queue.AwakeInExecutionOrder(kInstantiateOrCreateFromCodeAwake);
    // Awakening may have replaced the transform component.
    if (remembered != nullptr)
        result = remembered->GetTransform();
}

// Places the clone where the source is in the world. The copied local values alone would be
// applied relative to the new parent.
void CopyWorldPose(Object& source, Object& clone)
{
    Transform* original = GetTransformOfObject(source);
    Transform* cloned = GetTransformOfObject(clone);
    if (original == nullptr || cloned == nullptr || original->GetHierarchy() == nullptr || cloned->GetHierarchy() == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(*original->GetHierarchy(), original->GetSlot(), position, rotation);
    // Taken as a matrix, since scales and rotations along the chain of parents may combine into
    // something three factors cannot express.
    const Matrix3x3f scale = CalculateGlobalScaleMatrix(*original->GetHierarchy(), original->GetSlot(), rotation);
    const bool rect = original->GetType() == &kTypeRecordRectTransform;
    Vector3f rectPosition(0.0f, 0.0f, 0.0f);
    Vector2f rectSize(0.0f, 0.0f);
    if (rect)
        original->CaptureWorldRect(rectPosition, rectSize);
    // The rect, captured before, is restored after the pose has been set and its changes have been
    // queued.
    Transform::SetWorldPose(cloned->GetTransformHierarchyRef(), position, rotation, scale);
    cloned->QueueChanges();
    if (rect)
        cloned->RestoreWorldRect(rectPosition, rectSize, false);
}

// ---------------------------------------------------------------------------------------------
// Public operations

Object* CloneObject(Object& source)
{
    CloneMap map;
    Object* clone = CloneObjectCore(source, nullptr, map);
    RenameClone(clone);
    AwakeClones(clone, map);
    return clone;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool instantiateInWorldSpace)
{
    CloneMap map;
    Object* clone = CloneObjectCore(source, &parent, map);
    RenameClone(clone);
    // Done before waking, so that scripts find the final pose. Without it the clone keeps its
    // local values below the new parent.
    if (instantiateInWorldSpace && clone != nullptr)
        CopyWorldPose(source, *clone);
    AwakeClones(clone, map);
    NotifyChildrenChanged(parent);
    return clone;
}

// Shared first half of instantiation: clones, renames and places, but does not wake. The caller
// has to pass the same map to AwakeClones.
Object* InstantiateObjectInto(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation, CloneMap& map)
{
    Object* clone = CloneObjectCore(source, parent, map);
    RenameClone(clone);
    Transform* cloned = clone != nullptr ? GetTransformOfObject(*clone) : nullptr;
    // Something without a transform, such as an asset, is returned as it is and the position and
    // rotation have no effect.
    if (cloned == nullptr)
        return clone;
    const bool rect = cloned->GetType() == &kTypeRecordRectTransform;
    // A rect transform is loaded ahead of the others so that it can be placed, and the pending
    // rect updates are then forced through, still before waking.
    if (rect)
        CallOnLoaded(*cloned, kDefaultAwake);
    cloned->SetPosition(position);
    cloned->SetRotation(rotation);
    if (rect)
        RectTransform::ForceUpdateRectTransforms();
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneMap map;
    Object* clone = InstantiateObjectInto(source, nullptr, position, rotation, map);
    // After placing, so that scripts already see the requested position and rotation when they
    // wake.
    AwakeClones(clone, map);
    return clone;
}

Object* InstantiateObjectWithParent(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* parentObject = parent.GetGameObjectPtr();
    // A parent that is going away would take the clone with it. An error is logged on the parent's
    // object and the clone is made without a parent, at the same position and rotation.
    if (parentObject != nullptr && parentObject->IsBeingDestroyed())
    {
        ErrorStringObject(kInstantiateUnderDestroyedParentMessage, parentObject->GetInstanceID());
        return InstantiateObject(source, position, rotation);
    }
    CloneMap map;
    Object* clone = InstantiateObjectInto(source, &parent, position, rotation, map);
    AwakeClones(clone, map);
    // Sent last, so that receivers on the parent find the new child already awake.
    NotifyChildrenChanged(parent);
    return clone;
}

// What the physics stored-form fuzzer and its seed tests share: the classes by number, and the
// binary and type-tree reads of input bytes (copied, so that reads past them are caught).
#pragma once

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>

inline constexpr uint8_t kPhysicsFuzzTypeTree = 8;
inline constexpr int kPhysicsFuzzClassCount = 6;

inline const TypeRecord* PhysicsFuzzClass(uint8_t selector)
{
    const TypeRecord* const kClasses[kPhysicsFuzzClassCount] = {&kTypeRecordPhysicsManager, &kTypeRecordPhysicMaterial, &kTypeRecordRigidbody,
        &kTypeRecordBoxCollider, &kTypeRecordSphereCollider, &kTypeRecordCapsuleCollider};
    const int index = selector & 7;
    return index < kPhysicsFuzzClassCount ? kClasses[index] : nullptr;
}

inline void StartPhysicsFuzzing()
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
}

// The class's own tree (as the writer of this build makes it).
inline void BuildPhysicsTypeTree(const TypeRecord* type, TypeTree& tree)
{
    Object* model = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    if (model == nullptr)
        return;
    GenerateTypeTree(*model, tree, 0);
    DeleteObject(model);
}

// Returns whether the read ran past the input. A stored version other than 0 replaces the
// version of the tree's root, so that the class's reading of old versions runs.
inline bool ReadPhysicsFuzzInput(Object& object, bool typeTree, const uint8_t* data, size_t size, int16_t storedVersion = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(bytes.data(), data, size);
    MemoryCacheReader cache(&bytes);
    if (!typeTree)
    {
        StreamReadTransfer reader(0, kMemBaseObject);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        object.VirtualTransfer(reader);
        const bool past = reader.GetCachedReader().HasReadOutOfBounds();
        reader.GetCachedReader().End();
        return past;
    }
    TypeTree tree(kMemTempAlloc);
    BuildPhysicsTypeTree(object.GetType(), tree);
    if (storedVersion != 0 && !tree.GetNodes().empty())
        tree.GetNode(tree.Root()).m_Version = uint16_t(storedVersion);
    TypeTreeReadTransfer transfer;
    CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    reader.Init(cache, 0, uint32_t(bytes.size()));
    if (transfer.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
    {
        object.VirtualTransfer(transfer);
        transfer.EndField();
    }
    const bool past = reader.HasReadOutOfBounds();
    reader.End();
    return past;
}

inline dynamic_array<uint8_t> WritePhysicsObject(Object& object)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer transfer(0);
    transfer.GetCachedWriter().Init(cache);
    object.VirtualTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return bytes;
}

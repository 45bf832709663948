// Test support: the input form of the game object and transform stored-form fuzzer and its seeds.
// An input is a run of records, one object each (at most kSceneFuzzObjectCount), read as the
// player's file reader reads a scene's objects: references go through the loader as {file 0,
// path id}, where path id n names the object of record n (1-based). Record header: a kind byte
// (bits 0-1: game object, transform, rectangle transform; bit 2: the type-tree read over the
// class's own tree, whose root takes the version in bits 3-7 when not 0; else the stream read),
// then the record's byte count (two bytes, little-endian). The objects are then woken as a load
// does, asked what scripts ask of a loaded hierarchy, re-parented and toggled, and destroyed.
#pragma once

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum SceneFuzzRecordKind : uint8_t
{
    kSceneFuzzGameObject = 0,
    kSceneFuzzTransform = 1,
    kSceneFuzzRectTransform = 2,
    kSceneFuzzClassMask = 3,
    kSceneFuzzTypeTree = 4,
    kSceneFuzzVersionShift = 3,
};

inline constexpr size_t kSceneFuzzObjectCount = 8;

struct SceneFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

namespace scene_fuzz
{
// The loader of one input's objects: path id n is the object of record n; nothing else loads.
class PoolLoader : public ObjectLoader
{
public:
    Object* LoadObject(int32_t) override { return nullptr; }
    void ForgetObject(int32_t, int) override {}
    int32_t InstanceIDFromFileAndPathID(int32_t fileID, int64_t pathID) override
    {
        if (fileID != 0 || pathID < 1 || pathID > int64_t(count))
            return 0;
        return ids[pathID - 1];
    }
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (instanceID != 0 && ids[i] == instanceID)
                return FileAndPathID{0, int64_t(i + 1)};
        }
        return FileAndPathID{0, 0};
    }
    Object* FindOrLoadObjectThreaded(int32_t instanceID) override { return FindObjectByInstanceID(instanceID); }
    Object* FindLoadedObject(int32_t instanceID) override { return FindObjectByInstanceID(instanceID); }
    bool CanLoadObject(int32_t) override { return false; }
    bool IsReadingObjectOnCurrentThread() override { return false; }

    int32_t ids[kSceneFuzzObjectCount] = {};
    size_t count = 0;
};

inline PoolLoader& Loader()
{
    static PoolLoader s_Loader;
    return s_Loader;
}

// The pool's loader in force while it lives; the one before is put back after.
class LoaderScope
{
public:
    explicit LoaderScope(Object* const* objects, size_t count) : m_Previous(GetObjectLoaderProvider())
    {
        PoolLoader& loader = Loader();
        loader.count = count;
        for (size_t i = 0; i < count; ++i)
            loader.ids[i] = objects[i]->GetInstanceID();
        SetObjectLoaderProvider([]() -> ObjectLoader& { return Loader(); });
    }
    ~LoaderScope()
    {
        SetObjectLoaderProvider(m_Previous);
        Loader().count = 0;
    }
    LoaderScope(const LoaderScope&) = delete;
    LoaderScope& operator=(const LoaderScope&) = delete;

private:
    ObjectLoaderProvider m_Previous;
};

// The classes numbered and the callbacks of the classes every scene test needs run (a fuzz
// program also runs the rectangle transform's and builds the message table).
inline void StartSceneFuzzing()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordGameObject.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    if (Transform::GetTransformChangedSystem() == -1)
        Transform::InitializeClass();
    if (GetGameObjectLists() == nullptr)
        GameObject::InitializeClass();
}

inline const TypeRecord* ClassOfKind(uint8_t kind)
{
    switch (kind & kSceneFuzzClassMask)
    {
        case kSceneFuzzGameObject: return &kTypeRecordGameObject;
        case kSceneFuzzRectTransform: return &kTypeRecordRectTransform;
        default: return &kTypeRecordTransform;
    }
}

// The class's own tree, its root version replaced when one is given.
inline void BuildStoredTree(Object& object, TypeTree& tree, int version)
{
    {
        TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
        build.AddNode("Base", object.GetType()->className, nullptr, 0);
        object.VirtualTransfer(build);
        build.EndNode();
    }
    if (version != 0)
        const_cast<TypeTreeNode*>(TypeTreeNodeAt(tree.Root()))->m_Version = int16_t(version);
}

// One object's bytes read as SerializedFile::ReadObject reads them.
inline void ReadRecord(Object& object, uint8_t kind, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cache(&bytes);
    const uint32_t flags = kReadWriteFromSerializedFile;
    if ((kind & kSceneFuzzTypeTree) != 0)
    {
        TypeTree tree(kMemTypeTree);
        BuildStoredTree(object, tree, kind >> kSceneFuzzVersionShift);
        TypeTreeReadTransfer transfer;
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), flags, object.GetMemoryLabel());
        reader.Init(cache, 0, uint32_t(bytes.size()));
        object.Reset();
        transfer.BeginField("Base", object.GetType()->className, nullptr, false);
        object.VirtualTransfer(transfer);
        transfer.EndField();
        reader.End();
    }
    else
    {
        StreamReadTransfer transfer(flags, object.GetMemoryLabel());
        transfer.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        object.VirtualTransfer(transfer);
        transfer.GetCachedReader().End();
    }
}

// What scripts and the renderer ask of a loaded transform.
inline void QueryTransform(Transform& transform)
{
    Matrix4x4f matrix;
    transform.GetLocalToWorldMatrix(matrix);
    const Matrix4x4f inverse = transform.GetWorldToLocalMatrix();
    const Vector3f point = transform.TransformPoint(Vector3f(1.0f, 2.0f, 3.0f));
    const Vector3f back = transform.InverseTransformPoint(point);
    const Vector3f lossy = transform.GetLossyScale();
    const Quaternionf rotation = transform.GetRotation();
    volatile float sink = matrix.Get(0, 3) + inverse.Get(1, 3) + back.x + lossy.y + rotation.w;
    (void)sink;
    transform.GetRoot();
    transform.GetDepth();
    transform.GetSiblingIndex();
    transform.GetHierarchyCount();
    Transform::FindRelative(&transform, "a/b", false);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        gameObject->IsActive();
        gameObject->IsActiveByFlags();
        gameObject->GetTransform();
    }
}
}

// Reads an input's records into fresh objects and wakes them as the persistent store wakes a
// batch it integrated (by class group, in id order, mode 3); returns how many objects it made.
inline size_t ReadSceneFuzzObjects(const uint8_t* data, size_t size, Object* (&objects)[kSceneFuzzObjectCount])
{
    using namespace scene_fuzz;
    StartSceneFuzzing();
    struct Record
    {
        uint8_t kind;
        const uint8_t* bytes;
        size_t size;
    };
    Record records[kSceneFuzzObjectCount];
    size_t count = 0;
    size_t at = 0;
    while (count < kSceneFuzzObjectCount && at + 3 <= size)
    {
        const uint8_t kind = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            length = size - at;
        records[count++] = Record{kind, data + at, length};
        at += length;
    }
    for (size_t i = 0; i < count; ++i)
    {
        const TypeRecord* type = ClassOfKind(records[i].kind);
        objects[i] = ProduceObject(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    }
    {
        LoaderScope scope(objects, count);
        for (size_t i = 0; i < count; ++i)
            ReadRecord(*objects[i], records[i].kind, records[i].bytes, records[i].size);
    }
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.AddAll(objects, count);
    queue.SortByInstanceID();
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeAllFromLoad();
    return count;
}

// What a script does next with the loaded objects, then their destruction as a test owning them
// does it: hierarchies released first, then every object.
inline void UseAndDestroySceneFuzzObjects(Object* const* objects, size_t count)
{
    using namespace scene_fuzz;
    for (size_t i = 0; i < count; ++i)
    {
        if (objects[i]->Is<Transform>())
            QueryTransform(*static_cast<Transform*>(objects[i]));
    }
    // Every transform made a root keeping its world pose and put back under its parent, every
    // game object switched over and back.
    for (size_t i = 0; i < count; ++i)
    {
        if (!objects[i]->Is<Transform>())
            continue;
        Transform* transform = static_cast<Transform*>(objects[i]);
        Transform* parent = transform->GetParent();
        if (parent != nullptr && Transform::SetParent(transform, nullptr, Transform::kWorldPositionStays))
            Transform::SetParent(transform, parent, Transform::kWorldPositionStays);
        QueryTransform(*transform);
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (!objects[i]->Is<GameObject>())
            continue;
        GameObject* gameObject = static_cast<GameObject*>(objects[i]);
        const bool active = gameObject->IsSelfActive();
        gameObject->SetActive(!active);
        gameObject->SetActive(active);
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (objects[i]->Is<Transform>())
            objects[i]->CleanupBeforeDestroy();
    }
    for (size_t i = 0; i < count; ++i)
        DeleteObject(objects[i]);
}

// One fuzz input: read, woken, used, destroyed.
inline void RunSceneFuzzInput(const uint8_t* data, size_t size)
{
    LogTestCapture quiet;
    Object* objects[kSceneFuzzObjectCount] = {};
    const size_t count = ReadSceneFuzzObjects(data, size, objects);
    UseAndDestroySceneFuzzObjects(objects, count);
}

namespace scene_fuzz
{
// A record of an object as the player's files store it: references as {file 0, path id}.
inline void AppendRecord(std::vector<uint8_t>& input, Object& object, uint8_t kind)
{
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(object, kReadWriteFromSerializedFile);
    input.push_back(kind);
    input.push_back(uint8_t(bytes.size()));
    input.push_back(uint8_t(bytes.size() >> 8));
    input.insert(input.end(), bytes.begin(), bytes.end());
}

// Game objects, each with its transform, in a chain root - child - grandchild, plus a second
// child of the root; records in the order game object, transform, game object, transform...
inline std::vector<uint8_t> WriteHierarchySeed(const TypeRecord* transformType, uint8_t readKind)
{
    StartSceneFuzzing();
    constexpr size_t kPairs = 4;
    Object* objects[kSceneFuzzObjectCount] = {};
    GameObject* gameObjects[kPairs];
    Transform* transforms[kPairs];
    for (size_t i = 0; i < kPairs; ++i)
    {
        gameObjects[i] = static_cast<GameObject*>(ProduceObject(&kTypeRecordGameObject, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        transforms[i] = static_cast<Transform*>(ProduceObject(transformType, transformType, 0, kMemBaseObject, kCreateObjectDefault));
        objects[2 * i] = gameObjects[i];
        objects[2 * i + 1] = transforms[i];
        gameObjects[i]->AppendComponentWithoutNotification(transforms[i]);
        gameObjects[i]->SetName(("node" + std::to_string(i)).c_str());
        transforms[i]->SetStoredLocalValues(Vector3f(float(i), 1.0f, -2.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), Vector3f(1.0f, 2.0f, 1.0f));
    }
    const size_t parents[kPairs] = {kPairs, 0, 1, 0};
    for (size_t i = 0; i < kPairs; ++i)
    {
        if (parents[i] == kPairs)
            continue;
        transforms[i]->SetParentInternal(transforms[parents[i]]);
        transforms[parents[i]]->GetChildrenInternal().push_back(transforms[i]);
    }
    for (size_t i = 0; i < kPairs; ++i)
        gameObjects[i]->SetActive(true);
    std::vector<uint8_t> input;
    {
        LoaderScope scope(objects, 2 * kPairs);
        const uint8_t transformKind = transformType == &kTypeRecordRectTransform ? kSceneFuzzRectTransform : kSceneFuzzTransform;
        for (size_t i = 0; i < kPairs; ++i)
        {
            AppendRecord(input, *gameObjects[i], uint8_t(kSceneFuzzGameObject | readKind));
            AppendRecord(input, *transforms[i], uint8_t(transformKind | readKind));
        }
    }
    for (size_t i = 0; i < kPairs; ++i)
        transforms[i]->CleanupBeforeDestroy();
    for (size_t i = 0; i < 2 * kPairs; ++i)
        DeleteObject(objects[i]);
    return input;
}

// Transforms with the links given set directly (entries of a parent or child list index the
// transforms; -1 is no parent), written as records of their own; the first recordCount of them
// are written, so that references to the others name objects the input does not hold.
inline std::vector<uint8_t> WriteLinkedTransforms(const std::vector<int>& parents, const std::vector<std::vector<int>>& children, size_t recordCount)
{
    StartSceneFuzzing();
    Object* objects[kSceneFuzzObjectCount] = {};
    const size_t count = parents.size();
    for (size_t i = 0; i < count; ++i)
        objects[i] = ProduceObject(&kTypeRecordTransform, &kTypeRecordTransform, 0, kMemBaseObject, kCreateObjectDefault);
    for (size_t i = 0; i < count; ++i)
    {
        Transform* transform = static_cast<Transform*>(objects[i]);
        if (parents[i] >= 0)
            transform->SetParentInternal(static_cast<Transform*>(objects[parents[i]]));
        for (int child : children[i])
            transform->GetChildrenInternal().push_back(static_cast<Transform*>(objects[child]));
    }
    std::vector<uint8_t> input;
    {
        LoaderScope scope(objects, count);
        for (size_t i = 0; i < recordCount; ++i)
            AppendRecord(input, *objects[i], kSceneFuzzTransform);
    }
    for (size_t i = 0; i < count; ++i)
        DeleteObject(objects[i]);
    return input;
}
}

// The seeds, written by the classes' own transfers from a hierarchy made by code: whole in both
// reads, with rectangle transforms, cut short, and with damaged links.
inline std::vector<SceneFuzzSeed> MakeSceneFuzzSeeds()
{
    using namespace scene_fuzz;
    std::vector<SceneFuzzSeed> seeds;
    seeds.push_back({"hierarchy-stream", WriteHierarchySeed(&kTypeRecordTransform, 0)});
    seeds.push_back({"hierarchy-type-tree", WriteHierarchySeed(&kTypeRecordTransform, kSceneFuzzTypeTree)});
    seeds.push_back({"rect-hierarchy-stream", WriteHierarchySeed(&kTypeRecordRectTransform, 0)});
    seeds.push_back({"rect-hierarchy-type-tree", WriteHierarchySeed(&kTypeRecordRectTransform, kSceneFuzzTypeTree)});
    std::vector<uint8_t> cut = seeds[0].bytes;
    cut.resize(cut.size() / 2);
    seeds.push_back({"hierarchy-stream-cut-middle", cut});
    // Damaged links for the repairs to start from: a parent loop, a child the input lacks.
    seeds.push_back({"parent-loop-stream", WriteLinkedTransforms({1, 0}, {{1}, {0}}, 2)});
    seeds.push_back({"child-not-in-input-stream", WriteLinkedTransforms({-1, 0, 0}, {{1, 2}, {}, {}}, 2)});
    return seeds;
}

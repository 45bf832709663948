// Test-only header: data files held in memory for the persistent store (a file source and its
// files), a loadable test class that records its reads and wake-ups, and a store fixture.
#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"
#include "Runtime/Assets/SerializedFileSource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Keeps data files in memory so that the persistent store can be tested without a disk.
// TestFileSource owns TestDataFile objects by full path, hands them to the store when it opens a
// file and records each opening. When an object is read, TestDataFile::ReadObject fills it and
// turns its stored references into ids, which needs the store to be published and to have an
// active read file. PersistentStoreTest sets this up: it registers the type records below,
// connects source and store, publishes the store, and afterwards deletes what the test loaded.
inline TypeRecord g_LoadedTestType;
inline TypeRecord g_AbstractLoadedTestType;
inline TypeRecord g_FactorylessTestType;
inline TypeRecord g_BehaviourTestType;
inline TypeRecord g_ScriptTestType;

class LoadedTestObject : public Object
{
public:
    explicit LoadedTestObject(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return &g_LoadedTestType; }
    static const TypeRecord* GetTypeRecord() { return &g_LoadedTestType; }
    // The hook runs last, so it sees the count and the awake mode already updated.
    void OnLoaded() override
    {
        ++loadedCount;
        lastAwakeMode = GetAwakeModeInProgress();
        if (s_OnLoaded)
            s_OnLoaded(this);
    }

    int value = 0;
    int readCount = 0;
    int loadedCount = 0;
    int32_t lastAwakeMode = -1;
    // In stored order, with 0 kept for null references, so positions match
    // TestStoredObject::references.
    std::vector<int32_t> referenceIDs;

    // Static, so it is shared by all objects and would outlive a test; SetUp and TearDown both
    // clear it.
    static inline std::function<void(LoadedTestObject*)> s_OnLoaded;
};

// The label is used twice, for the allocation and for the object itself. The creation mode makes
// no difference.
inline Object* ProduceLoadedTestObject(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(LoadedTestObject, label)(label);
}

// A script behaviour and a script, for the binding of behaviours to their scripts.
template<TypeRecord* Type>
class TypedTestObject : public Object
{
public:
    explicit TypedTestObject(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return Type; }
};

// With the record as template argument each type gets a factory function of its own, although the
// factory signature carries no type.
template<TypeRecord* Type>
Object* ProduceTypedTestObject(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(TypedTestObject<Type>, label)(label);
}

// One test class for RegisterTestTypes.
struct TestTypeRow
{
    TypeRecord* record;
    const TypeRecord* base;
    const char* name;
    int32_t id;
    // Null for a type whose objects cannot be produced; files leave such objects out of their
    // local id lists.
    ObjectFactoryFunction factory;
    bool isAbstract;
};

// Registers the classes and numbers every class anew.
inline void RegisterTestTypes(const TestTypeRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Zeroed first, so that fields not set below have a defined value.
        TypeRegistrationDesc desc = {};
        desc.init.base = rows[i].base;
        desc.init.factory = rows[i].factory;
        desc.init.className = rows[i].name;
        desc.init.persistentTypeID = rows[i].id;
        desc.init.isAbstract = rows[i].isAbstract ? 1 : 0;
        desc.type = rows[i].record;
        GetTypeRegistry()->Register(desc);
    }
    // Comes after the loop so that the numbering takes in all the new rows.
    GetTypeRegistry()->AssignRuntimeTypeIndices();
}

inline void EnsureLoadedTestTypes()
{
    // The flag is set only once a registry exists. A call without one returns early and a later
    // call tries again; after success further calls do nothing.
    static bool registered = false;
    if (registered || GetTypeRegistry() == nullptr)
        return;
    registered = true;
    // A known MonoBehaviour is taken as the sign that the core classes are registered. They have
    // to come first, as the rows below use core records as their bases.
    if (FindTypeByName("MonoBehaviour") == nullptr)
        RegisterCoreClasses();
    // The second and third types both lack a factory and differ in the abstract flag, so tests can
    // tell the two cases apart.
    const TestTypeRow kRows[] = {
        {&g_LoadedTestType, &kTypeRecordObject, "LoadedTestObject", 900201, ProduceLoadedTestObject, false},
        {&g_AbstractLoadedTestType, &kTypeRecordObject, "AbstractLoadedTestObject", 900202, nullptr, true},
        {&g_FactorylessTestType, &kTypeRecordObject, "FactorylessTestObject", 900203, nullptr, false},
        {&g_BehaviourTestType, &kTypeRecordMonoBehaviour, "LoadedTestBehaviour", 900204, ProduceTypedTestObject<&g_BehaviourTestType>, false},
        {&g_ScriptTestType, &kTypeRecordMonoScript, "LoadedTestScript", 900205, ProduceTypedTestObject<&g_ScriptTestType>, false},
    };
    RegisterTestTypes(kRows, sizeof(kRows) / sizeof(kRows[0]));
}

struct TestStoredObject
{
    int64_t localID;
    const TypeRecord* type;
    int value;
    // Stored references {m_FileID, m_PathID}, resolved into the object's reference ids on read.
    std::vector<FileAndPathID> references;
    // Initialisers that give only the first four members leave the script reference at {-1, 0};
    // GetObjectInfo passes it on unresolved.
    int32_t scriptFileID = -1;
    int64_t scriptPathID = 0;
};

class TestDataFile : public PersistentSerializedFile
{
public:
    // Lowers the count and frees nothing: the file belongs to TestFileSource::files, so a test can
    // still inspect it and the store can open it again.
    void Release() override { --references; }

    // The first match wins if a local id was added twice. The pointer goes into the vector, so
    // adding an object can invalidate it.
    const TestStoredObject* Find(int64_t localID) const
    {
        for (const TestStoredObject& object : objects)
        {
            if (object.localID == localID)
                return &object;
        }
        return nullptr;
    }
    bool IsAvailable(int64_t localID) const override { return Find(localID) != nullptr; }
    // info is written only when the object exists; on false it keeps what the caller had in it.
    bool GetObjectInfo(int64_t localID, StoredObjectInfo& info) const override
    {
        const TestStoredObject* object = Find(localID);
        if (object == nullptr)
            return false;
        info = StoredObjectInfo{object->type, object->scriptFileID, object->scriptPathID, kMemBaseObject};
        return true;
    }
    const TypeRecord* GetTypeOfObject(int64_t localID) const override
    {
        const TestStoredObject* object = Find(localID);
        return object != nullptr ? object->type : nullptr;
    }
    void CollectLocalIDs(dynamic_array<int64_t>& out) const override
    {
        for (const TestStoredObject& object : objects)
        {
            if (object.type != nullptr && object.type->factory != nullptr)
                out.push_back(object.localID);
        }
    }
    size_t GetExternalReferenceCount() const override { return externals.size(); }
    // Counts from 0, while stored references count externals from 1. The index has to be below
    // GetExternalReferenceCount.
    const EngineString& GetExternalReferencePath(size_t index) const override { return externals[index]; }
    void AddExternalReference(const EngineString& pathName) override { externals.push_back(pathName); }

    bool ReadObject(int64_t localID, ObjectCreationMode, bool persistent, Object* object) override
    {
        const TestStoredObject* stored = Find(localID);
        // An unknown id returns before the read is recorded or the object is touched.
        if (stored == nullptr)
            return false;
        ++readsOf[localID];
        readOrder.push_back(localID);
        Object::SetIsPersistent(object, persistent);
        // Only this type may be cast to LoadedTestObject. Objects of the other types just have the
        // read recorded and the persistent flag set.
        if (stored->type == &g_LoadedTestType)
        {
            LoadedTestObject* loaded = static_cast<LoadedTestObject*>(object);
            loaded->value = stored->value;
            ++loaded->readCount;
            // Reading again into the same object would otherwise append the ids a second time.
            loaded->referenceIDs.clear();
            // As the reading transfer does on the loading thread: every reference becomes an
            // id and its object is produced (unread) when it is not there yet.
            for (const FileAndPathID& reference : stored->references)
            {
                const int32_t id = InstanceIDFromFileAndPathID(reference.fileIndex, reference.pathID);
                loaded->referenceIDs.push_back(id);
                if (id != 0)
                    FindOrLoadObject(id, true);
            }
        }
        // Runs after the references are followed, so the hook sees the finished object.
        if (onRead)
            onRead(localID, object);
        return true;
    }

    std::vector<TestStoredObject> objects;
    std::vector<EngineString> externals;
    std::map<int64_t, int> readsOf;
    std::vector<int64_t> readOrder;
    std::function<void(int64_t, Object*)> onRead;
    // Openings not yet released: OpenFile adds one, Release takes one away, and 0 means closed.
    int references = 0;
};

// Full paths are "/data/" + the store's path; a file exists when it was added.
class TestFileSource : public SerializedFileSource
{
public:
    struct Opening
    {
        std::string pathName;
        std::string fullPath;
        bool withResourceImages;
        uint32_t options;
        uint64_t readOffset;
        uint64_t readEnd;
    };

    // Creates the file on first use and returns the same one afterwards. References into a
    // std::map survive later insertions, so a test can hold several files at once.
    TestDataFile& Add(const std::string& fullPath)
    {
        TestDataFile& file = files[fullPath];
        return file;
    }

    bool FileExists(const EngineString& fullPath) override
    {
        existenceChecks.push_back(fullPath.c_str());
        // A path with a prepared open result counts as existing too, which lets a test stage a
        // failing opening without adding a file.
        return files.count(fullPath.c_str()) != 0 || openResults.count(fullPath.c_str()) != 0;
    }
    EngineString MakeAbsolutePath(const EngineString& path) override
    {
        // Joins the strings and collapses nothing: "../outside/file" becomes
        // "/data/../outside/file", so tests see the path just as the store passed it.
        EngineString absolute("/data/");
        absolute += path;
        return absolute;
    }
    int OpenFile(const EngineString& pathName, const EngineString& fullPath, bool withResourceImages, uint32_t options,
        uint64_t readOffset, uint64_t readEnd, PersistentSerializedFile*& file) override
    {
        // Recorded before the outcome is known, so failed openings are listed as well.
        openings.push_back(Opening{pathName.c_str(), fullPath.c_str(), withResourceImages, options, readOffset, readEnd});
        file = nullptr;
        auto result = openResults.find(fullPath.c_str());
        // A prepared nonzero result wins even if the file was added. A prepared 0 falls through to
        // the lookup, which gives -1 when there is no such file.
        if (result != openResults.end() && result->second != 0)
            return result->second;
        auto found = files.find(fullPath.c_str());
        if (found == files.end())
            return -1;
        ++found->second.references;
        file = &found->second;
        return 0;
    }

    std::map<std::string, TestDataFile> files;
    std::map<std::string, int> openResults;
    std::vector<Opening> openings;
    std::vector<std::string> existenceChecks;
};

// A player store over the test source, installed as the process's store for the test.
class PersistentStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoadedTestTypes();
        LoadedTestObject::s_OnLoaded = nullptr;
        store.SetFileSource(&source);
        SetPersistentStore(&store);
        // Notes the ids that exist before the test, so that TearDown deletes only what the test
        // added.
        if (InstanceIDMap* map = GetInstanceIDMap())
        {
            for (auto it = map->begin(); it != map->end(); ++it)
                liveAtStart.push_back(it->key);
        }
    }

    void TearDown() override
    {
        LoadedTestObject::s_OnLoaded = nullptr;
        // Whatever a test left pending was never registered: free it directly.
        dynamic_array<int32_t> pending(kMemTempAlloc);
        store.QueuePendingForIntegration(pending);
        for (int32_t id : pending)
        {
            // Looked up before the extraction, while the id is still pending.
            Object* object = store.FindPendingObject(id);
            AwakeFromLoadQueue queue(kMemTempAlloc);
            store.ExtractPendingObjects(&id, 1, queue);
            DestroyObjectMemory(object);
        }
        // Everything a test loaded goes again, so that later tests meet an empty map.
        InstanceIDMap* map = GetInstanceIDMap();
        // Objects are gathered first and deleted afterwards, because deleting while walking the
        // map would change it under the iterator.
        std::vector<Object*> loaded;
        if (map != nullptr)
        {
            for (auto it = map->begin(); it != map->end(); ++it)
            {
                if (std::find(liveAtStart.begin(), liveAtStart.end(), it->key) == liveAtStart.end() && it->value != nullptr)
                    loaded.push_back(it->value);
            }
        }
        for (Object* object : loaded)
            DeleteObject(object);
        // Withdrawn after the deletions, which still run with the store published. The store is a
        // member of the fixture, so the global pointer must not outlive it.
        SetPersistentStore(nullptr);
    }

    // Names an id the test works with (everything loaded is deleted after each test anyway).
    int32_t Track(int32_t id)
    {
        created.push_back(id);
        return id;
    }

    // Null when there is no map or the id is not in it. The cast is unchecked, so the id has to
    // name a LoadedTestObject.
    LoadedTestObject* Loaded(int32_t id)
    {
        InstanceIDMap* map = GetInstanceIDMap();
        InstanceIDMap::Slot* slot = map != nullptr ? map->Find(id) : nullptr;
        return slot != nullptr ? static_cast<LoadedTestObject*>(slot->value) : nullptr;
    }

    // Declared before the store and so destroyed after it, as the store keeps a pointer to the
    // source and to files it owns.
    TestFileSource source;
    PlayerPersistentStore store;
    std::vector<int32_t> created;
    std::vector<int32_t> liveAtStart;
};

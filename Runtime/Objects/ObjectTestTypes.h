// Test-only header: small object classes and a recording persistent store shared by the
// object-model tests.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <atomic>
#include <vector>

// Inline variables give the whole test program one record of each type, so their addresses can
// serve as type identity across test files. EnsureTestObjectTypes registers them.
inline TypeRecord g_TestBaseType;
inline TypeRecord g_TestDerivedType;
inline TypeRecord g_TestOtherType;

// Counts clean-ups and resets in static members, which TestDerivedObject shares: destroying one
// object of each class adds 2 to the same counter.
class TestBaseObject : public Object
{
public:
    explicit TestBaseObject(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return &g_TestBaseType; }
    static const TypeRecord* GetTypeRecord() { return &g_TestBaseType; }
    void CleanupBeforeDestroy() override
    {
        // Counted before the callback runs, so the callback already sees its own object included.
        ++s_CleanupCount;
        if (s_OnCleanup != nullptr)
            s_OnCleanup(this);
    }
    void Reset() override { ++s_ResetCount; }

    // The counters run on from test to test, so a test must zero them or compare differences.
    static inline std::atomic<int> s_CleanupCount{0};
    static inline std::atomic<int> s_ResetCount{0};
    static inline void (*s_OnCleanup)(TestBaseObject*) = nullptr;
};

class TestDerivedObject : public TestBaseObject
{
public:
    explicit TestDerivedObject(MemLabel label) : TestBaseObject(label) {}
    const TypeRecord* GetType() const override { return &g_TestDerivedType; }
    static const TypeRecord* GetTypeRecord() { return &g_TestDerivedType; }
};

class TestOtherObject : public Object
{
public:
    explicit TestOtherObject(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return &g_TestOtherType; }
    static const TypeRecord* GetTypeRecord() { return &g_TestOtherType; }
};

// Factory stored in the type record. The label is used twice, for the allocation and for the
// object's constructor, so that the object knows the label its memory came from.
template<typename T>
Object* ProduceTestObject(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(T, label)(label);
}

// Registers the test classes in the process's registry and numbers the tree (once).
inline void EnsureTestObjectTypes()
{
    static bool registered = false;
    // The flag is set only once a registry exists, so a call made too early does nothing and a
    // later one still registers.
    if (registered || GetTypeRegistry() == nullptr)
        return;
    registered = true;
    struct Row
    {
        TypeRecord* record;
        const TypeRecord* base;
        const char* name;
        int32_t id;
        ObjectFactoryFunction factory;
    };
    // The base row comes before the derived row, so its record is already registered when the
    // derived row refers to it.
    const Row kRows[] = {
        {&g_TestBaseType, &kTypeRecordObject, "TestBaseObject", 900001, ProduceTestObject<TestBaseObject>},
        {&g_TestDerivedType, &g_TestBaseType, "TestDerivedObject", 900002, ProduceTestObject<TestDerivedObject>},
        {&g_TestOtherType, &kTypeRecordObject, "TestOtherObject", 900003, ProduceTestObject<TestOtherObject>},
    };
    for (const Row& row : kRows)
    {
        TypeRegistrationDesc desc = {};
        desc.init.base = row.base;
        desc.init.factory = row.factory;
        desc.init.className = row.name;
        desc.init.persistentTypeID = row.id;
        desc.type = row.record;
        GetTypeRegistry()->Register(desc);
    }
    // Runs after the loop so that the numbering covers all three new types.
    GetTypeRegistry()->AssignRuntimeTypeIndices();
}

// The cast relies on T declaring its own GetTypeRecord. A subclass that merely inherited it would
// have the base class's factory run, and the result would not be a T.
template<typename T>
T* NewTestObject(ObjectCreationMode mode = kCreateObjectDefault)
{
    EnsureTestObjectTypes();
    return static_cast<T*>(ProduceObject(&kTypeRecordObject, T::GetTypeRecord(), 0, kMemBaseObject, mode));
}

// Records what the object model asks of its loader (the persistent manager in the engine),
// installed in its place while it lives.
class RecordingObjectLoader : public ObjectLoader
{
public:
    struct Forget
    {
        int32_t instanceID;
        int mode;
        bool wasInMap;
    };

    // Saves the provider in force before replacing it. Instances share one Current slot, so only
    // one should be alive at a time.
    RecordingObjectLoader() : m_Previous(GetObjectLoaderProvider())
    {
        // Filled before the provider is installed, because the provider dereferences it. The
        // destructor goes in the opposite order for the same reason.
        Current() = this;
        SetObjectLoaderProvider([]() -> ObjectLoader& { return *Current(); });
    }
    ~RecordingObjectLoader() override
    {
        SetObjectLoaderProvider(m_Previous);
        Current() = nullptr;
    }

    Object* LoadObject(int32_t instanceID) override
    {
        loads.push_back(instanceID);
        return loadResult;
    }
    Object* FindLoadedObject(int32_t instanceID) override
    {
        loadedFinds.push_back(instanceID);
        return nullptr;
    }
    // Accepts exactly one id; with the default of 0, only id 0 counts as loadable.
    bool CanLoadObject(int32_t instanceID) override { return instanceID == loadableID; }
    // It knows no file: no reference resolves and nothing is read on any thread.
    int32_t InstanceIDFromFileAndPathID(int32_t, int64_t) override { return 0; }
    FileAndPathID FileAndPathIDFromInstanceID(int32_t) override { return FileAndPathID{}; }
    Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
    bool IsReadingObjectOnCurrentThread() override { return false; }
    void ForgetObject(int32_t instanceID, int mode) override
    {
        InstanceIDMap* map = GetInstanceIDMap();
        // The map is checked during the call, so a test can tell whether the object was forgotten
        // before or after it left the map. Having no map counts as not being in it.
        forgets.push_back(Forget{instanceID, mode, map != nullptr && map->Find(instanceID) != nullptr});
    }

    std::vector<int32_t> loads;
    std::vector<int32_t> loadedFinds;
    std::vector<Forget> forgets;
    Object* loadResult = nullptr;
    int32_t loadableID = 0;

private:
    // A static slot is needed because the provider is a plain function pointer and cannot capture
    // this.
    static RecordingObjectLoader*& Current()
    {
        static RecordingObjectLoader* s_Current = nullptr;
        return s_Current;
    }
    ObjectLoaderProvider m_Previous;
};

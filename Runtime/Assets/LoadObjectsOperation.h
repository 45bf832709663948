// LoadObjectsOperation: reads a list of objects on the loading thread and integrates them on the
// main thread a slice at a time, heavy assets first; ResourcesLoadOperation builds on it.
#pragma once

#include "Runtime/Assets/BlockFifo.h"
#include "Runtime/Assets/PreloadOperation.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;
struct TypeRecord;

// What the asynchronous texture upload offers the loading code: the pending upload of an object
// (false when it has none), the record's current sequence number, which moves past the object's
// once its upload finished, and one time slice of the uploads for loops that wait for loading
// without letting a frame run (may be null). classMayHaveUpload answers for the object's class:
// false when no object of it ever has an upload pending, so that a load need not ask for each of
// them (null: every object is asked).
struct AsyncUploadProvider
{
    bool (*getPendingUpload)(Object* object, void** record, uint32_t* sequence);
    uint32_t (*getCurrentSequence)(const void* record);
    void (*runUploadTimeSlice)();
    bool (*classMayHaveUpload)(const Object* object) = nullptr;
};
// Null (the default) means no upload is ever pending.
void SetAsyncUploadProvider(const AsyncUploadProvider* queries);
// One time slice of the uploads when the provider offers it.
void RunAsyncUploadTimeSliceForLoading();

class LoadObjectsOperation : public PreloadOperation
{
public:
    explicit LoadObjectsOperation(MemLabel label);
    ~LoadObjectsOperation() override;

    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetKeepOrder(bool keepOrder) { m_KeepOrder = keepOrder; }
    bool GetKeepOrder() const { return m_KeepOrder; }

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;

    // Loading thread, once for every object the store reads; userData is the operation.
    static void OnObjectLoaded(Object* object, void* userData);
    // The same for each of a run of objects, in turn.
    static void OnObjectsLoaded(Object* const* objects, size_t count, void* userData);

    BlockFifo& GetObjectQueue() { return m_ObjectQueue; }
    BlockFifo& GetUploadQueue() { return m_UploadQueue; }

private:
    static constexpr int kHeavyClassCount = 4;
    static constexpr int kRememberedTypeCount = 8;

    // OnObjectLoaded's step for each of a run of objects, in turn.
    void QueueLoadedObjects(Object* const* objects, size_t count);

    dynamic_array<int32_t> m_InstanceIDs;
    bool m_KeepOrder;
    // The heavy asset classes, looked up by name once per operation rather than per object.
    bool m_HeavyTypesResolved;
    const TypeRecord* m_HeavyTypes[kHeavyClassCount];
    // The answers for the last few types asked: a load reads few types, interleaved (a game
    // object, its transform, its components, the next game object).
    uint32_t m_RememberedTypeIndices[kRememberedTypeCount];
    bool m_RememberedTypeHeavy[kRememberedTypeCount];
    int m_RememberedTypes;
    int m_NextRememberedToReplace;
    BlockFifo m_ObjectQueue;
    BlockFifo m_UploadQueue;
};

class ResourcesLoadOperation : public LoadObjectsOperation
{
public:
    explicit ResourcesLoadOperation(MemLabel label) : LoadObjectsOperation(label) { SetKeepOrder(false); }
};

// The operation behind the Resources folder's asynchronous load of a lower-cased path (empty:
// every entry), already queued; the caller owns the returned reference.
ResourcesLoadOperation* CreateResourcesLoadOperation(const EngineString& path);

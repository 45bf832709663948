// The persistent manager as the object model sees it: ids of objects in serialized files and
// loading on demand. The asset-loading subsystem installs the real store; until then a null store.
#pragma once

#include <cstdint>

class Object;

struct FileAndPathID
{
    int32_t fileIndex;
    int64_t pathID;
};

class PersistentStore
{
public:
    virtual ~PersistentStore() {}
    virtual int32_t InstanceIDFromFileAndPathID(int32_t fileIndex, int64_t pathID) { return 0; }
    virtual FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) { return FileAndPathID{0, 0}; }
    virtual Object* LoadObject(int32_t instanceID) { return nullptr; }
    virtual Object* FindOrLoadObjectThreaded(int32_t instanceID) { return nullptr; }
    virtual Object* FindLoadedObject(int32_t instanceID) { return nullptr; }
    virtual bool CanLoadObject(int32_t instanceID) { return false; }
    // Mode 1 also drops the file mapping, so that the id can be loaded again; mode 0 keeps it.
    virtual void ForgetObject(int32_t instanceID, int mode) {}
};

// Never null: the installed store or the null store.
PersistentStore& GetPersistentStore();
// Null restores the null store.
void SetPersistentStore(PersistentStore* store);

// The collection of unused assets' reachability report for one id (installed by that collection).
typedef void (*MarkInstanceIDReachableFunction)(int32_t instanceID, void* reachabilityState);
void SetMarkInstanceIDReachableFunction(MarkInstanceIDReachableFunction function);
void MarkInstanceIDReachable(int32_t instanceID, void* reachabilityState);

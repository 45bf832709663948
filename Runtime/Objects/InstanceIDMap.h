// The process-wide map from instance id to object, and the lookups that turn ids back into
// objects (loading through the installed object loader on a miss where allowed).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/ObjectLoader.h"

#include <cstdint>

class Object;
struct TypeRecord;

// The hash of instance ids for the tables keyed by them: Jenkins' integer hash of the id, as for
// every integer-keyed engine map. The slot order it gives is the order in which unsorted
// collections by type and the integration of loaded objects of one class visit them.
struct InstanceIDHash
{
    uint32_t operator()(int32_t instanceID) const { return JenkinsIntegerHash(static_cast<uint32_t>(instanceID)); }
};

typedef HashMap<int32_t, Object*, InstanceIDHash> InstanceIDMap;

inline constexpr uint32_t kInstanceIDMapInitialBuckets = 65536;

// Null before the object model starts. Written under the object mutex; the main thread reads
// without it.
InstanceIDMap* GetInstanceIDMap();
// Grows with every removal from the map (and its cleanup): while it stays the same, every id
// found before still names the same object.
uint32_t GetInstanceIDMapRemovalCount();
// The highest instance id the map has held since start-up (0 while none was positive): an id above
// it was never live. Raised by the writers of the map, who hold the object mutex off the main thread.
int32_t GetHighestRegisteredInstanceID();

Object* FindObjectByInstanceID(int32_t instanceID, bool threadSafe = false);
Object* FindOrLoadObject(int32_t instanceID, bool threaded = false);
Object* LoadObjectByInstanceID(int32_t instanceID);
bool IsObjectAvailable(int32_t instanceID);
void ClearLiveInstanceIDs(int32_t* instanceIDs, int count);
int32_t InstanceIDFromFileAndPathID(int32_t fileIndex, int64_t pathID);
FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID);

void CollectObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& result, bool sortByInstanceID = false);
void CollectInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& result, bool sortByInstanceID = false);
// The further types end with a null.
void CollectInstanceIDsOfTypes(const TypeRecord* first, dynamic_array<int32_t>& result, ...);

// A map as the object model starts with (label BaseObject, kInstanceIDMapInitialBuckets slots);
// freed with KAVRI_DELETE under that label.
InstanceIDMap* CreateInstanceIDMap();

// Start-up and shutdown of the object model (the runtime initialise/cleanup pair of order 0).
void InitializeObjectModel();
void CleanupObjectModel();

// Set when a write of the map off the main thread without the object mutex was caught (checked
// in debug builds only).
bool GetInstanceIDMapWriteViolationForTests();
void ClearInstanceIDMapWriteViolationForTests();

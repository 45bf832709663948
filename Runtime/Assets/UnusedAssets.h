// The collection of unused assets: a mark-and-sweep over the live objects that deletes every
// object nothing reachable refers to, and the seams it reaches managed code and bundles through.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

struct KavriMonoLivenessState;

#include <cstdint>

class GenerateIDFunctor;
class Object;
struct ObjectTableContext;
struct TypeRecord;

inline constexpr const char kUnloadCausedLoadingMessage[] = "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.";
inline constexpr const char kCalculateAllObjectReferencesMessage[] = "Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable memory profiler for the build";
inline constexpr const char kUnloadReportFormat[] = "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n";
inline constexpr const char kUnloadTimingFormat[] = "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n";
// Hide flag that keeps an object alive through every collection.
inline constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;
inline constexpr int kUnloadBatchSize = 256;

// What every marker is handed.
struct ReachabilityState
{
    // Null when managed objects are not included.
    KavriMonoLivenessState* livenessHandle;
    ObjectTableContext* context;
    dynamic_array<int32_t> toScan;

    explicit ReachabilityState(ObjectTableContext* tableContext);
};

// Marks the object of the id and queues it for scanning (nothing for 0, an unknown id or an
// entry already marked).
void MarkInstanceIDReachable(int32_t instanceID, ReachabilityState* state);
// Marks the object and appends it to the root list.
void MarkRootInstanceID(int32_t instanceID, ObjectTableContext* context);
// Reports the references of one marked object.
void ScanObjectReferences(ReachabilityState* state, int32_t entryIndex);

void UnloadUnusedAssets(bool includeManagedObjects);
// Not available in this player: reports and does nothing.
void CalculateAllObjectReferences();

// --- Classes whose objects are marked but never scanned ---
// One 1024-bit set of runtime type indices, filled with one class family once the classes are
// numbered. An index outside the set's range reads as "scan it": scanning too much is safe.
class NoScanClassSet
{
public:
    static constexpr uint32_t kBitCount = 1024;
    // The family (the class and everything derived from it); an unnumbered class sets nothing.
    void Fill(const TypeRecord* family);
    void Clear();
    bool Contains(uint32_t runtimeTypeIndex) const;

private:
    uint32_t m_Bits[kBitCount / 32] = {};
};
// Filled on first use from the registered family (the mesh classes: vertex data, no references).
NoScanClassSet& GetNoScanClassSet();
// Refills the set from the classes' current numbering (after the registry renumbers them).
void RefreshNoScanClassSet();

// --- Loaded asset bundles (the bundle manager installs it; null: bundles keep nothing) ---
typedef void (*CollectKeptInstanceIDsProvider)(dynamic_array<int32_t>& instanceIDs);
void SetCollectKeptInstanceIDsProvider(CollectKeptInstanceIDsProvider function);

// --- The scripting runtime (it installs these; without the table or without a bound runtime
// managed code keeps nothing alive and script components are walked like any other object; the
// calculation itself is the runtime's, through Runtime/Mono/ScriptingAPI.h) ---
typedef void (*ManagedObjectsReportFunction)(void** managedObjects, int count, void* userData);
typedef void (*WorldStopFunction)();
struct ManagedLivenessProvider
{
    // The managed class bound to the engine's Object, the filter of the calculation.
    void* (*GetObjectClass)();
    int32_t (*GetInstanceIDOfManagedObject)(void* managedObject);
    // A script component's script asset id, its managed object (created when missing) and the
    // engine objects its script's fields refer to, each id handed to the functor: read only, no
    // field changes and no managed object is made, so the walk may run it with or without
    // managed objects (null: without managed objects the component's whole stored form is
    // walked instead).
    int32_t (*GetScriptInstanceID)(Object* behaviour);
    void* (*GetOrCreateScriptingWrapper)(Object* behaviour);
    void (*CollectManagedReferences)(Object* behaviour, GenerateIDFunctor& references);
    // The teardown methods of a script component about to be unloaded.
    void (*NotifyBeforeUnload)(Object* behaviour);
};
void SetManagedLivenessProvider(const ManagedLivenessProvider* functions);
// The report callback handed to the calculation: marks the engine object behind each managed one.
void MarkManagedObjectsReachable(void** managedObjects, int count, void* state);

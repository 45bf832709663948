// The persistent store: the table of serialized files the player may read, the instance ids of
// the objects stored in them, and the loading of those objects on demand and in bulk.
#pragma once

#include "Runtime/Assets/FileIDRemapper.h"
#include "Runtime/Assets/PendingObjectTable.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectLoader.h"
#include "Runtime/Objects/ObjectReachability.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

class Object;
struct TypeRecord;
struct ExternalFileReference;
struct StoredObjectInfo;
class PersistentSerializedFile;
class SerializedFileSource;
class AwakeFromLoadQueue;
enum ObjectCreationMode : int32_t;

// One per serialized file index; a new entry is all zero.
struct StreamEntry
{
    PersistentSerializedFile* file;
    // Local ids destroyed at run time; never produced from the file again. Created on first use.
    dynamic_array<int64_t>* destroyedLocalIDs;
    // 0 success, 1 version too new, -1 other failure.
    int32_t openResult;
    uint8_t explicitlyLoaded;
    // The index was first made for an external reference read from a data file.
    uint8_t namedByDataFile;
    uint8_t refusalReported;
};

// One row of a file's reference table, kept sorted by key.
struct FileReferenceRow
{
    int32_t key;
    int32_t value;
};
typedef dynamic_array<FileReferenceRow> FileReferenceTable;

struct PathRemap
{
    EngineString source;
    EngineString target;
};

// How the loading thread follows a bulk load.
struct LoadProgress
{
    typedef void (*Callback)(Object* object, void* userData);
    struct CallbackEntry
    {
        Callback function;
        void* userData;
    };

    // Written on the loading thread while the main thread reads the operation's progress.
    std::atomic<float>* progressTarget = nullptr;
    float maximum = 1.0f;
    float total = 0.0f;
    float loaded = 0.0f;
    dynamic_array<CallbackEntry> callbacks;
    // Told of the objects read in a run at once, after the run, with no mutex of the store held.
    // A load whose callbacks are all of this form reads a file's objects in runs with one hold of
    // the integration mutex each; a callback of the form above is told of every object between
    // one read and the next.
    typedef void (*BatchCallback)(Object* const* objects, size_t count, void* userData);
    struct BatchCallbackEntry
    {
        BatchCallback function;
        void* userData;
    };
    dynamic_array<BatchCallbackEntry> batchCallbacks;

    // Once per record, read or not; inline, as a bulk read calls it for every record.
    void Advance()
    {
        loaded = std::min(loaded + 1.0f, total);
        if (progressTarget != nullptr)
            progressTarget->store(total != 0.0f ? loaded * maximum / total : 1.0f, std::memory_order_release);
    }
    // Advance steps times with one store of the progress (none for no step): a run of reads
    // reports where it got to once. Counted one by one, so that the sum rounds as it would.
    void AdvanceBy(uint32_t steps)
    {
        if (steps == 0)
            return;
        // A whole count that stays within 2^24 adds up without rounding: the run is added at
        // once, with the same sum and the same clamp to the total.
        constexpr uint32_t kExactWholeLimit = 1u << 24;
        const uint32_t whole = loaded >= 0.0f && loaded <= float(kExactWholeLimit) ? uint32_t(loaded) : kExactWholeLimit + 1;
        if (float(whole) == loaded && uint64_t(whole) + steps <= kExactWholeLimit)
            loaded = std::min(float(whole + steps), total);
        else
        {
            for (uint32_t step = 0; step < steps; ++step)
                loaded = std::min(loaded + 1.0f, total);
        }
        if (progressTarget != nullptr)
            progressTarget->store(total != 0.0f ? loaded * maximum / total : 1.0f, std::memory_order_release);
    }
    void Report(Object* object);
    // Every callback told of each object in turn (the batch callbacks once, of them all).
    void ReportBatch(Object* const* objects, size_t count);
};

// Called for every object the store produces; returns a managed object to keep, or null.
typedef void* (*ProduceHookFunction)(void* userData, int32_t instanceID, const TypeRecord* type, Object* object);

// The scripting runtime's binding of a produced script behaviour: the script's instance id (stored
// as the behaviour's script), the script object when it is pending or live (else null), and the
// managed object the produce hook gave (else null).
typedef void (*BindScriptToBehaviourProvider)(Object* behaviour, int32_t scriptInstanceID, Object* script, void* managedObject);
void SetBindScriptToBehaviourProvider(BindScriptToBehaviourProvider function);

inline constexpr uint32_t kBuiltinResourcesLoadOptions = 0x1000000u;

class PersistentStore : public ObjectLoader
{
public:
    PersistentStore();
    virtual ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // ---- paths and files ----
    // The base keeps no path table: it knows no file (the player store has the paths).
    virtual int32_t IndexForFileIdentifier(const ExternalFileReference& identifier, bool create);
    // Without a lock: callers hold the store mutex.
    virtual int32_t IndexForPath(const EngineString& path, bool create);
    virtual EngineString PathForIndex(int32_t index);
    // {path name, type 0, zero GUID}.
    virtual void FileIdentifierForIndex(int32_t index, ExternalFileReference& out);

    void Lock() { m_StoreMutex.Lock(); }
    void Unlock() { m_StoreMutex.Unlock(); }

    // An empty target removes the source's remap. No lock: start-up only.
    void SetPathRemap(const EngineString& source, const EngineString& target);
    // The remap's target for a remapped path, else the path made absolute.
    EngineString ResolveFilePath(const EngineString& path);
    // Opens the file on first use. The caller holds the store mutex; the pointer is good until
    // the next new index. Null only for an index that does not exist.
    StreamEntry* OpenStream(int32_t index);
    // Null when the path has no index, is refused, names no file or the file cannot be opened
    // (the result code stays in the entry for GetLoadErrorMessage).
    PersistentSerializedFile* OpenStreamFile(const EngineString& path);
    // False when the path has no index, names no file, cannot be opened, or is loaded already
    // (reported as an error); the open result stays in the entry.
    bool LoadStreamFromPath(const EngineString& path, const EngineString& fullPath, uint32_t options, uint64_t readOffset, uint64_t readEnd);
    bool IsStreamLoaded(const EngineString& path);
    bool IsExplicitlyLoadedStream(const EngineString& path);
    void UnloadStream(const EngineString& path, bool forgetDestroyed);
    void UnloadUnusedStreams();
    void UnloadAllStreams();
    // Empty when the file opens; the newer-version text for result 1; the unknown-error text for
    // -1 and for a path without a stream entry. Opens the file first when needed.
    EngineString GetLoadErrorMessage(const EngineString& path);

    // ---- instance ids ----
    int32_t InstanceIDForPathAndLocalID(const EngineString& path, int64_t localID);
    int32_t InstanceIDForFileIdentifierAndLocalID(const ExternalFileReference& identifier, int64_t localID);
    // No lock: callers hold the store mutex.
    void ReferenceToInstanceID(int32_t fileIndex, const FileAndPathID& reference, int32_t& instanceID);
    // Relative to the active write file; no lock.
    void InstanceIDToReference(int32_t instanceID, FileAndPathID& reference);
    // False when the path has no index.
    bool RemoveFileMappings(const EngineString& path);
    // Ascending, without duplicates.
    void CollectLoadedIDsOfPath(const EngineString& path, dynamic_array<int32_t>& out);
    void CollectInstanceIDsOfPath(const EngineString& path, dynamic_array<int32_t>& out);
    int CountInstanceIDsOfPath(const EngineString& path);

    // False for an id that names no stored object.
    bool LookupInstanceID(int32_t instanceID, LocalSerializedObjectIdentifier& out);
    int32_t GetOrCreateInstanceID(const LocalSerializedObjectIdentifier& identifier);
    int64_t GetLocalIDOfInstanceID(int32_t instanceID);
    EngineString PathOfInstanceID(int32_t instanceID);
    bool IsObjectAvailableAt(const LocalSerializedObjectIdentifier& identifier);
    void SetActiveFile(int which, int32_t fileIndex);
    int32_t GetActiveReadFile() const { return m_ActiveReadFile; }
    int32_t GetActiveWriteFile() const { return m_ActiveWriteFile; }
    void SetHighestInstanceID(int32_t highestID);
    FileIDRemapper& GetRemapper() { return m_Remapper; }
    // True while this thread reads an object's data from a file: references met then are only
    // produced, and read once the current object is done, never read and woken in the middle.
    static bool IsReadingOnCurrentThread();

    // ---- objects stored in files ----
    // No lock: callers hold it.
    PersistentSerializedFile* FileContaining(int32_t fileIndex, int64_t localID);
    bool IsPersistentObjectAvailable(int32_t instanceID);
    const TypeRecord* GetTypeOfInstanceID(int32_t instanceID);
    void GetTypesOfInstanceIDs(const int32_t* ids, int count, dynamic_array<const TypeRecord*>& types);
    void GetTypesOfInstanceIDs(const int32_t* ids, int count, dynamic_array<const TypeRecord*>& types, dynamic_array<LocalSerializedObjectIdentifier>& identifiers);
    const TypeRecord* GetTypeOfObjectAt(const EngineString& path, int64_t localID);
    // The class of a live object, else the stored class when it can be produced.
    const TypeRecord* GetTypeForObjectModel(int32_t instanceID);
    void CollectLocalIDs(const EngineString& path, dynamic_array<int64_t>& out);
    void CollectLocalIDsAndTypes(const EngineString& path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types);
    // The caller holds the store mutex.
    void RecordDestroyedLocalID(int32_t instanceID);

    // ---- loading (objects on demand and in bulk) ----
    // The object of a persistent id, integrated and woken. Callers ask only for ids that are not
    // in the instance-id map. Null for an id of no stored object, one its file cannot give, or
    // a call made while an object is being read (reported as recursive serialization).
    Object* LoadObject(int32_t instanceID) override;
    Object* FindReadPendingObject(int32_t instanceID);
    Object* FindPendingObject(int32_t instanceID);
    // The object for an id without reading its data; null for an id of no stored object or one
    // whose file cannot give it.
    Object* ProduceForReference(int32_t instanceID);
    // Loading thread: reads the listed objects; they stay pending.
    void LoadObjects(const int32_t* ids, int count, LoadProgress* progress, bool sortByFile);
    // Loading thread: reads objects of one file (count -1: the whole file, local ids and ids are
    // then not used); they stay pending. Mind the sense of the result: true when the file cannot
    // be opened, false otherwise (also when some objects could not be read).
    bool LoadFileObjects(const EngineString& path, const int64_t* localIDs, int32_t* ids, int count, bool useIDBlock, LoadProgress* progress);
    // Main thread: reads every object of one file and integrates everything pending (also when
    // the file cannot be opened). Mind the sense of the result: true when the file cannot be
    // opened, false otherwise.
    bool LoadFileAndIntegrate(const EngineString& path);
    // Loading thread: the ids of every pending object, class group by class group (4-byte values).
    void QueuePendingForIntegration(dynamic_array<int32_t>& fifo);
    // Main thread, integration mutex taken by the caller (released here in every case).
    Object* IntegrateObjectLocked(int32_t instanceID);
    void ExtractPendingObjects(const int32_t* ids, int count, AwakeFromLoadQueue& queue);
    // Any thread; takes the store mutex first (callers usually hold it already).
    void IntegrateAllRequested();
    // False, reported as an error on the object, when it is not stored in a file or its file
    // cannot give it.
    bool ReloadObjectFromDisk(Object* object);
    // Mode 1: destroyed (never produced from its file again); mode 0: unloaded.
    void ForgetObject(int32_t instanceID, int mode) override;
    void SetProduceHook(ProduceHookFunction hook, void* userData);
    void ReadAllRequested();
    void IntegrateAllPending();
    void FilterKnownIDs(int32_t* ids, int count);

    // Set once when the loading thread is abandoned; loops that read stop before their next object.
    void SetAbort() { m_Abort.store(1); }
    bool IsAborted() const { return m_Abort.load() != 0; }

    bool IsPendingEmpty();
    bool HasPendingAwaitingRead();
    Mutex& GetIntegrationMutex() { return m_IntegrationMutex; }

    void SetFileSource(SerializedFileSource* source);

    // ---- the object model's face (ObjectLoader; virtual so that other areas' tests can stand in) ----
    // A reference read from the active read file.
    int32_t InstanceIDFromFileAndPathID(int32_t fileID, int64_t pathID) override;
    FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID) override;
    // The loading thread's lookup of a reference: live, pending or produced unread.
    Object* FindOrLoadObjectThreaded(int32_t instanceID) override;
    Object* FindLoadedObject(int32_t instanceID) override;
    bool CanLoadObject(int32_t instanceID) override;
    bool IsReadingObjectOnCurrentThread() override { return IsReadingOnCurrentThread(); }

protected:
    void AddStreamEntry();

private:
    struct ReadRecord
    {
        int32_t fileIndex;
        int64_t localID;
        int32_t instanceID;
    };

    // ReferenceToInstanceID's answer.
    int32_t InstanceIDOfReference(int32_t fileIndex, const FileAndPathID& reference);
    void RegisterExternals(int32_t fileIndex);
    bool IsOpeningAllowed(int32_t index, const EngineString& path);
    const PathRemap* FindPathRemap(const char* path) const;
    // Inline: every object read and every reference met asks it, and few files have any.
    bool IsDestroyed(int32_t fileIndex, int64_t localID) const
    {
        const dynamic_array<int64_t>* destroyed = m_Streams[fileIndex].destroyedLocalIDs;
        return destroyed != nullptr && std::find(destroyed->begin(), destroyed->end(), localID) != destroyed->end();
    }
    void CloseStream(int32_t index);
    void ClearReferenceTables(int32_t index);

    // FileContaining, with a file that is open already answered inline (defined where the loads
    // that meet references use it).
    PersistentSerializedFile* FileContainingOpenFirst(int32_t fileIndex, int64_t localID);
    Object* ProduceFromFile(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, ObjectCreationMode mode);
    // Its steps after production: the failure reported, a script bound, the produce hook told.
    Object* FinishProduced(Object* object, const StoredObjectInfo& info, int32_t fileIndex, int32_t instanceID);
    typedef PendingObjectTable::Slot PendingSlot;
    // The ids an id block named in a whole-file load.
    struct IDBlockRange
    {
        int32_t first;
        int32_t last;
    };

    Object* GetOrProducePending(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool readRequested);
    // The same with the integration mutex held by the caller: the entry's slot, good until the
    // table next changes.
    PendingSlot* GetOrProducePendingLocked(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool readRequested);
    // Its second half, for a caller that found no pending object of the id under the same lock.
    // hash: the id's hash in the pending table.
    PendingSlot* ProducePendingLocked(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, uint32_t hash, bool readRequested);
    // The entry of the id once more after the table may have changed: the same slot when it
    // still holds it, else looked up.
    PendingSlot* RefindPendingLocked(PendingSlot* slot, int32_t instanceID) const;
    Object* ReadObjectNow(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier);
    Object* ReadPendingObject(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent);
    // Its steps once the file is known and not destroyed: the integration mutex is held by the
    // caller on entry and again on return, and let go for the read itself. With a progress, the
    // object *unreported names (the one read before) is reported once the mutex is let go, before
    // the read, and *unreported cleared: one round trip of the mutex per object.
    Object* ReadPendingObjectLocked(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent,
        LoadProgress* progress = nullptr, Object** unreported = nullptr);
    // The same steps with the integration mutex held through the read as well (references met
    // while reading do not take it again).
    Object* ReadPendingObjectHeld(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent);
    // The integration mutex for a thread other than a whole-file reader: when it is held, the
    // wait is made known so that the reader lets it go after the object it is at.
    void LockIntegrationMutex();
    struct WaitingIntegrationLock
    {
        explicit WaitingIntegrationLock(PersistentStore& store) : m_Store(store) { m_Store.LockIntegrationMutex(); }
        ~WaitingIntegrationLock() { m_Store.m_IntegrationMutex.Unlock(); }
        WaitingIntegrationLock(const WaitingIntegrationLock&) = delete;
        WaitingIntegrationLock& operator=(const WaitingIntegrationLock&) = delete;
        PersistentStore& m_Store;
    };
    // The whole-file loads' reads, in list order; ids of 0 are skipped. With a block, the ids
    // inside it are read as not persistent.
    void ReadFileObjectsInOrder(PersistentSerializedFile* file, int32_t fileIndex, const int64_t* localIDs, const int32_t* ids, int count,
        const IDBlockRange* block, LoadProgress* progress);
    Object* FindInProgressOrRead(int32_t instanceID);
    // ProduceForReference once the store mutex is held by this thread.
    Object* ProduceForReferenceWithStoreMutex(int32_t instanceID);
    // Its steps once the integration mutex is held too.
    Object* ProduceForReferenceLocked(int32_t instanceID);
    // Their last step, for an id that no pending entry has (hash: its pending-table hash).
    Object* ProduceUnpendingReferenceLocked(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, uint32_t hash);
    Object* FindScript(int32_t scriptInstanceID);
    void CollectPendingObjects(AwakeFromLoadQueue& queue);
    // The same in ascending id order, read from the table's keys without touching the objects,
    // so that every group comes out sorted; false, with the queue untouched, when the table holds
    // fewer than 64 entries or its ids spread over more than twice as many places.
    bool CollectPendingObjectsInIDOrder(AwakeFromLoadQueue& queue);
    void DiscardUnreadablePending(int32_t instanceID);
    // Sizes the pending table for count more objects before a bulk read, so that it is not
    // rehashed over and over while the read fills it; with a block, its ids are indexed.
    void ReservePending(int count, const IDBlockRange* block = nullptr);
    // The lowest and highest of the ids that are not 0, when there are any and all are of one
    // parity.
    static bool RangeOfIDs(const int32_t* ids, size_t count, IDBlockRange& range);
    static void SortRecords(dynamic_array<ReadRecord>& records);

    dynamic_array<StreamEntry> m_Streams;
    // Per file: under which m_FileID it refers to another file (key: global index).
    dynamic_array<FileReferenceTable> m_LocalIDsOfFiles;
    // Per file: which file an m_FileID stored in it means (key: m_FileID).
    dynamic_array<FileReferenceTable> m_GlobalIDsOfFiles;
    FileIDRemapper m_Remapper;
    // Sorted by source, ASCII case ignored.
    dynamic_array<PathRemap> m_PathRemaps;
    int32_t m_ActiveReadFile;
    int32_t m_ActiveWriteFile;
    // Byte-wise sorted.
    dynamic_array<EngineString> m_LoadedStreamNames;
    Mutex m_StoreMutex;
    Mutex m_IntegrationMutex;
    // Threads waiting in LockIntegrationMutex.
    std::atomic<int32_t> m_IntegrationWaiters{0};
    Mutex m_StreamNameMutex;
    PendingObjectTable m_Pending;
    // Clear only while no pending entry waits for its read to be requested: set when one is
    // entered, cleared by a walk of the table that finds none, so that the walk for such entries
    // after every bulk read is skipped when references produced none. Under the integration mutex.
    bool m_MayHoldUnrequested;
    std::atomic<uint8_t> m_Abort;
    ProduceHookFunction m_ProduceHook;
    void* m_ProduceHookUserData;
    SerializedFileSource* m_Source;
};

// The store as the object model reaches it: the created store, else an empty store that knows no
// file (never null).
PersistentStore& GetPersistentStore();
// Null before creation and after destruction.
PersistentStore* GetCreatedPersistentStore();
// Installs a store made elsewhere (tests); null restores the empty store.
void SetPersistentStore(PersistentStore* store);
// Creates the player's store over the file source (the default opener when null).
void CreatePersistentStore(SerializedFileSource* source = nullptr);
void DestroyPersistentStore();
// The two path remaps of start-up; resourcesFolder holds "Resources/kavri default resources".
void RegisterStartupPathRemaps(PersistentStore& store, const EngineString& resourcesFolder);
// The player's start-up of asset loading, before any file is read: creates the store over the
// opener of real data files (registering the safe-read conversions), gives it the two start-up
// remaps into dataFolder, and registers the built-in resources (once per process).
void InitializePlayerPersistentStore(const EngineString& dataFolder);


// The persistent store's loading of objects: producing them from their files, the pending table,
// on-demand and bulk loads, integration on the main thread, reloading and forgetting objects.
#include "Runtime/Assets/PersistentManager.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Assets/SerializedFileSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <climits>
#include <thread>

static const char* const kRecursiveSerialization = "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)";
static const char* const kNullTypeProduce = "Could not produce class with NULL type.";
static const char* const kProduceFailed = "Could not produce class with ID %d.";
static const char* const kReloadNotOnDisk = "Trying to reload asset from disk that is not stored on disk";
static const char* const kReloadMissing = "Trying to reload asset but can't find object on disk";

static BindScriptToBehaviourProvider s_BindScriptToBehaviour = nullptr;
static thread_local int t_ReadDepth = 0;
// The store one of whose objects this thread is reading: every read runs with that store's mutex
// held by the reader, so references met meanwhile need not take it again.
static thread_local const PersistentStore* t_ReadingStore = nullptr;
// The store whose integration mutex this thread holds through its reads, with the object mutex
// (a whole-file reader's run of objects): references met meanwhile take neither again.
static thread_local const PersistentStore* t_ReadRunStore = nullptr;
// The most objects a whole-file reader reads with one hold of the integration mutex; it lets go
// sooner, after the object it is at, when another thread waits for the mutex.
static constexpr int kReadRunLength = 64;
static constexpr int kWaiterSpins = 1000;
// The widest id block the pending table indexes, in places per object the load lists.
static constexpr uint64_t kMostIndexPlacesPerObject = 4;

bool PersistentStore::IsReadingOnCurrentThread()
{
    return t_ReadDepth > 0;
}

void SetBindScriptToBehaviourProvider(BindScriptToBehaviourProvider function)
{
    s_BindScriptToBehaviour = function;
}

namespace
{
    // The object's own step after its data was read, on the thread that read it.
    void PostRead(Object* object)
    {
        object->PostRead();
    }

    // Reads one object's data with its file marked as the one being read; references met
    // meanwhile are only produced, and read after it.
    void ReadObjectData(const PersistentStore& store, PersistentSerializedFile& file, int32_t fileIndex, int64_t localID, bool persistent,
        Object* object, int32_t& activeReadFile)
    {
        activeReadFile = fileIndex;
        ++t_ReadDepth;
        const PersistentStore* outerStore = t_ReadingStore;
        t_ReadingStore = &store;
        file.ReadObject(localID, kCreateObjectFromNonMainThread, persistent, object);
        t_ReadingStore = outerStore;
        --t_ReadDepth;
        activeReadFile = -1;
    }

    void Awake(Object* object)
    {
        CallOnLoaded(*object, kDidLoadFromDisk);
    }

    void RegisterInInstanceIDMap(Object* object)
    {
        Object::CacheTypeIndex(object);
        InstanceIDMap* map = GetInstanceIDMap();
        // An id already present keeps its entry.
        if (map != nullptr && map->Find(object->GetInstanceID()) == nullptr)
            RegisterObjectInMap(object);
    }
}

// ---- producing and reading ----

inline PersistentSerializedFile* PersistentStore::FileContainingOpenFirst(int32_t fileIndex, int64_t localID)
{
    // Every reference met while reading a file names an object of an open file.
    if (fileIndex >= 0 && size_t(fileIndex) < m_Streams.size())
    {
        if (PersistentSerializedFile* file = m_Streams[fileIndex].file)
            return file->IsAvailable(localID) && !IsDestroyed(fileIndex, localID) ? file : nullptr;
    }
    return FileContaining(fileIndex, localID);
}

inline Object* PersistentStore::ProduceFromFile(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, ObjectCreationMode mode)
{
    StoredObjectInfo info;
    if (!file->GetObjectInfo(localID, info))
        return nullptr;
    Object* object = mode == kCreateObjectFromNonMainThread ? ProduceObjectFromNonMainThread(&kTypeRecordObject, info.type, instanceID, info.label)
                                                            : ProduceObject(&kTypeRecordObject, info.type, instanceID, info.label, mode);
    // Most objects are neither a script's nor watched by a hook: nothing is left to do.
    if (object != nullptr && info.scriptPathID == 0 && m_ProduceHook == nullptr)
        return object;
    return FinishProduced(object, info, fileIndex, instanceID);
}

Object* PersistentStore::FinishProduced(Object* object, const StoredObjectInfo& info, int32_t fileIndex, int32_t instanceID)
{
    if (object == nullptr)
    {
        if (info.type == nullptr)
            ErrorString(kNullTypeProduce);
        else
            ErrorString(Format(kProduceFailed, info.type->persistentTypeID).c_str());
        return nullptr;
    }
    if (info.scriptPathID != 0 && object->IsDerivedFrom(&kTypeRecordMonoBehaviour))
    {
        int32_t scriptID = 0;
        ReferenceToInstanceID(fileIndex, FileAndPathID{info.scriptFileID, info.scriptPathID}, scriptID);
        Object* script = FindScript(scriptID);
        void* managed = m_ProduceHook != nullptr ? m_ProduceHook(m_ProduceHookUserData, instanceID, info.type, object) : nullptr;
        if (s_BindScriptToBehaviour != nullptr)
            s_BindScriptToBehaviour(object, scriptID, script, managed);
        return object;
    }
    if (info.scriptPathID != 0)
    {
        // Other script hosts are bound by their own class; the script's id is given now so that
        // their reference resolves.
        int32_t scriptID = 0;
        ReferenceToInstanceID(fileIndex, FileAndPathID{info.scriptFileID, info.scriptPathID}, scriptID);
        return object;
    }
    if (m_ProduceHook != nullptr)
    {
        void* managed = m_ProduceHook(m_ProduceHookUserData, instanceID, info.type, object);
        if (managed != nullptr)
            object->SetCachedScriptingObject(managed);
    }
    return object;
}

Object* PersistentStore::FindScript(int32_t scriptInstanceID)
{
    if (scriptInstanceID == 0)
        return nullptr;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        auto* slot = m_Pending.Find(scriptInstanceID);
        if (slot != nullptr && slot->value.object->IsDerivedFrom(&kTypeRecordMonoScript))
            return slot->value.object;
    }
    InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr)
        return nullptr;
    LockObjectMutex();
    InstanceIDMap::Slot* slot = map->Find(scriptInstanceID);
    Object* script = slot != nullptr && slot->value != nullptr && slot->value->IsDerivedFrom(&kTypeRecordMonoScript) ? slot->value : nullptr;
    UnlockObjectMutex();
    return script;
}

Object* PersistentStore::GetOrProducePending(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool readRequested)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    PendingSlot* slot = GetOrProducePendingLocked(file, fileIndex, localID, instanceID, readRequested);
    return slot != nullptr ? slot->value.object : nullptr;
}

inline PersistentStore::PendingSlot* PersistentStore::GetOrProducePendingLocked(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, bool readRequested)
{
    uint32_t hash = 0;
    PendingSlot* slot = m_Pending.FindForInsert(instanceID, hash);
    if (slot != nullptr)
    {
        if (readRequested)
            slot->value.readRequested = 1;
        return slot;
    }
    return ProducePendingLocked(file, fileIndex, localID, instanceID, hash, readRequested);
}

PersistentStore::PendingSlot* PersistentStore::ProducePendingLocked(PersistentSerializedFile* file, int32_t fileIndex, int64_t localID, int32_t instanceID, uint32_t hash,
    bool readRequested)
{
    Object* object = ProduceFromFile(file, fileIndex, localID, instanceID, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    // Still looked for first: what production ran may have entered the id meanwhile.
    PendingSlot* slot = m_Pending.InsertWithHash(instanceID, hash);
    if (slot == nullptr)
    {
        DestroyObjectMemory(object);
        return nullptr;
    }
    slot->value = PendingObject{instanceID, object, 0, static_cast<uint8_t>(readRequested ? 1 : 0)};
    if (!readRequested)
        m_MayHoldUnrequested = true;
    return slot;
}

inline PersistentStore::PendingSlot* PersistentStore::RefindPendingLocked(PendingSlot* slot, int32_t instanceID) const
{
    // Nothing but this reader erases an entry whose read was requested and not finished, so the
    // slot still holds it unless references met while reading made the table rebuild its slots
    // or lay a held run into them.
    return m_Pending.Refind(slot, instanceID);
}

Object* PersistentStore::ReadPendingObjectLocked(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent,
    LoadProgress* progress, Object** unreported)
{
    PendingSlot* slot = GetOrProducePendingLocked(file, identifier.fileIndex, identifier.localID, instanceID, true);
    if (slot == nullptr)
        return nullptr;
    Object* object = slot->value.object;
    m_IntegrationMutex.Unlock();
    if (unreported != nullptr && *unreported != nullptr)
    {
        progress->Report(*unreported);
        *unreported = nullptr;
    }
    ReadObjectData(*this, *file, identifier.fileIndex, identifier.localID, persistent, object, m_ActiveReadFile);
    m_IntegrationMutex.Lock();
    PostRead(object);
    slot = RefindPendingLocked(slot, instanceID);
    if (slot != nullptr)
        slot->value.read = 1;
    return object;
}

Object* PersistentStore::ReadPendingObjectHeld(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent)
{
    PendingSlot* slot = GetOrProducePendingLocked(file, identifier.fileIndex, identifier.localID, instanceID, true);
    if (slot == nullptr)
        return nullptr;
    Object* object = slot->value.object;
    ReadObjectData(*this, *file, identifier.fileIndex, identifier.localID, persistent, object, m_ActiveReadFile);
    PostRead(object);
    slot = RefindPendingLocked(slot, instanceID);
    if (slot != nullptr)
        slot->value.read = 1;
    return object;
}

void PersistentStore::LockIntegrationMutex()
{
    if (m_IntegrationMutex.TryLock())
        return;
    m_IntegrationWaiters.fetch_add(1, std::memory_order_relaxed);
    m_IntegrationMutex.Lock();
    m_IntegrationWaiters.fetch_sub(1, std::memory_order_relaxed);
}

Object* PersistentStore::ReadPendingObject(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, PersistentSerializedFile* file, bool persistent)
{
    if (file == nullptr)
        file = FileContaining(identifier.fileIndex, identifier.localID);
    // A destroyed object is never produced from its file again, whoever names it.
    if (file == nullptr || IsDestroyed(identifier.fileIndex, identifier.localID))
        return nullptr;
    Mutex::AutoLock lock(m_IntegrationMutex);
    return ReadPendingObjectLocked(instanceID, identifier, file, persistent);
}

void PersistentStore::ReadFileObjectsInOrder(PersistentSerializedFile* file, int32_t fileIndex, const int64_t* localIDs, const int32_t* ids, int count,
    const IDBlockRange* block, LoadProgress* progress)
{
    // With per-object callbacks, one hold of the integration mutex runs one object's post-read
    // step and the next object's production, in the order they run one at a time; it is let go
    // for every read. Those callbacks, which may take locks of their own, run without it: each
    // object is reported while the mutex is let go for the next read (or after the last), so in
    // the same order and with no round trip of its own.
    //
    // Otherwise the integration mutex and then the object mutex (the order every holder of both
    // takes them in) are held through a run of reads, not taken and let go around each read and
    // each reference met: what a read takes meanwhile (the allocator, the produce hook's runtime)
    // is what production under the integration mutex takes already. Other threads wait for
    // either at most until the object being read is done (or the run's end). The objects of a
    // run are reported together once both are let go, in the order read, and the progress is
    // stored once for the run, before they are reported.
    const bool oneByOne = progress != nullptr && !progress->callbacks.empty();
    const bool reportsRuns = !oneByOne && progress != nullptr && !progress->batchCallbacks.empty();
    Object* unreported = nullptr;
    Object* run[kReadRunLength];
    int reported = 0;
    int readInRun = 0;
    uint32_t advanced = 0;
    bool integrationLocked = false;
    const PersistentStore* outerHeld = t_ReadRunStore;
    const auto endRun = [&] {
        if (integrationLocked)
        {
            t_ReadRunStore = outerHeld;
            UnlockObjectMutex();
            m_IntegrationMutex.Unlock();
            integrationLocked = false;
            // A thread woken for a mutex gets a moment to take it before this one takes it again
            // (neither is fair); bounded, as either may be held further out.
            for (int spin = 0; spin < kWaiterSpins && (m_IntegrationWaiters.load(std::memory_order_relaxed) != 0 || ObjectMutexHasWaiters()); ++spin)
                std::this_thread::yield();
        }
        if (advanced != 0)
            progress->AdvanceBy(advanced);
        if (reported != 0)
            progress->ReportBatch(run, size_t(reported));
        advanced = 0;
        reported = 0;
        readInRun = 0;
    };
    for (int i = 0; i < count; ++i)
    {
        if (IsAborted())
            break;
        if (oneByOne)
            progress->Advance();
        else if (progress != nullptr)
            ++advanced;
        if (ids[i] == 0 || IsDestroyed(fileIndex, localIDs[i]))
            continue;
        // Objects named by the block lose their mapping when it is dropped: they are not persistent.
        const bool persistent = block == nullptr || ids[i] < block->first || ids[i] > block->last;
        const LocalSerializedObjectIdentifier identifier{fileIndex, localIDs[i]};
        if (!integrationLocked)
        {
            m_IntegrationMutex.Lock();
            integrationLocked = true;
            if (!oneByOne)
            {
                LockObjectMutex();
                t_ReadRunStore = this;
            }
        }
        if (oneByOne)
        {
            if (Object* object = ReadPendingObjectLocked(ids[i], identifier, file, persistent, progress, &unreported))
                unreported = object;
            continue;
        }
        Object* object = ReadPendingObjectHeld(ids[i], identifier, file, persistent);
        if (object != nullptr && reportsRuns)
            run[reported++] = object;
        if (++readInRun == kReadRunLength || m_IntegrationWaiters.load(std::memory_order_relaxed) != 0 || ObjectMutexHasWaiters())
            endRun();
    }
    if (!oneByOne)
    {
        endRun();
        return;
    }
    if (integrationLocked)
        m_IntegrationMutex.Unlock();
    if (unreported != nullptr)
        progress->Report(unreported);
}

Object* PersistentStore::ReadObjectNow(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier)
{
    return ReadPendingObject(instanceID, identifier, nullptr, true);
}

// ---- on demand ----

Object* PersistentStore::LoadObject(int32_t instanceID)
{
    // Read already (on the loading thread): hand it over without waiting for the store mutex.
    LockIntegrationMutex();
    if (Object* integrated = IntegrateObjectLocked(instanceID))
        return integrated;

    Mutex::AutoLock lock(m_StoreMutex);
    if (m_ActiveReadFile != -1)
    {
        ErrorString(kRecursiveSerialization);
        return nullptr;
    }
    Object* object = FindInProgressOrRead(instanceID);
    if (object != nullptr)
        IntegrateAllRequested();
    return object;
}

Object* PersistentStore::FindInProgressOrRead(int32_t instanceID)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        auto* slot = m_Pending.Find(instanceID);
        if (slot != nullptr && slot->value.readRequested)
            return slot->value.object;
    }
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return nullptr;
    return ReadObjectNow(instanceID, identifier);
}

Object* PersistentStore::FindReadPendingObject(int32_t instanceID)
{
    WaitingIntegrationLock lock(*this);
    auto* slot = m_Pending.Find(instanceID);
    return slot != nullptr && slot->value.read ? slot->value.object : nullptr;
}

Object* PersistentStore::FindPendingObject(int32_t instanceID)
{
    WaitingIntegrationLock lock(*this);
    auto* slot = m_Pending.Find(instanceID);
    return slot != nullptr ? slot->value.object : nullptr;
}

Object* PersistentStore::ProduceForReference(int32_t instanceID)
{
    // A reference into the fresh id block of the file this thread reads in a run (every mutex of
    // the store and the object mutex are held): no id of the block was handed out before it, and
    // an id above the highest the map ever held is not live, so the object is pending or not yet
    // produced. Any other id (also one made live by hand) takes the full path below.
    LocalSerializedObjectIdentifier identifier;
    if (t_ReadRunStore == this && m_Remapper.LookupInFreshBlock(instanceID, identifier) && instanceID > GetHighestRegisteredInstanceID())
    {
        // The pending table answers a held run's ids by array steps, and works out the hash only
        // when the insert will need it.
        uint32_t hash = 0;
        if (PendingSlot* slot = m_Pending.FindForInsert(instanceID, hash))
            return slot->value.object;
        return ProduceUnpendingReferenceLocked(instanceID, identifier, hash);
    }
    // A reader of this store holds its mutex for the whole read; for the references it meets,
    // taking the recursive mutex again would only count.
    const bool takeStoreMutex = t_ReadingStore != this;
    if (takeStoreMutex)
        m_StoreMutex.Lock();
    Object* object = ProduceForReferenceWithStoreMutex(instanceID);
    if (takeStoreMutex)
        m_StoreMutex.Unlock();
    return object;
}

Object* PersistentStore::ProduceForReferenceWithStoreMutex(int32_t instanceID)
{
    // A whole-file reader holding the integration mutex through its read need not take it again.
    const bool takeIntegrationMutex = t_ReadRunStore != this;
    if (takeIntegrationMutex)
        m_IntegrationMutex.Lock();
    Object* object = ProduceForReferenceLocked(instanceID);
    if (takeIntegrationMutex)
        m_IntegrationMutex.Unlock();
    return object;
}

Object* PersistentStore::ProduceForReferenceLocked(int32_t instanceID)
{
    // The id is hashed once for the lookups in both tables and the entry (both hash ids alike).
    const uint32_t hash = InstanceIDHash()(instanceID);
    InstanceIDMap* map = GetInstanceIDMap();
    if (map != nullptr && instanceID != 0)
    {
        const bool takeObjectMutex = t_ReadRunStore != this;
        if (takeObjectMutex)
            LockObjectMutex();
        InstanceIDMap::Slot* live = map->FindWithHash(instanceID, hash);
        Object* object = live != nullptr ? live->value : nullptr;
        if (takeObjectMutex)
            UnlockObjectMutex();
        if (object != nullptr)
            return object;
    }
    PendingSlot* slot = m_Pending.FindWithHash(instanceID, hash);
    if (slot != nullptr)
        return slot->value.object;
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(instanceID, identifier))
        return nullptr;
    return ProduceUnpendingReferenceLocked(instanceID, identifier, hash);
}

inline Object* PersistentStore::ProduceUnpendingReferenceLocked(int32_t instanceID, const LocalSerializedObjectIdentifier& identifier, uint32_t hash)
{
    PersistentSerializedFile* file = FileContainingOpenFirst(identifier.fileIndex, identifier.localID);
    if (file == nullptr)
        return nullptr;
    // Both mutexes are held already, and no pending object has the id: a reference met while
    // reading costs no further round trip nor lookup.
    PendingSlot* produced = ProducePendingLocked(file, identifier.fileIndex, identifier.localID, instanceID, hash, false);
    return produced != nullptr ? produced->value.object : nullptr;
}

// ---- reading and integrating what is pending ----

void PersistentStore::SortRecords(dynamic_array<ReadRecord>& records)
{
    std::stable_sort(records.begin(), records.end(), [](const ReadRecord& a, const ReadRecord& b) {
        return a.fileIndex != b.fileIndex ? a.fileIndex < b.fileIndex : a.localID < b.localID;
    });
}

void PersistentStore::DiscardUnreadablePending(int32_t instanceID)
{
    // Produced for a reference, but its id was forgotten or its file went away since: it can
    // never be read, and an object left unread would be collected again on every round. It was
    // never in the instance-id map, so it is destroyed here; a later request produces it anew.
    Object* object = nullptr;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        auto* slot = m_Pending.Find(instanceID);
        if (slot == nullptr || slot->value.readRequested)
            return;
        object = slot->value.object;
        m_Pending.Erase(slot);
    }
    DestroyObjectMemory(object);
}

bool PersistentStore::RangeOfIDs(const int32_t* ids, size_t count, IDBlockRange& range)
{
    bool found = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (ids[i] == 0)
            continue;
        if (!found)
        {
            range = IDBlockRange{ids[i], ids[i]};
            found = true;
        }
        // A run's places are two apart.
        if (((ids[i] ^ range.first) & 1) != 0)
            return false;
        range.first = std::min(range.first, ids[i]);
        range.last = std::max(range.last, ids[i]);
    }
    return found;
}

void PersistentStore::ReservePending(int count, const IDBlockRange* block)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    if (count <= 0)
        return;
    // Nothing left but tombstones: start afresh rather than grow past them, in the slots already
    // held when they fit this load without being far too many to sweep (fresh slots cost a page
    // fault per page on first touch).
    if (m_Pending.size() == 0)
    {
        const uint64_t slots = m_Pending.GetSlotCount();
        const uint64_t wanted = uint64_t(count);
        if (slots != 0 && 2 * slots / 3 >= wanted && slots <= 8 * wanted + 64)
            m_Pending.RemoveAll();
        else
            m_Pending.clear();
    }
    // Grown for the live entries only, keeping the load at most two thirds; room taken by
    // tombstones comes back through the table's own rehash as it inserts.
    // When the larger slot array cannot be had, inserting grows as it goes.
    m_Pending.Reserve(int64_t(m_Pending.size()) + count);
    // The block's objects are entered, met as references and handed over in the run's own array;
    // a block whose local ids are spread far wider than the objects listed is left to the table.
    if (block != nullptr)
    {
        const uint64_t places = uint64_t((int64_t(block->last) - block->first) / 2 + 1);
        if (places <= kMostIndexPlacesPerObject * uint64_t(count) + kMostIndexPlacesPerObject)
            m_Pending.HoldRun(block->first, uint32_t(places));
    }
}

void PersistentStore::ReadAllRequested()
{
    Mutex::AutoLock lock(m_StoreMutex);
    while (!IsAborted())
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.reserve(100);
        {
            Mutex::AutoLock integrationLock(m_IntegrationMutex);
            if (m_MayHoldUnrequested)
            {
                // The records are sorted by file and local id below: the table's order is not
                // needed (nor a held run laid into it)...
                m_Pending.VisitUnordered([&ids](const PendingSlot& slot) {
                    if (!slot.value.readRequested)
                        ids.push_back(slot.key);
                });
                // ...unless an id can no longer be read (forgotten, or its file gone): those are
                // discarded in the table's order, so the ids are gathered in it once more.
                const bool unreadable = std::any_of(ids.begin(), ids.end(), [this](int32_t id) {
                    LocalSerializedObjectIdentifier identifier;
                    return !m_Remapper.Lookup(id, identifier);
                });
                if (unreadable)
                {
                    ids.clear();
                    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
                    {
                        if (!it->value.readRequested)
                            ids.push_back(it->key);
                    }
                }
                m_MayHoldUnrequested = !ids.empty();
            }
        }
        if (ids.empty())
            return;
        dynamic_array<ReadRecord> records(kMemTempAlloc);
        records.reserve(ids.size());
        for (int32_t id : ids)
        {
            LocalSerializedObjectIdentifier identifier;
            if (m_Remapper.Lookup(id, identifier))
                records.push_back(ReadRecord{identifier.fileIndex, identifier.localID, id});
            else
                DiscardUnreadablePending(id);
        }
        SortRecords(records);
        for (const ReadRecord& record : records)
        {
            if (IsAborted())
                return;
            if (ReadObjectNow(record.instanceID, LocalSerializedObjectIdentifier{record.fileIndex, record.localID}) == nullptr)
                DiscardUnreadablePending(record.instanceID);
        }
    }
}

void PersistentStore::CollectPendingObjects(AwakeFromLoadQueue& queue)
{
    queue.Reserve(size_t(m_Pending.size()));
    // The table's order, gathered first so that the queue can read the objects ahead.
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(size_t(m_Pending.size()));
    for (auto it = m_Pending.begin(); it != m_Pending.end(); ++it)
        objects.push_back(it->value.object);
    queue.AddAll(objects.data(), objects.size());
}

bool PersistentStore::CollectPendingObjectsInIDOrder(AwakeFromLoadQueue& queue)
{
    const int count = m_Pending.size();
    if (count < 64)
        return false;
    // Placed by id: the table's order is not needed (nor a held run laid into it).
    int32_t lowest = INT32_MAX;
    int32_t highest = INT32_MIN;
    bool sameParity = true;
    int32_t parity = -1;
    m_Pending.VisitUnordered([&](const PendingSlot& slot) {
        lowest = std::min(lowest, slot.key);
        highest = std::max(highest, slot.key);
        if (parity == -1)
            parity = slot.key & 1;
        sameParity = sameParity && (slot.key & 1) == parity;
    });
    // Ids handed out by the remapper are two apart: a place per id of one parity.
    const uint32_t shift = sameParity ? 1 : 0;
    const uint64_t places = ((uint64_t(int64_t(highest) - int64_t(lowest))) >> shift) + 1;
    if (places > 2 * uint64_t(count))
        return false;
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.resize_initialized(size_t(places), nullptr);
    if (objects.size() != places)
        return false;
    // Keys are unique: every object gets a place of its own.
    m_Pending.VisitUnordered([&](const PendingSlot& slot) { objects[size_t(uint64_t(int64_t(slot.key) - int64_t(lowest)) >> shift)] = slot.value.object; });
    size_t kept = 0;
    for (Object* object : objects)
    {
        if (object != nullptr)
            objects[kept++] = object;
    }
    queue.Reserve(size_t(count));
    queue.AddAll(objects.data(), kept);
    return true;
}

void PersistentStore::IntegrateAllPending()
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        if (!CollectPendingObjectsInIDOrder(queue))
            CollectPendingObjects(queue);
        m_Pending.clear();
    }
    // Sorted now rather than when woken: registered in id order, the objects and the map's slots
    // are visited nearly in address order. Groups gathered in id order are sorted already.
    queue.SortByInstanceID();
    queue.RegisterAllInInstanceIDMap();
    queue.AwakeAllFromLoad();
}

void PersistentStore::IntegrateAllRequested()
{
    // Taken here too (it is recursive), so that the mutexes are always taken in store,
    // integration order.
    Mutex::AutoLock storeLock(m_StoreMutex);
    Mutex::AutoLock lock(m_IntegrationMutex);
    while (m_Pending.size() != 0)
    {
        ReadAllRequested();
        IntegrateAllPending();
    }
}

Object* PersistentStore::IntegrateObjectLocked(int32_t instanceID)
{
    auto* slot = m_Pending.Find(instanceID);
    if (slot == nullptr || !slot->value.read)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = slot->value.object;
    m_Pending.Erase(slot);
    LockObjectMutex();
    RegisterInInstanceIDMap(object);
    UnlockObjectMutex();
    m_IntegrationMutex.Unlock();
    Awake(object);
    return object;
}

void PersistentStore::QueuePendingForIntegration(dynamic_array<int32_t>& fifo)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        CollectPendingObjects(queue);
    }
    for (int group = 0; group < AwakeFromLoadQueue::kGroupCount; ++group)
    {
        const AwakeFromLoadQueue::Group& entries = queue.GetGroup(group);
        for (const AwakeFromLoadQueueEntry& entry : entries)
            fifo.push_back(entry.instanceID);
    }
}

void PersistentStore::ExtractPendingObjects(const int32_t* ids, int count, AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    queue.Reserve(size_t(count > 0 ? count : 0));
    // Taken out of the table first, so that the queue can read the objects ahead. Written in
    // place into room for all of them; without the room, the list grows as it is filled.
    dynamic_array<Object*> objects(kMemTempAlloc);
    const size_t room = size_t(count > 0 ? count : 0);
    objects.resize_uninitialized(room);
    const bool inPlace = objects.size() == room;
    if (!inPlace)
        objects.clear();
    size_t taken = 0;
    for (int i = 0; i < count; ++i)
    {
        Object* object = nullptr;
        if (!m_Pending.Take(ids[i], object))
            continue;
        if (inPlace)
            objects[taken++] = object;
        else
            objects.push_back(object);
    }
    if (inPlace)
        objects.resize_uninitialized(taken);
    queue.AddAll(objects.data(), objects.size());
}

void PersistentStore::FilterKnownIDs(int32_t* ids, int count)
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // An empty table (the usual case before a bulk load) holds none of them.
        for (int i = 0; i < count && m_Pending.size() != 0; ++i)
        {
            if (ids[i] != 0 && m_Pending.Find(ids[i]) != nullptr)
                ids[i] = 0;
        }
    }
    LockObjectMutex();
    ClearLiveInstanceIDs(ids, count);
    UnlockObjectMutex();
}

bool PersistentStore::IsPendingEmpty()
{
    WaitingIntegrationLock lock(*this);
    return m_Pending.size() == 0;
}

bool PersistentStore::HasPendingAwaitingRead()
{
    WaitingIntegrationLock lock(*this);
    if (!m_MayHoldUnrequested)
        return false;
    bool awaiting = false;
    m_Pending.VisitUnordered([&awaiting](const PendingSlot& slot) { awaiting = awaiting || !slot.value.readRequested; });
    if (!awaiting)
        m_MayHoldUnrequested = false;
    return awaiting;
}

// ---- bulk loads ----

void PersistentStore::LoadObjects(const int32_t* ids, int count, LoadProgress* progress, bool sortByFile)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_StoreMutex);
    dynamic_array<int32_t> copy(kMemTempAlloc);
    copy.assign(ids, ids + count);
    FilterKnownIDs(copy.data(), count);
    dynamic_array<ReadRecord> records(kMemTempAlloc);
    records.reserve(size_t(count));
    for (int32_t id : copy)
    {
        LocalSerializedObjectIdentifier identifier;
        if (id != 0 && m_Remapper.Lookup(id, identifier))
            records.push_back(ReadRecord{identifier.fileIndex, identifier.localID, id});
        else
            records.push_back(ReadRecord{-1, 0, 0});
    }
    if (sortByFile)
        SortRecords(records);
    for (const ReadRecord& record : records)
    {
        if (IsAborted())
            break;
        if (progress != nullptr)
            progress->Advance();
        if (record.instanceID == 0)
            continue;
        Object* object = ReadObjectNow(record.instanceID, LocalSerializedObjectIdentifier{record.fileIndex, record.localID});
        if (object != nullptr && progress != nullptr)
            progress->Report(object);
    }
    ReadAllRequested();
}

bool PersistentStore::LoadFileObjects(const EngineString& path, const int64_t* localIDs, int32_t* ids, int count, bool useIDBlock, LoadProgress* progress)
{
    Mutex::AutoLock lock(m_StoreMutex);
    const int32_t fileIndex = IndexForPath(path, true);
    StreamEntry* entry = OpenStream(fileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return true;
    PersistentSerializedFile* file = entry->file;

    dynamic_array<int64_t> wholeFileLocalIDs(kMemTempAlloc);
    dynamic_array<int32_t> wholeFileIDs(kMemTempAlloc);
    if (count == -1)
    {
        CollectLocalIDs(path, wholeFileLocalIDs);
        count = static_cast<int>(wholeFileLocalIDs.size());
        if (progress != nullptr)
            progress->total += float(count);
        wholeFileIDs.resize_initialized(wholeFileLocalIDs.size(), 0);
        localIDs = wholeFileLocalIDs.data();
        ids = wholeFileIDs.data();
    }
    if (count < 0)
        count = 0;

    int32_t blockFirst = 0;
    int32_t blockLast = 0;
    bool blockReserved = false;
    // A block is taken only when none of its ids was handed out before (the highest id was not
    // moved down below one in use): its objects are read without asking whether they are live.
    // Otherwise the file's objects are named through the remapper and those live are left out.
    if (useIDBlock && m_Remapper.IsNextBlockFresh())
    {
        int64_t highest = 0;
        for (int i = 0; i < count; ++i)
            highest = std::max(highest, localIDs[i]);
        blockReserved = m_Remapper.ReserveBlock(highest, fileIndex, blockFirst, blockLast);
    }
    if (blockReserved)
    {
        for (int i = 0; i < count; ++i)
            ids[i] = m_Remapper.GetOrCreateInstanceID(LocalSerializedObjectIdentifier{fileIndex, localIDs[i]});
    }
    else
    {
        // Without a block (not asked for, or the ids would not fit one) every object is named
        // through the remapper.
        m_Remapper.GetOrCreateInstanceIDs(fileIndex, localIDs, count, ids);
        FilterKnownIDs(ids, count);
    }

    // The file is open for the whole call: it is not looked up again for every object.
    const IDBlockRange block{blockFirst, blockLast};
    ReservePending(count, blockReserved ? &block : nullptr);
    ReadFileObjectsInOrder(file, fileIndex, localIDs, ids, count, blockReserved ? &block : nullptr, progress);
    ReadAllRequested();
    if (blockReserved)
        m_Remapper.DropBlock();
    return false;
}

bool PersistentStore::LoadFileAndIntegrate(const EngineString& path)
{
    Mutex::AutoLock lock(m_StoreMutex);
    bool result = true;
    const int32_t fileIndex = IndexForPath(path, true);
    StreamEntry* entry = OpenStream(fileIndex);
    if (entry != nullptr && entry->file != nullptr)
    {
        PersistentSerializedFile* file = entry->file;
        dynamic_array<int64_t> localIDs(kMemTempAlloc);
        CollectLocalIDs(path, localIDs);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.resize_initialized(localIDs.size(), 0);
        if (ids.size() != localIDs.size())
            localIDs.clear();
        m_Remapper.GetOrCreateInstanceIDs(fileIndex, localIDs.data(), static_cast<int>(localIDs.size()), ids.data());
        // This thread registers the objects at the end of the call: the map is made ready for
        // them now, so that the lookups of the filter do not probe through the tombstones of
        // objects unloaded since.
        LockObjectMutex();
        PrepareInstanceIDMapFor(ids.size());
        UnlockObjectMutex();
        FilterKnownIDs(ids.data(), static_cast<int>(ids.size()));
        // The ids named together follow each other: the pending table holds them as a block's
        // (what is integrated below is gathered by id, so the table's order is never asked).
        IDBlockRange named{0, 0};
        ReservePending(static_cast<int>(ids.size()), RangeOfIDs(ids.data(), ids.size(), named) ? &named : nullptr);
        ReadFileObjectsInOrder(file, fileIndex, localIDs.data(), ids.data(), static_cast<int>(ids.size()), nullptr, nullptr);
        ReadAllRequested();
        result = false;
    }
    IntegrateAllPending();
    return result;
}

// ---- reloading and forgetting ----

bool PersistentStore::ReloadObjectFromDisk(Object* object)
{
    Mutex::AutoLock lock(m_StoreMutex);
    LocalSerializedObjectIdentifier identifier;
    if (!m_Remapper.Lookup(object->GetInstanceID(), identifier))
    {
        ErrorStringObject(kReloadNotOnDisk, object->GetInstanceID());
        return false;
    }
    PersistentSerializedFile* file = FileContaining(identifier.fileIndex, identifier.localID);
    if (file == nullptr)
    {
        ErrorStringObject(kReloadMissing, object->GetInstanceID());
        return false;
    }
    ReadObjectData(*this, *file, identifier.fileIndex, identifier.localID, true, object, m_ActiveReadFile);
    PostRead(object);
    Awake(object);
    Mutex::AutoLock integrationLock(m_IntegrationMutex);
    while (m_Pending.size() != 0)
    {
        ReadAllRequested();
        IntegrateAllPending();
    }
    return true;
}

void PersistentStore::ForgetObject(int32_t instanceID, int mode)
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (map != nullptr)
    {
        LockObjectMutex();
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        const bool runtimeObject = slot != nullptr && slot->value != nullptr && !slot->value->IsPersistent();
        UnlockObjectMutex();
        if (runtimeObject)
            return;
    }
    Mutex::AutoLock lock(m_StoreMutex);
    if (mode == 1)
        RecordDestroyedLocalID(instanceID);
    m_Remapper.Remove(instanceID);
    if (map != nullptr)
    {
        LockObjectMutex();
        InstanceIDMap::Slot* slot = map->Find(instanceID);
        if (slot != nullptr && slot->value != nullptr)
            Object::SetIsPersistent(slot->value, false);
        UnlockObjectMutex();
    }
}

void PersistentStore::SetProduceHook(ProduceHookFunction hook, void* userData)
{
    m_ProduceHook = hook;
    m_ProduceHookUserData = userData;
}

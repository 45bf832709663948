// Object: construction, instance ids, production through class factories, deletion at once or
// delayed, and the instance-id map with its lookups and queries.
#include "Runtime/Objects/BaseObject.h"

#include "Runtime/Objects/AwakeFromLoadQueue.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <pthread.h>

#if KAVRI_I386_LAYOUT
// Gives engine objects their identity and lifetime. Production runs a type's factory, stores an
// id, caches the type index that class tests depend on and, in most modes, enters the object into
// one global id map. Deletion goes the other way: the loader may be told to forget the id,
// UnregisterObject sends the destroy event and takes the object out of the map, and only then is
// the memory freed. One recursive mutex guards the map against threads other than the main one.
// Until InitializeObjectModel has made the map, insertions are refused and map lookups find
// nothing.
static_assert(sizeof(Object) == 28, "scripts and serialized layouts rely on the size of Object");
#endif

TypeRecord kTypeRecordObject;

// ---- global state ----

namespace
{
    // The recursive object mutex, with its owner kept so that map writers can be checked. The
    // owner is written before the flag is released and read after the flag is acquired, so a
    // thread that sees the flag set also sees who set it; no store needs a full fence (every
    // lookup of a reference on the loading thread takes this mutex).
    struct ObjectMutex
    {
        Mutex mutex;
        std::atomic<pthread_t> owner{pthread_t()};
        std::atomic<bool> owned{false};
        // Threads blocked in Lock.
        std::atomic<int32_t> waiters{0};
        // A plain int is enough, because it is touched only by the thread that holds the mutex.
        int depth = 0;

        void Lock()
        {
            // Trying first keeps the waiter count untouched when the mutex is free, so only
            // threads that found it taken are counted.
            if (!mutex.TryLock())
            {
                waiters.fetch_add(1, std::memory_order_relaxed);
                mutex.Lock();
                waiters.fetch_sub(1, std::memory_order_relaxed);
            }
            // Only the outermost Lock records the owner; a nested one just raises the depth, for
            // example from 1 to 2.
            if (depth++ == 0)
            {
                owner.store(pthread_self(), std::memory_order_relaxed);
                owned.store(true, std::memory_order_release);
            }
        }
        void Unlock()
        {
            // The flag is cleared while the mutex is still held. Cleared afterwards, it could wipe
            // out the flag the next owner had just set.
            if (--depth == 0)
                owned.store(false, std::memory_order_release);
            mutex.Unlock();
        }
        bool HeldByCurrentThread() const
        {
            // The owner field keeps its old value after Unlock, so it means something only
            // together with the flag. Another thread changing it meanwhile does no harm, as only
            // this thread ever stores its own id there.
            return owned.load(std::memory_order_acquire) && pthread_equal(owner.load(std::memory_order_relaxed), pthread_self());
        }
    };

    ObjectMutex s_ObjectMutex;
    std::atomic<int32_t> s_InstanceIDCounter{kInstanceIDCounterStart};
    uint32_t s_DisallowedCallFlags = 0;
    uint8_t s_IsInPlayMode = 1;
    // Null before InitializeObjectModel and after CleanupObjectModel, which is why the functions
    // that use it test it first.
    InstanceIDMap* s_InstanceIDMap = nullptr;
    std::atomic<bool> s_MapWriteViolation{false};
    std::atomic<uint32_t> s_InstanceIDMapRemovals{0};
    // Only ever raised: every id the map has held since start-up is at most this.
    std::atomic<int32_t> s_HighestRegisteredInstanceID{0};

    // The mark starts at 0, so the negative ids handed out at run time leave it alone and only
    // positive ids raise it.
    void NoteRegisteredInstanceID(int32_t instanceID)
    {
        if (instanceID > s_HighestRegisteredInstanceID.load(std::memory_order_relaxed))
            s_HighestRegisteredInstanceID.store(instanceID, std::memory_order_relaxed);
    }

    // Releases the mutex on every way out of a scope. Scopes may nest on one thread because the
    // mutex is recursive.
    struct ObjectMutexScope
    {
        ObjectMutexScope() { s_ObjectMutex.Lock(); }
        ~ObjectMutexScope() { s_ObjectMutex.Unlock(); }
    };

    // Readers on the main thread go without the lock by design, so every writer off the main
    // thread must hold the object mutex.
    void CheckMapWriter()
    {
        if (CurrentThreadIsMainThread() || s_ObjectMutex.HeldByCurrentThread())
            return;
        // The violation is recorded and logged, but the write still goes ahead. The flag stays set
        // until a test clears it.
        s_MapWriteViolation.store(true);
        ErrorString("The instance ID map is written off the main thread without the object mutex");
    }

    // True when the map holds this object for its id afterwards (inserted now or before).
    bool InsertIntoMap(Object* object)
    {
        // Without a map nothing is stored, and the caller learns it from the false result.
        if (s_InstanceIDMap == nullptr)
            return false;
        CheckMapWriter();
        bool inserted = false;
        InstanceIDMap::Slot* slot = s_InstanceIDMap->Insert(object->GetInstanceID(), &inserted);
        // An id already in the map keeps its object: the slot is filled only when newly made, so a
        // second object with the same id gets false.
        if (slot != nullptr && inserted)
        {
            slot->value = object;
            NoteRegisteredInstanceID(object->GetInstanceID());
        }
        // Worked out before MakeRoom, which may move the slots and leave this pointer stale.
        const bool holdsObject = slot != nullptr && slot->value == object;
        // Grow as soon as the insertions left reach 0, keeping the load at most two thirds; when
        // tombstones of unloaded objects used up the room, the table is rebuilt at its size
        // instead, so that loading and unloading scenes over and over never doubles it.
        if (s_InstanceIDMap->GetFreeBudget() == 0)
            s_InstanceIDMap->MakeRoom();
        return holdsObject;
    }

    void RemoveFromMap(int32_t instanceID)
    {
        if (s_InstanceIDMap == nullptr)
            return;
        CheckMapWriter();
        s_InstanceIDMap->Erase(instanceID);
        // Raised after the erase with release order, so a thread that reads the new count with
        // acquire also sees the entry gone. It rises even when the id was not in the map.
        s_InstanceIDMapRemovals.fetch_add(1, std::memory_order_release);
    }

    // Takes no lock itself: callers off the main thread must hold the object mutex.
    Object* FindInMap(int32_t instanceID)
    {
        if (s_InstanceIDMap == nullptr)
            return nullptr;
        InstanceIDMap::Slot* slot = s_InstanceIDMap->Find(instanceID);
        return slot != nullptr ? slot->value : nullptr;
    }

    void DestroyAndFree(Object* object)
    {
        // The label is stored inside the object, so it has to be read before the destructor ends
        // the object's life.
        MemLabel label = object->GetMemoryLabel();
        object->~Object();
        KavriFree(object, label);
    }
}

bool GetInstanceIDMapWriteViolationForTests() { return s_MapWriteViolation.load(); }
void ClearInstanceIDMapWriteViolationForTests() { s_MapWriteViolation.store(false); }

InstanceIDMap* GetInstanceIDMap()
{
    return s_InstanceIDMap;
}

int32_t GetHighestRegisteredInstanceID()
{
    return s_HighestRegisteredInstanceID.load(std::memory_order_relaxed);
}

uint32_t GetInstanceIDMapRemovalCount()
{
    return s_InstanceIDMapRemovals.load(std::memory_order_acquire);
}

// ---- Object ----

size_t Object::GetOffsetOfInstanceID()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Object has virtual methods and so is not a standard-layout type, for which compilers warn
    // about offsetof; the warning is silenced for this line alone.
    return offsetof(Object, m_InstanceID);
#pragma GCC diagnostic pop
}

// A new object has id 0, is in no map and has the unknown type index 2047, so CacheTypeIndex must
// run before class tests mean anything. The label is cut to its low 12 bits, and GetMemoryLabel
// returns that cut value when the object is freed; identifiers must therefore stay below 4096.
Object::Object(MemLabel label)
    : m_InstanceID(0)
    , m_MemLabel(static_cast<uint32_t>(label.identifier) & ((1u << kLabelBits) - 1))
    , m_HideFlags(0)
    , m_IsPersistent(0)
    , m_CachedTypeIndex(kUnknownTypeIndex)
    , m_IsBeingDestroyed(0)
    , m_EventList(nullptr)
{
}

void Object::SetCachedScriptingObjectDefault(void* managedObject)
{
    if (managedObject != nullptr)
    {
        // A handle never frees the one it holds when acquiring again.
        m_ManagedWrapper.Release();
        m_ManagedWrapper.AcquireStrong(managedObject);
        return;
    }
    // Nothing to detach, and GetTarget below needs a handle to look through.
    if (!m_ManagedWrapper.HasHandle())
        return;
    // The wrapper's pointer back to this object is cleared first, since the wrapper can be reached
    // here only while the handle is held.
    ClearNativeObjectOfManagedWrapper(m_ManagedWrapper.GetTarget());
    m_ManagedWrapper.Release();
}

Object* Object::AssignInstanceID(Object* object)
{
    // One hold of the mutex covers the id, the type index and the map entry, so other threads that
    // look under the mutex find the object complete or not at all.
    ObjectMutexScope lock;
    object->m_InstanceID = NextInstanceID();
    CacheTypeIndex(object);
    InsertIntoMap(object);
    return object;
}

void Object::CacheTypeIndexAndRegister(Object* object)
{
    CacheTypeIndex(object);
    InsertIntoMap(object);
}

// For a caller that already holds the object mutex or runs on the main thread. Returns false when
// there is no map or the id belongs to another object.
bool CacheTypeIndexAndRegisterHeld(Object* object)
{
    Object::CacheTypeIndex(object);
    return InsertIntoMap(object);
}

bool CacheTypeIndexAndRegisterAllHeld(const AwakeFromLoadQueueEntry* entries, size_t count)
{
    if (s_InstanceIDMap == nullptr)
    {
        // The type indices are still cached without a map, so that IsDerivedFrom works on the
        // objects; only the registration is reported as failed.
        for (size_t i = 0; i < count; ++i)
            Object::CacheTypeIndex(entries[i].object);
        return false;
    }
    // One writer check for the whole batch: the thread and its hold of the mutex cannot change
    // while it runs.
    if (count != 0)
        CheckMapWriter();
    // The objects a few places ahead are fetched while the current one is entered: a batch just
    // loaded is mostly out of the cache.
    constexpr size_t kReadAhead = 8;
    InstanceIDMap& map = *s_InstanceIDMap;
    bool allHeld = true;
    int32_t highestInserted = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The bound keeps the read-ahead inside the array: with 10 entries, only steps 0 and 1
        // fetch ahead, for entries 8 and 9.
        if (i + kReadAhead < count)
            __builtin_prefetch(entries[i + kReadAhead].object);
        Object* object = entries[i].object;
        Object::CacheTypeIndex(object);
        const int32_t instanceID = object->GetInstanceID();
        bool inserted = false;
        InstanceIDMap::Slot* slot = map.Insert(instanceID, &inserted);
        if (slot != nullptr && inserted)
        {
            slot->value = object;
            highestInserted = std::max(highestInserted, instanceID);
        }
        // One failure makes the final answer false but does not stop the batch. An entry whose
        // recorded id differs from its object's id also counts as a failure. The slot is tested
        // before MakeRoom may move it.
        allHeld = allHeld && slot != nullptr && slot->value == object && entries[i].instanceID == instanceID;
        // As InsertIntoMap: grown (or rebuilt at its size) as soon as the insertions left reach 0.
        if (map.GetFreeBudget() == 0)
            map.MakeRoom();
    }
    // The shared mark is updated once for the batch. A batch that inserted only negative ids
    // passes 0, which changes nothing.
    NoteRegisteredInstanceID(highestInserted);
    return allHeld;
}

void Object::SetIsPersistent(Object* object, bool persistent)
{
    object->m_IsPersistent = persistent ? 1 : 0;
}

int32_t NextInstanceID()
{
    // fetch_sub returns the old value, so 2 is taken off again to get the new one: from the start
    // value -10 the ids are -12, -14 and so on. The step is atomic, so two threads never get the
    // same id, even without the mutex.
    return s_InstanceIDCounter.fetch_sub(2) - 2;
}

void ResetInstanceIDCounterForTests(int32_t value)
{
    s_InstanceIDCounter.store(value);
}

// The object must already have its id. The type index is not cached here, and a refused insertion
// is not reported.
void RegisterObjectInMap(Object* object)
{
    InsertIntoMap(object);
}

void RegisterObjectInMapLocked(Object* object)
{
    ObjectMutexScope lock;
    InsertIntoMap(object);
}

static bool IsBeingDestroyed(Object* object)
{
    return object->IsBeingDestroyed();
}

void UnregisterObject(Object* object)
{
    // Marked before the events go out, so a callback that deletes this object again is refused
    // instead of destroying it a second time.
    object->m_IsBeingDestroyed = 1;
    if (object->m_EventList != nullptr)
    {
        // Callbacks run while the object is still in the map with its id, so they can look it up
        // as usual.
        object->InvokeEvent(Object::kWillDestroyEvent);
        EventManager::FreeList(object->m_EventList);
        object->m_EventList = nullptr;
    }
    // Must come before the id is set to 0, as the id is the key. From here on, map lookups miss
    // the object, while CleanupBeforeDestroy can still read its id.
    RemoveFromMap(object->m_InstanceID);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    // Done before the destructor runs, so a derived class's override of SetCachedScriptingObject
    // is still the one called.
    if (GetMonoManagerIfPresent() != nullptr && object->m_ManagedWrapper.HasHandle())
        object->SetCachedScriptingObject(nullptr);
}

// Returns null when the type has no factory, the factory fails or the object is of another class.
// With a given id, only the two default modes register the object; with id 0, a new id is made and
// the object is registered in every mode. The inline loading-thread version sends id 0 here, and
// the test below takes only nonzero ids back there, so the two cannot call each other forever.
Object* ProduceObject(const TypeRecord* expectedBase, const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode)
{
    // A loading thread's object with its id given has one definition, the inline one.
    if (mode == kCreateObjectFromNonMainThread && instanceID != 0)
        return ProduceObjectFromNonMainThread(expectedBase, type, instanceID, label);
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        // Cached before registration, so whoever finds the object in the map can already test its
        // class.
        Object::CacheTypeIndex(object);
        if (mode == kCreateObjectDefault)
            RegisterObjectInMapLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterObjectInMap(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(NextInstanceID());
        Object::CacheTypeIndexAndRegister(object);
    }
    else
    {
        // Everything but the no-lock mode takes the mutex here, including a loading thread that
        // gave no id.
        ObjectMutexScope lock;
        object->SetInstanceID(NextInstanceID());
        Object::CacheTypeIndexAndRegister(object);
    }

    // A null base accepts any Object. The test is an unsigned range check: a base with index 10
    // and descendantCount 5 accepts indices 10 to 14, while 9 wraps round to a huge number and
    // fails.
    const TypeRecord* base = expectedBase != nullptr ? expectedBase : &kTypeRecordObject;
    if (object->IsDerivedFrom(base))
        return object;
    return DiscardProducedOfOtherClass(object);
}

Object* DiscardProducedOfOtherClass(Object* object)
{
    object->Reset();
    // The loader is told while the id is still there; UnregisterObject sets it to 0.
    if (object->IsPersistent())
        GetObjectLoader().ForgetObject(object->GetInstanceID(), 1);
    ObjectMutexScope lock;
    UnregisterObject(object);
    DestroyAndFree(object);
    return nullptr;
}

// Ignores null and objects already being destroyed, so a destroy callback that deletes its own
// object ends here. The loader is told first, because it needs the id that unregistration clears.
void DeleteObject(Object* object)
{
    if (object == nullptr || IsBeingDestroyed(object))
        return;
    if (object->IsPersistent())
        GetObjectLoader().ForgetObject(object->GetInstanceID(), 1);
    ObjectMutexScope lock;
    // Asked again because the first test ran without the mutex and before the loader call, so its
    // answer may be out of date.
    if (IsBeingDestroyed(object))
        return;
    UnregisterObject(object);
    DestroyAndFree(object);
}

void DeleteObjectByInstanceID(int32_t instanceID, bool forgetPersistent)
{
    // Runs even if no object with this id is in memory, so the loader can drop the id alone.
    if (forgetPersistent)
        GetObjectLoader().ForgetObject(instanceID, 0);
    // The lookup happens under the mutex: two threads deleting the same id cannot both find it.
    ObjectMutexScope lock;
    Object* object = FindInMap(instanceID);
    if (object == nullptr || IsBeingDestroyed(object))
        return;
    UnregisterObject(object);
    DestroyAndFree(object);
}

// Takes the mutex itself. Unlike DeleteObject, it does not tell the loader, even for a persistent
// object.
void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    ObjectMutexScope lock;
    if (IsBeingDestroyed(object))
        return;
    UnregisterObject(object);
    DestroyAndFree(object);
}

// Takes no mutex, so the caller must already hold it, and does not tell the loader.
void DeleteObjectUnlocked(Object* object)
{
    if (object == nullptr || IsBeingDestroyed(object))
        return;
    UnregisterObject(object);
    DestroyAndFree(object);
}

// Skips unregistration: no event is sent and the map is not touched. An object still in the map
// would leave a dangling pointer there.
void DestroyObjectMemory(Object* object)
{
    if (object != nullptr)
        DestroyAndFree(object);
}

static DestroyObjectProvider s_DestroyObject = nullptr;

void SetDestroyObjectProvider(DestroyObjectProvider function)
{
    s_DestroyObject = function;
}

int32_t DestroyDelayedCallback(Object* object, void* userData)
{
    // An installed provider is called even with a null object; only the fallback tests for null.
    if (s_DestroyObject != nullptr)
        s_DestroyObject(object, false);
    else if (object != nullptr)
        DeleteObject(object);
    return 0;
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    // The call is queued by id rather than by pointer, so the queue keeps no pointer that would
    // dangle if the object is deleted before the delay ends.
    int32_t instanceID = object != nullptr ? object->GetInstanceID() : 0;
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
        return;
    manager->CallDelayed(DestroyDelayedCallback, instanceID, delaySeconds, nullptr, 0.0f, nullptr,
        DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunOnClearAll);
}

uint32_t GetDisallowedCallFlags()
{
    return s_DisallowedCallFlags;
}

// Replaces the whole set and returns the old one for restoring later. To add one restriction,
// combine its bit with the current flags first.
uint32_t SetDisallowedCallFlags(uint32_t flags)
{
    uint32_t previous = s_DisallowedCallFlags;
    s_DisallowedCallFlags = flags;
    return previous;
}

bool IsInPlayMode()
{
    return s_IsInPlayMode != 0;
}

void LockObjectMutex()
{
    s_ObjectMutex.Lock();
}

void UnlockObjectMutex()
{
    s_ObjectMutex.Unlock();
}

bool ObjectMutexHasWaiters()
{
    // Only a hint: the count is read without ordering and may have changed by the time the caller
    // acts on it.
    return s_ObjectMutex.waiters.load(std::memory_order_relaxed) != 0;
}

// ---- lookups ----

Object* FindObjectByInstanceID(int32_t instanceID, bool threadSafe)
{
    // The thread-safe path never starts a load: it tries the map under the mutex, then asks the
    // loader for an object it has already loaded.
    if (threadSafe)
    {
        {
            ObjectMutexScope lock;
            Object* found = instanceID != 0 ? FindInMap(instanceID) : nullptr;
            if (found != nullptr)
                return found;
        }
        // The inner scope has ended, so this function's hold on the mutex is released before the
        // loader is called.
        return instanceID != 0 ? GetObjectLoader().FindLoadedObject(instanceID) : nullptr;
    }
    if (instanceID == 0)
        return nullptr;
    Object* found = FindInMap(instanceID);
    if (found != nullptr)
        return found;
    // Only positive ids are loaded. A missing run-time id such as -12 gives null at once.
    return instanceID > 0 ? GetObjectLoader().LoadObject(instanceID) : nullptr;
}

Object* FindOrLoadObject(int32_t instanceID, bool threaded)
{
    if (threaded)
        return GetObjectLoader().FindOrLoadObjectThreaded(instanceID);
    return FindObjectByInstanceID(instanceID, false);
}

Object* LoadObjectByInstanceID(int32_t instanceID)
{
    // Zero and the negative run-time ids have nothing to load. The map is not consulted here,
    // unlike in FindObjectByInstanceID.
    if (instanceID < 1)
        return nullptr;
    return GetObjectLoader().LoadObject(instanceID);
}

bool IsObjectAvailable(int32_t instanceID)
{
    // Answers without loading anything. The map is read without the mutex, so this suits the main
    // thread or a caller that holds it.
    if (instanceID != 0 && FindInMap(instanceID) != nullptr)
        return true;
    return GetObjectLoader().CanLoadObject(instanceID);
}

void ClearLiveInstanceIDs(int32_t* instanceIDs, int count)
{
    if (s_InstanceIDMap == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Ids found in the map become 0 and the others stay: {-12, 40} with only 40 in the map
        // becomes {-12, 0}.
        if (s_InstanceIDMap->Find(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

int32_t InstanceIDFromFileAndPathID(int32_t fileIndex, int64_t pathID)
{
    return GetObjectLoader().InstanceIDFromFileAndPathID(fileIndex, pathID);
}

FileAndPathID FileAndPathIDFromInstanceID(int32_t instanceID)
{
    return GetObjectLoader().FileAndPathIDFromInstanceID(instanceID);
}

void CollectObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& result, bool sortByInstanceID)
{
    if (type == nullptr || s_InstanceIDMap == nullptr)
        return;
    // Results are appended, and only the part added here is sorted. A position is kept rather than
    // an iterator, because push_back may move the array.
    size_t first = result.size();
    // The walk takes no lock, so the map must not change while it runs.
    for (auto it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
    {
        if (it->value->IsDerivedFrom(type))
            result.push_back(it->value);
    }
    if (sortByInstanceID)
        std::sort(result.begin() + first, result.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void CollectInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& result, bool sortByInstanceID)
{
    if (type == nullptr || s_InstanceIDMap == nullptr)
        return;
    size_t first = result.size();
    for (auto it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
    {
        if (it->value->IsDerivedFrom(type))
            result.push_back(it->key);
    }
    // Ascending signed order puts run-time ids first, the newest leading: -14, -12, 40.
    if (sortByInstanceID)
        std::sort(result.begin() + first, result.end());
}

void CollectInstanceIDsOfTypes(const TypeRecord* first, dynamic_array<int32_t>& result, ...)
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    if (first != nullptr)
        types.push_back(first);
    va_list arguments;
    va_start(arguments, result);
    // The argument list must end with a null TypeRecord pointer, or reading runs past the
    // arguments. A null first type is skipped and does not end the list.
    for (const TypeRecord* type = va_arg(arguments, const TypeRecord*); type != nullptr; type = va_arg(arguments, const TypeRecord*))
        types.push_back(type);
    va_end(arguments);
    if (s_InstanceIDMap == nullptr)
        return;
    for (auto it = s_InstanceIDMap->begin(); it != s_InstanceIDMap->end(); ++it)
    {
        for (size_t i = 0; i < types.size(); ++i)
        {
            if (it->value->IsDerivedFrom(types[i]))
            {
                result.push_back(it->key);
                // Stops at the first match, so an object derived from two of the types is added
                // once.
                break;
            }
        }
    }
}

// ---- start-up and shutdown ----

InstanceIDMap* CreateInstanceIDMap()
{
    InstanceIDMap* map = KAVRI_NEW(InstanceIDMap, kMemBaseObject)(kMemBaseObject);
    // Sized in one step: the initial count at the two-thirds load is exactly that many slots.
    if (map != nullptr)
        map->Reserve(int64_t(2) * kInstanceIDMapInitialBuckets / 3);
    return map;
}

void InitializeObjectModel()
{
    // The registry has to exist before RegisterType below adds Object's own record to it.
    CreateTypeRegistry();
    // A map that already exists is kept, along with its entries.
    if (s_InstanceIDMap == nullptr)
        s_InstanceIDMap = CreateInstanceIDMap();
    TypeRegistrationDesc desc = {};
    desc.init.className = "Object";
    desc.init.persistentTypeID = 0;
    desc.init.size = sizeof(Object);
    desc.init.isAbstract = 1;
    desc.type = &kTypeRecordObject;
    RegisterType(desc);
}

void CleanupObjectModel()
{
    KAVRI_DELETE(s_InstanceIDMap, kMemBaseObject);
    // Set to null so that later lookups find nothing and later insertions are refused, instead of
    // touching freed memory.
    s_InstanceIDMap = nullptr;
    // Every entry went at once, so the removal count is raised here too for those who watch it for
    // changes.
    s_InstanceIDMapRemovals.fetch_add(1, std::memory_order_release);
    DestroyTypeRegistry();
}

static void InitializeObjectModelCallback(void*) { InitializeObjectModel(); }
static void CleanupObjectModelCallback(void*) { CleanupObjectModel(); }
// Its constructor runs during static initialization and hands over the two callbacks, so no
// explicit call is needed here.
static RegisterRuntimeInitializeAndCleanup s_ObjectModelRegistration(InitializeObjectModelCallback, CleanupObjectModelCallback, 0);

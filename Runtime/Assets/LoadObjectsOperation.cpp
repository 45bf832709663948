// LoadObjectsOperation: heavy assets are handed to the main thread while the rest is still being
// read; textures wait for their upload; integration only ever tries the store's lock.
#include "Runtime/Assets/LoadObjectsOperation.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Assets/ResourceManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstring>

static constexpr uint32_t kObjectQueueBlockSize = 4096;
// Both queues hold 1024 entries per block on the 32-bit player: 4096 / 4 and 12288 / 12. With
// 8-byte pointers an upload entry takes 16 bytes, which makes 768.
static constexpr uint32_t kUploadQueueBlockSize = 12288;

// Names one upload of an object: it is still running while the provider's current sequence for
// record equals sequence.
struct UploadEntry
{
    void* record;
    uint32_t sequence;
    int32_t instanceID;
};
// The whole entry goes through the queue: the record pointer is 8 bytes on the host build.
static constexpr uint32_t kUploadEntrySize = sizeof(UploadEntry);
#if KAVRI_I386_LAYOUT
static_assert(kUploadEntrySize == 12, "upload entries are 12 bytes on the 32-bit player");
#endif

// Not owned here, and null when there is no provider to ask. The release store and the acquire
// loads make the provider's contents visible to other threads together with the pointer.
static std::atomic<const AsyncUploadProvider*> s_UploadQueries{nullptr};

void SetAsyncUploadProvider(const AsyncUploadProvider* queries)
{
    s_UploadQueries.store(queries, std::memory_order_release);
}

void RunAsyncUploadTimeSliceForLoading()
{
    const AsyncUploadProvider* queries = s_UploadQueries.load(std::memory_order_acquire);
    if (queries != nullptr && queries->runUploadTimeSlice != nullptr)
        queries->runUploadTimeSlice();
}

LoadObjectsOperation::LoadObjectsOperation(MemLabel label)
    : PreloadOperation(label)
    , m_InstanceIDs(label)
    , m_KeepOrder(true)
    , m_HeavyTypesResolved(false)
    , m_HeavyTypes{}
    , m_RememberedTypeIndices{}
    , m_RememberedTypeHeavy{}
    , m_RememberedTypes(0)
    , m_NextRememberedToReplace(0)
    , m_ObjectQueue(kObjectQueueBlockSize, kMemSerialization)
    , m_UploadQueue(kUploadQueueBlockSize, kMemSerialization)
{
}

LoadObjectsOperation::~LoadObjectsOperation()
{
}

// The number of names must equal kHeavyClassCount. A name that finds no type leaves a null, which
// IsHeavyAsset skips.
static const char* const kHeavyClasses[] = {"AnimationClip", "Texture", "AudioClip", "Mesh"};

static bool IsHeavyAsset(const Object* object, const TypeRecord* const* heavyTypes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (heavyTypes[i] != nullptr && object->IsDerivedFrom(heavyTypes[i]))
            return true;
    }
    return false;
}

// The step of OnObjectLoaded for each of a run of objects. The provider and the heavy classes are
// looked up once per run; whether a class can have an upload at all is asked once per class and
// run (the provider may change between runs), so that most objects cost no call.
void LoadObjectsOperation::QueueLoadedObjects(Object* const* objects, size_t count)
{
    const AsyncUploadProvider* queries = s_UploadQueries.load(std::memory_order_acquire);
    if (!m_HeavyTypesResolved)
    {
        static_assert(sizeof(kHeavyClasses) / sizeof(kHeavyClasses[0]) == kHeavyClassCount, "one slot per heavy class");
        for (int i = 0; i < kHeavyClassCount; ++i)
            m_HeavyTypes[i] = FindTypeByName(kHeavyClasses[i]);
        m_HeavyTypesResolved = true;
    }
    // Per remembered type, for this run: -1 not asked yet, else whether its class may upload.
    // The remembered types are worked on in locals and stored back once: the queues' writes
    // would otherwise make every object load them again.
    int8_t mayUpload[kRememberedTypeCount];
    for (int8_t& answer : mayUpload)
        answer = -1;
    uint32_t typeIndices[kRememberedTypeCount];
    bool heavy[kRememberedTypeCount];
    std::memcpy(typeIndices, m_RememberedTypeIndices, sizeof(typeIndices));
    std::memcpy(heavy, m_RememberedTypeHeavy, sizeof(heavy));
    int remembered = m_RememberedTypes;
    int nextToReplace = m_NextRememberedToReplace;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = objects[i];
        const uint32_t typeIndex = object->GetRuntimeTypeIndex();
        int known = 0;
        while (known < remembered && typeIndices[known] != typeIndex)
            ++known;
        if (known == remembered)
        {
            // Fills free places first, then replaces in turn: with room for 4 types, the fifth new
            // one would take place 0 and the sixth place 1.
            known = remembered < kRememberedTypeCount ? remembered++ : nextToReplace++ % kRememberedTypeCount;
            typeIndices[known] = typeIndex;
            heavy[known] = IsHeavyAsset(object, m_HeavyTypes, kHeavyClassCount);
            // A replaced place still holds the answer for the class it had before.
            mayUpload[known] = -1;
        }
        if (queries != nullptr)
        {
            // A provider that leaves this question out counts as answering yes.
            if (mayUpload[known] < 0)
                mayUpload[known] = queries->classMayHaveUpload == nullptr || queries->classMayHaveUpload(object) ? 1 : 0;
            UploadEntry entry = {nullptr, 0, object->GetInstanceID()};
            // Sequence 0 counts as no upload. An object with an upload skips the object queue, so
            // this run does not put a heavy one into both; an object without one falls through to
            // the heavy test.
            if (mayUpload[known] != 0 && queries->getPendingUpload(object, &entry.record, &entry.sequence) && entry.sequence != 0)
            {
                m_UploadQueue.Write(&entry, kUploadEntrySize);
                continue;
            }
        }
        if (heavy[known])
            m_ObjectQueue.Write4(static_cast<uint32_t>(object->GetInstanceID()));
    }
    std::memcpy(m_RememberedTypeIndices, typeIndices, sizeof(typeIndices));
    std::memcpy(m_RememberedTypeHeavy, heavy, sizeof(heavy));
    m_RememberedTypes = remembered;
    m_NextRememberedToReplace = nextToReplace;
}

// A run of one. Perform registers this form, with the operation itself as userData.
void LoadObjectsOperation::OnObjectLoaded(Object* object, void* userData)
{
    static_cast<LoadObjectsOperation*>(userData)->QueueLoadedObjects(&object, 1);
}

void LoadObjectsOperation::OnObjectsLoaded(Object* const* objects, size_t count, void* userData)
{
    static_cast<LoadObjectsOperation*>(userData)->QueueLoadedObjects(objects, count);
}

void LoadObjectsOperation::Perform()
{
    LoadProgress progress;
    progress.callbacks.set_memory_label(kMemSerialization);
    progress.progressTarget = GetProgressTarget();
    // Reading fills the progress up to 0.9; the rest comes with the final SetProgress, once the
    // leftovers are queued.
    progress.maximum = 0.9f;
    progress.total = static_cast<float>(static_cast<uint32_t>(m_InstanceIDs.size()));
    progress.loaded = 0.0f;
    progress.callbacks.push_back(LoadProgress::CallbackEntry{OnObjectLoaded, this});

    PersistentStore& store = GetPersistentStore();
    store.LoadObjects(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), &progress, !m_KeepOrder);

    dynamic_array<int32_t> pending(kMemSerialization);
    // QueueLoadedObjects passes over light objects without an upload; what the store hands out as
    // pending after the read goes into the object queue here.
    store.QueuePendingForIntegration(pending);
    for (size_t i = 0; i < pending.size(); ++i)
        m_ObjectQueue.Write4(static_cast<uint32_t>(pending[i]));

    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

// Returns true once both queues are empty, and false when it has to be called again.
bool LoadObjectsOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (m_UploadQueue.GetBytesAvailable() == 0 && m_ObjectQueue.GetBytesAvailable() == 0)
        return true;

    PersistentStore& store = GetPersistentStore();
    const AsyncUploadProvider* queries = s_UploadQueries.load(std::memory_order_acquire);
    int64_t start = GetPreloadTimeMicroseconds();

    // The clock is checked before each object, so one slow object can overrun the budget, and a
    // budget of 0 integrates nothing.
    while (PreloadElapsedMilliseconds(start, GetPreloadTimeMicroseconds()) < budgetMilliseconds)
    {
        UploadEntry entry;
        // Only looked at here and taken off after integration, so an early return leaves the entry
        // at the front for the next call.
        if (!m_UploadQueue.Peek(&entry, kUploadEntrySize))
            break;
        // An upload still running holds back everything behind it, the object queue included.
        // Without a provider there is nothing to compare with, and the object is integrated at
        // once.
        if (queries != nullptr && queries->getCurrentSequence(entry.record) == entry.sequence)
            return false;
        // A frame never waits for the loading thread: it tries again next frame.
        if (!store.GetIntegrationMutex().TryLock())
            return false;
        store.IntegrateObjectLocked(entry.instanceID);
        m_UploadQueue.Read(&entry, kUploadEntrySize);
    }

    // Shares its start time with the uploads: of a budget of 5 ms, 3 spent above leave 2 here.
    while (PreloadElapsedMilliseconds(start, GetPreloadTimeMicroseconds()) < budgetMilliseconds)
    {
        uint32_t instanceID = 0;
        if (!m_ObjectQueue.Peek(&instanceID, 4))
            break;
        if (!store.GetIntegrationMutex().TryLock())
            return false;
        store.IntegrateObjectLocked(static_cast<int32_t>(instanceID));
        m_ObjectQueue.Read(&instanceID, 4);
    }

    return m_UploadQueue.GetBytesAvailable() == 0 && m_ObjectQueue.GetBytesAvailable() == 0;
}

// Drops whatever is still queued, so it belongs after IntegrateTimeSliced has returned true.
void LoadObjectsOperation::IntegrateMainThread()
{
    m_ObjectQueue.FreeAllBlocks();
    m_UploadQueue.FreeAllBlocks();
}

ResourcesLoadOperation* CreateResourcesLoadOperation(const EngineString& path)
{
    ResourcesLoadOperation* operation = KAVRI_NEW(ResourcesLoadOperation, kMemFile)(kMemFile);
    // Out of memory (already reported): no load starts.
    if (operation == nullptr)
        return nullptr;
    // Perform passes the opposite of this flag on, so the last argument of LoadObjects becomes
    // true for these loads.
    operation->SetKeepOrder(false);
    const ResourceManager* manager = GetResourceManagerIfPresent();
    if (manager != nullptr)
    {
        // An empty path selects the whole container.
        ResourceManager::range entries = path.empty() ? manager->GetContainerRange() : manager->GetPathRange(path);
        for (const ResourceContainerEntry& entry : entries)
            manager->CollectDependencies(entry.value.GetInstanceID(), operation->GetInstanceIDs());
    }
    // The ids have to be complete by now, because the operation may be performed on another thread
    // as soon as it is queued. Without a resource manager the list is empty, and the operation is
    // queued all the same.
    GetPreloadQueue().AddToQueue(operation);
    return operation;
}

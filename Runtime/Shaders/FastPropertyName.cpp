// The shader property name registry: an ordered map of name copies to ids and the list of
// ordinary names by id, under one readers-writer lock; plus the queue of registrations made by
// static initialisers before the registry exists.
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstring>
#include <map>

namespace
{
    const char kNonInitName[] = "<noninit>";

    // The map's keys are pointers, so without this comparison two copies of one text would count
    // as different names. It also fixes the byte order in which FindPropertyNameByHash walks the
    // map.
    struct ByteLess
    {
        bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
    };

    // The keys of ids own the name copies; names holds the same pointers for ordinary names alone.
    // Both members and nextId change together under the write lock, so names[id] is the text of id
    // and names.size() equals nextId.
    struct PropertyNameRegistry
    {
        std::map<const char*, int32_t, ByteLess> ids;
        dynamic_array<const char*> names{kMemDynamicArray};
        int32_t nextId = 0;
        ReadWriteLock lock;
    };

    // Null before InitializeShaderPropertyNames and again after cleanup. The release store there
    // pairs with the acquire loads, so a thread that sees the pointer also sees a fully built
    // registry.
    std::atomic<PropertyNameRegistry*> s_Registry{nullptr};

    // Registrations made before the registry exists. Plain zero-initialised data, so static
    // initialisers of any file may use it; it spills into a growing heap block past its fixed room.
    struct PendingRegistration
    {
        FastPropertyName* handle;
        const char* name;
    };
    constexpr int kPendingFixedRoom = 500;
    PendingRegistration s_PendingFixed[kPendingFixedRoom];
    PendingRegistration* s_PendingSpill;
    int s_PendingCount;
    int s_PendingSpillCapacity;

    char* CopyName(const char* name)
    {
        size_t length = strlen(name);
        char* copy = static_cast<char*>(KAVRI_MALLOC_ALIGNED(kMemShader, length + 1, 16));
        if (copy != nullptr)
            memcpy(copy, name, length + 1);
        return copy;
    }

    // The text is copied, so a name built in a caller's buffer survives until the replay.
    void QueuePending(FastPropertyName* handle, const char* text)
    {
        const char* name = CopyName(text);
        if (name == nullptr)
            return;
        if (s_PendingCount < kPendingFixedRoom)
        {
            s_PendingFixed[s_PendingCount++] = PendingRegistration{handle, name};
            return;
        }
        int spillIndex = s_PendingCount - kPendingFixedRoom;
        // Entry 500 is the first to spill, at index 0 with capacity 0, so a block of 64 is made;
        // entry 564 needs index 64 and doubles it to 128.
        if (spillIndex >= s_PendingSpillCapacity)
        {
            int capacity = s_PendingSpillCapacity == 0 ? 64 : s_PendingSpillCapacity * 2;
            void* grown = KAVRI_REALLOC(kMemShader, s_PendingSpill, sizeof(PendingRegistration) * size_t(capacity));
            if (grown == nullptr)
            {
                KAVRI_FREE(kMemShader, const_cast<char*>(name));
                return;
            }
            s_PendingSpill = static_cast<PendingRegistration*>(grown);
            s_PendingSpillCapacity = capacity;
        }
        s_PendingSpill[spillIndex] = PendingRegistration{handle, name};
        ++s_PendingCount;
    }

    // Runs in queue order, so new ordinary names get rising ids in the order they were queued.
    // InitFromName makes its own copy, which is why the queued one is freed after the call.
    void ReplayPending()
    {
        // Replaying may not queue again: the registry exists by now.
        for (int i = 0; i < s_PendingCount; ++i)
        {
            const PendingRegistration& entry = i < kPendingFixedRoom ? s_PendingFixed[i] : s_PendingSpill[i - kPendingFixedRoom];
            entry.handle->InitFromName(entry.name);
            KAVRI_FREE(kMemShader, const_cast<char*>(entry.name));
        }
        // Count, pointer and capacity are reset together because the queue can fill again once
        // cleanup has removed the registry; a stale capacity would let QueuePending write without
        // a block.
        s_PendingCount = 0;
        KAVRI_FREE(kMemShader, s_PendingSpill);
        s_PendingSpill = nullptr;
        s_PendingSpillCapacity = 0;
    }
}

// Without a registry the name is queued. Otherwise a read-locked lookup answers known names, and a
// new name is classified and copied with no lock held, then entered under the write lock.
void FastPropertyName::InitFromName(const char* name)
{
    PropertyNameRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
    {
        index = kUninitialized;
        if (name != nullptr)
            QueuePending(this, name);
        return;
    }
    // The placeholder text itself maps back to -1, so it takes no id and GetName's answer for an
    // invalid handle gives an invalid handle again.
    if (name == nullptr || strcmp(name, kNonInitName) == 0)
    {
        index = kUninitialized;
        return;
    }
    {
        ReadWriteLock::AutoReadLock readLock(registry->lock);
        auto found = registry->ids.find(name);
        if (found != registry->ids.end())
        {
            index = found->second;
            return;
        }
    }
    // The index is joined with the tag of the first table that knows the name: "_Time" has vector
    // index 0x4A and becomes 0x4000004A. An ordinary name leaves taggedId at -1.
    int builtin = -1;
    int32_t taggedId = kUninitialized;
    if (GetBuiltinVectorParamIndex(name, &builtin))
        taggedId = int32_t(kBuiltinVectorTag | uint32_t(builtin));
    else if (GetBuiltinMatrixParamIndex(name, &builtin))
        taggedId = int32_t(kBuiltinMatrixTag | uint32_t(builtin));
    else if (GetBuiltinTextureParamIndex(name, &builtin))
        taggedId = int32_t(kBuiltinTextureTag | uint32_t(builtin));

    char* copy = CopyName(name);
    if (copy == nullptr)
    {
        index = taggedId;
        return;
    }
    bool keepCopy = false;
    {
        ReadWriteLock::AutoWriteLock writeLock(registry->lock);
        if (taggedId != kUninitialized)
        {
            // Built-in names are entered so later lookups stop at the map; they take no ordinary id.
            keepCopy = registry->ids.emplace(copy, taggedId).second;
            index = taggedId;
        }
        else
        {
            // Another thread may have entered the name since the read lock was released. emplace
            // then inserts nothing and returns the existing entry, so both threads get one id and
            // nextId does not move.
            auto inserted = registry->ids.emplace(copy, registry->nextId);
            if (inserted.second)
            {
                keepCopy = true;
                registry->names.push_back(copy);
                index = registry->nextId++;
            }
            else
                index = inserted.first->second;
        }
    }
    if (!keepCopy)
        KAVRI_FREE(kMemShader, copy);
}

const char* FastPropertyName::GetName() const
{
    // Tested before the tags: -1 is 0xFFFFFFFF, whose top two bits equal the texture tag.
    if (index == kUninitialized)
        return kNonInitName;
    uint32_t tag = uint32_t(index) & kBuiltinTagMask;
    uint32_t builtin = uint32_t(index) & kBuiltinIndexMask;
    if (tag == kBuiltinTextureTag)
        return GetBuiltinTextureParamName(builtin);
    if (tag == kBuiltinVectorTag)
        return GetBuiltinVectorParamName(builtin);
    if (tag == kBuiltinMatrixTag)
        return GetBuiltinMatrixParamName(builtin);
    PropertyNameRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return kNonInitName;
    ReadWriteLock::AutoReadLock readLock(registry->lock);
    if (index < 0 || size_t(index) >= registry->names.size())
        return kNonInitName;
    // The text outlives the lock: push_back may move the array of pointers but not the copies they
    // point to, and those are freed only in CleanupShaderPropertyNames.
    return registry->names[size_t(index)];
}

int32_t PropertyNameToID(const char* name)
{
    FastPropertyName handle;
    handle.InitFromName(name);
    return handle.index;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    return ComputeCRC32(name, strlen(name)) & 0x0FFFFFFFu;
}

// Hashes every key in the map with no early exit, so the cost grows with the whole registry.
// Built-in names are found only once InitFromName has entered them.
void FindPropertyNameByHash(int32_t* outId, uint32_t hash)
{
    *outId = -1;
    PropertyNameRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return;
    ReadWriteLock::AutoReadLock readLock(registry->lock);
    for (const auto& entry : registry->ids)
        if (ComputePropertyNameHash(entry.first) == hash)
            *outId = entry.second;
}

int32_t GetShaderNameCount()
{
    PropertyNameRegistry* registry = s_Registry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return 0;
    ReadWriteLock::AutoReadLock readLock(registry->lock);
    return registry->nextId;
}

void InitializeShaderPropertyNames()
{
    if (s_Registry.load(std::memory_order_acquire) != nullptr)
        return;
    // The tables must be ready before the registry is published, since InitFromName asks them as
    // soon as it sees one.
    InitializeBuiltinShaderParamNames();
    s_Registry.store(KAVRI_NEW(PropertyNameRegistry, kMemShader)(), std::memory_order_release);
    FastPropertyName empty;
    // Must come before the replay, or the first queued ordinary name would take id 0.
    empty.InitFromName("");
    ReplayPending();
}

// Ids do not carry over: a registry built later numbers from 0 again, while existing handles keep
// their old values. No other thread may still be using the registry, as nothing here waits for it.
void CleanupShaderPropertyNames()
{
    PropertyNameRegistry* registry = s_Registry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry != nullptr)
    {
        for (const auto& entry : registry->ids)
            KAVRI_FREE(kMemShader, const_cast<char*>(entry.first));
        registry->ids.clear();
        KAVRI_DELETE(registry, kMemShader);
    }
    CleanupBuiltinShaderParamNames();
}

void InitializeShaderRegistries()
{
    InitializeShaderKeywords();
    InitializeShaderTags();
}

void CleanupShaderRegistries()
{
    CleanupShaderKeywords();
    CleanupShaderTags();
}

namespace
{
    // These adapt the plain functions to the callback type, whose void* argument goes unused.
    void InitializeShaderRegistriesCallback(void*) { InitializeShaderRegistries(); }
    void CleanupShaderRegistriesCallback(void*) { CleanupShaderRegistries(); }
    void InitializeShaderPropertyNamesCallback(void*) { InitializeShaderPropertyNames(); }
    void CleanupShaderPropertyNamesCallback(void*) { CleanupShaderPropertyNames(); }

    RegisterRuntimeInitializeAndCleanup s_ShaderRegistriesRegistration(InitializeShaderRegistriesCallback, CleanupShaderRegistriesCallback, -1);
    RegisterRuntimeInitializeAndCleanup s_ShaderPropertyNamesRegistration(InitializeShaderPropertyNamesCallback, CleanupShaderPropertyNamesCallback, 0);
}

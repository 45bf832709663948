// The per-camera intermediate-renderer map and its runtime registrations.
#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"

#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
// Every map takes an index of this pool for its lifetime.
VersionedIndexPool* s_IndexPool = nullptr;
// Null until CreateMap has run and again after DestroyMap, so GetPerCameraIntermediateRenderers
// can return null outside that span.
PerCameraIntermediateRenderers* s_Map = nullptr;

// Makes the pool on first use, so a map may be constructed before CreateIndexPool has run. The
// map's destructor comes through here too.
VersionedIndexPool& IndexPool()
{
    if (s_IndexPool == nullptr)
        s_IndexPool = KAVRI_NEW(VersionedIndexPool, kMemRenderer)(kMemRenderer);
    return *s_IndexPool;
}

void CreateIndexPool(void*) { IndexPool(); }

void DestroyIndexPool(void*)
{
    if (s_IndexPool == nullptr)
        return;
    s_IndexPool->Clear();
    KAVRI_DELETE(s_IndexPool, kMemRenderer);
    s_IndexPool = nullptr;
}

void CreateMap(void*)
{
    if (s_Map == nullptr)
        s_Map = KAVRI_NEW(PerCameraIntermediateRenderers, kMemRenderer)();
}

void DestroyMap(void*)
{
    if (s_Map == nullptr)
        return;
    KAVRI_DELETE(s_Map, kMemRenderer);
    s_Map = nullptr;
}

// DestroyMap has to run before DestroyIndexPool, because the map's destructor gives its index
// back. With the pool already gone, IndexPool() would make a new one just to take that index.
RegisterRuntimeInitializeAndCleanup s_IndexPoolRegistration(CreateIndexPool, DestroyIndexPool, -1);
RegisterRuntimeInitializeAndCleanup s_MapRegistration(CreateMap, DestroyMap, 0);

// Takes the list out of existence: contents first, then its storage, then the object. The label
// matches the one GetOrCreate allocated the object with.
void DestroyList(IntermediateRenderers* list)
{
    list->Clear(false);
    list->FreeMemory();
    KAVRI_DELETE(list, kMemRenderer);
}
}

PerCameraIntermediateRenderers::PerCameraIntermediateRenderers() : m_Map(kMemRenderer), m_PoolIndex(IndexPool().Allocate())
{
}

PerCameraIntermediateRenderers::~PerCameraIntermediateRenderers()
{
    // The map stores bare pointers, so the lists must be destroyed while the entries can still be
    // walked.
    EraseAll();
    m_Map.clear();
    IndexPool().Free(m_PoolIndex);
}

IntermediateRenderers* PerCameraIntermediateRenderers::Find(int32_t cameraInstanceID) const
{
    IntPointerHashMap::Slot* slot = m_Map.Find(cameraInstanceID);
    return slot != nullptr ? static_cast<IntermediateRenderers*>(slot->value) : nullptr;
}

bool PerCameraIntermediateRenderers::Insert(IntermediateRenderers* value, int32_t cameraInstanceID)
{
    bool inserted = false;
    IntPointerHashMap::Slot* slot = m_Map.Insert(cameraInstanceID, &inserted);
    if (inserted)
        slot->value = value;
    return inserted;
}

IntermediateRenderers& PerCameraIntermediateRenderers::GetOrCreate(int32_t cameraInstanceID)
{
    // The early return means Insert below meets a new key, so its result needs no check. The
    // returned reference survives growth of the map, since the map holds only a pointer to the
    // list.
    if (IntermediateRenderers* existing = Find(cameraInstanceID))
        return *existing;
    void* memory = KavriMallocAligned(sizeof(IntermediateRenderers), kMemRenderer, 16, __FILE__, __LINE__);
    IntermediateRenderers* list = new (memory) IntermediateRenderers();
    Insert(list, cameraInstanceID);
    return *list;
}

void PerCameraIntermediateRenderers::ClearCamera(int32_t cameraInstanceID, bool flag)
{
    // A camera without a list is left without one; clearing does not create an entry.
    if (IntermediateRenderers* list = Find(cameraInstanceID))
        list->Clear(flag);
}

void PerCameraIntermediateRenderers::ClearAll()
{
    for (IntPointerHashMap::iterator it = m_Map.begin(); it != m_Map.end(); ++it)
        static_cast<IntermediateRenderers*>(it->value)->Clear(false);
}

void PerCameraIntermediateRenderers::Erase(int32_t cameraInstanceID)
{
    // Looks up the slot rather than calling Find, because m_Map.Erase needs it. The list goes
    // first, as the slot holds the map's pointer to it.
    IntPointerHashMap::Slot* slot = m_Map.Find(cameraInstanceID);
    if (slot == nullptr)
        return;
    DestroyList(static_cast<IntermediateRenderers*>(slot->value));
    m_Map.Erase(slot);
}

void PerCameraIntermediateRenderers::EraseAll()
{
    // After this loop the entries point at freed lists, so the map is cleared at once and nothing
    // may look up a camera in between.
    for (IntPointerHashMap::iterator it = m_Map.begin(); it != m_Map.end(); ++it)
        DestroyList(static_cast<IntermediateRenderers*>(it->value));
    m_Map.clear();
}

PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers()
{
    return s_Map;
}

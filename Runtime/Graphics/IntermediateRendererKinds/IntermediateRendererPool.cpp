// What the intermediate renderer kinds share: pools, lists and the material lookup.
#include "Runtime/Graphics/IntermediateRendererKinds/IntermediateRendererPool.h"

#include "Runtime/GfxDevice/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <new>

// Gives the intermediate renderer kinds their memory, their queue and their material lookup.
// CreateIntermediateRendererPool must run on a kind's record before its first allocation, which
// otherwise yields null. A renderer built in such a block is handed to
// EnqueueIntermediateRenderer, which picks the camera's list or the global one.
void CreateIntermediateRendererPool(void* data)
{
    IntermediateRendererPool& kind = *static_cast<IntermediateRendererPool*>(data);
    void* memory = KavriMallocAligned(sizeof(MemoryPool), kMemPoolAlloc, 16, __FILE__, __LINE__);
    kind.pool = new (memory) MemoryPool(kMemPoolAlloc, false, kind.name, kind.blockSize, kind.bubbleSize);
}

// Blocks are dropped before the pool object is destroyed and its memory freed. The final null
// makes later calls to DeallocateIntermediateRenderer do nothing instead of reaching a freed pool.
void DestroyIntermediateRendererPool(void* data)
{
    IntermediateRendererPool& kind = *static_cast<IntermediateRendererPool*>(data);
    if (kind.pool == nullptr)
        return;
    kind.pool->DeallocateAll();
    kind.pool->~MemoryPool();
    KavriFree(kind.pool, kMemPoolAlloc);
    kind.pool = nullptr;
}

void* AllocateIntermediateRenderer(const IntermediateRendererPool& kind, size_t size)
{
    return kind.pool != nullptr ? kind.pool->Allocate(uint32_t(size)) : nullptr;
}

void DeallocateIntermediateRenderer(const IntermediateRendererPool& kind, void* block)
{
    if (block != nullptr && kind.pool != nullptr)
        kind.pool->Deallocate(block);
}

IntermediateRenderers* GetIntermediateRendererList(int32_t cameraID)
{
    if (cameraID != 0)
    {
        PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers();
        return map != nullptr ? &map->GetOrCreate(cameraID) : nullptr;
    }
    SceneRendererTable* table = GetSceneRendererTable();
    return table != nullptr ? &table->GetIntermediateRenderers() : nullptr;
}

// Takes over the renderer in both outcomes: after false it is already deleted, so the caller must
// not touch the pointer again.
bool EnqueueIntermediateRenderer(IntermediateRenderer* renderer, int32_t cameraID)
{
    IntermediateRenderers* list = GetIntermediateRendererList(cameraID);
    if (list == nullptr)
    {
        delete renderer;
        return false;
    }
    list->Add(renderer);
    return true;
}

Material* FindIntermediateRendererMaterial(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    // The type test guards the cast, since an instance id can name an object of another type.
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeRecord()) ? static_cast<Material*>(object) : nullptr;
}

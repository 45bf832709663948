// What the intermediate renderer kinds share: the pool of one kind (blocks of the kind's size,
// made and freed whole with the runtime: register CreateIntermediateRendererPool and
// DestroyIntermediateRendererPool as a runtime initialise and clean-up pair with the record as user
// data), the list a renderer is queued on, and the material lookup of their nodes.
#pragma once

#include <cstddef>
#include <cstdint>

class IntermediateRenderer;
class IntermediateRenderers;
class Material;
class MemoryPool;

struct IntermediateRendererPool
{
    const char* name;
    int blockSize;
    int bubbleSize;
    MemoryPool* pool;
};

void CreateIntermediateRendererPool(void* pool);
void DestroyIntermediateRendererPool(void* pool);
// Null when the pool is not set up; a request larger than a block is refused by the pool.
void* AllocateIntermediateRenderer(const IntermediateRendererPool& pool, size_t size);
// Nothing after the pool's clean-up, which took every block with its bubbles.
void DeallocateIntermediateRenderer(const IntermediateRendererPool& pool, void* block);

// The list a creator appends to: the camera's own (made on first use) or, for camera id 0, the
// global one; null when neither exists (outside the runtime's lifetime).
IntermediateRenderers* GetIntermediateRendererList(int32_t cameraID);
// Appends the renderer to that list; without a list the renderer is destroyed and false returned.
bool EnqueueIntermediateRenderer(IntermediateRenderer* renderer, int32_t cameraID);
// The material of the instance id, loaded when needed; null for 0 or anything else.
Material* FindIntermediateRendererMaterial(int32_t instanceID);

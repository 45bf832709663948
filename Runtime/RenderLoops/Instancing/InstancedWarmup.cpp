// What shader warm-up asks of instancing: on devices that make a program per instancing batch
// size, the batch layout of an applied pass and the device's batch size for the warm-up draws.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Shaders/Compute/ShaderVariantCollection.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

namespace
{
// The layout and its buffer list as the device has it between the batch sizes.
struct WarmupBatch
{
    InstancingLayout layout;
    dynamic_array<InstancingConstantBuffer> working{kMemTempAlloc};
    bool resized = false;
};

// Instancing on a renderer that compiles its instanced programs for each batch size.
bool NeedsBatchSizePrograms()
{
    return InstancingFlagsBitsOneAndTwo();
}

void* CreateWarmupBatch(const PassPrograms& stages, int32_t& capacity)
{
    WarmupBatch* batch = KAVRI_NEW(WarmupBatch, kMemRenderer)();
    InstancingLayout::BuildFromPass(batch->layout, stages);
    batch->working.assign(batch->layout.buffers.begin(), batch->layout.buffers.end());
    capacity = batch->layout.IsInstanced() ? int32_t(batch->layout.GetMaxInstances()) : -1;
    return batch;
}

void SetWarmupBatchSize(void* opaque, int32_t size)
{
    WarmupBatch& batch = *static_cast<WarmupBatch*>(opaque);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !batch.layout.IsInstanced())
        return;
    if (size > 0)
        batch.resized |= InstancingLayout::PrimeForWarmup(batch.layout, *device, uint32_t(size), batch.working.data());
    else if (batch.resized)
    {
        InstancingLayout::RestoreConstantBufferSizes(batch.layout, *device, batch.working.data());
        batch.working.assign(batch.layout.buffers.begin(), batch.layout.buffers.end());
        batch.resized = false;
    }
}

void DestroyWarmupBatch(void* opaque)
{
    WarmupBatch* batch = static_cast<WarmupBatch*>(opaque);
    KAVRI_DELETE(batch, kMemRenderer);
}

const ShaderWarmupInstancing s_WarmupInstancing = {NeedsBatchSizePrograms, CreateWarmupBatch, SetWarmupBatchSize, DestroyWarmupBatch};

void InstallWarmupInstancing(void*) { SetShaderWarmupInstancing(&s_WarmupInstancing); }
void RemoveWarmupInstancing(void*)
{
    if (GetShaderWarmupInstancing() == &s_WarmupInstancing)
        SetShaderWarmupInstancing(nullptr);
}
RegisterRuntimeInitializeAndCleanup s_WarmupInstancingRegistration(InstallWarmupInstancing, RemoveWarmupInstancing, 0);
}

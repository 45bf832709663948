/*
 * Thin entry points that turn the device's constant-buffer calls into operations on
 * VKConstantBufferState, which does the lookup and owns the storage. They keep no state of their
 * own and drop calls whose arguments leave nothing to do.
 */
#include "Runtime/GfxDevice/vulkan/VKDeviceConstantBuffers.h"

void VKUpdateConstantBuffer(VKConstantBufferState& state, uint64_t fenceValue, int32_t nameId, int32_t size, const void* data,
    uint32_t dataSize)
{
    if (data == nullptr)
        return;
    const int index = state.FindConstantBuffer(nameId, size);
    // A negative index means no buffer matches both the name and the size.
    if (index >= 0)
        state.WriteConstantBuffer(fenceValue, index, data, dataSize, 0, false);
}

void VKReplaceConstantBufferList(VKConstantBufferState& state, uint64_t fenceValue, const ConstantBufferName* replaced,
    const ConstantBufferName* replacing, int count)
{
    if (replaced == nullptr || replacing == nullptr || count <= 0)
        return;
    state.ReplaceConstantBuffers(fenceValue, replaced, replacing, count);
}

void VKMapConstantBuffersForJobs(VKConstantBufferState& state, uint64_t fenceValue, void** pointers, const ConstantBufferName* list,
    int count)
{
    if (pointers == nullptr || list == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const int index = state.FindConstantBuffer(list[i].nameId, list[i].size);
        // Each slot is written, null included, so no earlier value of the caller's array survives.
        pointers[i] = index >= 0 ? state.GetConstantBufferStorage(fenceValue, index) : nullptr;
    }
}

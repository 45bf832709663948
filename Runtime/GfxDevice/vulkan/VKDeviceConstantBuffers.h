// The device's constant-buffer operations on the current draw state's constant buffers: whole
// updates by name and size, list replacements, and storage handed to jobs to fill in place.
// Every per-frame allocation is stamped with the fence value of the submission being recorded.
// Constant buffers the current program does not declare are skipped without a message.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"

#include <cstdint>

// Ignored for null data; otherwise the data is written at offset 0 (copy-on-write when the
// current storage was already committed).
void VKUpdateConstantBuffer(VKConstantBufferState& state, uint64_t fenceValue, int32_t nameId, int32_t size, const void* data,
    uint32_t dataSize);
void VKReplaceConstantBufferList(VKConstantBufferState& state, uint64_t fenceValue, const ConstantBufferName* replaced,
    const ConstantBufferName* replacing, int count);
// pointers[i] is the final storage of list[i] (fresh memory on first use in the frame, nothing
// copied later), or null when the program has no such buffer.
void VKMapConstantBuffersForJobs(VKConstantBufferState& state, uint64_t fenceValue, void** pointers, const ConstantBufferName* list,
    int count);

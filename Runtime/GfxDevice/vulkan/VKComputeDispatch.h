// Compute on the Vulkan device: kernels made and destroyed, their constants allocated per dispatch
// from the constant ring, textures, buffers and storage resources bound into the compute binding
// state (its own, apart from the graphics one), and direct and indirect dispatches recorded outside
// any render pass.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"

#include <cstddef>
#include <cstdint>

class DescriptorSetLayoutCache;
class GfxBuffer;
class VKBuffer;
class VKCommandRecorder;
class VKComputeProgram;
class VKDescriptorState;
class VKTextureManager;
class VKUploadRing;

// The recording device object's pieces compute works with.
struct VKComputeDevice
{
    VkDevice device;
    // Reset with the compute bind point.
    VKDescriptorState* bindings;
    DescriptorSetLayoutCache* layoutCache;
    VKTextureManager* textures;
    VKUploadRing* constantRing;
    // Taken after the back buffer's acquisition, which may advance it.
    uint64_t nextFenceValue;
    // The current command buffer, recording outside a render pass (the device's
    // EnsureOutsideRenderPass); null when nothing can be recorded.
    VKCommandRecorder* (*ensureOutsideRenderPass)(void* self);
    // The device's EnsureBackBufferAcquired; may be null.
    void (*ensureBackBufferAcquired)(void* self);
    void* self;
};

// The id under which the texture manager finds an engine buffer (a compute buffer registers its
// description's id when it gets its resource). False for null, for buffers never registered and
// for a buffer whose id another registered first: binding by that id would reach the other one.
bool FindVKComputeBufferId(const VKTextureManager* textures, const GfxBuffer* buffer, uint32_t& outId);

// Null when the module cannot be made.
VKComputeProgram* CreateVKComputeProgram(VkDevice device, const void* code, size_t size);
// Deletes a set program and clears the pointer.
void DestroyVKComputeProgram(VKComputeProgram*& program);
// The device keeps no objects for compute constant buffers (they are allocated per dispatch): the
// handles are 1 ... count.
void CreateVKComputeConstantBufferIds(int32_t count, uint32_t* outIds);

// Entries whose binding word is -1 are skipped. Clears the earlier buffer bindings even when
// count is 0.
void SetVKComputeConstantBuffers(const VKComputeDevice& device, int32_t count, const void* dataBase, const uint32_t* sizes,
    const uint32_t* offsets, const int32_t* bindingWords);

// Textures by id with their binding words and sampler codes (a code up to 511 picks the texture
// manager's sampler for it, larger ones keep the texture's own); buffers by id, made ready for
// shader reads; storage entries: a negative binding word names a storage image (its bits
// masked back to a word), else a buffer made ready for reads and writes, its counter (if any) at
// the next binding.
struct VKComputeResources
{
    int32_t textureCount;
    const int32_t* textureIds;
    const uint32_t* textureWords;
    const uint32_t* samplerCodes;
    int32_t bufferCount;
    const uint32_t* bufferIds;
    const uint32_t* bufferWords;
    int32_t storageCount;
    const int32_t* storageWords;
    const int32_t* storageTextureIds;
    const uint32_t* storageBufferIds;
};
void SetVKComputeResources(const VKComputeDevice& device, const VKComputeResources& resources);

// Nothing is recorded for a null program, one without a pipeline for what is bound, or (indirect)
// an argument buffer id that is not registered. False then.
bool DispatchVKCompute(const VKComputeDevice& device, VKComputeProgram* program, uint32_t x, uint32_t y, uint32_t z);
bool DispatchVKComputeIndirect(const VKComputeDevice& device, VKComputeProgram* program, uint32_t argumentBufferId,
    uint32_t byteOffset);

// An engine buffer in a random-write slot of the pipeline-state record.
class VKBufferRandomWrite : public VKRandomWriteBuffer
{
public:
    VKBufferRandomWrite() : buffer(nullptr) {}
    VKBufferResource* AccessBuffer(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access) override;
    VKBufferResource* AccessCounter(VKCommandRecorder* recorder, VkPipelineStageFlags stages, VkAccessFlags access) override;
    VKBuffer* buffer;
};

// The pixel shaders' random-write targets, kept in the draw state's pipeline-state record; the
// buffer slots' adapters live here, one per slot.
struct VKRandomWriteTargets
{
    VKBufferRandomWrite buffers[VKPipelineStateRecord::kRandomWriteSlotCount];
    // The highest slot given a target since the last clear, -1 for none.
    int32_t highest = -1;
};
// Indices outside the slots are refused with a warning; a texture id without an image empties
// the slot.
void SetVKRandomWriteTargetTexture(VKPipelineStateRecord& record, VKRandomWriteTargets& targets, VKTextureManager* textures,
    int32_t index, int32_t textureId);
void SetVKRandomWriteTargetBuffer(VKPipelineStateRecord& record, VKRandomWriteTargets& targets, int32_t index, VKBuffer* buffer);
void ClearVKRandomWriteTargets(VKPipelineStateRecord& record, VKRandomWriteTargets& targets);
// One past the highest slot given a target (0 for none).
int32_t GetVKRandomWriteTargetCount(const VKRandomWriteTargets& targets);

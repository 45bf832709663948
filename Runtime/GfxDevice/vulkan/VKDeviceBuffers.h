// VKDeviceBuffers: the buffer operations of a Vulkan recording device: creation, updates, mapped
// writes and deletion of engine buffers, compute-buffer data, counters and read-back, native
// handles, and the deletion of engine objects once the GPU is done with them. It chooses the
// command buffer each operation records into, refuses creation and deletion on graphics-job
// devices, and counts vertex and index uploads. The device hands in what it owns through
// VKDeviceBuffersDevice and forwards its operations here.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"

#include <cstdint>

class VKBufferManager;
class VKCommandRecorder;
class VKTaskExecutor;
class VKTextureManager;
class VKUploadRing;
struct VKBufferDevice;

// Holds one engine object until the GPU has passed the stamp of its holder, then deletes it.
class VKDeferredDelete : public VKResource
{
public:
    VKDeferredDelete(VKReleaseQueue* queue, void* object, void (*deleteObject)(void* object));
    ~VKDeferredDelete() override;
    VKDeferredDelete(const VKDeferredDelete&) = delete;
    VKDeferredDelete& operator=(const VKDeferredDelete&) = delete;

private:
    void* m_Object;
    void (*m_DeleteObject)(void* object);
};

struct VKBufferUploadStats
{
    uint32_t vertexUploads;
    uint64_t vertexBytes;
    uint32_t indexUploads;
    uint64_t indexBytes;
};

// What the buffer operations take of the recording device. Each callback gets `device`.
struct VKDeviceBuffersDevice
{
    void* device;
    // Graphics-job devices neither create nor delete buffers.
    bool isJobDevice;
    VKBufferManager* bufferManager;
    VKTextureManager* textureManager;
    // Null: deletions happen at once.
    VKTaskExecutor* executor;
    VKUploadRing* constantRing;
    VKReleaseQueue* releaseQueue;
    // What each buffer keeps of the device.
    const VKBufferDevice* bufferDevice;

    // The recorder of the current command buffer; null when none is begun.
    VKCommandRecorder* (*currentRecorder)(void* device);
    // The recorder of the upload command buffer, which runs before the frame's commands.
    VKCommandRecorder* (*uploadRecorder)(void* device);
    void (*ensureOutsideRenderPass)(void* device);
    // The fence value the submission being recorded will signal.
    uint64_t (*nextFenceValue)(void* device);
    // The device's list of live buffers.
    void (*registerBuffer)(void* device, GfxBuffer* buffer);
    void (*unregisterBuffer)(void* device, GfxBuffer* buffer);
    // Uploads are counted while the flag is set; either may be null.
    const bool* statisticsEnabled;
    VKBufferUploadStats* uploadStats;
};

class VKDeviceBuffers
{
public:
    explicit VKDeviceBuffers(const VKDeviceBuffersDevice& device);
    VKDeviceBuffers(const VKDeviceBuffers&) = delete;
    VKDeviceBuffers& operator=(const VKDeviceBuffers&) = delete;

    // Null (after the error) on a job device or when no buffer could be allocated.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData);
    void UpdateBuffer(GfxBuffer* buffer, const void* data);
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset);
    void EndBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten);
    void DeleteBuffer(GfxBuffer* buffer);
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, uint32_t size, uint32_t offset);
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, uint32_t size, uint32_t offset);
    void SetComputeBufferCounter(GfxBuffer* buffer, uint32_t value);
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset);
    // The VkBuffer as a pointer-sized value (its low 32 bits); null without one.
    void* GetNativeBufferPointer(GfxBuffer* buffer) const;
    // object is deleted by deleteObject after the submission being recorded has completed, never
    // during the call. Job devices pass the core device's release queue, so both wait alike.
    void DeleteAfterGpuUse(void* object, void (*deleteObject)(void* object));

private:
    VKCommandRecorder* RecorderForUploads() const;
    void CountUpload(const GfxBuffer& buffer, uint64_t bytes);
    uint64_t NextFence() const { return m_Device.nextFenceValue(m_Device.device); }

    VKDeviceBuffersDevice m_Device;
};

// Operations on a MeshGpuBuffers record that other geometry owners (sprite render data) share with
// the mesh: releasing its buffers, and the in-place-or-anew rule of an index buffer upload.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"

class GfxDevice;

// The device skins with compute kernels: the compute-skinning capability and compute shaders.
bool DeviceSkinsOnGPU();
// Deletes the index buffer and the four stream buffers, clears the strides and the format.
void ReleaseAllMeshGpuBuffers(GfxDevice& device, MeshGpuBuffers& buffers);
void ReleaseMeshIndexBuffer(GfxDevice& device, MeshGpuBuffers& buffers);
// Without a device to delete them on: the handles, strides and format are forgotten.
void ForgetMeshGpuBufferHandles(MeshGpuBuffers& buffers);
void ReleaseMeshVertexStream(GfxDevice& device, MeshGpuBuffers& buffers, int stream);
// A dynamic buffer with the same description is rewritten in place; otherwise the old one goes
// and a new one is made.
void UpdateOrCreateMeshBuffer(GfxDevice& device, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data, uint32_t flags);
void UpdateOrCreateMeshIndexBuffer(GfxDevice& device, MeshGpuBuffers& buffers, const GfxBufferDesc& desc, const void* data,
    uint32_t flags);

// A device reset (the device's release and re-create lists): every mesh holding device buffers
// lets them go, and afterwards those meshes upload again (Mesh::ReloadToGpu). Registered on both
// lists by this file's unit.
void ReleaseMeshesForDeviceReset();
void ReloadMeshesAfterDeviceReset();

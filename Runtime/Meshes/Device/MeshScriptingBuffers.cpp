// The device buffers a script may ask a mesh for: the stream count of its buffer set and the
// device's native handles of a stream and of the index buffer.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshScripting.h"

namespace
{
MeshBuffers BuildAllChannels(Mesh& mesh)
{
    MeshBuffers buffers = {};
    mesh.GetMeshBuffers(buffers, mesh.GetSharedData().vertexData.GetChannelMask(), nullptr, false);
    return buffers;
}

void* NativePointer(GfxBuffer* buffer)
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    return device != nullptr && buffer != nullptr ? device->GetNativeBufferPointer(buffer) : nullptr;
}
}

int32_t GetMeshVertexBufferCount(Mesh& mesh)
{
    return BuildAllChannels(mesh).streamCount;
}

void* GetMeshNativeVertexBufferPointer(Mesh& mesh, int32_t index, MeshScriptCheck& check)
{
    const MeshBuffers buffers = BuildAllChannels(mesh);
    if (index < 0 || index >= buffers.streamCount)
    {
        check.Fail(kInvalidVertexBufferIndexMessage, index, buffers.streamCount);
        return nullptr;
    }
    return NativePointer(buffers.streams[index].buffer);
}

void* GetMeshNativeIndexBufferPointer(Mesh& mesh)
{
    return NativePointer(BuildAllChannels(mesh).indexBuffer);
}

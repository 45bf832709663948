/*
 * Connects the vertex formats to the graphics device. A static initialiser installs the provider
 * that supplies the default-channel mask and the device's declarations, and registers a callback
 * that empties the formats' declaration caches when a device is destroyed. Separately, a draw can
 * have a default vertex stream appended for channels its mesh lacks.
 */
#include "Runtime/Meshes/Device/VertexDeclarations.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexFormat.h"

namespace
{
uint32_t CapsDefaultChannelMask()
{
    return GetGraphicsCaps().defaultVertexChannelMask;
}

VertexDeclaration* DeviceVertexDeclaration(const VertexChannelLayout& layout, bool onBackendDevice)
{
    GfxDevice* device = onBackendDevice ? GetBackendGfxDevice() : GetCurrentOrMainGfxDevice();
    return device != nullptr ? device->GetVertexDeclaration(&layout) : nullptr;
}

const VertexDeclarationProvider kDeviceDeclarationProvider = {CapsDefaultChannelMask, DeviceVertexDeclaration};

// The vertex formats cache declarations process-wide; those of a destroyed device are freed with it.
void ForgetDestroyedDeviceDeclarations()
{
    if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
        registry->ClearAllDeclarations();
}

const bool s_ProviderInstalled = [] {
    SetVertexDeclarationProvider(&kDeviceDeclarationProvider);
    GetGfxDeviceDestroyedCallbacks().Register(ForgetDestroyedDeviceDeclarations);
    return true;
}();
}

const VertexDeclarationProvider* GetDeviceVertexDeclarationProvider()
{
    return &kDeviceDeclarationProvider;
}

void AddDefaultVertexStream(GfxDevice& device, DrawStreamList& streams, uint32_t vertexCount, uint32_t requiredChannels,
    uint32_t availableChannels)
{
    // Required 0x03 with available 0x01 leaves 0x02, which a default mask of 0x86 keeps, so a
    // stream is added; required 0x09 leaves 0x08, which that mask drops.
    if ((requiredChannels & ~availableChannels & GetGraphicsCaps().defaultVertexChannelMask) == 0)
        return;
    // A full list is left as it is, so the array is never written past its fourth entry.
    if (streams.count >= 4)
        return;
    const GfxDefaultVertexBuffer defaults = device.GetDefaultVertexBuffer(0, int32_t(vertexCount));
    streams.streams[streams.count] = VertexStreamSource{defaults.buffer, uint32_t(defaults.stride)};
    ++streams.count;
}

void AddDefaultVertexStream(GfxDevice& device, DrawStreamList& streams, const DrawBuffersRange& range, uint32_t requiredChannels,
    uint32_t availableChannels)
{
    AddDefaultVertexStream(device, streams, range.baseVertex + range.firstVertex + range.vertexCount, requiredChannels,
        availableChannels);
}

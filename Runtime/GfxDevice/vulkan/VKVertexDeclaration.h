// The Vulkan device's vertex declarations: a copy of the layout's eight channel descriptors and
// the mask of the channels present, made by the device's vertex layout cache on a miss.
#pragma once

#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/RenderLoops/VertexLayoutCache.h"

#include <cstdint>

struct VKVertexDeclaration : VertexDeclaration
{
    ChannelInfo channels[kShaderChannelCount];
    // Bit i set when channel i has a non-zero dimension; bits 8-31 zero.
    uint32_t channelMask;
};

class VKVertexLayoutCache : public VertexLayoutCache
{
public:
    VKVertexLayoutCache() = default;
    ~VKVertexLayoutCache() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;
};

// The declaration for a layout of eight channel descriptors (label GfxDevice, 16-byte aligned).
VKVertexDeclaration* CreateVKVertexDeclaration(const ChannelInfo (&channels)[kShaderChannelCount]);

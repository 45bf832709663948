// Vulkan vertex declarations and the device's layout cache.
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"

#include "Runtime/Memory/Allocation.h"

#include <cstring>
#include <new>

// CreateVertexDeclaration copies a whole channel array out of an untyped pointer, so a key of any
// other size would make that copy run past it or miss its tail.
static_assert(sizeof(ChannelInfo) * kShaderChannelCount == VertexLayoutCache::kLayoutSize, "a layout is eight channel words");

VKVertexDeclaration* CreateVKVertexDeclaration(const ChannelInfo (&channels)[kShaderChannelCount])
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VKVertexDeclaration), 16);
    VKVertexDeclaration* declaration = new (memory) VKVertexDeclaration();
    std::memcpy(declaration->channels, channels, sizeof(declaration->channels));
    declaration->channelMask = 0;
    // Dimensions on channels 0, 1 and 3 alone give 1 + 2 + 8 = 0b1011.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (channels[i].dimension != 0)
            declaration->channelMask |= 1u << i;
    return declaration;
}

VKVertexLayoutCache::~VKVertexLayoutCache()
{
    // Must run in this destructor: once it ends, virtual calls no longer reach this class's
    // DeleteVertexDeclaration.
    Clear();
}

VertexDeclaration* VKVertexLayoutCache::CreateVertexDeclaration(const void* layout)
{
    ChannelInfo channels[kShaderChannelCount];
    std::memcpy(channels, layout, sizeof(channels));
    return CreateVKVertexDeclaration(channels);
}

void VKVertexLayoutCache::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    // Placement new built it in labelled memory, so destruction and freeing are separate steps.
    declaration->~VertexDeclaration();
    KAVRI_FREE(kMemGfxDevice, declaration);
}

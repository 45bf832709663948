// Vertex declarations of the OpenGL device and the binding of vertex streams to attributes.
// A declaration is a copy of a channel layout, made once per distinct layout; binding gives the
// n-th channel of the draw's channel mask attribute n, the numbering the GLSL programs bind their
// inputs to.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/RenderLoops/VertexLayoutCache.h"

class CallLayerGLES;

struct GLVertexDeclaration : VertexDeclaration
{
    ChannelInfo channels[kShaderChannelCount];
};

// The device's vertex layout cache: one declaration per layout until Clear. Requests may come
// from any thread (the main thread while the device thread draws); the device merges no new
// declarations into the lock-free main map, since it has no point where no other thread looks
// them up, so every lookup takes the cache's mutex.
class GLVertexDeclarationCache : public VertexLayoutCache
{
public:
    GLVertexDeclarationCache() = default;
    ~GLVertexDeclarationCache() override { Clear(); }

    GLVertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout)
    {
        return static_cast<GLVertexDeclaration*>(VertexLayoutCache::GetVertexDeclaration(&layout));
    }
    using VertexLayoutCache::GetVertexDeclaration;
    size_t GetCount() { return size_t(GetDeclarationCount()); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const void* layout) override;
    void DeleteVertexDeclaration(VertexDeclaration* declaration) override;
};

GLVertexDeclaration* CreateVertexDeclarationGLES(const VertexChannelLayout& layout);
void DeleteVertexDeclarationGLES(GLVertexDeclaration* declaration);

// Binds the channels of the mask from the draw's streams (a channel of stream index streamCount
// reads dynamicStream when given) with the offsets moved by baseVertex vertices, and disables
// every attribute from 1 up that this call did not bind. Buffers bound are recorded as used.
void BindVertexInput(CallLayerGLES& api, uint32_t channelMask, const GLVertexDeclaration& declaration,
    const VertexStreamSource* streams, int32_t baseVertex, int32_t streamCount, const VertexStreamSource* dynamicStream);

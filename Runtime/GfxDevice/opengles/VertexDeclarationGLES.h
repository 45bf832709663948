// Vertex declarations of the OpenGL device and the binding of vertex streams to attributes.
// A declaration is a copy of a channel layout, made once per distinct layout; binding gives the
// n-th channel of the draw's channel mask attribute n, the numbering the GLSL programs bind their
// inputs to.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Threads/Mutex.h"

class CallLayerGLES;

struct GLVertexDeclaration
{
    virtual ~GLVertexDeclaration() {}
    ChannelInfo channels[kShaderChannelCount];
};

// One declaration per layout for the cache's lifetime. Requests may come from any thread (the
// main thread while the device thread draws): lookups and creation take the mutex.
class GLVertexDeclarationCache
{
public:
    GLVertexDeclarationCache();
    ~GLVertexDeclarationCache();
    GLVertexDeclarationCache(const GLVertexDeclarationCache&) = delete;
    GLVertexDeclarationCache& operator=(const GLVertexDeclarationCache&) = delete;

    GLVertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout);
    void Clear();
    size_t GetCount();

private:
    Mutex m_Mutex;
    // Sorted by layout.
    dynamic_array<GLVertexDeclaration*> m_Declarations;
};

GLVertexDeclaration* CreateVertexDeclarationGLES(const VertexChannelLayout& layout);
void DeleteVertexDeclarationGLES(GLVertexDeclaration* declaration);

// Binds the channels of the mask from the draw's streams (a channel of stream index streamCount
// reads dynamicStream when given) with the offsets moved by baseVertex vertices, and disables
// every attribute from 1 up that this call did not bind. Buffers bound are recorded as used.
void BindVertexInput(CallLayerGLES& api, uint32_t channelMask, const GLVertexDeclaration& declaration,
    const VertexStreamSource* streams, int32_t baseVertex, int32_t streamCount, const VertexStreamSource* dynamicStream);

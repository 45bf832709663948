// Vertex declarations and attribute binding of the OpenGL device.
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

namespace
{
VertexChannelLayout LayoutOf(const GLVertexDeclaration& declaration)
{
    VertexChannelLayout layout;
    std::memcpy(layout.channels, declaration.channels, sizeof(layout.channels));
    return layout;
}
}

GLVertexDeclaration* CreateVertexDeclarationGLES(const VertexChannelLayout& layout)
{
    GLVertexDeclaration* declaration = KAVRI_NEW(GLVertexDeclaration, kMemGfxDevice)();
    std::memcpy(declaration->channels, layout.channels, sizeof(declaration->channels));
    return declaration;
}

void DeleteVertexDeclarationGLES(GLVertexDeclaration* declaration) { KAVRI_DELETE(declaration, kMemGfxDevice); }

GLVertexDeclarationCache::GLVertexDeclarationCache() : m_Declarations(kMemGfxDevice) {}

GLVertexDeclarationCache::~GLVertexDeclarationCache() { Clear(); }

GLVertexDeclaration* GLVertexDeclarationCache::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    Mutex::AutoLock lock(m_Mutex);
    GLVertexDeclaration** at = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), layout,
        [](const GLVertexDeclaration* declaration, const VertexChannelLayout& wanted) { return LayoutOf(*declaration) < wanted; });
    if (at != m_Declarations.end() && LayoutOf(**at) == layout)
        return *at;
    GLVertexDeclaration* declaration = CreateVertexDeclarationGLES(layout);
    m_Declarations.insert(at, declaration);
    return declaration;
}

void GLVertexDeclarationCache::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    for (GLVertexDeclaration* declaration : m_Declarations)
        DeleteVertexDeclarationGLES(declaration);
    m_Declarations.clear();
}

size_t GLVertexDeclarationCache::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Declarations.size();
}

void BindVertexInput(CallLayerGLES& api, uint32_t channelMask, const GLVertexDeclaration& declaration,
    const VertexStreamSource* streams, int32_t baseVertex, int32_t streamCount, const VertexStreamSource* dynamicStream)
{
    const int32_t maxAttributes = std::min(api.GetCaps().glCaps.maxVertexAttributes, int32_t(kGLMaxVertexAttributes));
    uint32_t bound = 0;
    if (int32_t(channelMask) > 0)
    {
        int32_t attribute = 0;
        for (int32_t channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((channelMask & (1u << channel)) == 0)
                continue;
            const ChannelInfo& info = declaration.channels[channel];
            const VertexStreamSource* source = nullptr;
            if (info.dimension != 0)
            {
                if (info.stream < streamCount)
                    source = &streams[info.stream];
                else if (info.stream == streamCount)
                    source = dynamicStream;
            }
            DataBufferGLES* data = source != nullptr && source->buffer != nullptr
                ? static_cast<const BufferGLES*>(source->buffer)->GetDataBuffer() : nullptr;
            // Storage never specified has no GL name to point at.
            if (data != nullptr && data->allocated)
            {
                if (attribute >= maxAttributes)
                    PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", int(attribute), int(maxAttributes));
                else
                {
                    const uint32_t offset = uint32_t(info.offset) + source->stride * uint32_t(baseVertex);
                    api.SetVertexAttrib(attribute, data->buffer, info.format, info.dimension, source->stride, offset);
                    data->RecordUse();
                    bound |= 1u << attribute;
                }
            }
            ++attribute;
        }
    }
    for (int32_t attribute = 1; attribute < maxAttributes; ++attribute)
        if ((bound & (1u << attribute)) == 0)
            api.DisableVertexAttrib(attribute);
}

// Vertex declarations and attribute binding of the OpenGL device.
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

// Copies channel layouts into declarations and turns a declaration plus a draw's vertex streams
// into attribute bindings. The cache class reaches the create and delete functions through its two
// overrides, so cached and directly made declarations are the same kind of object. BindVertexInput
// walks the channels in ascending order, sends the usable ones to the call layer and then disables
// attributes it left unbound.
GLVertexDeclaration* CreateVertexDeclarationGLES(const VertexChannelLayout& layout)
{
    GLVertexDeclaration* declaration = KAVRI_NEW(GLVertexDeclaration, kMemGfxDevice)();
    std::memcpy(declaration->channels, layout.channels, sizeof(declaration->channels));
    return declaration;
}

void DeleteVertexDeclarationGLES(GLVertexDeclaration* declaration) { KAVRI_DELETE(declaration, kMemGfxDevice); }

VertexDeclaration* GLVertexDeclarationCache::CreateVertexDeclaration(const void* layout)
{
    return CreateVertexDeclarationGLES(*static_cast<const VertexChannelLayout*>(layout));
}

void GLVertexDeclarationCache::DeleteVertexDeclaration(VertexDeclaration* declaration)
{
    DeleteVertexDeclarationGLES(static_cast<GLVertexDeclaration*>(declaration));
}

void BindVertexInput(CallLayerGLES& api, uint32_t channelMask, const GLVertexDeclaration& declaration,
    const VertexStreamSource* streams, int32_t baseVertex, int32_t streamCount, const VertexStreamSource* dynamicStream)
{
    const int32_t maxAttributes = std::min(api.GetCaps().glCaps.maxVertexAttributes, int32_t(kGLMaxVertexAttributes));
    uint32_t bound = 0;
    // Read as signed, a mask with the top bit set is negative and binds nothing, just like 0.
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
                // A stream index above streamCount leaves the source null, so the channel binds
                // nothing.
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
                    // For offset 12, stride 32 and base vertex 10 this gives 332. The arithmetic
                    // wraps, so a negative base vertex moves the offset back.
                    const uint32_t offset = uint32_t(info.offset) + source->stride * uint32_t(baseVertex);
                    api.SetVertexAttrib(attribute, data->buffer, info.format, info.dimension, source->stride, offset);
                    data->RecordUse();
                    bound |= 1u << attribute;
                }
            }
            // Counted even when nothing was bound, so a missing channel does not shift the
            // attributes after it.
            ++attribute;
        }
    }
    // Attribute 0 is left as it is, even when nothing was bound to it.
    for (int32_t attribute = 1; attribute < maxAttributes; ++attribute)
        if ((bound & (1u << attribute)) == 0)
            api.DisableVertexAttrib(attribute);
}

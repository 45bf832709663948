/*
 * Clears targets, draws textured unit quads, binds surfaces and gathers per-stage shader values
 * for a device. GraphicsClear picks between the device's own Clear and ClearWithQuad, which needs
 * the provider installed by SetClearShaderProvider and draws in immediate mode. A textured quad
 * takes two steps: WriteTexturedQuad fills and releases a chunk of the dynamic geometry buffer,
 * then DrawTexturedQuadChunk draws it. SetShadersThreadableFromStages lets
 * PrepareShaderParameterBuffers collect the values before it calls the device. Between calls, only
 * the provider pointer and the quad's vertex format are kept here.
 */
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <atomic>
#include <cstring>

namespace
{
// Holds only the address, so the provider object must outlive its use here. The release store and
// acquire load pair up: a thread that reads the pointer also sees the function pointers written
// before it was set.
std::atomic<const ClearShaderProvider*> s_ClearShaderProvider{nullptr};

// Five floats of 4 bytes; it must match the rows written by WriteTexturedQuad and the offsets in
// QuadVertexFormat.
constexpr uint32_t kQuadVertexStride = 20;

const VertexFormat& QuadVertexFormat()
{
    static const VertexFormat format = [] {
        VertexChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kVertexFormatFloat, 2};
        return VertexFormat(layout);
    }();
    return format;
}
}

void SetClearShaderProvider(const ClearShaderProvider* provider)
{
    s_ClearShaderProvider.store(provider, std::memory_order_release);
}

const ClearShaderProvider* GetClearShaderProvider()
{
    return s_ClearShaderProvider.load(std::memory_order_acquire);
}

bool IsViewportFullTarget(GfxDevice& device)
{
    if (VRDeviceInterface* vr = GetVRDevice())
    {
        bool full = false;
        if (vr->HandlesViewportFullTargetTest(full))
            return full;
    }
    const int32_t mip = device.GetBuiltinState().mipLevel;
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, so a mip
    // outside 1 to 30 counts as 0.
    const int32_t shift = mip > 0 && mip < 31 ? mip : 0;
    int32_t width = device.GetCurrentTargetWidth() >> shift;
    int32_t height = device.GetCurrentTargetHeight() >> shift;
    // Small mips can shift down to 0: a width of 4 at mip 3 gives 4 >> 3 = 0 and is raised to 1,
    // while 256 gives 32.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    const RectInt viewport = device.GetViewport();
    return viewport == RectInt{0, 0, width, height};
}

void GraphicsClear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil, ShaderPassContext& context)
{
    GfxDevice& device = *GetGfxDevice();
    const bool fullTarget = IsViewportFullTarget(device);
    // A Clear that ignores the viewport would also wipe the pixels outside a partial one, so that
    // case goes to the quad.
    if (GetGraphicsCaps().clearHonorsViewport || fullTarget)
        device.Clear(clearFlags, color, depth, stencil);
    else
        ClearWithQuad(clearFlags, color, depth, stencil, context);
}

void ClearWithQuad(uint32_t clearFlags, const float color[4], float, int32_t, ShaderPassContext& context)
{
    const ClearShaderProvider* shader = GetClearShaderProvider();
    if (shader == nullptr || shader->GetPassCount == nullptr || shader->ApplyPass == nullptr)
        return;
    // The pass index below is clearFlags & 7, from 0 to 7, so exactly 8 passes make each index
    // valid.
    if (shader->GetPassCount() != kClearShaderPassCount)
        return;
    GfxDevice& device = *GetGfxDevice();
    DeviceMatricesBackup matrices;
    SetUnitOrthoProjection(-1.0f, 100.0f, device);
    const uint8_t savedOverride = context.overrideByte;
    context.overrideByte = 1;
    // The pass index is the clear flags: which of colour, depth and stencil the quad writes.
    const uint32_t channels = shader->ApplyPass(int32_t(clearFlags & 7), context);
    const bool wireframe = device.GetWireframe();
    // In wireframe mode only the quad's edges would be drawn, leaving its inside uncleared; the
    // earlier setting is put back after the draw.
    device.SetWireframe(false);
    device.ImmediateBegin(kPrimitiveQuads, int32_t(channels));
    // Has to follow ImmediateBegin, which resets the current vertex to white; the four vertices
    // below all take this colour.
    device.ImmediateColor(color[0], color[1], color[2], color[3]);
    device.ImmediateVertex(0.0f, 0.0f, -100.0f);
    device.ImmediateVertex(0.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 1.0f, -100.0f);
    device.ImmediateVertex(1.0f, 0.0f, -100.0f);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);
    context.overrideByte = savedOverride;
}

bool WriteTexturedQuad(bool flipV, const RectFloat& r, DynamicGeometryChunk& outChunk)
{
    DynamicGeometryBuffer* buffer = GetGfxDevice()->GetDynamicGeometryBuffer();
    // Reset first, so that a missing buffer leaves an empty chunk rather than uninitialised
    // fields; DrawTexturedQuad passes its chunk in without values.
    outChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    if (buffer == nullptr || !buffer->GetChunk(kQuadVertexStride, 4, 0, 0, kPrimitiveQuads, outChunk) || outChunk.vertices == nullptr)
        return false;
    // Flipping swaps the two v values: with y = 0.25 and height = 0.5, vLow and vHigh are 0.25 and
    // 0.75, or 0.75 and 0.25 when flipV is set.
    const float vLow = flipV ? r.y + r.height : r.y;
    const float vHigh = flipV ? r.y : r.y + r.height;
    const float vertices[4][5] = {
        {0.0f, 0.0f, 0.1f, r.x, vLow},
        {0.0f, 1.0f, 0.1f, r.x, vHigh},
        {1.0f, 1.0f, 0.1f, r.x + r.width, vHigh},
        {1.0f, 0.0f, 0.1f, r.x + r.width, vLow},
    };
    std::memcpy(outChunk.vertices, vertices, sizeof(vertices));
    buffer->ReleaseChunk(outChunk, 4, 0);
    return true;
}

void DrawTexturedQuadChunk(uint32_t channelMask, const DynamicGeometryChunk& chunk)
{
    GfxDevice& device = *GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    const VertexFormat& format = QuadVertexFormat();
    const VertexChannelLayout layout = format.GetLayoutForChannels(channelMask);
    buffer->DrawChunk(chunk, channelMask, format.GetAvailableChannels(), device.GetVertexDeclaration(&layout), nullptr, 0);
}

void DrawTexturedQuad(uint32_t channelMask, bool flipV, const RectFloat& uvRect)
{
    DynamicGeometryChunk chunk;
    // Without a chunk the (empty) draw is still issued, as callers count on one draw per quad.
    WriteTexturedQuad(flipV, uvRect, chunk);
    DrawTexturedQuadChunk(channelMask, chunk);
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t colorCount, RenderSurfaceBase* const* colorSurfaces,
    RenderSurfaceBase* depthSurface, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, uint32_t flags)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    // Surfaces past kMaxSupportedRenderTargets are dropped, and a negative count binds no colour
    // surface.
    const int32_t count = colorCount < 0 ? 0 : (colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets : colorCount);
    setup.colorCount = count;
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = colorSurfaces[i];
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // Reset as soon as they are copied, so a surface listed twice gives its actions to the
        // first slot and 0 to the second.
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    if (depthSurface != nullptr)
    {
        setup.depth = depthSurface;
        setup.depthLoadAction = depthSurface->loadAction;
        setup.depthStoreAction = depthSurface->storeAction;
        depthSurface->loadAction = 0;
        depthSurface->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubemapFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}

void PrepareShaderParameterBuffers(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderStageEntryCount],
    const GpuProgramParameters* outParameters[kShaderStageEntryCount], const uint8_t* outData[kShaderStageEntryCount],
    const GpuProgramStageEntry* const stages[kShaderStageEntryCount], const PropertySheet* properties, const PropertySheet* globalProperties)
{
    size_t starts[kShaderStageEntryCount];
    for (int i = 0; i < kShaderStageEntryCount; ++i)
    {
        outPrograms[i] = nullptr;
        outParameters[i] = nullptr;
        outData[i] = nullptr;
        starts[i] = 0;
        const GpuProgramStageEntry* stage = stages[i];
        if (stage == nullptr)
            continue;
        // Values go after whatever buffer already holds: if it is empty and stage 0 adds 64 bytes,
        // stage 1 starts at 64.
        starts[i] = buffer.size();
        if (stage->parameters != nullptr)
            stage->parameters->PrepareValues(properties, globalProperties, buffer);
        outPrograms[i] = stage->program;
        outParameters[i] = stage->parameters;
    }
    // A stage without a program keeps null data even if its parameters added values. A program
    // without parameters gets the address at its start offset, where no values of its own lie.
    for (int i = 0; i < kShaderStageEntryCount; ++i)
        if (outPrograms[i] != nullptr)
            outData[i] = buffer.data() + starts[i];
}

const uint32_t* ApplyPreparedTextures(const uint32_t* textureSection, GfxDevice* device, int stage)
{
    const uint32_t count = textureSection[0];
    if (count != 0)
        device->SetStageTextures(ShaderStage(stage), int32_t(count), reinterpret_cast<const SamplerTextureBinding*>(textureSection + 1));
    // Steps over the count word and the entries. The pointer moves in 4-byte words, hence the
    // entry size divided by 4; with no entries the result is textureSection + 1.
    return textureSection + 1 + size_t(count) * (sizeof(SamplerTextureBinding) / 4);
}

const uint32_t* ApplyPreparedSamplers(const uint32_t* samplerSection, GfxDevice* device, int stage)
{
    const uint32_t count = samplerSection[0];
    if (count != 0)
        device->SetStageSamplers(ShaderStage(stage), int32_t(count), reinterpret_cast<const GpuProgramParameters::SamplerParameter*>(samplerSection + 1));
    return samplerSection + 1 + size_t(count) * (sizeof(GpuProgramParameters::SamplerParameter) / 4);
}

void SetShadersThreadableFromStages(GfxBackendDevice& device, const GpuProgramStageEntry* const stages[kShaderStageEntryCount],
    const PropertySheet* properties, const PropertySheet* globalProperties)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    GpuProgram* programs[kShaderStageEntryCount];
    const GpuProgramParameters* parameters[kShaderStageEntryCount];
    const uint8_t* data[kShaderStageEntryCount];
    PrepareShaderParameterBuffers(buffer, programs, parameters, data, stages, properties, globalProperties);
    // The data pointers lead into buffer, which is destroyed when this function returns, so they
    // are valid only for the duration of this call.
    device.SetShadersThreadable(programs, parameters, data);
}

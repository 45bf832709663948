// Device-level services on top of any device: clearing the active target (by the device or by a
// full-target quad of the built-in clear shader), textured unit quads through the dynamic
// geometry buffer, binding render targets straight from surfaces, and the per-stage parameter
// buffers a threadable device takes.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstdint>

class GfxBackendDevice;
class GfxDevice;
struct ShaderPassContext;

// The built-in clear shader ("Internal-Clear.shader"), installed by the shaders: the clear quad's
// pass application goes through it so that the device layer needs no shader code.
struct ClearShaderProvider
{
    // Passes of the shader's active sub-shader; -1 when the shader is missing.
    int32_t (*GetPassCount)();
    // Applies the pass with the shader's properties; returns the channels the pass consumes.
    uint32_t (*ApplyPass)(int32_t passIndex, ShaderPassContext& context);
};
// Null restores the default: no clear shader, so quad clears clear nothing.
void SetClearShaderProvider(const ClearShaderProvider* provider);
const ClearShaderProvider* GetClearShaderProvider();

inline constexpr int32_t kClearShaderPassCount = 8;

struct RectFloat
{
    float x;
    float y;
    float width;
    float height;
};

// Clears by the device's Clear when it honours the viewport or the viewport covers the target,
// otherwise by a quad.
void GraphicsClear(uint32_t clearFlags, const float color[4], float depth, int32_t stencil, ShaderPassContext& context);
void ClearWithQuad(uint32_t clearFlags, const float color[4], float depth, int32_t stencil, ShaderPassContext& context);
// The viewport is {0, 0, target width >> mip, target height >> mip} (each at least 1).
bool IsViewportFullTarget(GfxDevice& device);

// Quad vertices: position (3 floats) and texture coordinate (2 floats), 20 bytes.
bool WriteTexturedQuad(bool flipV, const RectFloat& uvRect, DynamicGeometryChunk& outChunk);
void DrawTexturedQuadChunk(uint32_t channelMask, const DynamicGeometryChunk& chunk);
void DrawTexturedQuad(uint32_t channelMask, bool flipV, const RectFloat& uvRect);

// Each surface's pending load and store actions are used once: they are reset on the surface.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t colorCount, RenderSurfaceBase* const* colorSurfaces,
    RenderSurfaceBase* depthSurface, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice, uint32_t flags);

// The per-stage parameter data a threadable device takes: each present stage appends its values
// to buffer, and outData[i] points at stage i's values (taken after all stages, as appending may
// move the buffer). Absent stages get nulls.
void PrepareShaderParameterBuffers(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderStageEntryCount],
    const GpuProgramParameters* outParameters[kShaderStageEntryCount], const uint8_t* outData[kShaderStageEntryCount],
    const GpuProgramStageEntry* const stages[kShaderStageEntryCount], const PropertySheet* properties, const PropertySheet* globalProperties);

// The texture and sampler sections of one stage's prepared values: each reads its count, hands
// the entries to the device's stage binding (when there are any) and returns the address just
// after the section. The caller has checked that the section lies inside its values.
const uint32_t* ApplyPreparedTextures(const uint32_t* textureSection, GfxDevice* device, int stage);
const uint32_t* ApplyPreparedSamplers(const uint32_t* samplerSection, GfxDevice* device, int stage);

// Prepares the stages' values into a temporary buffer and hands programs, parameters and values to
// the device's threadable set-up.
void SetShadersThreadableFromStages(GfxBackendDevice& device, const GpuProgramStageEntry* const stages[kShaderStageEntryCount],
    const PropertySheet* properties, const PropertySheet* globalProperties);

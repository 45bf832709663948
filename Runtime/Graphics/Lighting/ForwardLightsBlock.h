// Forward per-object light blocks: which visible light lights an object as its main light, per
// pixel, per vertex or through its SH, with the cross-fades at the two cuts, stored as one block
// per object in a byte buffer the forward loop reads back when it draws the object; and the
// built-in values of the base pass and of the vertex-lit path taken from a block.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

struct ActiveLight;
struct ActiveLights;
struct LightImportance;
struct ShaderPassContext;
struct TexturePropertyInfo;

enum ForwardLightingRequestFlags : uint8_t
{
    // Lights below the per-pixel cut are neither vertex lights nor SH.
    kForwardLightingDropBelowCut = 1 << 0,
    // Every light is a vertex light (at most 8), nothing per pixel.
    kForwardLightingVertexLit = 1 << 1,
    kForwardLightingProbeModeShift = 2,
    kForwardLightingProbeModeMask = 7 << 2,
    // Per-pixel candidates go the vertex way.
    kForwardLightingNoAdditionalPixelLights = 1 << 5,
    // Main light and SH only.
    kForwardLightingSkipLightList = 1 << 6,
};

struct ForwardLightingRequest
{
    uint8_t flags;
    int32_t maxPixelLights;
    SceneLightingData lighting;

    int32_t GetProbeMode() const { return (flags & kForwardLightingProbeModeMask) >> kForwardLightingProbeModeShift; }
};

// What a block reads of the object being lit; the forward loop fills it from the render node.
struct ForwardLightingObject
{
    AABB worldAABB;
    int32_t layer;
    // The render node's light-probe usage (low two bits of its probe byte).
    uint8_t probeUsage;
    // The object names one probe instead of interpolating.
    bool explicitProbe;
    int32_t probeIndex;
    ProbeInterpolation interpolation;
};

struct ForwardLightsBlock
{
    SphericalHarmonicsL2 sh;
    int32_t probeMode;
    const ActiveLight* mainLight;
    float mainLightFade;
    int32_t addLightCount;
    int32_t vertexLightCount;
    float lastAddLightFade;
    float lastVertexLightFade;

    // The per-pixel lights, then the vertex lights.
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    const ActiveLight** GetLights() { return reinterpret_cast<const ActiveLight**>(this + 1); }
    // One per light, same order.
    const float* GetFades() const { return reinterpret_cast<const float*>(GetLights() + addLightCount + vertexLightCount); }
    float* GetFades() { return reinterpret_cast<float*>(GetLights() + addLightCount + vertexLightCount); }
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ForwardLightsBlock) == 136, "the block header is 136 bytes");
#endif

// Blocks hold pointers: the buffer is aligned for them.
typedef dynamic_array<uint8_t, 16> ForwardLightsBuffer;

inline const ForwardLightsBlock& GetForwardLightsBlock(const ForwardLightsBuffer& buffer, uint32_t offset)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offset);
}

// Appends the object's block and returns its start offset. The buffer keeps its capacity between frames.
uint32_t BuildForwardLightsBlock(ForwardLightsBuffer& buffer, const LightImportance* sortedLights, int32_t lightCount,
    const ActiveLights& activeLights, const ForwardLightingObject& object, bool dropExcluded, const ForwardLightingRequest& request,
    float occlusionOffset);

// The fades of the block's first count lights and of its main light from the probes' occlusion.
void ComputeProbeOcclusionFades(ForwardLightsBlock& block, int32_t count, const ForwardLightingObject& object,
    const ForwardLightingRequest& request, float occlusionOffset);
void FillLightFades(ForwardLightsBlock& block, int32_t count, float value);
// Adds the light as a directional light seen from the object's bounds centre.
void AddLightToSH(const AABB& objectBounds, const ActiveLight& light, SphericalHarmonicsL2& sh, float weight);

// The main light and up to four vertex lights of the base pass.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& state, const TexturePropertyInfo* defaultSpotCookie,
    const TexturePropertyInfo* attenuationTexture);
void SetupVertexLitLightsFromBlock(const ForwardLightsBlock& block, ShaderPassContext& state);

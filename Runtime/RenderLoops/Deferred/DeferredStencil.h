// The stencil layout both deferred paths share: what the G-buffer (or base) pass writes per object,
// which bits the lights test, and the light-layer map that gives up to four excluded layers a
// stencil channel of their own.
#pragma once

#include "Runtime/Camera/Culling/PerObjectLightCulling.h"

#include <cstdint>

enum DeferredStencilBits : uint32_t
{
    // Every pixel an object drew in the G-buffer or base pass.
    kDeferredStencilDrawn = 1u << 7,
    // Such an object without a valid static lightmap and with baked-lighting mode 0 or 1.
    kDeferredStencilNotLightmapped = 1u << 6,
    // The per-light volume mark; the light passes clear it again.
    kDeferredStencilVolumeMark = 1u << 4,
    // Bits 0..3: the object's light-layer channel.
    kDeferredStencilLayerChannels = 0x0Fu,
    // The G-buffer writes every bit but 4 and 5, which stay free for the lights.
    kDeferredGBufferStencilWriteMask = 0xCFu,
};

inline constexpr int32_t kDeferredStencilLayerChannelCount = 4;

// The layers some visible light excludes, with the channel of each of the first four (3, 2, 1, 0 in
// ascending layer order); later ones keep -1 but still count.
struct LightLayerStencilMap
{
    uint32_t mask;
    int32_t channels[32];
    int32_t count;
};

// 0xFFFE (kept for a lightmapped object whose lightmap is not valid) and 0xFFFF mean none.
inline bool HasValidStaticLightmap(uint16_t staticLightmapIndex)
{
    return staticLightmapIndex < kStaticLightmapLimit;
}

// The map of the layers in both masks (the layers deferred objects use and the light-excluded ones).
inline void BuildLightLayerStencilMap(uint32_t deferredLayers, uint32_t lightExcludedLayers, LightLayerStencilMap& out)
{
    out.mask = deferredLayers & lightExcludedLayers;
    out.count = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        out.channels[layer] = -1;
        if ((out.mask & (1u << layer)) == 0)
            continue;
        if (out.count < kDeferredStencilLayerChannelCount)
            out.channels[layer] = kDeferredStencilLayerChannelCount - 1 - out.count;
        ++out.count;
    }
}

// The reference an object writes in the G-buffer pass, before the device's extra bits.
inline uint32_t ComputeGBufferStencilRef(uint16_t staticLightmapIndex, int32_t bakedLightingMode, int32_t layerChannel)
{
    uint32_t ref = kDeferredStencilDrawn;
    if (bakedLightingMode <= 1 && !HasValidStaticLightmap(staticLightmapIndex))
        ref |= kDeferredStencilNotLightmapped;
    if (layerChannel >= 0 && layerChannel < kDeferredStencilLayerChannelCount)
        ref |= 1u << layerChannel;
    return ref;
}

// The channel bits of the layers a light with this culling mask leaves out; 0 for a light of every layer.
inline uint32_t ComputeLightStencilMask(uint32_t lightCullingMask, const LightLayerStencilMap& map)
{
    if (lightCullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((lightCullingMask & (1u << layer)) == 0 && map.channels[layer] != -1)
            bits |= 1u << map.channels[layer];
    return bits;
}

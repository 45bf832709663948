// The render loops' sort (the engine's introsort of Runtime/Utilities in its two-sided form) and
// the 64-bit pass key whose one unsigned compare orders most draws.
#pragma once

#include "Runtime/Utilities/IntroSort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Sorts [first, last) by less with the engine's introsort in its two-sided form; not stable.
// budget is the depth budget (callers give the count).
template<typename T, typename Less>
void RenderLoopIntroSort(T* first, T* last, int budget, Less less)
{
    IntroSort<kIntroSortTwoWay>(first, last, budget, less);
}

// The ten most significant bits of a float's pattern: sign, exponent and first mantissa bit. For
// positive values a larger bucket is a larger value; negative values get the largest buckets.
inline uint32_t GetDepthBucket(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits >> 22;
}

// The pass key, compared as one unsigned number. High word: sub-shader (8 bits), static-batch key
// (14 bits; 0x3FFF for a node outside a static batch), depth bucket (10 bits). Low word: bits 1..8
// of the material id, the low 8 bits of the static-batch first sub-mesh, the low 16 bits of the
// lightmap-index word. Built in unsigned arithmetic: runtime materials have negative ids.
inline uint64_t MakeRenderPassKey(int32_t subShaderIndex, bool staticallyBatched, uint32_t lightmapIndexWord, uint32_t depthBucket,
    int32_t materialInstanceID, uint32_t staticBatchFirstSubMesh)
{
    const uint32_t staticKey = staticallyBatched ? (lightmapIndexWord & 0x3FFFu) : 0x3FFFu;
    const uint32_t high = ((static_cast<uint32_t>(subShaderIndex) & 0xFFu) << 24) | (staticKey << 10) | (depthBucket & 0x3FFu);
    const uint32_t low = ((static_cast<uint32_t>(materialInstanceID) & 0x1FEu) << 23) | ((staticBatchFirstSubMesh & 0xFFu) << 16) |
        (lightmapIndexWord & 0xFFFFu);
    return (uint64_t(high) << 32) | low;
}

// The material sort word of a render object: the id in the top 12 bits, then the low 20 bits of
// the per-renderer property key (0 for an instanced material). Unsigned for negative ids.
inline uint32_t MakeMaterialSortWord(int32_t materialInstanceID, uint32_t propertyKey, bool instanced)
{
    return (static_cast<uint32_t>(materialInstanceID) << 20) | (instanced ? 0u : (propertyKey & 0xFFFFFu));
}

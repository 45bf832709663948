// The light indices a scriptable render pipeline reads per drawn object: how many per-object light
// entries a cull left, a copy of their visible light indices into a compute buffer, and the light
// index map through which the pipeline renumbers or drops visible lights in those entries.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class ComputeBuffer;
struct PerObjectLightLists;

// One entry per visible light: zero or more renumbers the light, a negative entry drops it.
typedef dynamic_array<int32_t> LightIndexMap;

// The identity map of the visible lights (entry i = i).
void InitLightIndexMap(LightIndexMap& map, int32_t visibleLightCount);

// Every call waits for the job that builds the lists first.
int32_t GetLightIndicesCount(PerObjectLightLists& lists);
// The visible light index of every entry, in entry order, written at offset 0 of the buffer (a last
// partial element padded with zeros). A missing buffer or one smaller than 4 bytes per entry is
// refused with the message (false).
bool FillLightIndices(PerObjectLightLists& lists, ComputeBuffer* buffer);
// Stores the first visibleLightCount values as the map (lights the values do not reach are
// dropped: -1), then rewrites the entries through it: dropped lights' entries go, the others name
// their new number and keep their order, and each node's range is renumbered as running sums.
void SetLightIndexMap(PerObjectLightLists& lists, LightIndexMap& map, int32_t visibleLightCount, const int32_t* values, int32_t valueCount);

inline constexpr const char* kFillLightIndicesBufferTooSmall =
    "FillLightIndices Compute buffer size must be big enough to hold the full light index count.";

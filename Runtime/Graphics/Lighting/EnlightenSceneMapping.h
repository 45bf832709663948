// The realtime GI scene mapping a scene's lightmap settings store: the renderers that take part in
// realtime GI, their systems, probe sets, system atlases and terrain chunk layouts, which scene
// owns which range of them, and a sorted renderer lookup rebuilt after every change.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <vector>

// Which scene owns which contiguous range of a lighting array.
struct SceneLightingRange
{
    int32_t scene;
    int32_t firstIndex;
    int32_t indexCount;
    int32_t firstProbeSet;
    int32_t probeSetCount;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    // Scale and offset of the renderer's area inside its system.
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex;
    uint32_t rendererSize;
    int32_t atlasIndex;
    int32_t atlasOffsetX;
    int32_t atlasOffsetY;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize;
    Hash128 atlasHash;
    int32_t firstSystemId;
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId;
    int32_t numChunksInX;
    int32_t numChunksInY;
};

struct EnlightenRendererLookupEntry
{
    int32_t instanceID;
    int32_t index;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();
    EnlightenSceneMapping(const EnlightenSceneMapping& other);
    // Copies the arrays and the lookup; nothing on itself.
    EnlightenSceneMapping& operator=(const EnlightenSceneMapping& other);

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // One pair per distinct renderer id, sorted by id, naming its first entry.
    void RebuildRendererLookup();
    // The first entry of the renderer, or -1.
    int32_t FindRendererIndex(int32_t instanceID) const;
    const EnlightenRendererInformation* FindRenderer(int32_t instanceID) const;

    // Whether every stored index names something the mapping holds: a renderer's system, a
    // system's renderers and atlas, an atlas's and a terrain's first system.
    bool IsValid() const;
    // Empties every array, the ranges and the lookup.
    void Clear();

    bool HasData() const { return !m_Systems.empty() || !m_Probesets.empty(); }
    int32_t GetSystemAtlasCount() const { return int32_t(m_SystemAtlases.size()); }

    // The scene owns every system and probe set.
    void ResetSceneRanges(int32_t scene);
    // The first range of the scene, or null.
    const SceneLightingRange* FindSceneRange(int32_t scene) const;
    // Appends another scene's mapping (its own first range names the scene), its indices raised by
    // the counts already held.
    void AppendScene(const EnlightenSceneMapping& other);
    // Removes the scene's systems, their renderers, atlases, terrains and probe sets; the result is
    // (the first atlas index after the removed ones, minus their count), (-1, 0) when no later
    // atlas moves or the scene has no range.
    void RemoveScene(int32_t scene, int32_t& atlasStart, int32_t& atlasShift);

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneLightingRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    std::vector<EnlightenRendererLookupEntry> m_RendererLookup;
};

// Whole ranges per scene, in the order they were added.
void AppendSceneLightingRange(dynamic_array<SceneLightingRange>& ranges, const SceneLightingRange& range);
// The index of the first range of the scene, or -1.
int32_t FindSceneLightingRange(const dynamic_array<SceneLightingRange>& ranges, int32_t scene);

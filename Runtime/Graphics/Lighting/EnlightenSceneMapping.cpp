// The realtime GI scene mapping: stored form, copy, renderer lookup, validation and the per-scene
// range operations.
#include "Runtime/Graphics/Lighting/EnlightenSceneMapping.h"

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <algorithm>

// Holds the realtime GI mapping as flat arrays that refer to each other by index: renderers name a
// system, systems name a run of renderers and an atlas, and atlases and terrains name their first
// system. Transfer reads or writes those arrays, and a sorted lookup derived from the renderers
// answers searches by instance ID. Scene ranges record which systems and probe sets belong to
// which scene; AppendScene adds a scene's block at the end, and RemoveScene cuts one out and
// renumbers what follows. Code that adds, removes or reorders renderers must rebuild the lookup
// afterwards, since it stores array positions.
template<>
struct SerializeTraits<EnlightenRendererInformation>
{
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 48;
    template<class TransferFunction>
    static void Transfer(EnlightenRendererInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.renderer, "renderer");
        transfer.Transfer(data.dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(data.systemId, "systemId");
        transfer.Transfer(data.instanceHash, "instanceHash");
    }
};

template<>
struct SerializeTraits<EnlightenSystemInformation>
{
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    static constexpr bool kIsBasicType = false;
    // Depends on the fields transferred below, so adding or removing one means changing this
    // number as well.
    static constexpr size_t kMinimumStreamSize = 52;
    // One function serves every transfer type, so the order of these calls is the field order for
    // both writing and reading.
    template<class TransferFunction>
    static void Transfer(EnlightenSystemInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.rendererIndex, "rendererIndex");
        transfer.Transfer(data.rendererSize, "rendererSize");
        transfer.Transfer(data.atlasIndex, "atlasIndex");
        transfer.Transfer(data.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(data.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(data.inputSystemHash, "inputSystemHash");
        transfer.Transfer(data.radiositySystemHash, "radiositySystemHash");
    }
};

template<>
struct SerializeTraits<EnlightenSystemAtlasInformation>
{
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(EnlightenSystemAtlasInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.atlasSize, "atlasSize");
        transfer.Transfer(data.atlasHash, "atlasHash");
        transfer.Transfer(data.firstSystemId, "firstSystemId");
    }
};

template<>
struct SerializeTraits<EnlightenTerrainChunksInformation>
{
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    static constexpr bool kIsBasicType = false;
    // Three 4-byte integers: 3 * 4 = 12.
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(EnlightenTerrainChunksInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSystemId, "firstSystemId");
        transfer.Transfer(data.numChunksInX, "numChunksInX");
        transfer.Transfer(data.numChunksInY, "numChunksInY");
    }
};

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray)
    , m_Systems(kMemDynamicArray)
    , m_Probesets(kMemDynamicArray)
    , m_SceneRanges(kMemDynamicArray)
    , m_SystemAtlases(kMemDynamicArray)
    , m_TerrainChunks(kMemDynamicArray)
{
}

// Delegates to the default constructor first, so each array has its memory label before the
// assignment fills it.
EnlightenSceneMapping::EnlightenSceneMapping(const EnlightenSceneMapping& other) : EnlightenSceneMapping() { *this = other; }

EnlightenSceneMapping& EnlightenSceneMapping::operator=(const EnlightenSceneMapping& other)
{
    if (this == &other)
        return *this;
    m_Renderers = other.m_Renderers;
    m_Systems = other.m_Systems;
    m_Probesets = other.m_Probesets;
    m_SceneRanges = other.m_SceneRanges;
    m_SystemAtlases = other.m_SystemAtlases;
    m_TerrainChunks = other.m_TerrainChunks;
    // Can be copied instead of rebuilt, because the copied renderers keep the same positions that
    // the entries refer to.
    m_RendererLookup = other.m_RendererLookup;
    return *this;
}

// m_SceneRanges and m_RendererLookup are not transferred. The lookup is rebuilt after a read, but
// the ranges keep their earlier contents until something such as ResetSceneRanges replaces them.
template<typename TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Align();
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Align();
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Align();
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Align();
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        RebuildRendererLookup();
}

// The template body is visible only in this source file, so each transfer type used elsewhere
// needs an explicit instantiation here.
template void EnlightenSceneMapping::Transfer(StreamWriteTransfer& transfer);
template void EnlightenSceneMapping::Transfer(StreamReadTransfer& transfer);
template void EnlightenSceneMapping::Transfer(PPtrRemapTransfer& transfer);
template void EnlightenSceneMapping::Transfer(TypeTreeBuildTransfer& transfer);
template void EnlightenSceneMapping::Transfer(TypeTreeReadTransfer& transfer);

// Produces one entry per instance ID, sorted by ID, which is what the binary search in
// FindRendererIndex requires.
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(EnlightenRendererLookupEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // The sort must be stable: entries with equal IDs stay in index order, so the erase below
    // keeps the lowest index. IDs 7, 3, 7 sort to (3,1), (7,0), (7,2) and end as (3,1), (7,0).
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const EnlightenRendererLookupEntry& a, const EnlightenRendererLookupEntry& b) { return a.instanceID < b.instanceID; });
    m_RendererLookup.erase(std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                               [](const EnlightenRendererLookupEntry& a, const EnlightenRendererLookupEntry& b) { return a.instanceID == b.instanceID; }),
        m_RendererLookup.end());
}

// Binary search over the sorted lookup. Returns a position in m_Renderers, or -1 when the ID is
// absent.
int32_t EnlightenSceneMapping::FindRendererIndex(int32_t instanceID) const
{
    auto at = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), instanceID,
        [](const EnlightenRendererLookupEntry& entry, int32_t id) { return entry.instanceID < id; });
    return at != m_RendererLookup.end() && at->instanceID == instanceID ? at->index : -1;
}

// The result points into m_Renderers, so it must not be kept across a call that changes that
// array.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t instanceID) const
{
    const int32_t index = FindRendererIndex(instanceID);
    return index >= 0 ? &m_Renderers[size_t(index)] : nullptr;
}

// Checks that the indices stored in the transferred arrays stay in bounds. Scene ranges and the
// renderer lookup are not examined.
bool EnlightenSceneMapping::IsValid() const
{
    const uint64_t systems = m_Systems.size();
    // Casting through uint32_t turns a negative ID into a huge value, so one comparison rejects
    // both ends: -1 becomes 4294967295.
    for (const EnlightenRendererInformation& renderer : m_Renderers)
        if (uint64_t(uint32_t(renderer.systemId)) >= systems)
            return false;
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        // The sum is done in 64 bits so that two large 32-bit values cannot wrap to a small one
        // and pass. The end is exclusive: index 4 with size 2 is accepted when there are 6
        // renderers.
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size())
            return false;
        if (uint64_t(uint32_t(system.atlasIndex)) >= m_SystemAtlases.size())
            return false;
    }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (uint64_t(uint32_t(atlas.firstSystemId)) >= systems)
            return false;
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        // Negatives must be rejected before the unsigned casts below, which would turn them into
        // enormous numbers.
        if (terrain.numChunksInX < 0 || terrain.numChunksInY < 0 || terrain.firstSystemId < 0)
            return false;
        // A terrain claims one consecutive system per chunk. First system 2 with 3 by 2 chunks
        // ends at 8, so at least 8 systems are needed.
        if (uint64_t(terrain.firstSystemId) + uint64_t(terrain.numChunksInX) * uint64_t(terrain.numChunksInY) > systems)
            return false;
    }
    return true;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

// Replaces whatever ranges exist with a single one that assigns all current systems and probe sets
// to the given scene.
void EnlightenSceneMapping::ResetSceneRanges(int32_t scene)
{
    m_SceneRanges.clear();
    m_SceneRanges.push_back(SceneLightingRange{scene, 0, int32_t(m_Systems.size()), 0, int32_t(m_Probesets.size())});
}

const SceneLightingRange* EnlightenSceneMapping::FindSceneRange(int32_t scene) const
{
    const int32_t index = FindSceneLightingRange(m_SceneRanges, scene);
    return index >= 0 ? &m_SceneRanges[size_t(index)] : nullptr;
}

// Adds the other mapping's entries after the existing ones and shifts their indices by the sizes
// the arrays had beforehand. With 10 systems already present, an incoming systemId of 2 becomes
// 12.
void EnlightenSceneMapping::AppendScene(const EnlightenSceneMapping& other)
{
    // The bases must be taken before the first push_back, since the loops below grow these arrays.
    const int32_t rendererBase = int32_t(m_Renderers.size());
    const int32_t systemBase = int32_t(m_Systems.size());
    const int32_t atlasBase = int32_t(m_SystemAtlases.size());
    const int32_t probeSetBase = int32_t(m_Probesets.size());
    // Iterates by value, so the shift is applied to a copy and the other mapping stays unchanged.
    for (EnlightenRendererInformation renderer : other.m_Renderers)
    {
        renderer.systemId += systemBase;
        m_Renderers.push_back(renderer);
    }
    for (EnlightenSystemInformation system : other.m_Systems)
    {
        system.rendererIndex += uint32_t(rendererBase);
        system.atlasIndex += atlasBase;
        m_Systems.push_back(system);
    }
    for (EnlightenSystemAtlasInformation atlas : other.m_SystemAtlases)
    {
        atlas.firstSystemId += systemBase;
        m_SystemAtlases.push_back(atlas);
    }
    for (EnlightenTerrainChunksInformation terrain : other.m_TerrainChunks)
    {
        terrain.firstSystemId += systemBase;
        m_TerrainChunks.push_back(terrain);
    }
    for (const Hash128& probeSet : other.m_Probesets)
        m_Probesets.push_back(probeSet);
    // The whole of the other mapping becomes one range under the scene of its first range, or
    // under 0 if it has none.
    const int32_t scene = other.m_SceneRanges.empty() ? 0 : other.m_SceneRanges[0].scene;
    AppendSceneLightingRange(m_SceneRanges,
        SceneLightingRange{scene, systemBase, int32_t(other.m_Systems.size()), probeSetBase, int32_t(other.m_Probesets.size())});
    RebuildRendererLookup();
}

// Removes one scene's block and closes the gaps. Suppose the scene owns systems 2 to 4 and atlases
// 1 to 2, and a later scene uses system 5 and atlas 3. Those become system 2 and atlas 1, and the
// outputs are atlasStart 3 and atlasShift -2.
void EnlightenSceneMapping::RemoveScene(int32_t scene, int32_t& atlasStart, int32_t& atlasShift)
{
    // Set before the early return, so an unknown scene reports -1 and 0, meaning that no atlas
    // moved.
    atlasStart = -1;
    atlasShift = 0;
    const int32_t rangeIndex = FindSceneLightingRange(m_SceneRanges, scene);
    if (rangeIndex < 0)
        return;
    // A copy, not a reference, because its counts are still needed after the entry is erased from
    // m_SceneRanges.
    const SceneLightingRange range = m_SceneRanges[size_t(rangeIndex)];
    const int32_t firstSystem = range.firstIndex, systemCount = range.indexCount;
    const int32_t endSystem = firstSystem + systemCount;
    // The scene's renderers and atlases are those of its systems; they are contiguous.
    uint32_t firstRenderer = uint32_t(m_Renderers.size()), endRenderer = 0;
    // First starts at the array size and end at 0, so a scene without systems leaves end no
    // greater than first and both counts below come out as 0.
    int32_t firstAtlas = int32_t(m_SystemAtlases.size()), endAtlas = 0;
    for (int32_t s = firstSystem; s < endSystem && s < int32_t(m_Systems.size()); ++s)
    {
        const EnlightenSystemInformation& system = m_Systems[size_t(s)];
        firstRenderer = std::min(firstRenderer, system.rendererIndex);
        endRenderer = std::max(endRenderer, system.rendererIndex + system.rendererSize);
        firstAtlas = std::min(firstAtlas, system.atlasIndex);
        endAtlas = std::max(endAtlas, system.atlasIndex + 1);
    }
    const uint32_t rendererCount = endRenderer > firstRenderer ? endRenderer - firstRenderer : 0;
    const int32_t atlasCount = endAtlas > firstAtlas ? endAtlas - firstAtlas : 0;
    if (rendererCount > 0)
        m_Renderers.erase(m_Renderers.begin() + firstRenderer, m_Renderers.begin() + firstRenderer + rendererCount);
    // The scene's own renderers are already gone. Systems before the block keep their numbers, and
    // those after it move down by the number removed.
    for (EnlightenRendererInformation& renderer : m_Renderers)
        if (renderer.systemId >= endSystem)
            renderer.systemId -= systemCount;
    if (systemCount > 0)
        m_Systems.erase(m_Systems.begin() + firstSystem, m_Systems.begin() + endSystem);
    for (EnlightenSystemInformation& system : m_Systems)
    {
        // firstRenderer, endRenderer and the atlas bounds are in the numbering from before the
        // removal, which the remaining systems still use until this loop adjusts them.
        if (system.rendererIndex >= endRenderer)
            system.rendererIndex -= rendererCount;
        if (system.atlasIndex >= endAtlas)
            system.atlasIndex -= atlasCount;
    }
    if (atlasCount > 0)
        m_SystemAtlases.erase(m_SystemAtlases.begin() + firstAtlas, m_SystemAtlases.begin() + endAtlas);
    for (EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId >= endSystem)
            atlas.firstSystemId -= systemCount;
    // No increment after an erase, because the next terrain has moved into slot i and still has to
    // be checked.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        EnlightenTerrainChunksInformation& terrain = m_TerrainChunks[i];
        if (terrain.firstSystemId >= firstSystem && terrain.firstSystemId < endSystem)
        {
            m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
            continue;
        }
        if (terrain.firstSystemId >= endSystem)
            terrain.firstSystemId -= systemCount;
        ++i;
    }
    // Systems hold no reference to probe sets, so the block comes from the range itself, and the
    // erase is skipped if it would run past the array.
    if (range.probeSetCount > 0 && size_t(range.firstProbeSet + range.probeSetCount) <= m_Probesets.size())
        m_Probesets.erase(m_Probesets.begin() + range.firstProbeSet, m_Probesets.begin() + range.firstProbeSet + range.probeSetCount);
    const bool laterRanges = size_t(rangeIndex) + 1 < m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    // After the erase, rangeIndex is the first later range. This relies on ranges being stored in
    // the same order as their systems and probe sets, which appending at the end maintains.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
    {
        m_SceneRanges[i].firstIndex -= systemCount;
        m_SceneRanges[i].firstProbeSet -= range.probeSetCount;
    }
    RebuildRendererLookup();
    // Reported only when a later scene exists, since otherwise no remaining scene's atlases follow
    // the gap. atlasStart uses the old numbering: old indices from there upwards change by
    // atlasShift.
    if (laterRanges && atlasCount > 0)
    {
        atlasStart = endAtlas;
        atlasShift = -atlasCount;
    }
}

// Does not look for an existing range of the same scene; with duplicates, FindSceneLightingRange
// returns the earliest.
void AppendSceneLightingRange(dynamic_array<SceneLightingRange>& ranges, const SceneLightingRange& range) { ranges.push_back(range); }

// Linear search, as the ranges are ordered by position and not by scene. Returns -1 when there is
// no match.
int32_t FindSceneLightingRange(const dynamic_array<SceneLightingRange>& ranges, int32_t scene)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].scene == scene)
            return int32_t(i);
    return -1;
}

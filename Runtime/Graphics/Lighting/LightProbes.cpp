// The light probes asset: its edits, probe-set lookups and stored form.
#include "Runtime/Graphics/Lighting/LightProbes.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The variable exists only so that the call runs while static objects are initialized, which
// registers the class before it is needed.
const bool s_LightProbesRegistered = SetEngineClassFunctions(kTypeRecordLightProbes, ProduceEngineObject<LightProbes>, sizeof(LightProbes));

// Three rows of four floats, stored row by row, held column by column in memory.
struct StoredCellMatrix
{
    // Points at twelve floats owned by the caller, so a read writes straight into the cell.
    float* values;
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};
        // The row loop is outside because the stored order is by row, while the index turns it
        // into columns: e01 is values[3] and e10 is values[1]. Swapping the loops would change the
        // stored form.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(values[column * 3 + row], kNames[row * 4 + column]);
    }
};

// A fixed capacity of four stored as a counted array: fewer stored values fill that many entries,
// more are read past.
template<typename T>
struct StoredStaticVector
{
    // Points at the caller's array, which must have room for four entries, since writing always
    // copies four.
    T* values;
};

}

template<typename T>
struct SerializeTraits<StoredStaticVector<T>>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr bool kIsBasicType = false;
    // An empty array still stores its count, which is four bytes.
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredStaticVector<T>& data, TransferFunction& transfer)
    {
        // The stored count is not known in advance, so a read goes through a temporary array and
        // not directly into the four entries. With two stored values the last two entries keep
        // what they held, and with six the last two are dropped.
        dynamic_array<T> values(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
            values.assign(data.values, data.values + 4);
        transfer.TransferSTLStyleArray(values);
        if constexpr (TransferFunction::IsReading())
            std::copy(values.begin(), values.begin() + std::min<size_t>(values.size(), 4), data.values);
    }
};

template<>
struct SerializeTraits<Tetrahedron>
{
    static const char* GetTypeString() { return "Tetrahedron"; }
    static constexpr bool kIsBasicType = false;
    // Four indices, four neighbours and twelve matrix floats, four bytes each: 16 + 16 + 48 = 80.
    static constexpr size_t kMinimumStreamSize = 80;
    template<class TransferFunction>
    static void Transfer(Tetrahedron& data, TransferFunction& transfer)
    {
        // The entries are stored as separate named fields and not as an array, so no count
        // precedes them.
        static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.indices[i], kIndices[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.neighbors[i], kNeighbors[i]);
        StoredCellMatrix matrix = {data.matrix};
        transfer.Transfer(matrix, "matrix");
    }
};

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    static constexpr bool kIsBasicType = false;
    // Three counted arrays that may all be empty, so three counts of four bytes.
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer)
    {
        StoredStaticVector<int32_t> lights = {data.m_ProbeOcclusionLightIndex};
        StoredStaticVector<float> occlusion = {data.m_Occlusion};
        StoredStaticVector<int8_t> channels = {data.m_OcclusionMaskChannel};
        transfer.Transfer(lights, "m_ProbeOcclusionLightIndex");
        transfer.Transfer(occlusion, "m_Occlusion");
        transfer.Transfer(channels, "m_OcclusionMaskChannel");
    }
};

template<>
struct SerializeTraits<ProbeSetIndex>
{
    static const char* GetTypeString() { return "ProbeSetIndex"; }
    static constexpr bool kIsBasicType = false;
    // A hash of 16 bytes, then the offset and the size of four bytes each.
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(ProbeSetIndex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Hash, "m_Hash");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

template<>
struct SerializeTraits<ProbeSetIndexMap> : SerializeMapTraits<ProbeSetIndexMap, Hash128, int32_t>
{
};

namespace
{
struct StoredTetrahedralization
{
    // A reference, so reading fills the asset's own arrays without a copy.
    LightProbeData& data;
    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Tetrahedralization.m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(data.m_Tetrahedralization.m_HullRays, "m_HullRays");
    }
};

// Gathers the probe data and the two members that LightProbes keeps itself into the one nested
// record of the stored form. The coefficients and occlusion are not part of it; Transfer stores
// them after it.
struct StoredProbeData
{
    LightProbeData& data;
    dynamic_array<ProbeSetIndex>& probeSets;
    ProbeSetIndexMap& map;
    static const char* GetTypeString() { return "LightProbeData"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredTetrahedralization tetrahedralization = {data};
        transfer.Transfer(tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(probeSets, "m_ProbeSets");
        transfer.Transfer(data.positions, "m_Positions");
        transfer.TransferUnaligned(map, "m_NonTetrahedralizedProbeSetIndexMap");
    }
};
}

// Appends without looking for the key, so it keeps neither the order nor the keys unique, and the
// sort in ValidateAfterRead has to follow before any lookup. The reference lasts only until the
// next entry is added, as the array may move.
int32_t& ProbeSetIndexMap::operator[](const Hash128& key)
{
    m_Entries.push_back(ProbeSetMapEntry{key, 0});
    return m_Entries.back().value;
}

// Expects sorted entries and keeps them sorted; a key already present only gets the new value.
void ProbeSetIndexMap::Insert(const Hash128& key, int32_t value)
{
    ProbeSetMapEntry* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
        [](const ProbeSetMapEntry& entry, const Hash128& hash) { return Hash128Less(entry.key, hash); });
    if (at != m_Entries.end() && at->key == key)
    {
        at->value = value;
        return;
    }
    // The position is kept as an index because push_back may move the array and leave the pointer
    // stale.
    const size_t index = size_t(at - m_Entries.begin());
    m_Entries.push_back(ProbeSetMapEntry{key, value});
    // Moves the appended entry to its place and the later ones up by one: with keys A and C,
    // adding B gives A C B, and rotating from index 1 gives A B C.
    std::rotate(m_Entries.begin() + index, m_Entries.end() - 1, m_Entries.end());
}

// The list must be sorted by hash, as BuildProbeSetOffsetMap leaves it. An unknown hash gives -1.
int32_t FindProbeSetOffset(const dynamic_array<ProbeSetOffsetPair>& list, const Hash128& hash)
{
    const ProbeSetOffsetPair* at = std::lower_bound(list.begin(), list.end(), hash,
        [](const ProbeSetOffsetPair& pair, const Hash128& key) { return Hash128Less(pair.hash, key); });
    return at != list.end() && at->hash == hash ? at->set.m_Offset : -1;
}

const TypeRecord* LightProbes::GetTypeRecord() { return &kTypeRecordLightProbes; }

LightProbes::LightProbes(MemLabel label) : NamedObject(label), m_ProbeSets(kMemGI) {}

LightProbes::~LightProbes()
{
    // The sampling must not keep reading an asset that is gone.
    if (LightmapSettings* settings = GetLightmapSettings())
        if (settings->m_LightProbeData == &m_Data)
            settings->m_LightProbeData = nullptr;
}

// Checks every stored index once, after reading, so that code following them need not check again.
// An asset without cells or probe sets passes.
bool LightProbes::HasValidCells() const
{
    // The counts are unsigned so that one comparison catches both ends: a negative index turns
    // into a huge number and fails like one that is too large.
    const uint32_t probeCount = uint32_t(m_Data.GetProbeCount());
    const uint32_t cellCount = uint32_t(m_Data.m_Tetrahedralization.m_Tetrahedra.size());
    const uint32_t rayCount = uint32_t(m_Data.m_Tetrahedralization.m_HullRays.size());
    for (const Tetrahedron& cell : m_Data.m_Tetrahedralization.m_Tetrahedra)
    {
        // A negative fourth index marks an outer cell, which has three probes. Those three also
        // index the hull rays, so with four probes but two rays the cell {0, 1, 2, -1} fails at
        // index 2.
        const bool outer = cell.indices[3] < 0;
        for (int i = 0; i < (outer ? 3 : 4); ++i)
            if (uint32_t(cell.indices[i]) >= probeCount || (outer && uint32_t(cell.indices[i]) >= rayCount))
                return false;
        // A neighbour of -1 means none and is accepted; any other value must name a cell.
        for (int32_t neighbor : cell.neighbors)
            if (neighbor != -1 && uint32_t(neighbor) >= cellCount)
                return false;
    }
    // The sum is taken in 64 bits, since an offset near the 32-bit limit plus a size would
    // overflow. A set may end exactly at the probe count.
    for (const ProbeSetIndex& set : m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > int64_t(probeCount))
            return false;
    for (const ProbeSetMapEntry& entry : m_NonTetrahedralizedProbeSetIndexMap)
        if (uint32_t(entry.value) >= uint32_t(m_ProbeSets.size()))
            return false;
    return true;
}

void LightProbes::ValidateAfterRead()
{
    // Lookups binary-search the map: a file that holds it unsorted gets it sorted.
    ProbeSetMapEntry* begin = m_NonTetrahedralizedProbeSetIndexMap.begin();
    ProbeSetMapEntry* end = m_NonTetrahedralizedProbeSetIndexMap.end();
    const auto less = [](const ProbeSetMapEntry& a, const ProbeSetMapEntry& b) { return Hash128Less(a.key, b.key); };
    // The stable sort keeps entries with equal keys in their stored order, so a lookup finds the
    // one stored first.
    if (!std::is_sorted(begin, end, less))
        std::stable_sort(begin, end, less);
    if (HasValidCells())
        return;
    ErrorString("The light probes asset names probes, cells, hull rays or probe sets it does not hold; its cells are cleared.");
    // Cells, probe sets and the map go together, even if just one of them was wrong. The positions
    // are left alone, and so are the coefficients and occlusion.
    m_Data.m_Tetrahedralization.Clear();
    m_ProbeSets.clear_dealloc();
    m_NonTetrahedralizedProbeSetIndexMap.clear();
}

void LightProbes::RaiseChanged() const { GetEngineEventCallbacks().lightProbesChanged.Invoke(); }

template<typename TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Holds references to the members, so the same lines serve both writing and reading.
    StoredProbeData data = {m_Data, m_ProbeSets, m_NonTetrahedralizedProbeSetIndexMap};
    transfer.Transfer(data, "m_Data");
    transfer.Transfer(m_Data.bakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_Data.occlusion, "m_BakedLightOcclusion");
    // Validation comes before the event below, so listeners see cells that were checked or
    // cleared.
    if constexpr (TransferFunction::IsReading())
        ValidateAfterRead();
    RaiseChanged();
}

// The body of the template is in this file alone, so each kind of transfer needs its line here or
// its callers would not link.
template void LightProbes::Transfer(StreamWriteTransfer& transfer);
template void LightProbes::Transfer(StreamReadTransfer& transfer);
template void LightProbes::Transfer(PPtrRemapTransfer& transfer);
template void LightProbes::Transfer(TypeTreeBuildTransfer& transfer);
template void LightProbes::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* values, int32_t count)
{
    // A negative count is treated as 0 and empties the array. The count is not compared with the
    // number of probes, unlike in SetRealtimeCoefficients.
    m_Data.bakedCoefficients.assign(values, values + std::max(count, 0));
    RaiseChanged();
}

void LightProbes::ClearBakedCoefficients()
{
    // Clears the values in place, so the array keeps its length.
    for (SphericalHarmonicsL2& sh : m_Data.bakedCoefficients)
        sh.Clear();
    RaiseChanged();
}

void LightProbes::SetBakedOcclusion(const LightProbeOcclusion* values, int32_t count)
{
    m_Data.occlusion.assign(values, values + std::max(count, 0));
    RaiseChanged();
}

void LightProbes::ResetBakedOcclusion()
{
    // Each entry goes back to its default state and the number of entries stays the same.
    for (LightProbeOcclusion& occlusion : m_Data.occlusion)
        occlusion = LightProbeOcclusion();
    RaiseChanged();
}

void LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* values, int32_t count)
{
    // Null values count as 0 whatever the count says, and 0 removes the realtime coefficients. Any
    // other count must equal the probe count; otherwise nothing changes and no event is raised.
    const int32_t n = values != nullptr ? count : 0;
    if (n != 0 && n != m_Data.GetProbeCount())
        return;
    // Render jobs may still read the previous values.
    if (GfxDevice* device = GetGfxDevice())
        device->WaitForPendingJobs();
    // Both branches change the array, so the wait above has to come before either of them.
    if (n == 0)
        m_Data.realtimeCoefficients.clear();
    else
        m_Data.realtimeCoefficients.assign(values, values + n);
    RaiseChanged();
}

// Works in two steps: the hash finds a map entry, and its value picks the probe set that gives
// offset and size. The search relies on the sorted order that Insert and ValidateAfterRead keep.
void LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const
{
    // Set first, so that every early return below reports no set.
    offset = -1;
    size = 0;
    const dynamic_array<ProbeSetMapEntry>& entries = m_NonTetrahedralizedProbeSetIndexMap.GetEntries();
    const ProbeSetMapEntry* at = std::lower_bound(entries.begin(), entries.end(), hash,
        [](const ProbeSetMapEntry& entry, const Hash128& key) { return Hash128Less(entry.key, key); });
    if (at == entries.end() || at->key != hash)
        return;
    // A stored index names a set of this asset or none.
    if (uint32_t(at->value) >= uint32_t(m_ProbeSets.size()))
        return;
    offset = m_ProbeSets[size_t(at->value)].m_Offset;
    size = m_ProbeSets[size_t(at->value)].m_Size;
}

// Replaces the list with one entry for each probe set, in the order FindProbeSetOffset searches
// by. The entries are copies, so the list has to be built again when the sets change.
void LightProbes::BuildProbeSetOffsetMap(dynamic_array<ProbeSetOffsetPair>& list) const
{
    list.clear();
    for (const ProbeSetIndex& set : m_ProbeSets)
        list.push_back(ProbeSetOffsetPair{set.m_Hash, set});
    std::sort(list.begin(), list.end(), [](const ProbeSetOffsetPair& a, const ProbeSetOffsetPair& b) { return Hash128Less(a.hash, b.hash); });
}

void LightProbes::ClearData()
{
    m_Data.Clear();
    // With no sets left, the range check in FindNonTetrahedralizedProbeSet turns down every index,
    // so its lookups report no set.
    m_ProbeSets.clear_dealloc();
}

bool LightProbes::GetPosition(int32_t index, Vector3f& out) const
{
    // The unsigned comparison also turns down negative indices, and out is left untouched when the
    // result is false.
    if (uint32_t(index) >= uint32_t(m_Data.GetProbeCount()))
        return false;
    out = m_Data.positions[size_t(index)];
    return true;
}

// LightProbes: the baked light probes asset the lightmap settings name: probe positions, the cells
// between them with their hull rays, the probe sets, every probe's SH and light occlusion, and a
// copy of the realtime coefficients; its stored form in all five kinds. Every change of its
// content, and every transfer, raises the light-probes-changed event.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

// A contiguous range of probes of one probe set.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset;
    int32_t m_Size;
};

struct ProbeSetMapEntry
{
    Hash128 key;
    int32_t value;
};

// Stored as a "map"; kept in the stored order, which files hold sorted by hash.
class ProbeSetIndexMap
{
public:
    ProbeSetIndexMap() : m_Entries(kMemGI) {}
    size_t size() const { return m_Entries.size(); }
    void clear() { m_Entries.clear(); }
    ProbeSetMapEntry* begin() { return m_Entries.begin(); }
    ProbeSetMapEntry* end() { return m_Entries.end(); }
    const ProbeSetMapEntry* begin() const { return m_Entries.begin(); }
    const ProbeSetMapEntry* end() const { return m_Entries.end(); }
    // Reading appends in the stored order.
    int32_t& operator[](const Hash128& key);
    // Keeps the entries sorted by hash: for building an asset.
    void Insert(const Hash128& key, int32_t value);
    const dynamic_array<ProbeSetMapEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<ProbeSetMapEntry> m_Entries;
};

// One pair of the realtime GI module's probe-set list, sorted by hash.
struct ProbeSetOffsetPair
{
    Hash128 hash;
    ProbeSetIndex set;
};
// The offset of the first pair whose hash equals hash, -1 when none does.
int32_t FindProbeSetOffset(const dynamic_array<ProbeSetOffsetPair>& list, const Hash128& hash);

class LightProbes : public NamedObject
{
public:
    explicit LightProbes(MemLabel label);
    ~LightProbes() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The arrays the probe sampling reads (what the lightmap settings point at).
    const LightProbeData& GetData() const { return m_Data; }
    LightProbeData& GetData() { return m_Data; }
    const dynamic_array<ProbeSetIndex>& GetProbeSets() const { return m_ProbeSets; }
    dynamic_array<ProbeSetIndex>& GetProbeSets() { return m_ProbeSets; }
    ProbeSetIndexMap& GetNonTetrahedralizedProbeSetIndexMap() { return m_NonTetrahedralizedProbeSetIndexMap; }

    // Sizes the array to exactly count and copies the values; raises the event.
    void SetBakedCoefficients(const SphericalHarmonicsL2* values, int32_t count);
    void ClearBakedCoefficients();
    void SetBakedOcclusion(const LightProbeOcclusion* values, int32_t count);
    // Every entry back to no light, occlusion 1, no channel.
    void ResetBakedOcclusion();
    // A count other than the probe count changes nothing and raises nothing; none (count 0) is
    // always taken and empties the copy, so that a module shutting down leaves nothing behind.
    // Waits for the device's pending jobs, which may read the previous values.
    void SetRealtimeCoefficients(const SphericalHarmonicsL2* values, int32_t count);
    // The offset and size of the non-tetrahedralised set of that hash; (-1, 0) when none.
    void FindNonTetrahedralizedProbeSet(const Hash128& hash, int32_t& offset, int32_t& size) const;
    // Every probe set with its hash, sorted by hash.
    void BuildProbeSetOffsetMap(dynamic_array<ProbeSetOffsetPair>& list) const;
    // Releases the cells, hull rays, probe sets and positions (the map stays).
    void ClearData();
    bool GetPosition(int32_t index, Vector3f& out) const;

    // Whether every cell, neighbour, hull-ray, probe-set and map index names something the asset
    // holds.
    bool HasValidCells() const;

private:
    void RaiseChanged() const;
    // After every read: a bad asset logs one error and keeps no cells, so that queries answer
    // "no cells" instead of reading outside the arrays.
    void ValidateAfterRead();

    LightProbeData m_Data;
    dynamic_array<ProbeSetIndex> m_ProbeSets;
    ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap;
};

inline constexpr LightProbeOcclusion kDefaultLightProbeOcclusion = {{-1, -1, -1, -1}, {1.0f, 1.0f, 1.0f, 1.0f}, {-1, -1, -1, -1}};

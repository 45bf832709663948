// The lighting records' own operations: the realtime GI settings' defaults and their one query,
// copy-on-write of the shared lighting data through the GI settings' writer, and the probe
// tetrahedralisation's hash and release.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Utilities/SpookyHash.h"

#include <gtest/gtest.h>

// The record is const, so the defaults come from the member initialisers alone. The table then
// samples the query: with realtime off both rows give false, and with realtime on only mode 1 with
// baked lightmaps does.
TEST(GISettings, DefaultsAndRealtimeEnvironmentLighting)
{
    const GISettings defaults;
    EXPECT_EQ(1.0f, defaults.m_BounceScale);
    EXPECT_EQ(1.0f, defaults.m_IndirectOutputScale);
    EXPECT_EQ(1.0f, defaults.m_AlbedoBoost);
    EXPECT_EQ(1.0f, defaults.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0, defaults.m_EnvironmentLightingMode);
    EXPECT_TRUE(defaults.m_EnableBakedLightmaps);
    EXPECT_TRUE(defaults.m_EnableRealtimeLightmaps);

    struct Row
    {
        bool realtime;
        int32_t mode;
        bool baked;
        bool expected;
    } rows[] = {
        {true, 0, true, true},
        {true, 1, true, false},
        {true, 1, false, true},
        {true, 0, false, true},
        {false, 0, true, false},
        {false, 1, false, false},
    };
    for (const Row& row : rows)
    {
        GISettings settings;
        settings.m_EnableRealtimeLightmaps = row.realtime;
        settings.m_EnvironmentLightingMode = row.mode;
        settings.m_EnableBakedLightmaps = row.baked;
        // The row's values are streamed so that a failure names its row, for instance "true1true".
        EXPECT_EQ(row.expected, settings.UsesRealtimeEnvironmentLighting()) << row.realtime << row.mode << row.baked;
    }
}

TEST(LightmapSettings, WritableGISettingsCopyAHeldRecordAndWriteAnUnheldOneInPlace)
{
    LightmapSettings settings;
    // This reference outlives the write below only because a record with count 1 is written in
    // place.
    SharedLightmapSettingsData& first = settings.GetSharedLightingData();
    first.m_Lightmaps.push_back(StaticLightmapEntry{1, 2, 3});
    // 2 differs from the default 1, so finding it in the copy later proves that the field was
    // copied and not default-initialised.
    settings.GetWritableGISettings().m_BounceScale = 2.0f;
    EXPECT_EQ(&first, settings.FindSharedLightingData()) << "the settings are its only holder";
    EXPECT_EQ(2.0f, first.m_GISettings.m_BounceScale);

    // A reader holds the record while it draws.
    SharedLightmapSettingsData* held = settings.AcquireLightingData();
    // Acquiring copies nothing: same address, count from 1 to 2.
    EXPECT_EQ(&first, held);
    EXPECT_EQ(2, held->GetRefCount());
    // Count 2 makes the writer clone first: the clone starts at 1, the held record drops from 2 to
    // 1, and this reference points into the clone.
    GISettings& writable = settings.GetWritableGISettings();
    writable.m_IndirectOutputScale = 3.0f;
    const SharedLightmapSettingsData* copy = settings.FindSharedLightingData();
    // Fatal, because the comparisons below mean nothing if both pointers name one record.
    ASSERT_NE(held, copy);
    EXPECT_EQ(1, copy->GetRefCount());
    EXPECT_EQ(1, held->GetRefCount()) << "the settings' reference moved to the copy";
    EXPECT_EQ(3.0f, copy->m_GISettings.m_IndirectOutputScale);
    EXPECT_EQ(2.0f, copy->m_GISettings.m_BounceScale) << "every field comes along";
    ASSERT_EQ(1u, copy->m_Lightmaps.size());
    EXPECT_NE(held->m_Lightmaps.data(), copy->m_Lightmaps.data()) << "arrays of its own";
    EXPECT_EQ(3u, copy->m_Lightmaps[0].shadowMask);
    EXPECT_EQ(1.0f, held->m_GISettings.m_IndirectOutputScale) << "the reader keeps its values";
    EXPECT_EQ(&writable, &settings.GetWritableGISettings()) << "the copy is unshared now";
    // The reader's count was the last, so this frees the record; neither held nor first may be
    // used afterwards.
    held->Release();
}

TEST(Tetrahedralization, HashChainsTheCellsThenTheRaysFromZeroAndClearEmptiesBoth)
{
    Tetrahedralization empty;
    EXPECT_FALSE(empty.Hash().IsValid()) << "nothing hashed: the zero hash";

    Tetrahedralization cells;
    for (int32_t i = 0; i < 3; ++i)
    {
        // The last cell gets the fourth index -1, so an outer cell is hashed too. No probes back
        // these indices, as hashing reads only the cells' bytes.
        Tetrahedron cell = {{i, i + 1, i + 2, i == 2 ? -1 : i + 3}, {-1, -1, -1, -1}, {}};
        for (int32_t m = 0; m < 12; ++m)
            cell.matrix[m] = float(i * 12 + m) * 0.25f;
        cells.m_Tetrahedra.push_back(cell);
    }
    cells.m_HullRays.push_back(Vector3f(0.0f, 1.0f, 0.0f));
    cells.m_HullRays.push_back(Vector3f(-1.0f, 0.0f, 0.5f));

    // Both words are seed and result at once, which chains the calls: each starts from the state
    // the last one left.
    uint64_t h1 = 0, h2 = 0;
    for (const Tetrahedron& cell : cells.m_Tetrahedra)
        SpookyHash128(&cell, 80, &h1, &h2);
    for (const Vector3f& ray : cells.m_HullRays)
        SpookyHash128(&ray, 12, &h1, &h2);
    const Hash128 hash = cells.Hash();
    EXPECT_EQ(h1, hash.hashData.u64[0]);
    EXPECT_EQ(h2, hash.hashData.u64[1]);

    // Order matters: the same cells in another order hash differently.
    Tetrahedralization swapped;
    // Cells 0 and 1 change places while the rays stay equal, so only order can change the hash.
    swapped.m_Tetrahedra.push_back(cells.m_Tetrahedra[1]);
    swapped.m_Tetrahedra.push_back(cells.m_Tetrahedra[0]);
    swapped.m_Tetrahedra.push_back(cells.m_Tetrahedra[2]);
    swapped.m_HullRays = cells.m_HullRays;
    EXPECT_NE(hash, swapped.Hash());

    cells.Clear();
    EXPECT_TRUE(cells.m_Tetrahedra.empty());
    EXPECT_TRUE(cells.m_HullRays.empty());
    // Zero capacity shows the storage was freed, where size alone would not.
    EXPECT_EQ(0u, cells.m_Tetrahedra.capacity());
    EXPECT_EQ(0u, cells.m_HullRays.capacity());
    EXPECT_FALSE(cells.Hash().IsValid());
}

// Light probe proxy volumes: the grid counts, the dirty rules by refresh mode, the stored form,
// and the manager's fill on the job workers (jobs of 64 points, the slab layout, the same bytes
// on one worker and on four).
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"

#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/Lighting/ProxyVolumeTestSupport.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Volume textures as plain buffers: what the manager writes is read back directly. Creation and
// uploads are counted.
struct BufferTextures
{
    // The sizes are in texels, so the width already counts the four slabs: a 4 x 4 x 4 grid
    // arrives as 16 x 4 x 4 and takes 16 * 4 * 4 * 4 = 1024 floats.
    struct Texture
    {
        int32_t width, height, depth;
        std::vector<float> pixels;
        bool alive;
        int uploads;
    };
    // Static because the function table holds plain function pointers, so the lambdas below cannot
    // capture an object. A deque keeps its elements in place when one is appended, so a pointer
    // from Find stays good while more textures are created.
    static inline std::deque<Texture> s_Textures;
    static inline int s_Created = 0;

    // Ids start at 1 because 0 means that creation failed: id 1 is element 0. Zero, negative, too
    // large and destroyed ids all give null.
    static Texture* Find(int32_t id) { return id > 0 && size_t(id) <= s_Textures.size() && s_Textures[size_t(id - 1)].alive ? &s_Textures[size_t(id - 1)] : nullptr; }

    // Forgets the textures of an earlier test, so ids start at 1 again, then installs the table.
    // The local table may go out of scope because the setter copies it.
    BufferTextures()
    {
        s_Textures.clear();
        s_Created = 0;
        ProxyVolumeTextureFunctions functions;
        functions.create = [](int32_t w, int32_t h, int32_t d, const char*) -> int32_t {
            // The fill value -7 marks floats nobody has written; the fill test looks for it
            // afterwards.
            s_Textures.push_back(Texture{w, h, d, std::vector<float>(size_t(w) * size_t(h) * size_t(d) * 4, -7.0f), true, 0});
            ++s_Created;
            return int32_t(s_Textures.size());
        };
        // Destroying only marks the entry. Erasing it would shift the later elements and break the
        // rule that id n is element n - 1.
        functions.destroy = [](int32_t id) {
            if (Texture* t = Find(id))
                t->alive = false;
        };
        functions.pixels = [](int32_t id, int32_t& w, int32_t& h, int32_t& d) -> float* {
            Texture* t = Find(id);
            if (t == nullptr)
                return nullptr;
            w = t->width;
            h = t->height;
            d = t->depth;
            return t->pixels.data();
        };
        functions.upload = [](int32_t id) {
            if (Texture* t = Find(id))
                ++t->uploads;
        };
        // The offset of 500 keeps device ids apart from instance ids, so a record that published
        // the wrong kind of id would fail its comparison.
        functions.deviceID = [](int32_t id) -> uint32_t { return Find(id) != nullptr ? uint32_t(id) + 500u : 0u; };
        functions.rgbaOrder = []() { return true; };
        functions.featureSupported = []() { return true; };
        SetProxyVolumeTextureFunctions(&functions);
    }
    // The installed table outlives this object, so it is taken out again before the next test.
    ~BufferTextures() { SetProxyVolumeTextureFunctions(nullptr); }
};

// One cell over the unit-ish box: probe p's coefficient i is 100p + i, so every texel tells which
// coefficient (and which blend) it holds.
void MakeProbes(LightProbeData& probes)
{
    // Coefficient 5 of probe 2 is 205, for example.
    MakeOneCellProbes(probes, [](int p, int i) { return float(100 * p + i); });
}

SceneLightingData LightingOf(const LightProbeData& probes)
{
    return ProxyVolumeLightingOf(probes);
}

class ProxyVolumeTest : public ::testing::Test
{
protected:
    // Cleanup comes first, so a manager left over from elsewhere is dropped before the new one is
    // made.
    void SetUp() override
    {
        LightProbeProxyVolumeManager::Cleanup();
        LightProbeProxyVolumeManager::Initialize();
        MakeProbes(m_Probes);
    }
    // The volumes are cleaned up while the manager they registered with still exists. A volume
    // that a test has already cleaned up gets the call a second time here, so CleanupBeforeDestroy
    // has to allow being repeated.
    void TearDown() override
    {
        for (LightProbeProxyVolume* volume : m_Volumes)
            volume->CleanupBeforeDestroy();
        LightProbeProxyVolumeManager::Cleanup();
    }
    // A volume in custom-box mode on an active game object, registered by the activation.
    LightProbeProxyVolume* MakeVolume(const Vector3f& size, uint32_t x, uint32_t y, uint32_t z)
    {
        LightProbeProxyVolume* volume = MakeCustomProxyVolume(m_Objects, size, x, y, z);
        m_Volumes.push_back(volume);
        return volume;
    }

    SceneObjects m_Objects;
    LightProbeData m_Probes;
    // Plain pointers for the cleanup in TearDown; the volumes themselves are made through
    // m_Objects.
    std::vector<LightProbeProxyVolume*> m_Volumes;
};
} // namespace

TEST(LightProbeProxyVolumeCounts, SizesRoundToTheNearestPowerOfTwoWithinTheLimits)
{
    struct Case
    {
        float size;
        float density;
        uint32_t count;
    };
    // The notes on the right show the steps: size times density plus a half, cut to a whole
    // number, then the nearest power of two held within 1 to 32. So 10 at 0.25 gives 2.5, then 3,
    // which lies midway between 2 and 4 and becomes 4. The last two rows pin the results for a
    // size that is not a number and for an endless one.
    const Case cases[] = {
        {10.0f, 0.25f, 4},   // 3 -> 4
        {4.5f, 1.0f, 4},     // 5 -> 4
        {5.5f, 1.0f, 8},     // 6 -> 8 (a tie takes the larger)
        {11.5f, 1.0f, 16},   // 12 -> 16
        {0.5f, 1.0f, 1},     // 1 -> 1
        {0.2f, 1.0f, 1},     // 0 -> 1
        {200.0f, 1.0f, 32},  // 256 -> 32
        {100.0f, 0.0f, 1},   // density 0 is used as 0.01
        {100.0f, -3.0f, 1},  // and so is a negative one
        {20.0f, 5.0f, 16},   // density 5 is used as 1: 20.5 -> 20 -> 16
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1},
        {std::numeric_limits<float>::infinity(), 1.0f, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.count, ProxyVolumeCountForSize(c.size, c.density)) << c.size << " at " << c.density;
}

TEST_F(ProxyVolumeTest, DefaultsClampsAndTheCustomBoxFromNoRenderers)
{
    LightProbeProxyVolume* volume = MakeVolume(Vector3f(2, 2, 2), 2, 2, 2);
    // Reset replaces the size and counts given to MakeVolume, so the checks below see the
    // defaults.
    volume->Reset();
    EXPECT_EQ(0.25f, volume->m_ResolutionProbesPerUnit);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), volume->m_BoundingBoxSize.x);
    // One value below its range and two above: 0 rises to 1, 100 drops to 32 and the density of 5
    // drops to 1.
    volume->m_ResolutionX = 0;
    volume->m_ResolutionY = 100;
    volume->m_ResolutionProbesPerUnit = 5.0f;
    volume->m_BoundingBoxMode = kProxyVolumeBoxCustom;
    volume->CheckConsistency();
    EXPECT_EQ(1u, volume->m_ResolutionX);
    EXPECT_EQ(32u, volume->m_ResolutionY);
    EXPECT_EQ(1.0f, volume->m_ResolutionProbesPerUnit);
    // No renderer below: the half-unit cube around the volume's own origin.
    EXPECT_EQ(Vector3f(1, 1, 1), volume->m_BoundingBoxSize);
    EXPECT_EQ(Vector3f(0, 0, 0), volume->m_BoundingBoxOrigin);
}

TEST_F(ProxyVolumeTest, DirtyRulesByRefreshMode)
{
    LightProbeProxyVolume* volume = MakeVolume(Vector3f(4, 4, 4), 2, 2, 2);
    Transform* transform = volume->GetGameObjectPtr()->GetTransform();
    // Each change is made to a settled volume and followed by one pass of UpdateBounds and
    // UpdateResolution, after which the dirty flag must equal the last field.
    struct Case
    {
        const char* what;
        int32_t refreshMode;
        void (*change)(LightProbeProxyVolume&, Transform&);
        bool dirty;
    };
    // The cases share one volume and are not undone, so they build on each other: the first two
    // moves leave it at x + 2, and the density stays NaN after its case. Only the X count is put
    // back, at the end of the loop.
    const Case cases[] = {
        {"automatic: moving", 0, [](LightProbeProxyVolume&, Transform& t) { t.SetPosition(t.GetPosition() + Vector3f(1, 0, 0)); }, true},
        {"on request: moving", 2, [](LightProbeProxyVolume&, Transform& t) { t.SetPosition(t.GetPosition() + Vector3f(1, 0, 0)); }, false},
        {"on request: Update", 2, [](LightProbeProxyVolume& v, Transform&) { v.RequestUpdate(); }, true},
        {"automatic: nothing changed", 0, [](LightProbeProxyVolume&, Transform&) {}, false},
        {"setting the same value", 2, [](LightProbeProxyVolume& v, Transform&) { v.SetResolution(v.m_ResolutionX, v.m_ResolutionY, v.m_ResolutionZ); }, false},
        {"a new value", 2, [](LightProbeProxyVolume& v, Transform&) { v.SetProbeDensity(0.5f); }, true},
        {"a NaN is always new", 2, [](LightProbeProxyVolume& v, Transform&) {
             // NaN is stored first, so the setter is handed what the field already holds. NaN
             // compares unequal even to itself, so this still counts as a change.
             v.m_ResolutionProbesPerUnit = std::numeric_limits<float>::quiet_NaN();
             v.SetProbeDensity(std::numeric_limits<float>::quiet_NaN());
         }, true},
        {"automatic: a clamped count that stays", 0, [](LightProbeProxyVolume& v, Transform&) { v.m_ResolutionX = 100; }, true},
        {"automatic: the light probes changed", 0, [](LightProbeProxyVolume&, Transform&) { GetEngineEventCallbacks().lightProbesChanged.Invoke(); }, true},
        {"on request: the light probes changed", 2, [](LightProbeProxyVolume&, Transform&) { GetEngineEventCallbacks().lightProbesChanged.Invoke(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        volume->m_RefreshMode = c.refreshMode;
        // Settle: two frames with nothing changed leave it clean.
        for (int frame = 0; frame < 2; ++frame)
        {
            volume->UpdateBounds();
            volume->UpdateResolution();
            // Cleared by hand because no manager update runs in this test. The first pass takes in
            // whatever the previous case left behind, such as the restored X count, and the flag
            // must be clear before the change under test.
            volume->m_Dirty = false;
        }
        c.change(*volume, *transform);
        volume->UpdateBounds();
        volume->UpdateResolution();
        EXPECT_EQ(c.dirty, volume->m_Dirty);
        // The extra check is chosen by the word "clamped" in the case's text, so rewording that
        // case would silently skip it.
        if (std::string(c.what).find("clamped") != std::string::npos)
        {
            // The first frame at 100 moved the count to 32; the next frame at 100 changes nothing.
            volume->m_Dirty = false;
            volume->UpdateBounds();
            volume->UpdateResolution();
            EXPECT_FALSE(volume->m_Dirty);
            // Back to the starting count, since a value of 100 would otherwise carry over into the
            // cases that follow.
            volume->m_ResolutionX = 2;
        }
    }
}

TEST_F(ProxyVolumeTest, StoredFormIsFourteenWordsInItsOrder)
{
    LightProbeProxyVolume* volume = MakeVolume(Vector3f(3, 5, 7), 4, 8, 16);
    // The two modes get different values, so swapping them in the stored order would show up
    // below.
    volume->m_RefreshMode = 2;
    volume->m_ProbePositionMode = 1;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*volume);
    // Made directly and not with MakeVolume, so every value checked below has to come from the
    // stored bytes and not from the helper's setup.
    LightProbeProxyVolume* read = m_Objects.Make<LightProbeProxyVolume>();
    ReadWithStreamTransfer(*read, bytes);
    EXPECT_EQ(4u, read->m_ResolutionX);
    EXPECT_EQ(8u, read->m_ResolutionY);
    EXPECT_EQ(16u, read->m_ResolutionZ);
    EXPECT_EQ(Vector3f(3, 5, 7), read->m_BoundingBoxSize);
    EXPECT_EQ(kProxyVolumeBoxCustom, read->m_BoundingBoxMode);
    EXPECT_EQ(1, read->m_ResolutionMode);
    EXPECT_EQ(1, read->m_ProbePositionMode);
    EXPECT_EQ(2, read->m_RefreshMode);
    // The last word is the refresh mode, the one before it the position mode.
    ASSERT_GE(bytes.size(), 56u);
    // Read from the end of the buffer, since the size check allows more than the 14 * 4 = 56 bytes
    // and anything ahead of them would move offsets counted from the start. Copying with memcpy
    // asks no alignment of the byte buffer.
    int32_t last = 0, beforeLast = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    std::memcpy(&beforeLast, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(2, last);
    EXPECT_EQ(1, beforeLast);
}

// Runs each grid once on one worker and once on four, each time with a new queue and a new volume,
// and compares the texture bytes of the two runs.
TEST_F(ProxyVolumeTest, FillLayoutJobsAndTheSameBytesOnOneWorkerAndOnFour)
{
    JobTestWatchdog watchdog("proxy volume fill", 120);
    BufferTextures textures;
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    const SceneLightingData lighting = LightingOf(m_Probes);

    struct Case
    {
        uint32_t x, y, z;
        int32_t width, height, depth;
        uint32_t jobs;
    };
    // 4 x 4 x 4 is exactly one full job of 64 points, 32 x 32 x 32 is the largest grid with 32768
    // / 64 = 512 jobs, and 3 x 1 x 1 is a single job that is only partly full. The widths are four
    // times the X count: 16, 128 and 12.
    const Case cases[] = {{4, 4, 4, 16, 4, 4, 1}, {32, 32, 32, 128, 32, 32, 512}, {3, 1, 1, 12, 1, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        std::vector<float> reference;
        // One worker has to come first, because its result is the reference for the run on four.
        for (int workers : {1, 4})
        {
            CreateJobQueue("Proxy Volume Jobs", "Proxy Volume Worker", workers);
            LightProbeProxyVolume* volume = MakeVolume(Vector3f(8, 8, 8), c.x, c.y, c.z);
            manager.Update(lighting, true, false);
            // The queue goes before any texel is read, and the next pass creates one with another
            // worker count.
            DestroyJobQueue();
            ASSERT_TRUE(manager.IsEnabled());
            // Each pass removes its volume at the end, so this one is the sole volume and its
            // index is 0.
            ASSERT_EQ(volume->m_VolumeIndex, int16_t(manager.GetRenderData().count - 1));
            EXPECT_EQ(1u, volume->m_CurrentSlot) << "the first fill writes the other slot";
            // The slot counter starts at 0 and the fill goes into the other slot, so the new
            // pixels are in texture 1.
            const BufferTextures::Texture* combined = BufferTextures::Find(volume->m_CombinedTextures[1]);
            ASSERT_NE(nullptr, combined);
            EXPECT_EQ(c.width, combined->width);
            EXPECT_EQ(c.height, combined->height);
            EXPECT_EQ(c.depth, combined->depth);
            EXPECT_EQ(1, combined->uploads);
            // The update was told that no realtime data is wanted, so no realtime texture may
            // exist.
            EXPECT_EQ(0, volume->m_RealtimeTextures[0]);
            for (float value : combined->pixels)
                ASSERT_NE(-7.0f, value) << "every texel written";
            // The division rounds up: (64 + 63) / 64 is 1, (32768 + 63) / 64 is 512, and (3 + 63)
            // / 64 is 1, so a last partial job is counted too.
            EXPECT_EQ((c.x * c.y * c.z + kProxyVolumePointsPerJob - 1) / kProxyVolumePointsPerJob, c.jobs);
            // The comparison is of raw bytes and not within a tolerance, so a point whose result
            // depended on which worker ran it, even in the last bit of one float, would fail.
            if (workers == 1)
                reference = combined->pixels;
            else
                EXPECT_EQ(0, std::memcmp(reference.data(), combined->pixels.data(), reference.size() * sizeof(float))) << "four workers, the same bytes";

            ProbeVolumeData data;
            // The published record must name the texture of the slot just filled, by its device
            // id, and carry the width of one texel as a fraction of the row: 1 / 16 for the 4 x 4
            // x 4 grid.
            GetProbeVolumeData(manager.GetRenderData(), volume->m_VolumeIndex, data);
            EXPECT_EQ(uint32_t(volume->m_CombinedTextures[1]) + 500u, data.volumeTexture);
            EXPECT_FLOAT_EQ(1.0f / float(c.width), data.parameter);
            // Takes the volume out of the manager, so the next pass again updates a single volume.
            volume->RemoveFromManager();
            volume->CleanupBeforeDestroy();
        }
    }
}

TEST(LightProbeProxyVolumeTexels, SlabsHoldTheCoefficientsInTheirOrder)
{
    float coefficients[27];
    // Values 10, 20, 30 and so on make each coefficient recognizable: for red c[0] is 10, c[1] is
    // 20, c[2] is 30, c[3] is 40 and c[6] is 70, so its texel must be 40, 20, 30, -60. Green
    // starts nine later, at 100, and must be 130, 110, 120, -60.
    for (int i = 0; i < 27; ++i)
        coefficients[i] = float(i + 1) * 10.0f;
    const float occlusion[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // One point of a 2 x 1 x 1 grid: its texels 1, 3, 5 and 7 of an 8-wide row.
    const uint32_t texels[4] = {1, 3, 5, 7};
    for (bool rgba : {true, false})
    {
        SCOPED_TRACE(rgba);
        // Eight texels of four floats, zeroed so that a write to a neighbour's texel can be seen.
        std::vector<float> pixels(8 * 4, 0.0f);
        WriteProxyVolumeTexels(pixels.data(), texels, coefficients, occlusion, rgba);
        for (int slab = 0; slab < 3; ++slab)
        {
            const float* c = coefficients + 9 * slab;
            const float expected[4] = {c[3], c[1], c[2], c[0] - c[6]};
            const float* texel = pixels.data() + size_t(texels[slab]) * 4;
            if (rgba)
                EXPECT_EQ(0, std::memcmp(expected, texel, sizeof(expected))) << slab;
            else
            {
                // In the other order the fourth value moves to the front and the rest shift up by
                // one: red starts with -60, then 40.
                EXPECT_EQ(expected[3], texel[0]);
                EXPECT_EQ(expected[0], texel[1]);
            }
        }
        const float* last = pixels.data() + size_t(texels[3]) * 4;
        // The fourth slab holds occlusion and follows the same order rule, so its first float is
        // occlusion 0 in one order and occlusion 3 in the other.
        EXPECT_EQ(rgba ? 0.1f : 0.4f, last[0]);
        EXPECT_EQ(0.0f, pixels[0]) << "other points' texels untouched";
    }
}

TEST_F(ProxyVolumeTest, CornerModePutsTheOuterPointsOnTheFaces)
{
    LightProbeProxyVolume* volume = MakeVolume(Vector3f(6, 2, 2), 3, 1, 1);
    // No manager update runs here, so the box and the grid counts are brought up to date by hand
    // before the matrix is taken.
    volume->UpdateBounds();
    volume->UpdateResolution();
    const Matrix4x4f matrix = volume->GetVolumeMatrix();
    // Three points over a width of 6 are 6 / 2 = 3 apart, from face to face: -3, 0 and 3. With a
    // count of 1 there is no spacing to divide by, so y gives the middle, 0, and not the face at
    // -1.
    EXPECT_FLOAT_EQ(-3.0f, volume->GetGridPointPosition(0, 0, 0, matrix).x);
    EXPECT_FLOAT_EQ(0.0f, volume->GetGridPointPosition(1, 0, 0, matrix).x);
    EXPECT_FLOAT_EQ(3.0f, volume->GetGridPointPosition(2, 0, 0, matrix).x);
    EXPECT_FLOAT_EQ(0.0f, volume->GetGridPointPosition(0, 0, 0, matrix).y) << "a count of 1 is the centre";
    // In this mode the box is cut into three cells of width 2, and the first point is the middle
    // of the first cell: -3 + 1 = -2.
    volume->m_ProbePositionMode = 1;
    EXPECT_FLOAT_EQ(-2.0f, volume->GetGridPointPosition(0, 0, 0, matrix).x) << "centre mode: cell centres";
}

// The frame's render snapshot copies the published volumes and holds the lightmap record: the
// main thread's next refresh, a removed volume and a changed lightmaps mode leave what its holders
// read alone, and the last holder may drop it on another thread.
TEST_F(ProxyVolumeTest, TheRenderSnapshotKeepsItsVolumesAndLightmapsWhileTheSceneChanges)
{
    JobTestWatchdog watchdog("render snapshot", 120);
    BufferTextures textures;
    LightmapSettings settings(kMemBaseObject);
    // The settings are a local object, so the global pointer is set back to null before the test
    // ends.
    SetLightmapSettings(&settings);
    ASSERT_TRUE(settings.SetLightmapsMode(1));
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    const SceneLightingData lighting = LightingOf(m_Probes);
    // One queue serves every iteration, because each update that fills a volume needs the workers.
    CreateJobQueue("Proxy Volume Jobs", "Proxy Volume Worker", 4);
    LightProbeProxyVolume* volume = MakeVolume(Vector3f(8, 8, 8), 4, 4, 4);
    manager.Update(lighting, true, false);
    ASSERT_EQ(1, manager.GetRenderData().count);
    // Taken once and compared in every iteration, so adding the volume back must publish the same
    // texture again and not the other slot's.
    ProbeVolumeData published;
    GetProbeVolumeData(manager.GetRenderData(), 0, published);

    for (int iteration = 0; iteration < 200; ++iteration)
    {
        SCOPED_TRACE(iteration);
        SharedSceneRenderData* snapshot = CreateSharedSceneRenderData(kMemTempJobAlloc);
        ASSERT_EQ(1, snapshot->GetProbeVolumes().count);
        ASSERT_NE(nullptr, snapshot->lightmapData);
        SharedLightmapSettingsData* held = snapshot->lightmapData;
        EXPECT_EQ(2, held->GetRefCount()) << "the settings' reference and the snapshot's";

        // A holder on another thread, as a render job keeps it past the main thread's changes.
        RetainSharedSceneRenderData(snapshot);
        // One reference belongs to this thread and one to the holder started below. Retaining
        // before the thread starts means the count cannot reach zero in between.
        EXPECT_EQ(2, snapshot->refCount.load());
        std::atomic<bool> changed{false};
        // Plain variables are enough: the holder writes them, and this thread reads them only
        // after the join. The -1 below is no mode this test sets, so a holder that read nothing
        // would fail.
        ProbeVolumeData seen;
        int32_t seenMode = -1;
        std::thread holder([&] {
            // The acquire here pairs with the release store below, so the holder reads only once
            // all the main thread's changes are done and visible. Reading earlier would prove
            // nothing, since the old values would still be in place.
            while (!changed.load(std::memory_order_acquire))
                std::this_thread::yield();
            GetProbeVolumeData(snapshot->GetProbeVolumes(), 0, seen);
            seenMode = snapshot->lightmapData->m_LightmapsMode;
            // This thread gave up its reference before the flag was set, so the holder's release
            // is the last one and the snapshot is freed on the holder's thread.
            ReleaseSharedSceneRenderData(snapshot);
        });
        // From here on only the holder may touch the snapshot.
        ReleaseSharedSceneRenderData(snapshot);
        // The main thread changes everything the snapshot copied or holds.
        ASSERT_TRUE(settings.SetLightmapsMode(0));
        volume->RemoveFromManager();
        manager.Update(lighting, true, false);
        EXPECT_EQ(0, manager.GetRenderData().count);
        // Only the address is compared. The snapshot still holds the old record, as the holder is
        // waiting for the flag, so the address cannot have been reused for the new one.
        EXPECT_NE(held, settings.FindSharedLightingData()) << "a held record is copied before it is written";
        changed.store(true, std::memory_order_release);
        holder.join();
        EXPECT_EQ(published.volumeTexture, seen.volumeTexture);
        EXPECT_EQ(published.center, seen.center) << "the volume's own record, not the neutral one";
        EXPECT_FLOAT_EQ(published.parameter, seen.parameter);
        EXPECT_EQ(1, seenMode);

        ASSERT_TRUE(settings.SetLightmapsMode(1));
        // Puts back the volume and the mode, so the next iteration starts from one published
        // volume and mode 1.
        manager.AddVolume(*volume);
        manager.Update(lighting, true, false);
        ASSERT_EQ(1, manager.GetRenderData().count);
        EXPECT_EQ(1, settings.FindSharedLightingData()->GetRefCount()) << "the last release dropped the snapshot's reference";
    }
    DestroyJobQueue();

    // Without published volumes or lightmap settings the snapshot holds neither.
    SetLightmapSettings(nullptr);
    // The update after the removal publishes an empty table before the snapshot is taken. It runs
    // without a job queue, as there is no volume left to fill.
    volume->RemoveFromManager();
    manager.Update(lighting, true, false);
    SharedSceneRenderData* empty = CreateSharedSceneRenderData(kMemTempJobAlloc);
    EXPECT_EQ(0, empty->GetProbeVolumes().count);
    EXPECT_EQ(nullptr, empty->lightmapData);
    ReleaseSharedSceneRenderData(empty);
}

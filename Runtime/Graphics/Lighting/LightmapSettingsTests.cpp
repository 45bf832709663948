// The lightmap settings manager: its stored form and older layouts, the lightmap limit, scene
// ranges on append and removal, the modes it accepts, and the realtime GI scene mapping's lookup,
// checks and scene operations.
#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RealtimeGIModuleInterface.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
dynamic_array<LightmapData> Lightmaps(int32_t count, int32_t firstID = 1)
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
        lightmaps.push_back(LightmapData{firstID + i, 0, 0});
    return lightmaps;
}

// An older layout: the fields up to the GI settings, then what that version kept of the shadow mask.
struct OlderLightmapSettingsLayout
{
    int32_t version;
    int32_t lightmapsMode;
    int32_t shadowMaskMode;
    bool useShadowMask;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(lightmapsMode, "m_LightmapsMode");
        if (version <= 9)
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        else
            transfer.Transfer(useShadowMask, "m_UseShadowMask");
    }
};
}

TEST(LightmapSettings, TheStoredFormRoundTrips)
{
    LightmapSettings stored(kMemBaseObject);
    stored.m_Lightmaps = Lightmaps(3);
    stored.m_Lightmaps[1].m_ShadowMask = 0;
    stored.SetLightmapsMode(0);
    stored.m_UseShadowmask = false;
    stored.GetWritableGISettings().m_BounceScale = 3.0f;
    EnlightenRendererInformation renderer = {};
    renderer.systemId = 0;
    stored.GetEnlightenSceneMapping().m_Renderers.push_back(renderer);
    stored.GetEnlightenSceneMapping().m_Systems.push_back(EnlightenSystemInformation{0, 1, 0, 0, 0, Hash128(), Hash128()});
    stored.GetEnlightenSceneMapping().m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{256, Hash128(), 0});

    LightmapSettings read(kMemBaseObject);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(stored));
    ASSERT_EQ(3u, read.m_Lightmaps.size());
    EXPECT_EQ(0, read.GetLightmapsMode());
    EXPECT_FALSE(read.m_UseShadowmask);
    EXPECT_FLOAT_EQ(3.0f, read.FindSharedLightingData()->m_GISettings.m_BounceScale);
    EXPECT_EQ(1u, read.GetEnlightenSceneMapping().m_Systems.size());
    EXPECT_EQ(1u, read.GetEnlightenSceneMapping().m_RendererLookup.size()) << "the lookup is rebuilt on read";
}

// Older layouts: version 9 kept the shadow mask as a mode (2: on), version 10 under the older
// field name; version 3 and older were directional; 8 and older may hold modes above 1.
TEST(LightmapSettings, OlderLayoutsLoadWithTheirConversions)
{
    struct Case
    {
        OlderLightmapSettingsLayout layout;
        int32_t mode;
        bool shadowmask;
    };
    const Case cases[] = {
        {{9, 0, 2, false}, 0, true},
        {{9, 1, 0, false}, 1, false},
        {{10, 0, 0, true}, 0, true},
        {{3, 0, 0, false}, 1, false},
        {{8, 2, 0, false}, 1, false},
        {{11, 0, 0, false}, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout.version);
        OlderLightmapSettingsLayout layout = c.layout;
        TypeTree tree(kMemTempAlloc);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "LightmapSettings", tree);
        LightmapSettings read(kMemBaseObject);
        ReadWithTypeTree(read, tree, bytes);
        EXPECT_EQ(c.mode, read.GetLightmapsMode());
        EXPECT_EQ(c.shadowmask, read.m_UseShadowmask);
    }
}

// Files hold any number in the mode; only 0 and 1 exist.
TEST(LightmapSettings, AStoredModeOutsideTheTwoReadsAsDirectional)
{
    LightmapSettings stored(kMemBaseObject);
    stored.GetWritableLightingData().m_LightmapsMode = 7;
    LightmapSettings read(kMemBaseObject);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(stored));
    EXPECT_EQ(1, read.GetLightmapsMode());
    EXPECT_FALSE(read.SetLightmapsMode(2));
    EXPECT_TRUE(read.SetLightmapsMode(0));
    EXPECT_EQ(0, read.GetLightmapsMode());
}

TEST(LightmapSettings, WithoutBakedLightmapsTheEnvironmentModeIsWrittenAsRealtime)
{
    LightmapSettings stored(kMemBaseObject);
    stored.GetWritableGISettings().m_EnableBakedLightmaps = false;
    stored.GetWritableGISettings().m_EnvironmentLightingMode = 1;
    LightmapSettings read(kMemBaseObject);
    ReadWithStreamTransfer(read, WriteWithStreamTransfer(stored));
    EXPECT_EQ(0, read.FindSharedLightingData()->m_GISettings.m_EnvironmentLightingMode);
    EXPECT_EQ(1, stored.FindSharedLightingData()->m_GISettings.m_EnvironmentLightingMode) << "the writer keeps its own value";
}

// 65,533 lightmaps fit; one more is refused with the error (its trailing blank kept) and nothing
// changes; appending none adds no range.
TEST(LightmapSettings, AppendingStopsAtTheLightmapLimit)
{
    LightmapSettings settings(kMemBaseObject);
    EXPECT_TRUE(settings.AppendLightmaps(1, Lightmaps(0)));
    EXPECT_TRUE(settings.GetLightmapRanges().empty());
    ASSERT_TRUE(settings.AppendLightmaps(1, Lightmaps(65530)));
    EXPECT_TRUE(settings.AppendLightmaps(2, Lightmaps(3)));
    EXPECT_EQ(65533u, settings.GetLightmaps().size());
    LogTestCapture log;
    EXPECT_FALSE(settings.AppendLightmaps(3, Lightmaps(1)));
    EXPECT_NE(std::string::npos, log.AllPrinted().find("Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. \n"))
        << log.AllPrinted();
    EXPECT_EQ(65533u, settings.GetLightmaps().size());
    EXPECT_EQ(2u, settings.GetLightmapRanges().size());
    EXPECT_EQ(65533u, settings.FindSharedLightingData()->m_Lightmaps.size()) << "one texture entry per lightmap";
}

// Removing the first scene moves the later ranges (and the renderers behind them) down by its
// count; removing the last moves nothing; an unknown scene changes nothing.
TEST(LightmapSettings, RemovingASceneReportsWhatMoves)
{
    LightmapSettings settings(kMemBaseObject);
    settings.AppendLightmaps(10, Lightmaps(2, 100));
    settings.AppendLightmaps(20, Lightmaps(3, 200));
    settings.AppendLightmaps(30, Lightmaps(1, 300));
    int32_t start = 0, shift = 0;
    settings.RemoveSceneLightmaps(99, start, shift);
    EXPECT_EQ(-1, start);
    EXPECT_EQ(0, shift);
    EXPECT_EQ(6u, settings.GetLightmaps().size());

    settings.RemoveSceneLightmaps(10, start, shift);
    EXPECT_EQ(2, start);
    EXPECT_EQ(-2, shift);
    ASSERT_EQ(4u, settings.GetLightmaps().size());
    EXPECT_EQ(200, settings.GetLightmaps()[0].m_Lightmap);
    EXPECT_EQ(0, settings.GetLightmapRanges()[0].firstIndex);
    EXPECT_EQ(3, settings.GetLightmapRanges()[1].firstIndex);

    settings.RemoveSceneLightmaps(30, start, shift);
    EXPECT_EQ(-1, start) << "nothing follows the last scene";
    EXPECT_EQ(0, shift);
    EXPECT_EQ(3u, settings.GetLightmaps().size());
}

TEST(LightmapSettings, ProbesResolveByReferenceAndAGoneAssetIsNotRead)
{
    LightmapSettings settings(kMemBaseObject);
    EXPECT_EQ(nullptr, settings.GetLightProbes());
    EXPECT_FALSE(settings.HasLightProbes());
    EXPECT_FALSE(settings.HasLightProbeCells());
    SetLightmapSettings(&settings);
    {
        LightProbes probes(kMemBaseObject);
        settings.m_LightProbeData = &probes.GetData();
    }
    EXPECT_EQ(nullptr, settings.m_LightProbeData) << "the asset's destruction leaves no pointer behind";
    SetLightmapSettings(nullptr);
}

// The renderer lookup names each renderer's first entry; a mapping whose indices name what it does
// not hold is refused on read and cleared.
TEST(EnlightenSceneMapping, LookupChecksAndSceneRanges)
{
    EnlightenSceneMapping mapping;
    for (int32_t id : {30, 10, 30, 20})
    {
        EnlightenRendererInformation renderer = {};
        renderer.renderer.SetInstanceID(id);
        mapping.m_Renderers.push_back(renderer);
    }
    mapping.m_Systems.push_back(EnlightenSystemInformation{0, 4, 0, 0, 0, Hash128(), Hash128()});
    mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{128, Hash128(), 0});
    mapping.RebuildRendererLookup();
    ASSERT_EQ(3u, mapping.m_RendererLookup.size());
    EXPECT_EQ(0, mapping.FindRendererIndex(30)) << "the first of the duplicates";
    EXPECT_EQ(1, mapping.FindRendererIndex(10));
    EXPECT_EQ(-1, mapping.FindRendererIndex(40));
    EXPECT_TRUE(mapping.IsValid());

    struct Case
    {
        const char* what;
        void (*damage)(EnlightenSceneMapping&);
    };
    const Case cases[] = {
        {"renderer's system", [](EnlightenSceneMapping& m) { m.m_Renderers[2].systemId = 1; }},
        {"system's renderers", [](EnlightenSceneMapping& m) { m.m_Systems[0].rendererSize = 5; }},
        {"system's atlas", [](EnlightenSceneMapping& m) { m.m_Systems[0].atlasIndex = -1; }},
        {"atlas's first system", [](EnlightenSceneMapping& m) { m.m_SystemAtlases[0].firstSystemId = 1; }},
        {"terrain's systems", [](EnlightenSceneMapping& m) { m.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 2, 1}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightmapSettings stored(kMemBaseObject);
        stored.GetEnlightenSceneMapping() = mapping;
        c.damage(stored.GetEnlightenSceneMapping());
        LightmapSettings read(kMemBaseObject);
        LogTestCapture log;
        ReadWithStreamTransfer(read, WriteWithStreamTransfer(stored));
        EXPECT_NE(std::string::npos, log.AllPrinted().find("realtime GI scene mapping")) << log.AllPrinted();
        EXPECT_TRUE(read.GetEnlightenSceneMapping().m_Renderers.empty());
        EXPECT_EQ(-1, read.GetEnlightenSceneMapping().FindRendererIndex(30));
    }

    // A second scene appended after the first, then the first removed: the second's atlas moves.
    EnlightenSceneMapping combined = mapping;
    combined.ResetSceneRanges(1);
    EnlightenSceneMapping second = mapping;
    second.ResetSceneRanges(2);
    combined.AppendScene(second);
    ASSERT_EQ(2u, combined.m_Systems.size());
    EXPECT_EQ(4u, combined.m_Systems[1].rendererIndex);
    EXPECT_EQ(1, combined.m_Systems[1].atlasIndex);
    EXPECT_TRUE(combined.IsValid());
    int32_t atlasStart = 0, atlasShift = 0;
    combined.RemoveScene(1, atlasStart, atlasShift);
    EXPECT_EQ(1, atlasStart);
    EXPECT_EQ(-1, atlasShift);
    EXPECT_EQ(0u, combined.m_Systems[0].rendererIndex);
    EXPECT_EQ(0, combined.m_Systems[0].atlasIndex);
    EXPECT_TRUE(combined.IsValid());
    combined = combined;
    EXPECT_EQ(1u, combined.m_Systems.size()) << "a copy onto itself changes nothing";
}

namespace
{
struct MergeScene
{
    SceneObjects objects;
    LightmapSettings current{kMemBaseObject};
    TestRenderer* renderers[3];
    LightmapSettings* loaded;
    dynamic_array<int32_t> loadedIDs{kMemTempAlloc};

    MergeScene()
    {
        const uint16_t baked[3] = {1, 0xFFFE, 0xFFFF};
        for (int i = 0; i < 3; ++i)
        {
            renderers[i] = objects.Make<TestRenderer>();
            renderers[i]->SetLightmapIndex(baked[i], 0);
            loadedIDs.push_back(renderers[i]->GetInstanceID());
        }
        // After the test renderer's class joined the registry, which numbers the classes again.
        EnsureEngineClassesNumbered();
        loaded = objects.Make<LightmapSettings>();
        loadedIDs.push_back(loaded->GetInstanceID());
        SetLightmapSettings(&current);
    }
    ~MergeScene() { SetLightmapSettings(nullptr); }
};
}

// An additive load raises the loaded renderers' indices by the lightmaps already held (the two
// "none" values stay), appends the scene's lightmaps as its range and warns on a mode conflict;
// one that would pass the limit is refused before any index moves.
TEST(LightmapSettings, AdditiveLoadsMergeTheSceneAndKeepEveryIndexRight)
{
    {
        MergeScene scene;
        scene.current.AppendLightmaps(1, Lightmaps(2, 100));
        scene.loaded->m_Lightmaps = Lightmaps(3, 200);
        scene.loaded->SetLightmapsMode(0);
        LogTestCapture log;
        scene.current.OnSceneLoaded(2, scene.loadedIDs, 1);
        EXPECT_NE(std::string::npos,
            log.AllPrinted().find("The loaded level has a different lightmaps mode than the current one. Current: Directional. Loaded: "
                                  "Non-Directional. Will use: Directional."))
            << log.AllPrinted();
        EXPECT_EQ(1, scene.current.GetLightmapsMode());
        ASSERT_EQ(5u, scene.current.GetLightmaps().size());
        EXPECT_EQ(200, scene.current.GetLightmaps()[2].m_Lightmap);
        EXPECT_EQ(3, scene.renderers[0]->GetStoredLightmapIndex(0));
        EXPECT_EQ(0xFFFE, scene.renderers[1]->GetStoredLightmapIndex(0));
        EXPECT_EQ(0xFFFF, scene.renderers[2]->GetStoredLightmapIndex(0));

        // Unloading the first scene moves the second's renderers down by its two lightmaps.
        OnLightmapSettingsSceneUnloaded(1);
        EXPECT_EQ(3u, scene.current.GetLightmaps().size());
        EXPECT_EQ(1, scene.renderers[0]->GetStoredLightmapIndex(0));
        EXPECT_EQ(0xFFFE, scene.renderers[1]->GetStoredLightmapIndex(0));
        EXPECT_EQ(0xFFFF, scene.renderers[2]->GetStoredLightmapIndex(0));
        // The last scene: nothing follows it, nothing moves.
        OnLightmapSettingsSceneUnloaded(2);
        EXPECT_TRUE(scene.current.GetLightmaps().empty());
        EXPECT_EQ(1, scene.renderers[0]->GetStoredLightmapIndex(0));
    }
    {
        MergeScene scene;
        scene.current.AppendLightmaps(1, Lightmaps(65531));
        scene.loaded->m_Lightmaps = Lightmaps(3);
        LogTestCapture log;
        scene.current.OnSceneLoaded(2, scene.loadedIDs, 5);
        EXPECT_NE(std::string::npos, log.AllPrinted().find("Can't append 3 lightmaps")) << log.AllPrinted();
        EXPECT_EQ(65531u, scene.current.GetLightmaps().size());
        EXPECT_EQ(1, scene.renderers[0]->GetStoredLightmapIndex(0)) << "refused before any index was raised";
    }
}

// A merged scene holding only light probes replaces the probes in use and touches nothing else;
// a replacing load gives the scene every lightmap.
TEST(LightmapSettings, ProbesOnlyScenesReplaceTheProbesAndReplacingLoadsOwnEverything)
{
    MergeScene scene;
    scene.current.AppendLightmaps(1, Lightmaps(2));
    LightProbes* probes = scene.objects.Make<LightProbes>();
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    BuildLightProbeCells(positions, {{0, 1, 2, 3}}, probes->GetData());
    scene.loaded->SetLightProbes(probes);
    scene.current.OnSceneLoaded(2, scene.loadedIDs, 1);
    EXPECT_EQ(probes, scene.current.GetLightProbes());
    EXPECT_EQ(&probes->GetData(), scene.current.m_LightProbeData);
    EXPECT_TRUE(scene.current.HasLightProbeCells());
    EXPECT_EQ(2u, scene.current.GetLightmaps().size());
    EXPECT_EQ(1, scene.renderers[0]->GetStoredLightmapIndex(0));

    scene.current.OnSceneLoaded(7, scene.loadedIDs, 0);
    ASSERT_EQ(1u, scene.current.GetLightmapRanges().size());
    EXPECT_EQ(7, scene.current.GetLightmapRanges()[0].scene);
    EXPECT_EQ(2, scene.current.GetLightmapRanges()[0].indexCount);
}

// Renderer indices are 16 bits: 65535 is "none", anything larger is refused with the message.
TEST(LightmapSettings, RendererLightmapIndicesAboveSixteenBitsAreRefused)
{
    SceneObjects objects;
    TestRenderer* renderer = objects.Make<TestRenderer>();
    renderer->SetLightmapIndex(65535, 0);
    EXPECT_EQ(0xFFFF, renderer->GetStoredLightmapIndex(0));
    EXPECT_EQ(-1, renderer->GetLightmapIndex(0));
    LogTestCapture log;
    renderer->SetLightmapIndex(65536, 0);
    EXPECT_EQ(0xFFFF, renderer->GetStoredLightmapIndex(0));
    EXPECT_NE(std::string::npos, log.AllPrinted().find("65535")) << log.AllPrinted();
}

// Scene loading reaches the merge through the scene-activating event with the scene's loaded
// objects, before they wake.
TEST(LightmapSettings, TheSceneActivatingEventMergesAnAdditiveLoad)
{
    // Exactly once, as the class initialisation registers them.
    CleanupLightmapSettingsCallbacks();
    RegisterLightmapSettingsCallbacks();
    MergeScene scene;
    scene.current.AppendLightmaps(1, Lightmaps(2, 100));
    scene.loaded->m_Lightmaps = Lightmaps(3, 200);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (int32_t id : scene.loadedIDs)
    {
        Object* object = FindObjectByInstanceID(id);
        queue.AddAll(&object, 1);
    }
    GetEngineEventCallbacks().sceneActivating.Invoke(int32_t(2), static_cast<void*>(&queue), int32_t(1));
    EXPECT_EQ(5u, scene.current.GetLightmaps().size());
    EXPECT_EQ(3, scene.renderers[0]->GetStoredLightmapIndex(0)) << "raised by the two lightmaps held";
    EXPECT_EQ(0xFFFE, scene.renderers[1]->GetStoredLightmapIndex(0));
    EXPECT_EQ(0xFFFF, scene.renderers[2]->GetStoredLightmapIndex(0));
}

namespace
{
// Records what the lightmap settings tell the realtime GI module (no module exists here).
class RecordingRealtimeGI : public RealtimeGIModuleInterface
{
public:
    bool HasGIDebugVisualisation() override { return false; }
    void DrawGIDebugVisualisation(Camera&) override {}
    void OnSceneLoaded(int32_t scene, int32_t loadMode) override { log.push_back("loaded " + std::to_string(scene) + " " + std::to_string(loadMode)); }
    void UpdateSystems(int32_t scene, bool additive, const char* path) override
    {
        log.push_back("update " + std::to_string(scene) + (additive ? " additive" : " rebuild") + " '" + path + "'");
    }
    bool HasHDROutput() override { return hdr; }
    std::vector<std::string> log;
    bool hdr = false;
};

int32_t s_ColorSpace = kGammaColorSpace;
}

// Every load mode reaches the realtime GI module after the merge; an unload of a scene with a
// range in the GI mapping rebuilds its systems (one without a range does not); the realtime decode
// range follows the module's output format and the exponent the player's colour space.
TEST(LightmapSettings, TheRealtimeGIModuleHearsLoadsAndUnloadsAndSetsTheRealtimeDecode)
{
    SetActiveColorSpaceProvider([] { return int(s_ColorSpace); });
    struct DecodeCase
    {
        bool module, hdr;
        int32_t colorSpace;
        float range, exponent;
    };
    for (const DecodeCase& c : {DecodeCase{false, false, kGammaColorSpace, 5.0f, 0.45454547f}, DecodeCase{true, false, kLinearColorSpace, 5.0f, 1.0f},
             DecodeCase{true, true, kGammaColorSpace, 1.0f, 0.45454547f}, DecodeCase{false, true, kLinearColorSpace, 5.0f, 1.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.module << c.hdr << c.colorSpace);
        RecordingRealtimeGI gi;
        gi.hdr = c.hdr;
        SetRealtimeGIModule(c.module ? &gi : nullptr);
        s_ColorSpace = c.colorSpace;
        EXPECT_EQ(c.module && c.hdr, RealtimeGIHasHDROutput());
        const Vector4f decode = GetRealtimeLightmapDecodeValues();
        EXPECT_EQ(c.range, decode.x);
        EXPECT_EQ(c.exponent, decode.y);
        EXPECT_EQ(0.0f, decode.z);
        EXPECT_EQ(0.0f, decode.w);
        SetRealtimeGIModule(nullptr);
    }
    s_ColorSpace = kGammaColorSpace;

    RecordingRealtimeGI gi;
    SetRealtimeGIModule(&gi);
    {
        MergeScene scene;
        EnlightenSceneMapping& mapping = scene.current.GetEnlightenSceneMapping();
        EnlightenRendererInformation renderer = {};
        renderer.renderer.SetInstanceID(scene.renderers[0]->GetInstanceID());
        mapping.m_Renderers.push_back(renderer);
        mapping.m_Systems.push_back(EnlightenSystemInformation{0, 1, 0, 0, 0, Hash128(), Hash128()});
        mapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation{128, Hash128(), 0});
        mapping.RebuildRendererLookup();
        mapping.ResetSceneRanges(1);
        scene.current.OnSceneLoaded(2, scene.loadedIDs, 1);
        scene.current.OnSceneLoaded(3, scene.loadedIDs, 5);
        OnLightmapSettingsSceneUnloaded(9);
        OnLightmapSettingsSceneUnloaded(1);
        scene.current.OnSceneLoaded(4, scene.loadedIDs, 0);
        EXPECT_EQ((std::vector<std::string>{"loaded 2 1", "loaded 3 5", "update 1 rebuild ''", "loaded 4 0"}), gi.log);
    }
    SetRealtimeGIModule(nullptr);
    SetActiveColorSpaceProvider(nullptr);
}

// The first lightmap's decode values take its format and, in a linear player only, its colour
// space; no lightmaps or a texture that does not resolve give the defaults.
TEST(LightmapSettings, TheFirstLightmapInfoDecodesItsTexture)
{
    SetActiveColorSpaceProvider([] { return int(s_ColorSpace); });
    EnsureEngineClassesNumbered();
    Texture2D* texture = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    Object::AssignInstanceID(texture);
    texture->Reset();
    texture->SetStoredLightmapFormat(2);
    struct Case
    {
        int32_t lightmapID;
        int32_t textureColorSpace;
        int32_t playerColorSpace;
        int32_t format;
        bool linear;
    };
    const Case cases[] = {
        {0, 1, kLinearColorSpace, 0, false},
        {texture->GetInstanceID(), 1, kLinearColorSpace, 2, true},
        {texture->GetInstanceID(), 0, kLinearColorSpace, 2, false},
        {texture->GetInstanceID(), 1, kGammaColorSpace, 2, false},
        {987654, 1, kLinearColorSpace, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lightmapID << " " << c.textureColorSpace << " " << c.playerColorSpace);
        LightmapSettings settings(kMemBaseObject);
        if (c.lightmapID != 0)
            settings.SetLightmaps(Lightmaps(1, c.lightmapID));
        texture->SetStoredColorSpace(c.textureColorSpace);
        s_ColorSpace = c.playerColorSpace;
        float expected[4];
        ComputeHDRDecodeValues(c.format, c.linear, expected);
        const Vector4f info = settings.GetFirstLightmapInfo();
        EXPECT_EQ(Vector4f(expected[0], expected[1], expected[2], expected[3]), info);
    }
    s_ColorSpace = kGammaColorSpace;
    SetActiveColorSpaceProvider(nullptr);
    texture->CleanupBeforeDestroy();
    DeleteObject(texture);

    // The legacy lighting mode is the scripts' alone; a held record is copied before it changes.
    LightmapSettings settings(kMemBaseObject);
    SharedLightmapSettingsData* held = settings.AcquireLightingData();
    const int32_t before = settings.GetLegacyLightingMode();
    settings.SetLegacyLightingMode(before + 1);
    EXPECT_EQ(before + 1, settings.GetLegacyLightingMode());
    EXPECT_EQ(before, held->m_Mode);
    held->Release();
}

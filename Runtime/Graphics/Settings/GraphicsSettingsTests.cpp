/*
 * Checks the graphics settings without a graphics device: construction values, record lookup, the
 * stored form, the light flags, platform defines, pipeline cleanup and the script reset. The
 * fixture installs a recording provider before a test and puts the previous one back afterwards,
 * so calls that would reach lights or the managed pipeline become counters. Tests either go
 * through the setters, which may notify, or write members directly, which does not, and compare
 * the counters to tell the two apart. Stored data is written to bytes and read back by stream or
 * by type tree.
 */
#include "Runtime/Graphics/GraphicsSettings.h"

#include "Runtime/Settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The provider's lambdas capture nothing, so what they count or return has to live at namespace
// scope. SetUp zeroes it, or one test's count would leak into the next.
int s_Cleanups = 0;
int s_LightRefreshes = 0;
int32_t s_PipelineMaterial = 0;

// Filled by position: pipeline cleanup, the pipeline's sprite material id, light refresh. The
// order has to follow the fields of the provider struct.
const GraphicsSettingsProvider kRecordingProvider = {
    [] { ++s_Cleanups; },
    [] { return s_PipelineMaterial; },
    [] { ++s_LightRefreshes; },
};

class GraphicsSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        s_Cleanups = 0;
        s_LightRefreshes = 0;
        s_PipelineMaterial = 0;
        // The previous provider has to be fetched before the recording one replaces it, or
        // TearDown would have nothing to restore.
        saved = GetGraphicsSettingsProvider();
        SetGraphicsSettingsProvider(&kRecordingProvider);
    }
    void TearDown() override { SetGraphicsSettingsProvider(&saved); }
    GraphicsSettings settings{kMemDefault};
    GraphicsSettingsProvider saved = {};
};

// Visits the direct children of the root only, in stored order, so the index of a name is the
// position of its field.
std::vector<std::string> RootChildNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = TypeTreeFirstChild(tree.Root()); !child.IsNull(); child = TypeTreeNextSibling(child))
        names.push_back(TypeTreeFieldName(child));
    return names;
}

// The current layout with the light flags stored as true, under a stored class version of choice.
struct LightFlagsLayout
{
    GraphicsSettings* settings;
    int version;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        settings->VirtualTransfer(transfer);
        // VirtualTransfer has already set version 12 by way of TransferLayout. Setting the version
        // afterwards is what makes the chosen one stick; before the call it would be overwritten.
        transfer.SetVersion(version);
    }
};
}

TEST_F(GraphicsSettingsTest, ConstructionValues)
{
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        EXPECT_EQ(1, settings.GetBuiltinShaderSettings(type).m_Mode);
        EXPECT_TRUE(settings.GetBuiltinShaderSettings(type).m_Shader.IsNull());
    }
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), settings.m_TransparencySortAxis);
    EXPECT_FALSE(settings.GetTierSettings(2).useHDR);
    EXPECT_FALSE(settings.GetLightsUseLinearIntensity());
    EXPECT_TRUE(settings.GetDefaultSpriteMaterial(false).IsNull());
}

TEST_F(GraphicsSettingsTest, BuiltinShaderRecordsFollowTypeNumbersNotTheStoredOrder)
{
    // The mode encodes the type number, so a mode read back tells which record it came from: 13 is
    // type 3.
    for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
        settings.GetBuiltinShaderSettings(type).m_Mode = 10 + type;
    struct Case
    {
        int32_t type;
        int32_t mode;
    };
    // Types outside 0 to 7 fall back to record 0. So 8, 255 and -1 all give mode 10, while 2, 3
    // and 7 give their own 12, 13 and 17.
    const Case cases[] = {{8, 10}, {255, 10}, {-1, 10}, {2, 12}, {3, 13}, {7, 17}};
    for (const Case& c : cases)
        EXPECT_EQ(c.mode, settings.GetBuiltinShaderSettings(c.type).m_Mode) << c.type;

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    const std::vector<std::string> names = RootChildNames(tree);
    // Eight shader records, six single fields and lists, three tiers, the platform defines and two
    // light flags make 20, which puts the last flag at index 19.
    ASSERT_EQ(20u, names.size());
    EXPECT_EQ("m_ScreenSpaceShadows", names[2]);
    EXPECT_EQ("m_LegacyDeferred", names[3]);
    EXPECT_EQ("m_LightsUseColorTemperature", names[19]);
    EXPECT_EQ(12, tree.GetNode(tree.Root()).m_Version);
    // The streamed form: "m_ScreenSpaceShadows" (type 3) is the third record; each is the mode
    // and the reference (file id and 64-bit path id).
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);
    // A record takes 4 + 4 + 8 = 16 bytes. The third starts at offset 32 and holds type 3's mode
    // 13; the fourth starts at 48 and holds type 2's 12. Storing by type number would swap the
    // two.
    EXPECT_EQ(13, ReadAt<int32_t>(bytes, 2 * 16));
    EXPECT_EQ(12, ReadAt<int32_t>(bytes, 3 * 16));
}

TEST_F(GraphicsSettingsTest, StoredFormRoundTripsInEveryReadKind)
{
    // The values set here differ from the defaults, so a field that is skipped on reading shows up
    // as a difference in the bytes.
    settings.GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode = 0;
    settings.m_TransparencySortMode = 3;
    settings.m_TransparencySortAxis = Vector3f(1.0f, 2.0f, 3.0f);
    settings.GetTierSettings(1).renderingPath = 3;
    settings.GetTierSettings(1).useHDR = true;
    settings.GetTierSettings(2).realtimeGICPUUsage = 50;
    PlatformShaderDefines defines;
    defines.shaderPlatform = 14;
    // Uses the highest and the lowest bit, so a word that is shortened or loses its top bit does
    // not survive the comparison.
    defines.defines[0] = 0x80000001u;
    defines.defines[2] = 0x10u;
    settings.m_ShaderDefinesPerShaderCompiler.push_back(defines);
    settings.m_LightsUseColorTemperature = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(settings);

    GraphicsSettings streamed(kMemDefault);
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(streamed, bytes));
    EXPECT_EQ(bytes, WriteWithStreamTransfer(streamed));
    // Checked before the type tree read below, which goes through the same setters. Colour
    // temperature goes from false to true and counts once; linear intensity stays false and counts
    // nothing.
    EXPECT_EQ(1, s_LightRefreshes) << "one flag changed";

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(settings, tree, 0);
    GraphicsSettings typed(kMemDefault);
    ReadWithTypeTree(typed, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(typed));
    ASSERT_EQ(1u, typed.m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(0x10u, typed.m_ShaderDefinesPerShaderCompiler[0].defines[2]);
}

TEST_F(GraphicsSettingsTest, OldDataNeverTurnsTheLightFlagsOn)
{
    struct Case
    {
        int version;
        bool kept;
    };
    // The cases sit on both sides of the limit: 10 is the last version whose flags are dropped, 11
    // the first whose flags are kept. The stored flags are true in all three.
    for (const Case& c : {Case{10, false}, Case{11, true}, Case{12, true}})
    {
        GraphicsSettings source(kMemDefault);
        source.m_LightsUseLinearIntensity = true;
        source.m_LightsUseColorTemperature = true;
        LightFlagsLayout layout{&source, c.version};
        TypeTree tree(kMemTypeTree);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "GraphicsSettings", tree);
        GraphicsSettings reader(kMemDefault);
        ReadWithTypeTree(reader, tree, bytes);
        EXPECT_EQ(c.kept, reader.GetLightsUseLinearIntensity()) << c.version;
        EXPECT_EQ(c.kept, reader.GetLightsUseColorTemperature()) << c.version;
    }
}

TEST_F(GraphicsSettingsTest, LightFlagSettersRefreshLightsOnlyOnChange)
{
    // Both flags start as false, so this first call changes nothing. Of the three calls that
    // follow, two change a flag and the repeated one does not, which gives 2.
    settings.SetLightsUseLinearIntensity(false);
    EXPECT_EQ(0, s_LightRefreshes);
    settings.SetLightsUseLinearIntensity(true);
    settings.SetLightsUseColorTemperature(true);
    settings.SetLightsUseColorTemperature(true);
    EXPECT_EQ(2, s_LightRefreshes);
}

TEST_F(GraphicsSettingsTest, PlatformDefinesComeFromTheFirstMatchingEntry)
{
    // Before a platform has been selected, a define reads as absent.
    EXPECT_FALSE(settings.HasShaderDefine(0, 0));
    PlatformShaderDefines first;
    first.shaderPlatform = 14;
    first.defines[1] = 1u << 5;
    // Both entries name platform 14 and differ only in the bit, 5 against 6, so the result shows
    // which entry was taken.
    PlatformShaderDefines second = first;
    second.defines[1] = 1u << 6;
    settings.m_ShaderDefinesPerShaderCompiler.push_back(first);
    settings.m_ShaderDefinesPerShaderCompiler.push_back(second);
    settings.SelectPlatformShaderDefinesFor(9);
    for (int define = 0; define < 32; ++define)
        EXPECT_FALSE(settings.HasShaderDefine(1, define)) << "no entry for the running platform";
    settings.SelectPlatformShaderDefinesFor(14);
    EXPECT_TRUE(settings.HasShaderDefine(1, 5));
    EXPECT_TRUE(settings.HasShaderDefine(1, 37)) << "define mod 32";
    // Bit 6 is set only in the second entry. Finding it here would mean that the entries were
    // merged or that the last one won.
    EXPECT_FALSE(settings.HasShaderDefine(1, 6));
    EXPECT_FALSE(settings.HasShaderDefine(0, 5));
}

TEST_F(GraphicsSettingsTest, PipelineCleanupRunsWhileALiveAssetIsReplacedEvenByItself)
{
    // The object has to be alive, because cleanup depends on whether the current reference still
    // finds its asset. The test needs nothing from it but its instance id.
    Object* asset = ProduceObject(&kTypeRecordObject, &kTypeRecordGraphicsSettings, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, asset);
    const int32_t id = asset->GetInstanceID();
    settings.SetCustomRenderPipeline(id);
    EXPECT_EQ(0, s_Cleanups) << "no asset was current";
    // Setting the same id again still cleans up, because the test is whether a live asset was
    // current, not whether the value changes.
    settings.SetCustomRenderPipeline(id);
    EXPECT_EQ(1, s_Cleanups);
    settings.SetCustomRenderPipeline(0);
    EXPECT_EQ(2, s_Cleanups);
    EXPECT_TRUE(settings.GetCustomRenderPipeline().IsNull());
    settings.SetCustomRenderPipeline(0);
    EXPECT_EQ(2, s_Cleanups);
    DeleteObject(asset);
    // An asset that no longer exists is not cleaned up.
    settings.m_CustomRenderPipeline = PPtr<MonoBehaviour>(id);
    // The id was written straight into the member after its object had been deleted. It is not
    // null but finds nothing, so the count stays at 2.
    settings.SetCustomRenderPipeline(0);
    EXPECT_EQ(2, s_Cleanups);
    // A direct call does not look at the current asset at all and takes the count from 2 to 3.
    CleanupManagedRenderPipeline();
    EXPECT_EQ(3, s_Cleanups);
}

TEST_F(GraphicsSettingsTest, DefaultSpriteMaterialPrefersThePipelines)
{
    // The ids in this test need no objects behind them, since only the instance id of the returned
    // reference is compared.
    settings.m_SpritesDefaultMaterial = PPtr<Material>(42);
    EXPECT_EQ(42, settings.GetDefaultSpriteMaterial(false).GetInstanceID());
    // With true, the settings' own material 42 is not used as a substitute, so without a pipeline
    // material the result is null.
    EXPECT_TRUE(settings.GetDefaultSpriteMaterial(true).IsNull());
    s_PipelineMaterial = 7;
    EXPECT_EQ(7, settings.GetDefaultSpriteMaterial(false).GetInstanceID());
}

TEST_F(GraphicsSettingsTest, ScriptResetKeepsShadersAlwaysIncludedListMaterialPipelineAndDefines)
{
    settings.GetBuiltinShaderSettings(3).m_Mode = 0;
    settings.GetBuiltinShaderSettings(3).m_Shader = PPtr<Shader>(5);
    settings.m_AlwaysIncludedShaders.push_back(PPtr<Shader>(6));
    settings.m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(7));
    settings.m_SpritesDefaultMaterial = PPtr<Material>(8);
    settings.m_ShaderDefinesPerShaderCompiler.push_back(PlatformShaderDefines());
    settings.GetTierSettings(0).hdrMode = 2;
    settings.m_TransparencySortMode = 2;
    settings.m_LightsUseLinearIntensity = true;
    settings.ScriptReset();
    EXPECT_EQ(1, settings.GetBuiltinShaderSettings(3).m_Mode);
    // Within one record the reset splits the fields: the mode goes back to 1 while the shader
    // reference keeps id 5.
    EXPECT_EQ(5, settings.GetBuiltinShaderSettings(3).m_Shader.GetInstanceID());
    EXPECT_EQ(1u, settings.m_AlwaysIncludedShaders.size());
    // The two shader lists are treated differently: the preloaded collections are emptied, the
    // always included shaders stay.
    EXPECT_TRUE(settings.m_PreloadedShaders.empty());
    EXPECT_EQ(8, settings.m_SpritesDefaultMaterial.GetInstanceID());
    EXPECT_EQ(1u, settings.m_ShaderDefinesPerShaderCompiler.size());
    EXPECT_EQ(0, settings.GetTierSettings(0).hdrMode);
    EXPECT_EQ(0, settings.m_TransparencySortMode);
    EXPECT_FALSE(settings.GetLightsUseLinearIntensity());
}

TEST_F(GraphicsSettingsTest, ResetWritesEveryDefaultAndNotifiesNothingThenLoadingChangesNothing)
{
    for (int32_t type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        // Neither 0 nor 2 is the default 1, so no record can pass the check after the reset
        // without having been written.
        settings.GetBuiltinShaderSettings(type).m_Mode = type == 6 ? 0 : 2;
        settings.GetBuiltinShaderSettings(type).m_Shader = PPtr<Shader>(100 + type);
    }
    for (int32_t i = 0; i < 3; ++i)
        settings.m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(20 + i));
    // Taken before the reset, to show that the list is emptied without giving up its memory.
    const size_t preloadedCapacity = settings.m_PreloadedShaders.capacity();
    settings.m_CustomRenderPipeline = PPtr<MonoBehaviour>(33);
    settings.m_TransparencySortMode = 3;
    settings.m_TransparencySortAxis = Vector3f(1, 2, 3);
    for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        TierGraphicsSettings& record = settings.GetTierSettings(tier);
        // Filled by position, with no field at its default, so a field that the reset forgets is
        // noticed.
        record = TierGraphicsSettings{1, 2, 3, true, true, true, true};
    }
    settings.m_LightsUseLinearIntensity = true;
    settings.m_LightsUseColorTemperature = true;

    settings.ScriptReset();
    for (int32_t type = 0; type < kBuiltinShaderTypeCount; ++type)
    {
        EXPECT_EQ(1, settings.GetBuiltinShaderSettings(type).m_Mode) << type;
        EXPECT_EQ(100 + type, settings.GetBuiltinShaderSettings(type).m_Shader.GetInstanceID()) << type;
    }
    EXPECT_EQ(0u, settings.m_PreloadedShaders.size());
    EXPECT_EQ(preloadedCapacity, settings.m_PreloadedShaders.capacity()) << "the list keeps its storage";
    EXPECT_EQ(33, settings.GetCustomRenderPipeline().GetInstanceID());
    EXPECT_EQ(0, settings.m_TransparencySortMode);
    EXPECT_EQ(Vector3f(0, 0, 1), settings.m_TransparencySortAxis);
    for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
    {
        const TierGraphicsSettings& record = settings.GetTierSettings(tier);
        EXPECT_EQ(0, record.renderingPath) << tier;
        EXPECT_EQ(0, record.hdrMode) << tier;
        EXPECT_EQ(0, record.realtimeGICPUUsage) << tier;
        EXPECT_FALSE(record.useCascadedShadowMaps || record.prefer32BitShadowMaps || record.enableLPPV || record.useHDR) << tier;
    }
    EXPECT_FALSE(settings.GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings.GetLightsUseColorTemperature());
    // The light flags are written, not set: no light is refreshed, no pipeline cleaned up.
    EXPECT_EQ(0, s_LightRefreshes);
    EXPECT_EQ(0, s_Cleanups);

    // A value other than the default is needed here: if OnLoaded reset the settings once more, 2
    // would become 0.
    settings.m_TransparencySortMode = 2;
    settings.OnLoaded();
    EXPECT_EQ(2, settings.m_TransparencySortMode);
    EXPECT_EQ(0, s_LightRefreshes);
}

TEST_F(GraphicsSettingsTest, WarmUpSkipsMissingCollectionsAndCountsEntries)
{
    settings.m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>());
    // This id is not null but is expected to find no collection, so it passes the null test and is
    // skipped at the lookup. Both entries still count in the result of 2.
    settings.m_PreloadedShaders.push_back(PPtr<ShaderVariantCollection>(0x7ffffff0));
    EXPECT_EQ(2, settings.WarmUpPreloadedShaders());
}

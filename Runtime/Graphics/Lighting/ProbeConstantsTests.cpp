/*
 * Checks the recording of probe SH constants and the lookup of light probe proxy volumes. The
 * constants are read back from the current built-in block, the keywords and a recording fake,
 * which shows both the values and the order of flush and reserve. The lookup tests cover table
 * bounds, device support and the choice between a renderer's own object and its override. They
 * replace process-wide settings and queries, which outlive a test, so each puts them back at its
 * end.
 */
#include "Runtime/Graphics/Lighting/ProbeConstants.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Fake batch renderer that keeps flush and reserve calls as text and the ids of appended values.
// The values themselves are dropped, since the tests read them from the built-in block.
class RecordingBatch : public PerObjectValueRecorder
{
public:
    RecordingBatch() : sheet(kMemTempAlloc) {}
    bool HasPendingObjects() const override { return pending; }
    void Flush() override
    {
        log.push_back("flush");
        pending = false;
    }
    void ReservePerObjectValues(int32_t count) override { log.push_back("reserve " + std::to_string(count)); }
    void AppendPerObjectVector(int32_t nameID, const Vector4f&) override { ids.push_back(nameID); }
    void AppendPerObjectMatrix(int32_t nameID, const Matrix4x4f&) override { ids.push_back(nameID); }
    PropertySheet& GetPropertySheet() override { return sheet; }

    bool pending = false;
    std::vector<std::string> log;
    std::vector<int32_t> ids;
    PropertySheet sheet;
};

TEST(ProbeConstants, ResetLeavesNoAmbientSHAndTheKeywordOff)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    // Non-zero vectors, and the keyword enabled below, give the reset something to clear whatever
    // earlier tests left behind.
    for (int i = 0; i < 7; ++i)
        values.vectors[kShaderVecSHAr + i] = Vector4f(1, 2, 3, 4);
    ShaderPassContext state;
    state.keywords.Enable(kKeywordLightProbeSH);
    RecordingBatch batch;
    // ProbeState gives changeCount no initial value, so the 0 checked below comes from the reset.
    ProbeState probes;
    ResetProbeState(probes, &batch, &state, nullptr);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLightProbeSH));
    EXPECT_EQ(0, probes.changeCount);
    for (int i = 0; i < 7; ++i)
    {
        const Vector4f& v = values.vectors[kShaderVecSHAr + i];
        // Absolute values keep components of opposite sign from cancelling out, so the sum is 0
        // only when all four are.
        EXPECT_EQ(0.0f, std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) + std::fabs(v.w));
    }
    EXPECT_TRUE(batch.ids.empty());
}

TEST(ProbeConstants, RecordingFlushesOnlyPendingDrawsAndAppendsTheSevenVectors)
{
    SphericalHarmonicsL2 probe;
    probe.Clear();
    probe.AddAmbientLight(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    ShaderPassContext state;
    struct Case
    {
        bool pending;
        bool enable;
        std::vector<std::string> log;
    };
    // Without pending draws only the reservation is logged; with them the flush has to come first.
    // Both cases share one state, so the second also shows that the keyword is turned off after
    // the first turned it on.
    const Case cases[] = {
        {false, true, {"reserve 7"}},
        {true, false, {"flush", "reserve 7"}},
    };
    for (const Case& c : cases)
    {
        RecordingBatch batch;
        batch.pending = c.pending;
        FlushAndRecordProbeConstants(batch, state, probe, c.enable);
        EXPECT_EQ(c.log, batch.log);
        EXPECT_EQ(c.enable, state.keywords.IsEnabled(kKeywordLightProbeSH));
        ASSERT_EQ(7u, batch.ids.size());
        // The ids run from 0x40000043 to 0x40000049. Being written as numbers, they catch a shift
        // of the block's indices that a comparison by name would miss.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(int32_t(0x40000043 + i), batch.ids[size_t(i)]);
    }
    Vector4f expected[7];
    probe.GetShaderConstants(expected);
    // The block was last written by the case with enable false, so this also shows that the
    // vectors are written with the keyword off.
    EXPECT_EQ(expected[0].w, GetCurrentBuiltinShaderParamValues().vectors[kShaderVecSHAr].w);
}

TEST(ProbeConstants, OddNegativeScaleSignIsRestoredToOne)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    SetOddNegativeScaleSign(values, true);
    EXPECT_EQ(-1.0f, values.vectors[kShaderVecWorldTransformParams].w);
    // Also leaves the shared block at the unmirrored sign for later tests.
    SetOddNegativeScaleSign(values, false);
    EXPECT_EQ(1.0f, values.vectors[kShaderVecWorldTransformParams].w);
}

// An index outside the table (a stale or damaged slot number) gets the default record rather
// than a read past the table.
TEST(ProbeVolumeLookup, IndicesOutsideTheTableGiveTheDefaultRecord)
{
    // The empty initialiser sets useDefault to 0 in both slots, which tells a copied slot from the
    // default record, where it is 1.
    ProbeVolumeData slots[2] = {};
    slots[0].volumeTexture = 41;
    slots[1].volumeTexture = 42;
    const ProbeVolumeTable table = {slots, 2};
    struct Case
    {
        int32_t index;
        uint32_t texture;
        bool isDefault;
    };
    ProbeVolumeData standard;
    GetDefaultProbeVolumeData(standard);
    // -1 and 2 lie just outside the two slots, 0 and 1 are the valid ends, and 32767 is the
    // largest index FindProbeVolumeIndex can return. The default texture id is taken from the
    // default record, since it depends on the device.
    const Case cases[] = {{-1, standard.volumeTexture, true}, {0, 41, false}, {1, 42, false}, {2, standard.volumeTexture, true},
        {-7, standard.volumeTexture, true}, {32767, standard.volumeTexture, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        ProbeVolumeData out = {};
        GetProbeVolumeData(table, c.index, out);
        EXPECT_EQ(c.texture, out.volumeTexture);
        EXPECT_EQ(c.isDefault ? 1 : 0, out.useDefault);
        if (c.isDefault)
        {
            EXPECT_EQ(1.0f, out.parameter);
            EXPECT_EQ(0.0f, out.center.y);
            EXPECT_TRUE(std::isinf(out.extents.x) && out.extents.x > 0.0f);
            // The last diagonal element of the identity matrix; the zeroed record passed in would
            // still hold 0 here.
            EXPECT_EQ(1.0f, out.worldToObject.m_Data[15]);
        }
    }
    ProbeVolumeData out = {};
    // Index 0 is not negative, so here the null table has to lead to the default record.
    GetProbeVolumeData(ProbeVolumeTable{nullptr, 0}, 0, out);
    EXPECT_EQ(1, out.useDefault);
}

TEST(ProbeVolumeLookup, DeviceKindsAndCapabilities)
{
    // A copy, so the flags changed below do not affect the real capabilities.
    GraphicsCaps caps = GetGraphicsCaps();
    caps.has3DTextures = true;
    caps.hasHalfFloatTextureFiltering = true;
    // Half-float filtering alone is enough for support, and with this flag off, switching off the
    // half-float one further down leaves no filtering at all.
    caps.hasFloatTextureFiltering = false;
    for (int32_t kind : {2, 13, 14, 16, 17, 18, 21, 23})
        EXPECT_TRUE(IsLightProbeProxyVolumeSupported(kind, caps)) << kind;
    for (int32_t kind : {4, 8, 11, 0, 22})
        EXPECT_FALSE(IsLightProbeProxyVolumeSupported(kind, caps)) << kind;
    caps.has3DTextures = false;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported(17, caps));
    caps.has3DTextures = true;
    caps.hasHalfFloatTextureFiltering = false;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported(17, caps));

    // Starts as true, so a false afterwards must have been written by the call.
    FrameLightingState state = {true};
    LightmapSettings* previous = GetLightmapSettings();
    // Without lightmap settings there are no probes, which decides the result whatever device the
    // test runs on.
    SetLightmapSettings(nullptr);
    UpdateProbeVolumeUsage(state);
    EXPECT_FALSE(state.proxyVolumesEnabled) << "no probes";
    SetLightmapSettings(previous);
}

const GameObject* s_VolumeOwner = nullptr;
// The queries hold plain function pointers, so the owner has to be a static. Only that object has
// a volume, at index 5.
int32_t VolumeOnOwner(const GameObject& gameObject)
{
    return &gameObject == s_VolumeOwner ? 5 : -1;
}

TEST(ProbeVolumeLookup, RendererIndexFromItsOwnObjectOrItsOverride)
{
    TestRendererType();
    SceneObjects objects;
    TestRenderer* renderer = MakeTestRenderer(objects, "lit", false);
    GameObject* volumeObject = objects.MakeGameObject("volume");
    const ProbeVolumeQueries queries = {VolumeOnOwner, nullptr};
    // Only the pointer is kept, so the queries must be uninstalled before this local goes out of
    // scope; the null call at the end does that.
    SetProbeVolumeQueries(&queries);

    FrameLightingState enabled = {true};
    FrameLightingState disabled = {false};
    renderer->SetLightProbeUsage(2);
    s_VolumeOwner = nullptr;
    EXPECT_EQ(-1, FindProbeVolumeIndex(enabled, *renderer)) << "usage 2 without any volume";
    renderer->SetLightProbeVolumeOverride(volumeObject->GetInstanceID());
    // The renderer's own object has no volume, so the lookup has to go on to the override.
    s_VolumeOwner = volumeObject;
    EXPECT_EQ(5, FindProbeVolumeIndex(enabled, *renderer));
    EXPECT_EQ(-1, FindProbeVolumeIndex(disabled, *renderer)) << "proxy volumes off for the frame";
    // The override is still set but has no volume any more, so the 5 can only come from the
    // renderer's own object.
    s_VolumeOwner = renderer->GetGameObjectPtr();
    EXPECT_EQ(5, FindProbeVolumeIndex(enabled, *renderer)) << "the renderer's own object";
    // The volume is still there; the usage alone now rules it out.
    renderer->SetLightProbeUsage(1);
    EXPECT_EQ(-1, FindProbeVolumeIndex(enabled, *renderer));
    SetProbeVolumeQueries(nullptr);
    s_VolumeOwner = nullptr;
}
}

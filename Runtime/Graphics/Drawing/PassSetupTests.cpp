// Pass set-up: the LOD fade vector, keywords and recording, the soft-vegetation check, replacement
// subshader choice over built shaders, the camera's shadow cache and the device world matrix.
#include "Runtime/Graphics/Drawing/PassSetup.h"

#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

namespace
{
// Checks the pass set-up functions on small hand-made inputs. The fade tests feed values through a
// fake batch renderer that counts flushes and keeps what was appended, then compare that with the
// built-in values. The cache test goes through the free functions from creation to destruction.
// The shader tests build shaders in a library and share a fixture that swaps in a test device and
// puts the earlier devices back.
class RecordingBatchRenderer : public LODFadeBatchRenderer
{
public:
    bool IsDirectMode() const override { return direct; }
    bool HasPendingObjects() const override { return pending; }
    // Clears the pending mark, so a further flush is counted only after a test sets the mark
    // again.
    void Flush() override
    {
        ++flushes;
        pending = false;
    }
    // Keeps only x, the fade's magnitude, so -0.5 and 0.5 both show up as 0.5.
    void AppendPerObjectVector(int32_t, const Vector4f& value) override { appended.push_back(value.x); }

    bool direct = false;
    bool pending = false;
    int flushes = 0;
    std::vector<float> appended;
};

TEST(PassSetupLODFade, VectorQuantisesToSixteenths)
{
    // Pairs of fade and expected step. The sign drops out, and 0.99 and 1.0 meet at 15 / 16: the
    // first because 15.84 rounds down, the second because 16 is capped.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.53f, 0.5f}, {-0.53f, 0.5f}, {1.0f, 15.0f / 16.0f}, {0.99f, 15.0f / 16.0f}};
    for (const auto& c : cases)
    {
        const Vector4f v = MakeLODFadeVector(c.first);
        EXPECT_FLOAT_EQ(v.x, std::fabs(c.first));
        EXPECT_FLOAT_EQ(v.y, c.second) << c.first;
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(PassSetupLODFade, KeywordsFollowModeAndSign)
{
    ShaderPassState state;
    // Mode 7 stands for the values outside -1 and 1, which have to leave both keywords off.
    const std::tuple<int32_t, bool, bool> modes[] = {{-1, true, false}, {1, false, true}, {0, false, false}, {7, false, false}};
    for (const auto& [mode, percentage, crossfade] : modes)
    {
        // Both keywords start enabled, so each row also shows that the unwanted one is switched
        // off and not merely left alone.
        state.keywords.Enable(kKeywordLodFadePercentage);
        state.keywords.Enable(kKeywordLodFadeCrossfade);
        SetLODFadeKeywords(state, mode);
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordLodFadePercentage), percentage) << mode;
        EXPECT_EQ(state.keywords.IsEnabled(kKeywordLodFadeCrossfade), crossfade) << mode;
    }
    BuiltinShaderParamValues builtins = {};
    SetLODFade(builtins, state, -0.25f);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLodFadePercentage));
    EXPECT_FLOAT_EQ(builtins.vectors[kShaderVecLODFade].x, 0.25f);
    EXPECT_EQ(builtins.dirty, 1);
    // Going from a negative to a positive fade has to swap the keywords, and the 0 that follows
    // has to clear the one still on.
    SetLODFade(builtins, state, 0.75f);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLodFadeCrossfade));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLodFadePercentage));
    SetLODFade(builtins, state, 0.0f);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLodFadeCrossfade));
}

TEST(PassSetupLODFade, RecordingSkipsValuesThatChangeNothing)
{
    RecordingBatchRenderer batch;
    BuiltinShaderParamValues builtins = {};
    LODFadeTracker tracker;
    ResetLODFade(tracker, &batch, &builtins);
    EXPECT_EQ(tracker.lastFade, 0.0f);
    // The reset left lastFade at 0, so recording another 0 appends nothing.
    RecordLODFade(tracker, 0.0f);
    EXPECT_TRUE(batch.appended.empty());
    batch.pending = true;
    // Leaving 0 is a change, so the pending objects are flushed once before 0.53 is appended.
    RecordLODFade(tracker, 0.53f);
    EXPECT_EQ(batch.flushes, 1);
    // The same sixteenth: nothing written.
    RecordLODFade(tracker, 0.51f);
    // The sign changes: written.
    RecordLODFade(tracker, -0.5f);
    // Differs from -0.5 by 0.0000005, which is inside the 1e-6 tolerance for negative fades, so it
    // is skipped. The 0.5 after it changes sign and is written.
    RecordLODFade(tracker, -0.5000005f);
    RecordLODFade(tracker, 0.5f);
    // Of the six fades recorded so far, three are written: 0.53, then -0.5 stored as its
    // magnitude, then 0.5.
    const std::vector<float> expected = {0.53f, 0.5f, 0.5f};
    EXPECT_EQ(batch.appended, expected);
    EXPECT_FLOAT_EQ(builtins.vectors[kShaderVecLODFade].x, 0.5f);

    // Direct mode writes every value into the built-ins only.
    batch.direct = true;
    // 0.51 shares a sixteenth with the last fade of 0.5 and would be skipped when batching. Direct
    // mode writes it all the same, while the appended list stays at three.
    RecordLODFade(tracker, 0.51f);
    EXPECT_EQ(batch.appended.size(), 3u);
    EXPECT_FLOAT_EQ(builtins.vectors[kShaderVecLODFade].x, 0.51f);
}

TEST(PassSetupShadowCache, FirstEntryOfALightStays)
{
    CameraShadowCache* cache = CreateCameraShadowCache();
    CameraShadowEntry first = {};
    first.data[0] = 1;
    CameraShadowEntry second = {};
    second.data[0] = 2;
    // Light 40 goes in before light 7, so the second light has to be inserted in front of the
    // first for lookups to work.
    AddCameraShadowEntry(*cache, first, 40);
    AddCameraShadowEntry(*cache, second, 40);
    AddCameraShadowEntry(*cache, second, 7);
    ASSERT_NE(FindCameraShadowEntry(*cache, 40), nullptr);
    EXPECT_EQ(FindCameraShadowEntry(*cache, 40)->data[0], 1u);
    EXPECT_EQ(FindCameraShadowEntry(*cache, 7)->data[0], 2u);
    // The search for 8 stops at the entry for 40, the first id not below it, and the id check
    // turns that into null.
    EXPECT_EQ(FindCameraShadowEntry(*cache, 8), nullptr);
    // Releasing empties the cache but keeps the object, so it can still be queried until it is
    // destroyed. The entries hold null textures, so nothing goes back to a pool.
    ReleaseCameraShadowCache(*cache);
    EXPECT_EQ(cache->GetCount(), 0u);
    EXPECT_EQ(FindCameraShadowEntry(*cache, 40), nullptr);
    DestroyCameraShadowCache(cache);
}

using PassSetupDeviceTest = DrawingTest;

TEST_F(PassSetupDeviceTest, WorldMatrixCarriesTheWinding)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = 3.0f;
    // The transform type has to reach the device twice: as the recorded type and as a winding call
    // whose argument starts with 1.
    SetDeviceWorldMatrix(&m, kTransformScaleOddNegative);
    ASSERT_EQ(device.worldTypes.size(), 1u);
    EXPECT_EQ(device.worldTypes[0], uint32_t(kTransformScaleOddNegative));
    EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 3.0f);
    EXPECT_EQ(device.CallsStartingWith("SetNegativeScaleWinding(1").size(), 1u);
}

class PassSetupShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both the thread's device and the backend device are replaced, so both are saved for
        // TearDown. They must be restored before the fixture's own device is destroyed.
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        SetThreadGfxDevice(m_SavedDevice);
        SetBackendGfxDevice(m_SavedBackend);
    }
    // Builds a subshader with one pass. Any nonzero passFlags adds the soft-vegetation requirement
    // as a pass tag; the number itself is not stored. A null renderType leaves the subshader
    // without that tag.
    static SerializedSubShader TaggedSubShader(const char* renderType, int32_t passFlags = 0)
    {
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(TestPass("P"));
        if (passFlags != 0)
            SetTestTag(subShader.m_Passes[0].m_State.m_Tags, "REQUIREOPTIONS", "SoftVegetation");
        if (renderType != nullptr)
            SetTestTag(subShader.m_Tags, "RenderType", renderType);
        return subShader;
    }
    static SerializedShader ShaderOf(const char* name, std::initializer_list<SerializedSubShader> subShaders)
    {
        SerializedShader shader;
        shader.m_Name = name;
        for (const SerializedSubShader& s : subShaders)
            shader.m_SubShaders.push_back(s);
        return shader;
    }

    ProgramTestDevice device;
    TestShaderLibrary library;

private:
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};

TEST_F(PassSetupShaderTest, ReplacementSubShaderByTheObjectsTagValue)
{
    Shader* opaque = library.Add(ShaderOf("Kavri/Opaque", {TaggedSubShader("Opaque")}));
    Shader* untagged = library.Add(ShaderOf("Kavri/Untagged", {TaggedSubShader(nullptr)}));
    // Opaque sits at index 1 on purpose of the checks below: a result of 1 can only come from
    // matching the tag, not from falling back to the first subshader.
    Shader* replacement = library.Add(ShaderOf("Kavri/Replacement", {TaggedSubShader("Transparent"), TaggedSubShader("Opaque")}));
    const int32_t renderType = GetOrCreateShaderTagID(EngineString("RenderType"));
    ASSERT_EQ(replacement->GetRuntimeShader()->GetSubShaderCount(), 2);

    // Without a replacement shader the tag is not looked at and the object's own selection comes
    // back.
    EXPECT_EQ(SelectReplacementSubShader(*opaque, ReplacementShader{nullptr, renderType}, nullptr), opaque->GetSelectedSubShaderIndex());
    EXPECT_EQ(SelectReplacementSubShader(*opaque, ReplacementShader{replacement, 0}, nullptr), 0);
    EXPECT_EQ(SelectReplacementSubShader(*opaque, ReplacementShader{replacement, renderType}, nullptr), 1);
    // No value for the tag: the object is not drawn.
    EXPECT_EQ(SelectReplacementSubShader(*untagged, ReplacementShader{replacement, renderType}, nullptr), -1);

    // The material's own override wins over the shader's value.
    Material* material = Material::CreateMaterial(opaque, 0);
    // The shader still says Opaque, which would give 1, so the expected 0 proves that the override
    // was used.
    material->SetOverrideTag(renderType, GetOrCreateShaderTagID(EngineString("Transparent")));
    EXPECT_EQ(SelectReplacementSubShader(*opaque, ReplacementShader{replacement, renderType}, material), 0);
    // No subshader of the replacement holds Cutout. The result is -1 and not the shader's own
    // Opaque, since the override replaces that value entirely.
    material->SetOverrideTag(renderType, GetOrCreateShaderTagID(EngineString("Cutout")));
    EXPECT_EQ(SelectReplacementSubShader(*opaque, ReplacementShader{replacement, renderType}, material), -1);
    DeleteObject(material);

    // A given tag value stands in for the object's, so even the untagged shader finds a match.
    // With 0, the next two checks fall back to the object's subshader.
    EXPECT_EQ(SelectReplacementSubShaderByTag(*untagged, replacement, renderType, GetOrCreateShaderTagID(EngineString("Opaque"))), 1);
    EXPECT_EQ(SelectReplacementSubShaderByTag(*opaque, replacement, renderType, 0), 1);
    EXPECT_EQ(SelectReplacementSubShaderByTag(*untagged, replacement, renderType, 0), -1);
}

TEST_F(PassSetupShaderTest, SoftVegetationPassesFollowTheQualityLevel)
{
    Shader* vegetation = library.Add(ShaderOf("Kavri/Vegetation", {TaggedSubShader("Opaque", 1)}));
    Shader* plain = library.Add(ShaderOf("Kavri/Plain", {TaggedSubShader("Opaque")}));
    // Makes sure the pass tag really became the flag; without it the check would allow the pass at
    // both settings.
    ASSERT_NE(vegetation->GetRuntimeShader()->GetSubShader(0).GetPass(0)->GetPassFlags() & kPassFlagSoftVegetation, 0);
    Material* withVegetation = Material::CreateMaterial(vegetation, 0);
    Material* withPlain = Material::CreateMaterial(plain, 0);
    EXPECT_TRUE(GetQualitySoftVegetation()) << "on while no quality settings are loaded";
    GameManager* saved = GetManagerByIndexOrNull(kManagerQualitySettings);
    QualitySettings settings{kMemDefault};
    // The settings object lives on the stack, so the saved manager has to be put back before this
    // test returns.
    SetManagerByIndex(kManagerQualitySettings, &settings);
    for (bool on : {true, false})
    {
        settings.SetSoftVegetation(on);
        EXPECT_EQ(GetQualitySoftVegetation(), on);
        EXPECT_EQ(IsPassAllowedBySoftVegetation(0, *withVegetation), on);
        // A pass without the requirement stays allowed at both settings.
        EXPECT_TRUE(IsPassAllowedBySoftVegetation(0, *withPlain));
    }
    SetManagerByIndex(kManagerQualitySettings, saved);
    DeleteObject(withVegetation);
    DeleteObject(withPlain);
}
}

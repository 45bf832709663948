// The render settings: the consistency rules as tables, the stored form with the strengths read
// from a scene's data and clamped, older layouts, and the active scene's settings as the default.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"

#include <gtest/gtest.h>

// Covers rounding down, rounding up, a tie, both bounds, an exact power, zero and a negative
// number.
TEST(RenderSettings, TheReflectionResolutionGoesToTheNearerPowerOfTwoInRange)
{
    // 192 lies 64 from both 128 and 256 and goes up. 8 is already a power of two but is raised to
    // 16. 5000 rounds to 4096 and is cut to 2048. 0 ends at 16, while -5, read as an unsigned
    // number, is very large and ends at 2048.
    const int32_t cases[][2] = {{200, 256}, {150, 128}, {192, 256}, {8, 16}, {5000, 2048}, {0, 16}, {128, 128}, {-5, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], ClampReflectionResolution(c[0])) << c[0];
}

// Calls CheckConsistency directly on fields set by hand, so the rules are tested apart from the
// loading and the setters.
TEST(RenderSettings, ConsistencyClampsTheStoredValues)
{
    struct Case
    {
        float fogDensity, halo, fogStart, fogEnd;
        int32_t bounces;
        float wantDensity, wantHalo, wantEnd;
        int32_t wantBounces;
    };
    // The opening row has an end only 0.005 above its start, which is moved to 50.01. The middle
    // row goes past the opposite limits and has a valid range. The last row has values in range
    // but an end below its start, which becomes 10.01.
    const Case cases[] = {
        {3.0f, -1.0f, 50.0f, 50.005f, 0, 1.0f, 0.0f, 50.01f, 1},
        {-0.5f, 2.0f, 0.0f, 300.0f, 9, 0.0f, 1.0f, 300.0f, 5},
        {0.25f, 0.75f, 10.0f, 5.0f, 3, 0.25f, 0.75f, 10.01f, 3},
    };
    for (const Case& c : cases)
    {
        RenderSettings settings;
        settings.m_FogDensity = c.fogDensity;
        settings.m_HaloStrength = c.halo;
        settings.m_LinearFogStart = c.fogStart;
        settings.m_LinearFogEnd = c.fogEnd;
        settings.m_ReflectionBounces = c.bounces;
        // Lies outside 0 to 1 on purpose, so that a clamp on the flare strength would show.
        settings.m_FlareStrength = 7.0f;
        settings.CheckConsistency();
        EXPECT_FLOAT_EQ(c.wantDensity, settings.m_FogDensity);
        EXPECT_FLOAT_EQ(c.wantHalo, settings.m_HaloStrength);
        // Compared with a tolerance because start + 0.01 is rounded in float.
        EXPECT_NEAR(c.wantEnd, settings.m_LinearFogEnd, 1e-4f);
        EXPECT_EQ(c.wantBounces, settings.m_ReflectionBounces);
        EXPECT_EQ(7.0f, settings.m_FlareStrength) << "only the halo strength is clamped";
    }
}

// A scene's stored settings read back with their halo and flare strengths; the loader's
// consistency step then clamps what a scene file holds out of range.
TEST(RenderSettings, TheStrengthsAreReadFromStoredDataAndClamped)
{
    // The halo strength is above its limit of 1. Writing does not clamp, so the bytes hold the 3
    // as it is.
    RenderSettings stored;
    stored.m_HaloStrength = 3.0f;
    stored.m_FlareStrength = 0.25f;
    stored.m_FlareFadeSpeed = 9.0f;
    stored.m_Fog = true;
    stored.m_FogDensity = 0.5f;
    // The last of the 27 coefficients, nine for each of three channels. Its arrival shows that the
    // probe is carried to its end.
    stored.m_AmbientProbe.sh[26] = 2.0f;
    stored.m_SkyboxMaterial = 0;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    // The same bytes are read by the plain stream and through a type tree. Only the tree reader
    // contains the branches for older versions, and data of the present version must pass it
    // without being changed by them.
    for (bool viaTree : {false, true})
    {
        SCOPED_TRACE(viaTree);
        RenderSettings read;
        if (viaTree)
        {
            TypeTree tree(kMemTempAlloc);
            {
                // The tree is built from the same Transfer that wrote the bytes, so both describe
                // one layout. The root node has to be opened before the fields and closed after
                // them.
                TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
                build.AddNode("Base", "RenderSettings", nullptr, 0);
                stored.VirtualTransfer(build);
                build.EndNode();
            }
            ReadWithTypeTree(read, tree, bytes);
        }
        else
            ReadWithStreamTransfer(read, bytes);
        // Still 3 after the read: the transfer does not clamp, only the call to CheckConsistency
        // further down does.
        EXPECT_FLOAT_EQ(3.0f, read.m_HaloStrength);
        EXPECT_FLOAT_EQ(0.25f, read.m_FlareStrength);
        EXPECT_FLOAT_EQ(9.0f, read.m_FlareFadeSpeed);
        EXPECT_TRUE(read.m_Fog);
        EXPECT_FLOAT_EQ(0.5f, read.m_FogDensity);
        EXPECT_FLOAT_EQ(2.0f, read.m_AmbientProbe.sh[26]);
        read.CheckConsistency();
        EXPECT_FLOAT_EQ(1.0f, read.m_HaloStrength);
        // The fade speed has no limit, so the consistency step keeps the 9.
        EXPECT_FLOAT_EQ(9.0f, read.m_FlareFadeSpeed);
    }
}

namespace
{
// The first layout: one ambient colour.
struct FirstRenderSettingsLayout
{
    // The member order here is the order of the stored bytes, given by Transfer below.
    ColorRGBAf ambient;
    float intensity;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Version 1 sends the data through every branch for older versions in
        // RenderSettings::Transfer. The colour carries the name that the branch for version 1
        // reads.
        transfer.SetVersion(1);
        transfer.Transfer(ambient, "m_AmbientLight");
        transfer.Transfer(intensity, "m_AmbientIntensity");
    }
};
}

// The single colour goes to all three slots with mode 3, and the step for version 6 then
// multiplies it by the intensity of 2. Red 0.2 becomes 0.4, blue 0.4 becomes 0.8 and alpha 1
// becomes 2. The numbers hold for a gamma project; a linear one would convert the intensity first.
TEST(RenderSettings, TheFirstLayoutLoadsAsFlatAmbientScaledByItsIntensity)
{
    FirstRenderSettingsLayout layout{ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 2.0f};
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "RenderSettings", tree);
    RenderSettings read;
    ReadWithTypeTree(read, tree, bytes);
    EXPECT_EQ(3, read.m_AmbientMode);
    // All three slots are checked, because the flat colour must have reached each of them and been
    // scaled once.
    for (const ColorRGBAf* color : {&read.m_AmbientSkyColor, &read.m_AmbientEquatorColor, &read.m_AmbientGroundColor})
    {
        EXPECT_FLOAT_EQ(0.4f, color->r);
        EXPECT_FLOAT_EQ(0.8f, color->b);
        EXPECT_FLOAT_EQ(2.0f, color->a);
    }
}

// Shows the order in which GetRenderSettings looks: installed settings first, then those in the
// manager slot.
TEST(RenderSettings, TheActiveScenesSettingsAnswerUnlessOthersAreInstalled)
{
    // Tests install their settings only for their own span: none is installed here.
    SetRenderSettings(nullptr);
    // The slot is global, so what it held is kept and put back at the end.
    GameManager* savedSlot = GetManagerByIndexOrNull(kManagerRenderSettings);
    RenderSettings scene;
    SetManagerByIndex(kManagerRenderSettings, &scene);
    EXPECT_EQ(&scene, GetRenderSettings());
    RenderSettings installed;
    SetRenderSettings(&installed);
    EXPECT_EQ(&installed, GetRenderSettings());
    // Both global pointers name objects on this function's stack and have to be reset before it
    // returns.
    SetRenderSettings(nullptr);
    SetManagerByIndex(kManagerRenderSettings, savedSlot);
}

namespace
{
// Textures as the tests name them: a built-in spot cookie id and the ids that resolve; no texture
// objects (the built-in textures need a device).
constexpr int32_t kBuiltinCookie = 4242;
// The one id that FakeResolve accepts. A different cookie id in these tests counts as missing.
constexpr int32_t kResolvingCookie = 77;
const Texture* FakeResolve(int32_t instanceID)
{
    // Only its non-null answer is read: the cookie is kept as an id.
    return instanceID == kResolvingCookie ? reinterpret_cast<const Texture*>(&kResolvingCookie) : nullptr;
}
// The built-in texture lookup answers null, so ResetGlobalLightState and the halo falloff set null
// textures while the cookie logic can still be followed by its ids.
const RenderSettingsTextureQueries kFakeTextures = {[] { return kBuiltinCookie; }, [](const char*) -> const Texture* { return nullptr; }, FakeResolve};

// Installs a set of queries for a scope and puts the earlier ones back at its end, so a test does
// not leave its fakes to the next one.
struct FakeTexturesInstalled
{
    // The present table is copied in the initializer, before the body replaces it. Null installs
    // the empty answers.
    explicit FakeTexturesInstalled(const RenderSettingsTextureQueries* queries = &kFakeTextures) : saved(GetRenderSettingsTextureQueries())
    {
        SetRenderSettingsTextureQueries(queries);
    }
    ~FakeTexturesInstalled() { SetRenderSettingsTextureQueries(&saved); }
    RenderSettingsTextureQueries saved;
};

// Reads a vector back from the default pass context. A missing entry comes out as -9 in every
// component, which cannot be mistaken for the zeros that many checks expect.
Vector4f GlobalVector(const char* name)
{
    const PropertySheet& sheet = GetDefaultPassContext().properties;
    const int entry = sheet.FindEntry(FastPropertyName(name).index, kPropertyKindVector);
    float value[4] = {-9, -9, -9, -9};
    if (entry >= 0)
        sheet.GetVectorAt(entry, value);
    return Vector4f(value[0], value[1], value[2], value[3]);
}
}

// Runs UpdateFogShaderState on directly set fields and compares each fog value and keyword it
// writes.
TEST(RenderSettings, FogShaderStateByMode)
{
    struct Case
    {
        const char* what;
        bool fog;
        int32_t mode;
        float start, end;
        // x is the expected start and y the expected end. z is the density, where 0 also tells the
        // loop below that fog is off. w is not read.
        Vector4f wantStartEnd;
        float wantScale, wantOffset;
        // The one fog keyword that must be on, or -1 for none.
        int32_t keyword;
    };
    const float density = 0.25f;
    // From 0 to 300 the scale is -1/300 and the offset 300/300 = 1. The range from 10 to 10.00005
    // lies under the 0.0001 limit, so both are 0 although the keyword stays on. The exponential
    // modes keep start and end but leave scale and offset at 0.
    const Case cases[] = {
        {"off", false, 1, 0.0f, 300.0f, Vector4f(10000, 20000, 0, 0), 0.0f, 0.0f, -1},
        {"on with mode 0 is off", true, 0, 0.0f, 300.0f, Vector4f(10000, 20000, 0, 0), 0.0f, 0.0f, -1},
        {"linear 0 to 300", true, 1, 0.0f, 300.0f, Vector4f(0, 300, density, 0), -1.0f / 300.0f, 1.0f, kKeywordFogLinear},
        {"linear over almost no distance", true, 1, 10.0f, 10.00005f, Vector4f(10.0f, 10.00005f, density, 0), 0.0f, 0.0f, kKeywordFogLinear},
        {"exponential keeps start and end", true, 2, 5.0f, 50.0f, Vector4f(5, 50, density, 0), 0.0f, 0.0f, kKeywordFogExp},
        {"exponential squared", true, 3, 5.0f, 50.0f, Vector4f(5, 50, density, 0), 0.0f, 0.0f, kKeywordFogExp2},
    };
    const int32_t fogKeywords[] = {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSettings settings;
        settings.m_Fog = c.fog;
        settings.m_FogMode = c.mode;
        settings.m_FogDensity = density;
        settings.m_LinearFogStart = c.start;
        settings.m_LinearFogEnd = c.end;
        settings.m_FogColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
        // Another keyword of a previous scene is cleared.
        GetDefaultPassContext().keywords.Enable(kKeywordFogExp);
        // The exponential keyword was switched on just before, so the cases that want another
        // keyword or none also prove that it is cleared.
        settings.UpdateFogShaderState();
        const BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
        const bool on = c.wantStartEnd.z != 0.0f;
        EXPECT_EQ(Vector4f(c.wantStartEnd.x, c.wantStartEnd.x, c.wantStartEnd.x, c.wantStartEnd.x), values.vectors[kShaderVecFogStart]);
        EXPECT_EQ(Vector4f(c.wantStartEnd.y, c.wantStartEnd.y, c.wantStartEnd.y, c.wantStartEnd.y), values.vectors[kShaderVecFogEnd]);
        const float d = on ? density : 0.0f;
        EXPECT_EQ(Vector4f(d, d, d, d), values.vectors[kShaderVecFogDensity]);
        const Vector4f params = values.vectors[kShaderVecFogParams];
        EXPECT_EQ(d * 1.2011224f, params.x);
        EXPECT_EQ(d * 1.442695f, params.y);
        EXPECT_EQ(c.wantScale, params.z);
        EXPECT_EQ(c.wantOffset, params.w);
        EXPECT_EQ(Vector4f(0.5f, 0.25f, 0.125f, 1.0f), values.vectors[kShaderVecFogColor]) << "written in gamma space also with fog off";
        // Checks all three keywords, not only the wanted one, so two fog modes on at once would
        // fail.
        for (int32_t keyword : fogKeywords)
            EXPECT_EQ(keyword == c.keyword, GetDefaultPassContext().keywords.IsEnabled(uint32_t(keyword))) << keyword;
    }
    // Keywords belong to the shared pass context; left on, they would reach later tests.
    for (int32_t keyword : fogKeywords)
        GetDefaultPassContext().keywords.Disable(uint32_t(keyword));
}

// Compares the probe in use, coefficient by coefficient, with one built by hand for the mode.
TEST(RenderSettings, AmbientProbeInUseByMode)
{
    // Values the colour curves keep, so that the expected probes are built from the same colours.
    const ColorRGBAf red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    // Adds the same terms as UpdateAmbientProbe. The alpha differences are written as 0, which is
    // what the method gets too, as the three colours share an alpha of 1.
    auto gradient = [](const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground) {
        SphericalHarmonicsL2 sh;
        sh.Clear();
        sh.AddAmbientLight(equator);
        sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0));
        sh.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0));
        return sh;
    };
    SphericalHarmonicsL2 stored;
    stored.Clear();
    // Two unlike coefficients in different channels, so the custom mode has to copy the probe and
    // not just its first value.
    stored.sh[0] = 0.5f;
    stored.sh[13] = -0.25f;
    struct Case
    {
        const char* what;
        int32_t mode;
        SphericalHarmonicsL2 want;
    };
    SphericalHarmonicsL2 flatRed;
    flatRed.Clear();
    flatRed.AddAmbientLight(red);
    // Flat light and mode 0 without a sky give the same result. Mode 2 has no branch of its own in
    // UpdateAmbientProbe and so falls through to the three colours.
    const Case cases[] = {
        {"flat: the sky colour's ambient term alone", 3, flatRed},
        {"skybox mode without a skybox is flat", 0, flatRed},
        {"three colours", 1, gradient(red, green, blue)},
        {"an unknown mode takes the three colours", 2, gradient(red, green, blue)},
        {"custom probe ignores the intensity", 4, stored},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSettings settings;
        settings.m_AmbientMode = c.mode;
        settings.m_AmbientSkyColor = red;
        settings.m_AmbientEquatorColor = green;
        settings.m_AmbientGroundColor = blue;
        // An intensity other than 1 would show in the result if one of these modes used it. None
        // does: only mode 0 with a sky applies it.
        settings.m_AmbientIntensity = 3.0f;
        settings.m_AmbientProbe = stored;
        settings.UpdateAmbientProbe();
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            EXPECT_FLOAT_EQ(c.want.sh[i], settings.m_AmbientProbeInUse.sh[i]) << i;
    }
}

// ApplyAll: the neutral light state, the built-in cookie only where the stored one does not
// resolve, the default reflection by mode, the indirect colour without a skybox; and it runs for the
// active scene's settings when the active scene changes.
TEST(RenderSettings, ApplyAllPushesEverySettingAndRunsOnActiveSceneChanges)
{
    // Stays in place to the end of the test, because the scene change part below needs the
    // built-in cookie id as well.
    FakeTexturesInstalled textures;
    struct Case
    {
        const char* what;
        int32_t cookie;
        int32_t reflectionMode;
        int32_t wantCookie;
        int32_t wantReflection;
    };
    // Id 55 is not the one FakeResolve accepts, so it is replaced like an empty cookie. Reflection
    // mode 0 sends the generated id 11 and mode 1 the custom id 12.
    const Case cases[] = {
        {"no cookie takes the built-in", 0, 0, kBuiltinCookie, 11},
        {"a cookie that does not resolve takes the built-in", 55, 1, kBuiltinCookie, 12},
        {"a resolving cookie stays", kResolvingCookie, 0, kResolvingCookie, 11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSettings settings;
        settings.m_SpotCookie = c.cookie;
        settings.m_DefaultReflectionMode = c.reflectionMode;
        settings.m_GeneratedSkyboxReflection = 11;
        settings.m_CustomReflection = 12;
        settings.m_ReflectionIntensity = 0.5f;
        // Starts away from black, so the check below shows that ApplyAll wrote it.
        settings.m_IndirectSpecularColor = ColorRGBAf(0.3f, 0.3f, 0.3f, 0.3f);
        settings.m_AmbientMode = 3;
        settings.m_AmbientSkyColor = ColorRGBAf(1, 0, 0, 1);
        {
            // A leftover direction as from an earlier light. ApplyAll must replace it with the
            // neutral one.
            const float stale[4] = {5, 5, 5, 5};
            GetDefaultPassContext().properties.SetVector(FastPropertyName("_LightDir").index, stale);
        }
        settings.ApplyAll();
        EXPECT_EQ(c.wantCookie, settings.m_SpotCookie);
        EXPECT_EQ(c.wantReflection, GetReflectionProbeManager().GetDefaultReflectionTextureID());
        EXPECT_EQ(0.5f, GetReflectionProbeManager().GetDefaultReflectionIntensity());
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), settings.m_IndirectSpecularColor) << "no skybox";
        // A flat sky of pure red gives a constant red term of 1, so the probe in use was rebuilt.
        EXPECT_FLOAT_EQ(1.0f, settings.m_AmbientProbeInUse.sh[0]);
        EXPECT_EQ(Vector4f(0, 0, 1, 0), GlobalVector("_LightDir"));
        EXPECT_EQ(Vector4f(0, 0, 0, 1), GlobalVector("_LightPos"));
    }

    RenderSettings scene;
    GameManager* savedSlot = GetManagerByIndexOrNull(kManagerRenderSettings);
    // The callback takes its settings from this slot, so the scene under test has to be in it
    // before the invocation. The scene numbers passed there are ignored.
    SetManagerByIndex(kManagerRenderSettings, &scene);
    RegisterRenderSettingsCallbacks();
    GetEngineEventCallbacks().activeSceneChanged.Invoke(1, 2);
    EXPECT_EQ(kBuiltinCookie, scene.m_SpotCookie) << "applied on the change";
    // Cleared so that another run of ApplyAll would show as the built-in id coming back.
    scene.m_SpotCookie = 0;
    CleanupRenderSettingsCallbacks();
    GetEngineEventCallbacks().activeSceneChanged.Invoke(2, 3);
    EXPECT_EQ(0, scene.m_SpotCookie) << "not after the clean-up";
    // The clean-up above took the callback out of the shared list, so it is put back for whatever
    // runs later.
    RegisterRenderSettingsCallbacks();
    // The slot still points at the local scene and must be restored before that goes out of scope.
    SetManagerByIndex(kManagerRenderSettings, savedSlot);
    GetReflectionProbeManager().SetDefaultReflection(0, 1.0f);
}

// Only Reset looks up the built-in cookie; construction leaves the id at 0, even where queries are
// installed.
TEST(RenderSettings, ResetTakesTheBuiltinSpotCookie)
{
    RenderSettings settings;
    EXPECT_EQ(0, settings.m_SpotCookie) << "the constructor leaves references empty";
    {
        // The inner scope ends before the next set of queries is installed, so the saved tables
        // are restored in order.
        FakeTexturesInstalled textures;
        settings.Reset();
        EXPECT_EQ(kBuiltinCookie, settings.m_SpotCookie);
    }
    // Null installs the empty answers. The second Reset therefore turns the cookie from the
    // built-in id back to 0 and does not merely leave it.
    FakeTexturesInstalled none(nullptr);
    settings.Reset();
    EXPECT_EQ(0, settings.m_SpotCookie) << "without the queries there is none";
}

namespace
{
// In these parameters y is the density for the exponential form, z the linear scale and w the
// linear offset.
Vector4f FogParams() { return GetCurrentBuiltinShaderParamValues().vectors[kShaderVecFogParams]; }
bool FogKeyword(int32_t keyword) { return GetDefaultPassContext().keywords.IsEnabled(uint32_t(keyword)); }
}

// Each setter stores its value as given and pushes what depends on it: the fog state, the probe in
// use, the default reflection; the clamped ones go through the consistency step. The settings
// start with linear fog on (off for the first case), a black flat ambient and both reflections.
TEST(RenderSettings, SettersStoreAndPush)
{
    struct Case
    {
        const char* what;
        bool fogOn;
        // Neither function captures anything, so plain function pointers are enough for the table.
        void (*change)(RenderSettings&);
        bool (*pushed)(const RenderSettings&);
    };
    // The fog range is the constructor's 0 to 300. A start of 100 gives the scale -1/200 and the
    // offset 300/200, and an end of 100 gives -1/100 and 1. A white ground under black sky and
    // equator lights only from below, which makes the vertical coefficient sh[1] negative. The
    // intensity case starts from the default of 1, so 0.25 gets past the early return.
    const Case cases[] = {
        {"fog on in linear mode", false, [](RenderSettings& s) { s.SetFog(true); },
            [](const RenderSettings& s) { return s.GetFog() && FogKeyword(kKeywordFogLinear) && FogParams().z == -1.0f / 300.0f; }},
        {"the mode", true, [](RenderSettings& s) { s.SetFogMode(2); },
            [](const RenderSettings& s) { return s.GetFogMode() == 2 && FogKeyword(kKeywordFogExp) && !FogKeyword(kKeywordFogLinear); }},
        {"the density, out of range as given", true, [](RenderSettings& s) { s.SetFogDensity(3.0f); },
            [](const RenderSettings& s) { return s.GetFogDensity() == 3.0f && FogParams().y == 3.0f * 1.442695f; }},
        {"the colour", true, [](RenderSettings& s) { s.SetFogColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1)); },
            [](const RenderSettings&) { return GetCurrentBuiltinShaderParamValues().vectors[kShaderVecFogColor] == Vector4f(0.25f, 0.5f, 0.75f, 1); }},
        {"the start", true, [](RenderSettings& s) { s.SetLinearFogStart(100.0f); },
            [](const RenderSettings&) { return FogParams().z == -1.0f / 200.0f && FogParams().w == 300.0f / 200.0f; }},
        {"the end", true, [](RenderSettings& s) { s.SetLinearFogEnd(100.0f); },
            [](const RenderSettings&) { return FogParams().z == -1.0f / 100.0f && FogParams().w == 1.0f; }},
        {"fog off", true, [](RenderSettings& s) { s.SetFog(false); },
            [](const RenderSettings&) { return !FogKeyword(kKeywordFogLinear) && FogParams() == Vector4f(0, 0, 0, 0); }},
        {"the sky colour", true, [](RenderSettings& s) { s.SetAmbientSkyColor(ColorRGBAf(1, 1, 1, 1)); },
            [](const RenderSettings& s) { return s.m_AmbientProbeInUse.sh[0] == 1.0f; }},
        {"one colour for all three", true, [](RenderSettings& s) { s.SetAmbientColor(ColorRGBAf(1, 0, 0, 1)); },
            [](const RenderSettings& s) { return s.m_AmbientGroundColor.r == 1.0f && s.m_AmbientProbeInUse.sh[0] == 1.0f; }},
        {"the ground colour in trilight mode", true, [](RenderSettings& s) { s.SetAmbientMode(1), s.SetAmbientGroundColor(ColorRGBAf(1, 1, 1, 1)); },
            [](const RenderSettings& s) { return s.m_AmbientProbeInUse.sh[1] < 0.0f; }},
        {"bounces below the range", true, [](RenderSettings& s) { s.SetReflectionBounces(0); },
            [](const RenderSettings& s) { return s.m_ReflectionBounces == 1; }},
        {"bounces above the range", true, [](RenderSettings& s) { s.SetReflectionBounces(9); },
            [](const RenderSettings& s) { return s.m_ReflectionBounces == 5; }},
        {"the resolution", true, [](RenderSettings& s) { s.SetDefaultReflectionResolution(3000); },
            [](const RenderSettings& s) { return s.m_DefaultReflectionResolution == 2048; }},
        {"the custom reflection mode", true, [](RenderSettings& s) { s.SetDefaultReflectionMode(1); },
            [](const RenderSettings&) { return GetReflectionProbeManager().GetDefaultReflectionTextureID() == 12; }},
        {"the reflection intensity", true, [](RenderSettings& s) { s.SetReflectionIntensity(0.25f); },
            [](const RenderSettings&) {
                // The id is checked together with the intensity, because both go to the manager in
                // one push.
                return GetReflectionProbeManager().GetDefaultReflectionTextureID() == 11 && GetReflectionProbeManager().GetDefaultReflectionIntensity() == 0.25f;
            }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RenderSettings settings;
        // The fields are set directly and push nothing, so what is checked afterwards comes from
        // the setter under test.
        settings.m_FogMode = 1;
        settings.m_Fog = c.fogOn;
        settings.m_AmbientMode = 3;
        settings.m_AmbientSkyColor = settings.m_AmbientEquatorColor = settings.m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        settings.m_GeneratedSkyboxReflection = 11;
        settings.m_CustomReflection = 12;
        // Clears what the previous case pushed, so an id of 11 or 12 can only come from this case.
        GetReflectionProbeManager().SetDefaultReflection(0, 1.0f);
        c.change(settings);
        EXPECT_TRUE(c.pushed(settings));
    }
    // The keywords are shared state, and the last cases still have linear fog on.
    for (int32_t keyword : {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2})
        GetDefaultPassContext().keywords.Disable(uint32_t(keyword));
    GetReflectionProbeManager().SetDefaultReflection(0, 1.0f);
}

// The same reflection intensity again pushes nothing (the manager keeps what it was told since);
// a probe within 1e-5 of the stored one in every coefficient leaves it, a larger step replaces it.
TEST(RenderSettings, UnchangedValuesPushNothing)
{
    // Starts from the default intensity of 1, so setting 0.5 is a real change and pushes the
    // generated id 11.
    RenderSettings settings;
    settings.m_GeneratedSkyboxReflection = 11;
    settings.SetReflectionIntensity(0.5f);
    EXPECT_EQ(11, GetReflectionProbeManager().GetDefaultReflectionTextureID());
    // The manager is told something else behind the settings' back. If the second call with 0.5
    // pushed, the id would go from 7 back to 11.
    GetReflectionProbeManager().SetDefaultReflection(7, 0.9f);
    settings.SetReflectionIntensity(0.5f);
    EXPECT_EQ(7, GetReflectionProbeManager().GetDefaultReflectionTextureID());
    EXPECT_EQ(0.9f, GetReflectionProbeManager().GetDefaultReflectionIntensity());
    GetReflectionProbeManager().SetDefaultReflection(0, 1.0f);

    // The custom mode copies the stored probe unscaled, so the probe in use can be compared
    // directly with what was set.
    settings.m_AmbientMode = 4;
    SphericalHarmonicsL2 probe;
    probe.Clear();
    probe.sh[0] = 0.5f;
    settings.SetAmbientProbe(probe);
    EXPECT_EQ(0.5f, settings.m_AmbientProbeInUse.sh[0]);
    // Two coefficients move by 1e-6, the opening one and the last. Both are within the tolerance,
    // so the stored probe keeps 0.5 and 0.
    SphericalHarmonicsL2 nudged = probe;
    nudged.sh[0] += 1e-6f;
    nudged.sh[26] = 1e-6f;
    settings.SetAmbientProbe(nudged);
    EXPECT_EQ(0.5f, settings.GetAmbientProbe().sh[0]) << "1e-6 is no change";
    EXPECT_EQ(0.0f, settings.GetAmbientProbe().sh[26]);
    // One coefficient beyond the tolerance is enough for the whole probe to be replaced.
    nudged.sh[26] = 1e-3f;
    settings.SetAmbientProbe(nudged);
    EXPECT_EQ(1e-3f, settings.GetAmbientProbe().sh[26]);
    EXPECT_EQ(1e-3f, settings.m_AmbientProbeInUse.sh[26]) << "the probe in use follows";
}

// With a sky the indirect specular colour is the reflection intensity times the probe's constant
// term (brought to gamma space in a gamma project) with the intensity in alpha; without one it is
// opaque black. Clearing the sky drops a generated reflection that resolves and pushes the default
// reflection again; in the custom mode the generated one stays.
TEST(RenderSettings, TheSkyDecidesTheIndirectSpecularColourAndTheGeneratedReflection)
{
    // Real materials are needed here: GetSkyboxMaterial checks the type, and the indirect colour
    // asks whether the id resolves.
    TestShaders shaders;
    Object* sky = shaders.MakeMaterial(shaders.MakeShader("Test/Sky", TestShaderRecipe()));
    // A material stands in for the cubemap. The generated reflection is resolved without a type
    // check, so it only has to be an object that can be found.
    Object* generated = shaders.MakeMaterial(shaders.MakeShader("Test/Generated", TestShaderRecipe()));
    RenderSettings settings;
    settings.m_AmbientProbe.Clear();
    // The constant terms become 0.2, 0.4 and 0.6; times the intensity of 0.5 they give the 0.1,
    // 0.2 and 0.3 expected below.
    for (int channel = 0; channel < 3; ++channel)
        settings.m_AmbientProbe.GetChannel(channel)[0] = 0.2f * float(channel + 1);
    settings.m_ReflectionIntensity = 0.5f;
    for (const bool gamma : {true, false})
    {
        // The two lambdas have different types, so each is converted to the provider type before
        // the conditional can choose between them.
        SetActiveColorSpaceProvider(gamma ? ActiveColorSpaceProvider([] { return int(kGammaColorSpace); })
                                          : ActiveColorSpaceProvider([] { return int(kLinearColorSpace); }));
        // Setting the same sky again is not skipped, so the colour is computed anew in the colour
        // space of this pass.
        settings.SetSkyboxMaterial(sky);
        EXPECT_EQ(sky, settings.GetSkyboxMaterial());
        const ColorRGBAf& color = settings.m_IndirectSpecularColor;
        const float want[3] = {0.1f, 0.2f, 0.3f};
        // Reads r, g and b by index, which counts on their lying next to each other in the colour.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_FLOAT_EQ(gamma ? LinearToGammaSpace(want[channel]) : want[channel], (&color.r)[channel]) << gamma << channel;
        // Alpha is the plain intensity in both colour spaces.
        EXPECT_EQ(0.5f, color.a);
    }
    // Goes back to the default provider; the remaining checks do not depend on the colour space.
    SetActiveColorSpaceProvider(nullptr);

    settings.m_GeneratedSkyboxReflection = generated->GetInstanceID();
    // Mode 1 shows the custom reflection, so clearing the sky must not touch the generated one.
    settings.m_DefaultReflectionMode = 1;
    settings.SetSkyboxMaterial(nullptr);
    EXPECT_EQ(generated->GetInstanceID(), settings.m_GeneratedSkyboxReflection) << "the custom mode keeps it";
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), settings.m_IndirectSpecularColor);
    settings.m_DefaultReflectionMode = 0;
    // The manager is given the generated id first, so the 0 found afterwards proves that a push
    // took place.
    GetReflectionProbeManager().SetDefaultReflection(generated->GetInstanceID(), 1.0f);
    settings.SetSkyboxMaterial(nullptr);
    EXPECT_EQ(0, settings.m_GeneratedSkyboxReflection);
    EXPECT_EQ(0, GetReflectionProbeManager().GetDefaultReflectionTextureID()) << "pushed again";
    // An id with no object behind it. The setter clears only references that resolve, so this one
    // is kept.
    settings.m_GeneratedSkyboxReflection = 999999;
    settings.SetSkyboxMaterial(nullptr);
    EXPECT_EQ(999999, settings.m_GeneratedSkyboxReflection) << "one that does not resolve stays";
    GetReflectionProbeManager().SetDefaultReflection(0, 1.0f);
}

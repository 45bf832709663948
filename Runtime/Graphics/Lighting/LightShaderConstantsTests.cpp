/*
 * Checks the functions that turn a light into shader constants, keywords, textures, vertex-light
 * records and scissor rectangles. Most tests change one shared light, call a function and read
 * back what it left in the process-wide builtin parameter values or in the pass state's keywords
 * and properties. Those globals, the log hook and the colour space provider outlive a test, so the
 * fixture sets them before each one and removes the hook and provider afterwards. The expected
 * numbers follow from the light placed in SetUp, so changing its position, range or colour changes
 * many of them.
 */
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::pair<std::string, int>> s_Errors;
void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int instanceID, int, int)
{
    s_Errors.emplace_back(text.c_str(), instanceID);
}

// The provider lambda in SetUp reads this on each call, so a test can switch colour space halfway
// by assigning it.
int s_ColorSpace = kLinearColorSpace;

class LightShaderConstantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Errors.clear();
        SetLogListenerHook(CaptureLog);
        s_ColorSpace = kLinearColorSpace;
        SetActiveColorSpaceProvider([] { return s_ColorSpace; });
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_OwnerInstanceID = 77;
        // At (1, 2, 3), facing +x.
        light->m_LightToWorld = Matrix4x4f(0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 3, 0, 0, 0, 1);
        Matrix4x4f::Invert(light->m_LightToWorld, light->m_WorldToLight);
        light->m_Range = 10.0f;
        light->m_FinalColor = ColorRGBAf(0.5f, 0.25f, 2.0f, 0.75f);
        // These values are shared by the whole process, so what an earlier test wrote must be
        // wiped. Identity matrices also serve as the "not written" mark that the keyword test
        // looks for.
        values = &GetCurrentBuiltinShaderParamValues();
        memset(values->vectors, 0, sizeof(values->vectors));
        for (Matrix4x4f& m : values->matrices)
            m = Matrix4x4f::identity;
        values->dirty = 0;
        // The three IDs differ and none is 0, so the ID read back tells which texture was bound,
        // and 0 is left to mean none.
        cookie.textureID = 11;
        spotCookie.textureID = 22;
        attenuation.textureID = 33;
    }
    void TearDown() override
    {
        light->Release();
        SetActiveColorSpaceProvider(nullptr);
        ClearLogListenerHook(CaptureLog);
    }
    // Looks the property up by name and kind in the pass state. A missing entry gives 0, which the
    // case table uses for lights that bind no texture.
    uint32_t LightTextureID() const
    {
        const int entry = state.properties.FindEntry(FastPropertyName("_LightTexture0").index, kPropertyKindTexture);
        if (entry < 0)
            return 0;
        TexturePropertyValue value;
        memcpy(&value, state.properties.GetValueAt(entry), sizeof(value));
        return value.slot.textureID;
    }
    // Keeps the low five bits, where the five light-type keywords of the case table must lie for
    // the comparisons to hold. Other keywords are masked out.
    uint32_t LightKeywords() const { return state.keywords.words[0] & 0x1Fu; }

    SharedLightData* light = nullptr;
    BuiltinShaderParamValues* values = nullptr;
    ShaderPassContext state;
    TexturePropertyInfo cookie, spotCookie, attenuation;
};

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}
}

TEST_F(LightShaderConstantsTest, KeywordsAndLightTextureFollowTypeAndCookie)
{
    struct Case
    {
        int32_t type;
        bool hasCookie;
        uint32_t keywords;
        uint32_t texture;
        bool matrixWritten;
    };
    // A spot light uses the same keyword with or without a cookie and only swaps the default
    // texture 22 for its own 11. A point light without a cookie binds the attenuation texture 33.
    // Area lights and the unknown type 9 must clear the keywords and bind nothing, even with a
    // cookie.
    const Case cases[] = {
        {kLightDirectional, false, 1u << kLightKeywordDirectional, 0, false},
        {kLightDirectional, true, 1u << kLightKeywordDirectionalCookie, 11, true},
        {kLightPoint, false, 1u << kLightKeywordPoint, 33, true},
        {kLightPoint, true, 1u << kLightKeywordPointCookie, 11, true},
        {kLightSpot, false, 1u << kLightKeywordSpot, 22, true},
        {kLightSpot, true, 1u << kLightKeywordSpot, 11, true},
        {kLightArea, false, 0, 0, false},
        {9, true, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Copying an empty context drops the texture the previous case bound; otherwise a case
        // expecting 0 would find the old ID.
        ShaderPassContext fresh;
        state.CopyFrom(fresh);
        // All five light keywords start on, so a case passes only if the call clears the stale
        // ones. The vertex-light keyword and bit 7 are set to show that bits outside the group
        // survive.
        state.keywords.words[0] = 0x1Fu | (1u << kLightKeywordVertexLightOn) | (1u << 7);
        values->matrices[kShaderMatWorldToLight] = Matrix4x4f::identity;
        light->m_Type = c.type;
        light->m_HasCookie = c.hasCookie;
        light->m_CookieSize = 4.0f;
        light->m_SpotCotangent = 1.0f;
        VertexLightRecord record{};
        record.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
        SetupForwardAddLight(*light, record, 2.0f, state, &cookie, &spotCookie, &attenuation);
        EXPECT_EQ(c.keywords, LightKeywords()) << c.type << " " << c.hasCookie;
        EXPECT_TRUE(state.keywords.IsEnabled(kLightKeywordVertexLightOn) && state.keywords.IsEnabled(7)) << "other bits stay";
        EXPECT_EQ(c.texture, LightTextureID()) << c.type << " " << c.hasCookie;
        EXPECT_EQ(c.matrixWritten, !values->matrices[kShaderMatWorldToLight].IsIdentity()) << c.type << " " << c.hasCookie;
        // The colour comes from the record, not from the light's m_FinalColor, and is scaled by
        // the 2.0 argument, alpha included: (1, 0.5, 0.25, 1) becomes (2, 1, 0.5, 2).
        ExpectVector(Vector4f(2.0f, 1.0f, 0.5f, 2.0f), values->vectors[kShaderVecMainLightColor0], "_LightColor0");
        // A directional light stores the direction towards it, the reverse of its +x forward, with
        // w = 0. The other types store the position with w = 1.
        ExpectVector(c.type == kLightDirectional ? Vector4f(-1, 0, 0, 0) : Vector4f(1, 2, 3, 1),
            values->vectors[kShaderVecWorldSpaceLightPos0], "_WorldSpaceLightPos0");
        // Dirty is not reset between cases, so it must still be 1 after the last one: a flag, not
        // a count.
        EXPECT_EQ(1, values->dirty);
    }
}

TEST_F(LightShaderConstantsTest, CookieMatricesMapTheLightVolumeToTextureSpace)
{
    // Five units along the forward axis from the light at (1, 2, 3), which is half of the range of
    // 10.
    const Vector4f onAxis(1.0f + 5.0f, 2.0f, 3.0f, 1.0f);
    Matrix4x4f m;
    light->m_Type = kLightPoint;
    ASSERT_TRUE(ComputeLightCookieMatrix(*light, m));
    Vector3f p = m.MultiplyPoint3(Vector3f(onAxis.x, onAxis.y, onAxis.z));
    EXPECT_NEAR(0.5f, p.z, 1e-5f) << "half the range along the forward axis";

    light->m_Type = kLightDirectional;
    // The cookie is needed here: the keyword test expects no matrix from a directional light
    // without one.
    light->m_HasCookie = true;
    light->m_CookieSize = 4.0f;
    ASSERT_TRUE(ComputeLightCookieMatrix(*light, m));
    // Two units up with a cookie size of 4 gives 2 / 4 + 0.5 = 1, the upper edge of the texture.
    // The point is level with the light along its forward axis, so z is 0.
    p = m.MultiplyPoint3(Vector3f(1.0f, 2.0f + 2.0f, 3.0f));
    EXPECT_NEAR(1.0f, p.y, 1e-5f) << "half a cookie up from the centre at 0.5";
    EXPECT_NEAR(0.0f, p.z, 1e-5f);

    light->m_Type = kLightSpot;
    light->m_SpotCotangent = 2.0f;
    ASSERT_TRUE(ComputeLightCookieMatrix(*light, m));
    EXPECT_FLOAT_EQ(1.0f, m.Get(3, 0) * light->m_Range) << "w = 2 z / c after the 1/range scale (forward is +x)";
    light->m_Type = kLightArea;
    EXPECT_FALSE(ComputeLightCookieMatrix(*light, m));
}

TEST_F(LightShaderConstantsTest, VertexLightRecordsByType)
{
    struct Case
    {
        int32_t type;
        Vector4f position;
        Vector4f direction;
        float attenuation;
        float spotAngle;
    };
    // Here a directional light's position is its forward direction as it stands, not reversed as
    // in _WorldSpaceLightPos0. The attenuation of 0.25 fits 25 / range² with a range of 10. A spot
    // angle of -1 marks a light without a cone, even though m_SpotAngle is 30 for every case.
    const Case cases[] = {
        {kLightSpot, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 0.25f, 30.0f},
        {kLightDirectional, Vector4f(1, 0, 0, 0), Vector4f(1, 0, 0, 0), 0.0f, -1.0f},
        {kLightPoint, Vector4f(1, 2, 3, 1), Vector4f(1, 0, 0, 0), 0.25f, -1.0f},
    };
    light->m_SpotAngle = 30.0f;
    for (const Case& c : cases)
    {
        light->m_Type = c.type;
        VertexLightRecord record{};
        BuildVertexLightRecord(*light, record);
        ExpectVector(c.position, record.position, "position");
        ExpectVector(c.direction, record.spotDirection, "spot direction");
        EXPECT_FLOAT_EQ(c.attenuation, record.quadraticAttenuation);
        EXPECT_EQ(c.spotAngle, record.spotAngle);
        EXPECT_EQ(c.type, record.lightType);
        EXPECT_EQ(10.0f, record.range);
        EXPECT_EQ(light->m_FinalColor.b, record.color.b) << "linear space keeps the colour";
    }
    EXPECT_TRUE(s_Errors.empty());

    // An unknown type is reported; its geometry stays, its colour and range follow the light.
    s_ColorSpace = kGammaColorSpace;
    light->m_Type = 7;
    VertexLightRecord record{};
    // A value no path would produce from this light, whose angle is 30, so finding 12 afterwards
    // proves the field was left alone.
    record.spotAngle = 12.0f;
    BuildVertexLightRecord(*light, record);
    ASSERT_EQ(1u, s_Errors.size());
    EXPECT_EQ("Unsupported light type\n", s_Errors[0].first);
    EXPECT_EQ(77, s_Errors[0].second);
    EXPECT_EQ(12.0f, record.spotAngle);
    // The light's red of 0.5 goes through the sRGB curve: 1.055 * 0.5^(1/2.4) - 0.055 = 0.73536.
    // Blue is 2, above 1, and takes the plain power 1/2.2 instead; alpha is not converted.
    EXPECT_NEAR(0.7353569f, record.color.r, 1e-5f) << "gamma space";
    EXPECT_NEAR(std::pow(2.0f, 0.45454547f), record.color.b, 1e-5f);
    EXPECT_EQ(0.75f, record.color.a);
}

TEST_F(LightShaderConstantsTest, VertexLitLightsFillEightSlots)
{
    // With a count of 0 the record pointer may be null, and all eight slots must still get their
    // neutral values, so no light of an earlier draw remains.
    SetupVertexLitLights(0, nullptr, state);
    for (int i = 0; i < 8; ++i)
    {
        ExpectVector(Vector4f(0, 0, 1, 0), values->vectors[kShaderVecLightPosition0 + i], "position");
        ExpectVector(Vector4f(0, 0, 0, 0), values->vectors[kShaderVecLightColor0 + i], "colour");
    }
    ExpectVector(Vector4f(0, 0, 1, 0), values->vectors[kShaderVecVertexLightParams], "params");
    EXPECT_EQ(0u, LightKeywords());

    VertexLightRecord records[2] = {};
    records[0].lightType = kLightSpot;
    records[0].position = Vector4f(1, 2, 3, 1);
    records[0].spotDirection = Vector4f(0, 0, 1, 0);
    records[0].spotAngle = 0.0f;
    records[0].range = 2.0f;
    records[0].quadraticAttenuation = 6.25f;
    records[1].lightType = kLightDirectional;
    records[1].position = Vector4f(0, 1, 0, 0);
    records[1].color = ColorRGBAf(1, 1, 1, 1);
    SetupVertexLitLights(2, records, state);
    ExpectVector(Vector4f(1, 2, 3, 1), values->vectors[kShaderVecLightPosition0], "identity view");
    // Lighting needs the vector towards the light, so the record's forward (0, 1, 0) is reversed.
    // The view matrix is the identity from SetUp and changes nothing.
    ExpectVector(Vector4f(0, -1, 0, 0), values->vectors[kShaderVecLightPosition0 + 1], "towards a directional light");
    ExpectVector(Vector4f(0, 0, 1, 0), values->vectors[kShaderVecSpotDirection0], "a spot angle of 0 is a point light");
    // The last two components are the quadratic attenuation and the squared range, 2² = 4. The
    // pair -1 and 1 stands for a light without a cone.
    ExpectVector(Vector4f(-1, 1, 6.25f, 4.0f), values->vectors[kShaderVecLightAtten0], "point attenuation");
    EXPECT_EQ(1u << kLightKeywordPoint, LightKeywords());

    records[0].spotAngle = 60.0f;
    SetupVertexLitLights(1, records, state);
    // The full cone angle in radians. For 60 degrees the first component is cos 30° = 0.866 and
    // the second is 1 / (cos 15° - cos 30°), about 10.01.
    const float t = 60.0f * 2.0f * 3.14159265f / 360.0f;
    ExpectVector(Vector4f(std::cos(t / 2), 1.0f / (std::cos(t / 4) - std::cos(t / 2)), 6.25f, 4.0f),
        values->vectors[kShaderVecLightAtten0], "spot attenuation");
    ExpectVector(Vector4f(0, 0, -1, 0), values->vectors[kShaderVecSpotDirection0], "spot direction");
    // The previous call left the point keyword on in this same state, so equality also shows that
    // it was cleared.
    EXPECT_EQ(1u << kLightKeywordSpot, LightKeywords());
}

TEST_F(LightShaderConstantsTest, ScalarFunctions)
{
    struct Case
    {
        float x;
        float value;
    };
    // The curve is 1 / (1 + 25x): 0.2 gives 1/6 and 0.64 gives 1/17. At 1 it would still be 1/26,
    // but the function must have reached 0 by then.
    const Case cases[] = {{0.0f, 1.0f}, {0.64f, 1.0f / 17.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}, {0.2f, 1.0f / 6.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.value, PointLightAttenuation(c.x), 1e-6f) << c.x;
    // Divides the first vector by the second per component and applies the same curve without the
    // cut to zero, so 4 / 4 gives 1/26 here.
    ExpectVector(Vector4f(1.0f, 1.0f / 26.0f, 0.5f, 1.0f / 6.0f),
        LightAttenuation4(Vector4f(0, 4, 1, 2), Vector4f(1, 4, 25, 10)), "LightAttenuation4");
    EXPECT_EQ(0.0f, GetLightRenderModeBias(0));
    EXPECT_EQ(1000.0f, GetLightRenderModeBias(1));
    EXPECT_EQ(-1000.0f, GetLightRenderModeBias(2));

    struct RangeCase
    {
        int32_t type;
        float range, spotAngle;
        bool effective;
    };
    // The rows bracket the thresholds: a spot light also needs a large enough angle, a point light
    // ignores it, and a directional light passes with a range of 0.
    const RangeCase ranges[] = {{kLightSpot, 0.001f, 0.001f, true}, {kLightSpot, 1.0f, 0.0005f, false},
        {kLightPoint, 1e-9f, 0.0f, false}, {kLightPoint, 1e-7f, 0.0f, true}, {kLightDirectional, 0.0f, 0.0f, true}};
    for (const RangeCase& c : ranges)
    {
        light->m_Type = c.type;
        light->m_Range = c.range;
        light->m_SpotAngle = c.spotAngle;
        EXPECT_EQ(c.effective, LightHasEffectiveRange(*light)) << c.type << " " << c.range;
    }

    struct MixCase
    {
        int32_t type;
        bool baked;
        int32_t bakeType, mixedMode;
        int32_t mixingClass;
    };
    // An area light is class 2 even when not baked. For the others the bake type counts only when
    // isBaked is set, and bake type 1 gives class 1 only together with mixed mode 1.
    const MixCase mixes[] = {{kLightArea, false, 4, 0, 2}, {kLightPoint, false, 2, 0, 0}, {kLightPoint, true, 1, 1, 1},
        {kLightPoint, true, 1, 0, 0}, {kLightSpot, true, 2, 0, 2}};
    for (const MixCase& c : mixes)
    {
        light->m_Type = c.type;
        light->m_BakingOutput.isBaked = c.baked;
        light->m_BakingOutput.lightmapBakeMode = {c.bakeType, c.mixedMode};
        EXPECT_EQ(c.mixingClass, GetLightShadowMixingClass(*light)) << c.type << " " << c.bakeType;
    }

    uint32_t random[4] = {1, 2, 3, 4};
    const ColorRGBAf hue = RandomHueColor(0.8f, random);
    EXPECT_EQ(1.0f, hue.a);
    EXPECT_NEAR(0.8f, std::max(hue.r, std::max(hue.g, hue.b)), 1e-6f);
    EXPECT_EQ(0.0f, std::min(hue.r, std::min(hue.g, hue.b))) << "fully saturated";
    // One step of the generator moves the words down by one, so index 2 now holds the old last
    // word, 4.
    EXPECT_EQ(4u, random[2]) << "the words shift";
    const ColorRGBAf seeded = RandomHueColor(5u);
    EXPECT_NEAR(0.5f, std::max(seeded.r, std::max(seeded.g, seeded.b)), 1e-6f);
}

TEST_F(LightShaderConstantsTest, ScissorRectanglesScaleToTheCameraRect)
{
    RecordingGfxDevice device;
    const Rectf rects[2] = {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(0.0f, 0.0f, 1.0f, 1.0f)};
    // Both calls use rects[0]. Its x becomes 0.25 * 200 = 50, plus the camera's 10 when the last
    // flag is true; y is 0.5 * 100 = 50, plus 20. The size of 100 by 25 is the same either way.
    SetLightScissorRect(rects, false, Rectf(10.0f, 20.0f, 200.0f, 100.0f), true, device);
    SetLightScissorRect(rects, false, Rectf(10.0f, 20.0f, 200.0f, 100.0f), false, device);
    SetOrDisableScissor(false, RectInt{}, device);
    const std::vector<std::string> expected = {"SetScissorRect(60, 70, 100, 25)", "SetScissorRect(50, 50, 100, 25)", "DisableScissor"};
    EXPECT_EQ(expected, device.calls);
}

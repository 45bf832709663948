// The screen-space mask: the "ShadowmapFilter" sub-shader choice with its fall-backs, when a
// camera forces the inverse projection, when the mask filters softly, and the mask switched off
// in the graphics settings (one message, no mask, the shadow map back in the pool).
#include "Runtime/RenderLoops/Shadows/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Filled by CaptureLog through the log hook. It outlives a single test, so a test that counts
// messages clears it first.
std::vector<std::string> s_Messages;
void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int, int, int)
{
    s_Messages.emplace_back(text.c_str());
}

// Makes one sub-shader per entry, in order, so an entry's position in the list is the index the
// selection should return. A null entry makes a sub-shader without the filter tag.
Shader* MakeFilterShader(TestShaders& shaders, const char* name, const std::vector<const char*>& filters)
{
    TestShaderRecipe recipe;
    // The recipe's own sub-shaders are dropped first; otherwise they would shift the indices the
    // cases expect.
    recipe.subShaderPasses.clear();
    recipe.subShaderTags.clear();
    for (const char* filter : filters)
    {
        recipe.subShaderPasses.push_back({"MASK"});
        if (filter != nullptr)
            recipe.subShaderTags.push_back({{kShadowmapFilterTag, filter}});
        else
            recipe.subShaderTags.push_back({});
    }
    return shaders.MakeShaderFromParsedForm(name, ParsedFormOf(name, recipe));
}
}

TEST(ScreenSpaceShadowsTest, ShadowmapFilterChoosesTheSubShader)
{
    TestShaders shaders;
    // The inverse-projection variants sit in a different order from the one the selector tries
    // them in, so a match by position rather than by tag would fail.
    Shader* all = MakeFilterShader(shaders, "Test/MaskAll",
        {nullptr, kShadowmapFilterSoft, kShadowmapFilterHardInverseProjection, kShadowmapFilterSoftInverseProjection});
    Shader* softOnly = MakeFilterShader(shaders, "Test/MaskSoft", {nullptr, kShadowmapFilterSoft});
    Shader* plain = MakeFilterShader(shaders, "Test/MaskPlain", {nullptr});
    struct Case
    {
        Shader* shader;
        bool soft;
        bool forced;
        int32_t subShader;
    };
    const Case cases[] = {
        {all, false, false, 0},
        {all, true, false, 1},
        {all, false, true, 2},
        {all, true, true, 3},
        {softOnly, true, true, 1},  // falls back to the soft variant
        {softOnly, false, true, 0}, // no hard variant: sub-shader 0
        {plain, true, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.subShader, SelectShadowmapFilterSubShader(*c.shader, c.soft, c.forced)) << c.soft << c.forced;
}

TEST(ScreenSpaceShadowsTest, InverseProjectionAndSoftness)
{
    Matrix4x4f perspective, ortho;
    // The same perspective matrix is tested with both flag values, which shows that the flag alone
    // turns the first result to false.
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    ortho.SetOrtho(-1, 1, -1, 1, 0.3f, 100.0f);
    EXPECT_FALSE(ForcesInverseProjection(true, perspective)) << "a computed projection";
    EXPECT_TRUE(ForcesInverseProjection(false, perspective));
    EXPECT_FALSE(ForcesInverseProjection(false, ortho));

    ShadowCapabilities caps = {};
    // Only the soft filter is switched on; noSoftShadows stays false from the empty initialiser.
    // Each later check changes one input from the passing case.
    caps.softShadowFilter = true;
    EXPECT_TRUE(IsScreenSpaceShadowSoft(2, 2, 50.0f, caps));
    EXPECT_FALSE(IsScreenSpaceShadowSoft(1, 2, 50.0f, caps)) << "hard shadows";
    EXPECT_FALSE(IsScreenSpaceShadowSoft(2, 1, 50.0f, caps)) << "quality allows hard shadows only";
    EXPECT_FALSE(IsScreenSpaceShadowSoft(2, 2, 0.0f, caps)) << "no shadow distance";
    caps.softShadowFilter = false;
    EXPECT_FALSE(IsScreenSpaceShadowSoft(2, 2, 50.0f, caps));
}

// Depends on ResolveMaskMaterial finding no mask material, since the message is logged only in
// that case.
TEST(ScreenSpaceShadowsTest, SwitchedOffMaskReportsOnceAndReleasesTheShadowMap)
{
    // The report flag lasts for the whole process, so an earlier test could already have used up
    // the single message.
    ResetScreenSpaceShadowsReport();
    s_Messages.clear();
    SetLogListenerHook(CaptureLog);
    SceneObjects objects;
    Camera* camera = objects.Make<Camera>();
    SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
    light->Reset();
    ShaderPassState state;
    TempBufferManager& pool = GetTempBufferManager();
    // Taken before any shadow map is requested, so buffers held by others do not upset the
    // comparison.
    const size_t inUse = pool.GetInUseCount();
    // The second round runs with the message already reported and shows that the shadow map is
    // released then too.
    for (int32_t i = 0; i < 2; ++i)
    {
        Object* shadowMap = pool.GetTempBufferSingleSlice(64, 64, 1, 3, 0, kTempBufferReadWriteLinear, 0, 1, 0);
        ASSERT_NE(nullptr, shadowMap);
        // Passing false for keeping the map hands its release to the function; the test must not
        // release it again.
        EXPECT_EQ(nullptr, RenderScreenSpaceShadowMask(*camera, *light, shadowMap, false, 1, 1, state, 0));
        EXPECT_EQ(inUse, pool.GetInUseCount()) << "the shadow map is back in the pool";
    }
    // Unhooked before the count is checked, so later logging no longer reaches s_Messages.
    ClearLogListenerHook(CaptureLog);
    light->Release();
    // Counts only messages that contain the disabled text, so unrelated log lines cannot fail the
    // test.
    EXPECT_EQ(1, std::count_if(s_Messages.begin(), s_Messages.end(),
                     [](const std::string& m) { return m.find(kScreenSpaceShadowsDisabledMessage) != std::string::npos; }));
}

namespace
{
// Reports a fixed eye size with an odd height, so that halving it exposes the rounding. The
// dimension can be changed to switch between a plain texture and an array.
class EyeTextureVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    void GetEyeTextureSize(int32_t& width, int32_t& height) const override
    {
        width = 1000;
        height = 801;
    }
    int32_t GetEyeTextureDimension() const override { return dimension; }
    int32_t dimension = 2;
};
}

TEST(ScreenSpaceShadowsTest, StereoMaskTakesTheEyeTextureShareOfTheViewportAndTwoSlicesForAnArray)
{
    EyeTextureVRDevice vr;
    struct Case
    {
        int32_t dimension;
        Rectf viewport;
        int32_t width, height, slices;
        uint32_t options;
    };
    const Case cases[] = {
        {2, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1000, 801, 1, 0u},
        // 1000 * 0.25 + 0.5 and 801 * 0.5 + 0.5, floored.
        {2, Rectf(0.5f, 0.0f, 0.25f, 0.5f), 250, 401, 1, 0u},
        {kTexDim2DArray, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1000, 801, 2, kTempBuffer2DArray},
    };
    for (const Case& c : cases)
    {
        vr.dimension = c.dimension;
        // Slices start at 0, so the expected 1 proves that the function writes the value for a
        // plain texture as well.
        int32_t width = 0, height = 0, slices = 0;
        uint32_t options = 0;
        ComputeStereoMaskSize(vr, c.viewport, width, height, options, slices);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.slices, slices);
        EXPECT_EQ(c.options, options);
    }
}

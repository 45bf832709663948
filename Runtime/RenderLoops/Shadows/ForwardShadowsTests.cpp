// Forward shadows: a light already in the camera's cache is taken from it without rendering and
// without widening its receivers, a main light with neither a cache entry nor a preparable map is
// dropped, the point-light-only constants and the filter offsets, and a rendered map kept in the
// cache for later renders with every reference and texture given back when the pass ends.
#include "Runtime/RenderLoops/Shadows/ForwardShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

namespace
{
// Installs a recording device as both the current and the backend device, and offers one shadowed
// point light with its visible light entry. The tests read the device's call log to see what was
// drawn, and the tear-down checks the light's references.
class ForwardShadowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetBackendGfxDevice(&device);
        GraphicsCaps& caps = device.EditCaps();
        // The rendering test draws into a cube map, so the device is made to report cube rendering
        // and all render texture formats as supported.
        caps.hasRenderToCubemap = true;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        // The id doubles as the cache key: the cached-light test adds its entry under 77 and
        // expects this light to find it.
        light->m_OwnerInstanceID = 77;
        light->m_Type = kLightPoint;
        light->m_Range = 10.0f;
        light->m_Shadows.m_Type = 1;
        light->m_Shadows.m_Bias = 0.05f;
        light->m_Shadows.m_NearPlane = 0.2f;
        // Three different coordinates, so a swapped component shows up when the point light's
        // position is checked in the constants.
        light->m_LightToWorld.SetTranslate(Vector3f(1, 2, 3));
        entry = VisibleLightEntry();
        entry.lightData = light;
        entry.shadowEntryIndex = -1;
    }
    void TearDown() override
    {
        // One reference is the fixture's own, released on the next line. A higher count means a
        // job kept its reference, a lower one that it was dropped twice.
        EXPECT_EQ(1, light->GetRefCount()) << "every record's reference was dropped once";
        light->Release();
        // The pooled buffers go while the recording device is still installed, before the previous
        // devices are put back.
        GetTempBufferManager().DestroyAll();
        SetBackendGfxDevice(previousBackend);
        SetGfxDevice(previous);
    }

    // Member initialisers run before SetUp, so these two hold the devices from before the
    // recording one was installed.
    GfxDevice* previous = GetGfxDevice();
    GfxDevice* previousBackend = GetBackendGfxDevice();
    RecordingGfxDevice device;
    SharedLightData* light = nullptr;
    VisibleLightEntry entry;
    ShaderPassState state;
};
}

TEST_F(ForwardShadowsTest, CachedLightIsTakenWithoutRenderingOrWidening)
{
    CameraShadowCache cache;
    CameraShadowEntry cached = {};
    ShadowReceiverData data = {};
    for (Matrix4x4f& matrix : data.worldToShadow)
        matrix.SetIdentity();
    // A translation of 5 marks the first matrix, so finding it in the record later proves that the
    // data came out of the cache.
    data.worldToShadow[0].Get(0, 3) = 5.0f;
    data.cascadeCount = 1;
    // The entry has no texture. It is still a hit, because the lookup goes by the light's id and
    // not by what the entry holds.
    StoreShadowReceiverData(data, nullptr, cached);
    cache.Add(cached, 77);

    CullResults cull;
    ForwardShadows shadows;
    // A box around the origin with extent 1 spans -1..1; had the resolve step widened it, its
    // minimum would read -1.01.
    AddForwardShadowReceiver(shadows.main, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(&entry, ResolveForwardShadowMaps(shadows, &entry, cull, &cache));
    EXPECT_TRUE(shadows.hasMain);
    EXPECT_EQ(nullptr, shadows.main.job);
    EXPECT_EQ(Vector3f(-1, -1, -1), shadows.main.receivers.m_Min) << "not widened";
    EXPECT_FLOAT_EQ(5.0f, shadows.main.worldToShadow.Get(0, 3));

    device.ClearLog();
    // Without a camera or culling context the render skips the view matrix, the fade parameters
    // and the final set-up, so a clear in the log could come only from drawing a shadow map.
    RenderForwardShadowMaps(shadows, nullptr, &cache, nullptr, 0, state);
    EXPECT_TRUE(device.CallsStartingWith("Clear(").empty()) << "nothing rendered";
    // A map taken from the cache is not added to it again.
    EXPECT_EQ(1u, cache.GetCount());
    FinishForwardShadows(shadows);
}

TEST_F(ForwardShadowsTest, MainLightWithoutAnyMapIsDropped)
{
    CullResults cull;
    CameraShadowCache cache;
    ForwardShadows shadows;
    // The record gets real receiver bounds, so empty bounds are not what makes the light drop out.
    AddForwardShadowReceiver(shadows.main, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(nullptr, ResolveForwardShadowMaps(shadows, &entry, cull, &cache));
    EXPECT_FALSE(shadows.hasMain);
    // Switched on beforehand, so that the check after the call shows the keyword being cleared and
    // not merely never set.
    state.keywords.Enable(kKeywordShadowsDepth);
    EXPECT_FALSE(ApplyForwardLightShadow(shadows, shadows.main, 100.0f, true, device.GetBuiltinParamValues(), state));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordShadowsDepth)) << "base passes get no shadow keywords";
    FinishForwardShadows(shadows);
}

TEST_F(ForwardShadowsTest, PointLightConstantsAndFilterOffsets)
{
    ForwardShadows shadows;
    TextureBinding binding;
    binding.textureID = 5;
    // Width and height differ, so offsets with the axes swapped would fail the checks below.
    binding.width = 256.0f;
    binding.height = 128.0f;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // A marker value no light would produce here: where it survives, the call has not written that
    // vector.
    const Vector4f untouched(9, 9, 9, 9);
    for (int32_t type : {kLightDirectional, kLightPoint})
    {
        light->m_Type = type;
        builtins.vectors[kShaderVecLightPositionRange] = untouched;
        builtins.vectors[kShaderVecLightProjectionParams] = untouched;
        EXPECT_TRUE(SetForwardShadowConstants(shadows, *light, binding, Matrix4x4f::identity, 100.0f, builtins, state));
        if (type == kLightPoint)
        {
            // The last component is one over the light's range of 10.
            EXPECT_EQ(Vector4f(1, 2, 3, 0.1f), builtins.vectors[kShaderVecLightPositionRange]);
            // The far value 10.1 lies just past the range of 10, and 0.2 is the near plane from
            // SetUp. That makes x = 10.1 / -9.9, about -1.02, and y = 2.02 / -9.9, about -0.204; z
            // is the bias.
            const float a = 10.1f, n = 0.2f;
            const Vector4f params = builtins.vectors[kShaderVecLightProjectionParams];
            EXPECT_FLOAT_EQ(a / (n - a), params.x);
            EXPECT_FLOAT_EQ(n * a / (n - a), params.y);
            EXPECT_FLOAT_EQ(0.05f, params.z);
            EXPECT_FLOAT_EQ(0.97f, params.w);
        }
        else
        {
            EXPECT_EQ(untouched, builtins.vectors[kShaderVecLightPositionRange]);
            EXPECT_EQ(untouched, builtins.vectors[kShaderVecLightProjectionParams]);
        }
        // Opposite corners are enough to catch a wrong sign or size: (-0.00195, -0.0039) against
        // (0.00195, 0.0039).
        EXPECT_EQ(Vector4f(-0.5f / 256, -0.5f / 128, 0, 0), builtins.vectors[kShaderVecShadowOffsets0]);
        EXPECT_EQ(Vector4f(0.5f / 256, 0.5f / 128, 0, 0), builtins.vectors[kShaderVecShadowOffsets3]);
    }
}

TEST_F(ForwardShadowsTest, RenderedMapIsCachedAndEverythingIsGivenBack)
{
    CameraShadowCache cache;
    ForwardShadows shadows;
    // The resolve step is bypassed: the main record is filled by hand with a small 32 by 32 cube
    // job, so the test does not depend on culling results.
    shadows.hasMain = true;
    shadows.main.light = &entry;
    const ShadowCullingContext culling = {};
    const BoundsMinMax receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    shadows.main.job = CreateShadowMapJobData(light, culling, &receivers);
    shadows.main.job->width = shadows.main.job->height = 32;
    shadows.main.job->textureFormat = 14;
    shadows.main.job->cube = 1;
    ShadowJob(shadows.main.job);

    TempBufferManager& pool = GetTempBufferManager();
    // The pool is shared, so the test compares with the count before rendering instead of
    // expecting zero at the end.
    const size_t inUse = pool.GetInUseCount();
    device.ClearLog();
    RenderForwardShadowMaps(shadows, nullptr, &cache, nullptr, 0, state);
    EXPECT_EQ(6u, device.CallsStartingWith("Clear(").size()) << "the point light's faces";
    EXPECT_EQ(1u, cache.GetCount()) << "later renders of this camera reuse it";
    EXPECT_NE(0u, uint32_t(shadows.main.binding.textureID));
    // The shadow was drawn, so applying it succeeds, and the point light selects the cube keyword.
    EXPECT_TRUE(ApplyForwardLightShadow(shadows, shadows.main, 100.0f, false, device.GetBuiltinParamValues(), state));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordShadowsCube));

    FinishForwardShadows(shadows);
    EXPECT_EQ(nullptr, shadows.main.job);
    EXPECT_EQ(inUse, pool.GetInUseCount()) << "the map the cache could not keep is back in the pool";
    // A second call must find nothing left to release; an extra drop of the job's reference would
    // show in the tear-down's count.
    FinishForwardShadows(shadows);
}

TEST_F(ForwardShadowsTest, BindingsDecodeByUsageAndTheMaskPassBindsTheCookieWithoutStereoTarget)
{
    EXPECT_EQ(0u, uint32_t(MakeTextureBinding(nullptr).textureID));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), MakeTextureBinding(nullptr).hdrDecode);

    SceneObjects objects;
    Texture2D* cookie = KAVRI_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kCreateObjectDefault);
    // The light refers to its cookie by instance id, so the texture needs one before the mask pass
    // can look it up.
    Object::AssignInstanceID(cookie);
    // Usage 2 is the RGBM encoding: its gamma-space decode, not the plain one.
    cookie->SetStoredLightmapFormat(2);
    float rgbm[4];
    // The expected decode comes from the same function, so the test checks which format and colour
    // space are passed on, not the decode numbers themselves.
    ComputeHDRDecodeValues(2, false, rgbm);
    const TextureBinding binding = MakeTextureBinding(cookie);
    EXPECT_EQ(Vector4f(rgbm[0], rgbm[1], rgbm[2], rgbm[3]), binding.hdrDecode);
    EXPECT_NE(0u, uint32_t(binding.textureID));
    EXPECT_EQ(uint32_t(cookie->GetTextureID()), uint32_t(binding.textureID));
    const TexturePropertyInfo info = ToTexturePropertyInfo(binding);
    EXPECT_EQ(rgbm[0], info.hdrDecode[0]);
    EXPECT_EQ(binding.texelWidth, info.texelSize[0]);

    // The light's cookie reaches the mask pass's light constants; the device's stereo target and its
    // keyword are off while the mask draws and back afterwards.
    light->m_HasCookie = true;
    light->m_Cookie = cookie->GetInstanceID();
    Camera* camera = objects.Make<Camera>();
    ForwardShadows shadows;
    ForwardShadowLight record;
    record.light = &entry;
    ShadowReceiverData data = {};
    // Mode 0 must leave the device's stereo mode alone, so no calls are expected; mode 2 must be
    // switched off and set again, which gives exactly two calls.
    for (int32_t mode : {0, 2})
    {
        SCOPED_TRACE(mode);
        device.SetStereoMode(mode);
        // Enabled in both modes: with mode 0 the keyword must stay untouched, with mode 2 it must
        // be on again after the call.
        state.keywords.Enable(kKeywordStereoInstancingOn);
        // Cleared for each mode, so the cookie found below was set by this round and not by the
        // one before.
        state.properties.Clear(true);
        // Comes after the test's own SetStereoMode call, which would otherwise be counted among
        // the expected ones.
        device.ClearLog();
        EXPECT_EQ(nullptr, RenderForwardScreenSpaceShadow(shadows, record, data, nullptr, *camera, *light, state))
            << "no mask material here";
        const std::vector<std::string> expected =
            mode == 2 ? std::vector<std::string>{"SetStereoMode(0)", "SetStereoMode(2)"} : std::vector<std::string>{};
        EXPECT_EQ(expected, device.CallsStartingWith("SetStereoMode"));
        EXPECT_EQ(mode, device.GetStereoMode());
        EXPECT_TRUE(state.keywords.IsEnabled(kKeywordStereoInstancingOn));
        const PropertySheet& sheet = state.properties;
        const int entryIndex = sheet.FindEntry(FastPropertyName("_LightTexture0").index, kPropertyKindTexture);
        ASSERT_GE(entryIndex, 0);
        // The entry's description packs the value's offset with other bits, so it is masked before
        // the texture value is read.
        EXPECT_EQ(uint32_t(cookie->GetTextureID()), sheet.GetTextureValueAt(sheet.GetDescriptionAt(entryIndex) & PropertySheet::kOffsetMask).slot.textureID);
    }
    device.SetStereoMode(0);
    // The light lets go of the cookie's id before the texture is deleted, so it does not keep the
    // id of an object that is gone.
    light->m_HasCookie = false;
    light->m_Cookie = 0;
    DeleteObject(cookie);
}

// A light that is not the main shadow light: its record grows, a directional light always gets
// one, a local light only while some of its range lies within the shadow distance of the camera.
TEST(ForwardShadowReceivers, AddShadowReceiverBoundsKeepsOneRecordPerLightWithinShadowReach)
{
    // A camera at the origin looking down -Z: view depth is -z.
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    // With this matrix a light at z = 50 has a view z of -50, so the depth the code compares is 50
    // and the table's lightZ can be read as depth.
    worldToCamera.Get(2, 2) = -1.0f;
    struct Case
    {
        const char* name;
        int32_t type;
        float lightZ;
        float range;
        float areaRange;
        bool kept;
    };
    // With the shadow distance of 40 used below, a local light is kept while lightZ minus its
    // reach is at most 40: 50 - 10 = 40 stays, 50.5 - 10 = 40.5 goes. The area lights carry a
    // misleading plain range, so using it would fail both: 80 - 45 = 35 stays, 80 - 30 = 50 goes.
    const Case cases[] = {
        {"directional far away", kLightDirectional, 500.0f, 1.0f, 0.0f, true},
        {"point within its range of the shadow distance", kLightPoint, 45.0f, 10.0f, 0.0f, true},
        {"point just reaching the shadow distance", kLightPoint, 50.0f, 10.0f, 0.0f, true},
        {"point beyond", kLightPoint, 50.5f, 10.0f, 0.0f, false},
        {"spot beyond", kLightSpot, 80.0f, 10.0f, 0.0f, false},
        {"area light reaches by its area range", kLightArea, 80.0f, 1.0f, 45.0f, true},
        {"area light beyond its area range", kLightArea, 80.0f, 50.0f, 30.0f, false},
    };
    for (const Case& c : cases)
    {
        SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
        data->Reset();
        data->m_AreaLightRange = c.areaRange;
        VisibleLightEntry light = VisibleLightEntry();
        light.lightData = data;
        light.lightType = c.type;
        light.position = Vector3f(0, 0, c.lightZ);
        light.range = c.range;
        dynamic_array<ForwardShadowLight> records(kMemTempAlloc);
        AddShadowReceiverBounds(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), light, worldToCamera, 40.0f, records);
        ASSERT_EQ(c.kept ? 1u : 0u, records.size()) << c.name;
        if (c.kept)
        {
            // A second receiver grows the same record, whatever its distance.
            AddShadowReceiverBounds(AABB(Vector3f(3, 0, -2), Vector3f(1, 1, 1)), light, worldToCamera, 40.0f, records);
            ASSERT_EQ(1u, records.size()) << c.name;
            EXPECT_EQ(&light, records[0].light) << c.name;
            // The union of two boxes: the first spans z 4..6 around x 0, the second x 2..4 and z
            // -3..-1, which gives (-1, -1, -3) to (4, 1, 6).
            EXPECT_EQ(Vector3f(-1, -1, -3), records[0].receivers.m_Min) << c.name;
            EXPECT_EQ(Vector3f(4, 1, 6), records[0].receivers.m_Max) << c.name;
            // Collecting receivers prepares nothing; a job or a binding appears only once the maps
            // are resolved.
            EXPECT_EQ(nullptr, records[0].job) << c.name;
            EXPECT_EQ(0u, records[0].binding.textureID) << c.name;
        }
        data->Release();
    }
}

/*
 * Culls small hand-placed scenes and larger random ones, and compares the light list with values
 * worked out by hand or by a plain serial pass. Most tests share a fixture owning the job queue,
 * camera context, culling parameters, scene and output: a test adds lights, culls and waits, reads
 * the entries, then clears the output before the scene. Statics carry state into plain function
 * callbacks, and a stand-alone occlusion module records the ranges it is handed and can drop
 * lights from them. Reference counts are compared before, during and after a cull, so a lost or
 * doubled reference shows. The last two tests call the rect and bake usage functions directly,
 * without jobs.
 */
#include "Runtime/Camera/Culling/VisibleLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingModule.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace LightCullingTest;

namespace
{
// Text and object id of each captured message, in arrival order. SetUp empties it once per test,
// not per table row, so a test looping over cases sees the messages of all its earlier rows too.
std::vector<std::pair<std::string, int>> s_Logged;
// Keeps only the text and the instance id, the two parts the tests compare. It has to be a plain
// function to serve as the listener hook, hence the static vector above.
void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int instanceID, int, int)
{
    s_Logged.emplace_back(text.c_str(), instanceID);
}

// Gives each test its own queue with one worker, a mono camera context and frustum planes made
// from it. Tests may change the context or parameters afterwards: the output refers to the context
// by pointer, so the next cull sees the change.
class VisibleLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created before the queue and reset after the queue is destroyed, so a hang while workers
        // start or shut down is covered as well as one inside a test.
        m_Watchdog = std::make_unique<JobTestWatchdog>("light culling test", 120);
        CreateJobQueue("Light Jobs", "Light Worker", 1);
        s_Logged.clear();
        SetLogListenerHook(CaptureLog);
        MakeCameraContext(context);
        // Needs the finished context, from which the culling planes are made. A test that rebuilds
        // the context later keeps these planes unless it sets them again.
        MakeFrustumParameters(context, parameters);
        output.context = &context;
    }
    void TearDown() override
    {
        // Must come first: Clear waits for the jobs and gives back the list's references, so no
        // job still reads the scene's lights when they go, and no fence is left pending when the
        // queue is destroyed.
        output.Clear();
        scene.Clear();
        ClearLogListenerHook(CaptureLog);
        DestroyJobQueue();
        m_Watchdog.reset();
    }

    // Valid only after the cull was waited for, and only until output.Clear(). The index is not
    // checked here, so tests assert the list's count first.
    const VisibleLightEntry& Entry(int i) const { return output.visibleLights.entries[i]; }

    std::unique_ptr<JobTestWatchdog> m_Watchdog;
    ShadowCullingContext context;
    SceneCullingParameters parameters;
    LightScene scene;
    // Declared last so that it is destroyed first: its destructor waits for the jobs, and those
    // read the context and parameters declared above it.
    LightCullingOutput output;
};
}

// With nothing gathered the counters must still be written as zero, since the loops that read the
// list rely on them rather than on the array alone.
TEST_F(VisibleLightsTest, NoLightsGiveAnEmptyListWithoutMainLight)
{
    CullAndWait(parameters, output);
    EXPECT_EQ(0, output.visibleLights.GetCount());
    EXPECT_EQ(0, output.visibleLights.mainLightPresent);
    EXPECT_EQ(0, output.visibleLights.directionalCount);
}

// The main light is the directional light with the best score, where shadows multiply the score by
// 16: 0.25 with shadows scores 4 and beats 1.0 without. On a tie the earlier light stays, and
// render mode 2 takes a light out of the choice, though not out of the list.
TEST_F(VisibleLightsTest, MainLightChoice)
{
    // Hides the engine's Light class inside this test. The table's braces fill the fields in this
    // order: intensity, shadow type, render mode.
    struct Light
    {
        float intensity;
        int32_t shadows;
        int32_t renderMode;
    };
    struct Case
    {
        const char* name;
        std::vector<Light> lights;
        // -1: no main light.
        int expectedMain;
    } cases[] = {
        {"equal scores: the earlier light", {{1.0f, 0, 0}, {1.0f, 0, 0}}, 0},
        {"a quarter as bright with shadows wins (x16)", {{1.0f, 0, 0}, {0.25f, 1, 0}}, 1},
        {"brighter wins", {{0.5f, 0, 0}, {0.7f, 0, 0}}, 1},
        {"render mode 2 is never the main light", {{5.0f, 0, 2}, {0.1f, 0, 0}}, 1},
        {"only render mode 2: none", {{1.0f, 0, 2}, {2.0f, 1, 2}}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const Light& l : c.lights)
        {
            SharedLightData& data = scene.Add(kLightDirectional, Vector3f(0, 0, 0));
            data.m_Intensity = l.intensity;
            data.m_Shadows.m_Type = l.shadows;
            data.m_RenderMode = l.renderMode;
        }
        CullAndWait(parameters, output);
        const VisibleLightList& list = output.visibleLights;
        // Losing the choice or being barred from it does not remove a light: the row with two
        // render mode 2 lights expects two entries and no main light.
        ASSERT_EQ(static_cast<int32_t>(c.lights.size()), list.GetCount()) << "every directional light gets an entry";
        EXPECT_EQ(list.GetCount(), list.directionalCount);
        EXPECT_EQ(c.expectedMain >= 0 ? 1 : 0, list.mainLightPresent);
        // The main light first, the others in list order.
        std::vector<SharedLightData*> expected;
        // Builds the wanted order. With main light 1 of two, it is light 1, then light 0; with -1
        // nothing is put in front.
        if (c.expectedMain >= 0)
            expected.push_back(&scene.GetData(size_t(c.expectedMain)));
        // An expectedMain of -1 equals no index, so this loop then lists every light in scene
        // order.
        for (size_t i = 0; i < scene.GetCount(); ++i)
            if (int(i) != c.expectedMain)
                expected.push_back(&scene.GetData(i));
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(expected[size_t(i)], list.entries[i].lightData) << i;
        // A separate search for the main light must agree with the list on whether there is one.
        // It has to run while the scene still holds its lights.
        EXPECT_EQ(FindBrightestDirectionalLight(true) != nullptr, c.expectedMain >= 0);
        // Each row starts from an empty list and an empty scene; the list gives up its references
        // before the scene lets go of the lights.
        output.Clear();
        scene.Clear();
    }
}

// Entry values of a single shadowed, mixed-mode directional light, which has no position or range
// to derive bounds or a screen rect from.
TEST_F(VisibleLightsTest, DirectionalEntryFieldsAndFlags)
{
    SharedLightData& data = scene.Add(kLightDirectional, Vector3f(0, 0, 0));
    data.m_Color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    data.m_Intensity = 2.0f;
    data.m_Shadows.m_Type = 2;
    data.m_BakingOutput.isBaked = true;
    // Mixed baking with mode 2 separates two results: the light counts as realtime in
    // lightmapUsage, yet the list still reports a directional mixed light.
    data.m_BakingOutput.lightmapBakeMode = LightmapBakeMode{kLightBakeMixed, 2};
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    const VisibleLightEntry& e = Entry(0);
    // Weighted colour times intensity: (0.3 * 1 + 0.59 * 0.5) * 2 = 1.19, with blue at 0 adding
    // nothing. The factor of 16 used in the main light choice would give 19.04, so the two values
    // must stay separate.
    EXPECT_FLOAT_EQ((0.3f + 0.59f * 0.5f) * 2.0f, e.importance) << "importance has no shadow factor";
    EXPECT_EQ(1, e.inShadowRange);
    EXPECT_EQ(1, e.onScreen);
    EXPECT_EQ(0, e.offScreen);
    EXPECT_EQ(0, e.shadowEntryIndex) << "a shadowed light gets the first caster entry";
    ASSERT_EQ(1u, output.shadowCasters.size());
    // The link runs both ways: the light's entry holds the index of its caster entry, and the
    // caster entry the index of its visible light.
    EXPECT_EQ(0, output.shadowCasters[0].visibleLightIndex);
    // The light reaches the whole image, so its rect is the full viewport and its bounds are
    // infinite.
    EXPECT_EQ(Rectf(0, 0, 1, 1), e.screenRects[0]);
    EXPECT_TRUE(std::isinf(e.bounds.m_Extent.x));
    EXPECT_EQ(0, e.lightmapUsage) << "mixed with mode 2 is realtime for culling";
    EXPECT_EQ(1, output.visibleLights.anyDirectionalShadows);
    EXPECT_EQ(1, output.visibleLights.directionalMixedLight);
}

// One change per row to a point light that is otherwise kept, so each row isolates a single reason
// for leaving a light out. The intensity limit is inclusive: 0.001 stays and 0.0009 goes.
TEST_F(VisibleLightsTest, GatherSkipsLightsByMaskIntensityExtentBakingAndType)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(SharedLightData&);
        bool kept;
    } cases[] = {
        {"plain point light", [](SharedLightData&) {}, true},
        {"culling mask without the camera's bits", [](SharedLightData& d) { d.m_CullingMask = 0; }, false},
        {"intensity below 0.001", [](SharedLightData& d) { d.m_Intensity = 0.0009f; }, false},
        {"intensity 0.001", [](SharedLightData& d) { d.m_Intensity = 0.001f; }, true},
        {"zero range", [](SharedLightData& d) { d.m_Range = 0.0f; }, false},
        {"baked only", [](SharedLightData& d) { d.m_BakingOutput.isBaked = true; d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightBakeBaked; }, false},
        {"area light", [](SharedLightData& d) { d.m_Type = kLightArea; }, false},
        {"spot angle below 0.001", [](SharedLightData& d) { d.m_Type = kLightSpot; d.m_SpotAngle = 0.0005f; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Ten units in front of the camera with range 3, so the culling planes keep it and only
        // the row's change can make the list empty.
        SharedLightData& data = scene.Add(kLightPoint, Vector3f(0, 0, -10), 3.0f, kFacingMinusZ);
        c.change(data);
        // The cone values are derived from the angle and type, so they must be recomputed after
        // the change and before the cull.
        data.UpdateSpotCone();
        CullAndWait(parameters, output);
        EXPECT_EQ(c.kept ? 1 : 0, output.visibleLights.GetCount());
        // Leaving a light out for these reasons is silent, area lights included; an unknown type,
        // in contrast, is logged.
        EXPECT_TRUE(s_Logged.empty());
        output.Clear();
        scene.Clear();
    }
}

// With the culling planes the gather records each light's distance behind the nearest plane, the
// reference function's value exactly, and holds only the lights the sphere test keeps.
TEST_F(VisibleLightsTest, GatherWithPlanesHoldsOnlyTheLightsTheSphereTestKeeps)
{
    // Planes at x and y of -10 and 10 and at z of 0 and -100, which lets every distance in the
    // table be worked out by subtraction.
    MakeBoxParameters(10.0f, 100.0f, parameters);
    // With r the range and d the distance behind the nearest plane, a light passes when r > d,
    // falls in the off-screen band when only 2r > d, and is dropped otherwise. Both tests are
    // strict: d = 6 with r = 6 is in the band, d = 12 with r = 6 is out.
    struct Case
    {
        Vector3f position;
        float range;
    } cases[] = {
        {{0, 0, -20}, 2.0f},     // inside
        {{10, 0, -20}, 0.5f},    // centre on a plane: not behind it
        {{-13, 0, -20}, 2.0f},   // 3 behind, range 2: in the off-screen band
        {{-30, 0, -20}, 2.0f},   // dropped
        {{-13, 14, 5}, 4.0f},    // behind three planes: the nearest one counts
        {{0, 0, -106}, 6.0f},    // 6 behind the far plane, range 6: off-screen band edge
        {{0, 0, -112}, 6.0f},    // 12 behind, range 6: dropped (2r == d)
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-40.0f, 40.0f);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Random lights with x and y within 40 of the axis, z from -140 to 20 and ranges from 1 to 9,
    // so they fall on both sides of each plane, and many lie behind several at once.
    for (int i = 0; i < 200; ++i)
        all.push_back({Vector3f(coordinate(random), coordinate(random), -60.0f + 2.0f * coordinate(random)), 1.0f + std::fabs(coordinate(random)) * 0.2f});
    for (const Case& c : all)
        scene.Add(kLightPoint, c.position, c.range);
    // Taken after all lights are added, so the scene's own references are part of the baseline and
    // only the gather's can differ from it.
    const std::vector<int32_t> before = scene.GetRefCounts();
    // Exactly the number of lights: the arrays hold no more than this, and the gather is told so.
    const int32_t capacity = int32_t(all.size());
    std::vector<SharedLightData*> data(all.size());
    std::vector<LightBoundingSphere> spheres(all.size());
    std::vector<float> behind(all.size());
    dynamic_array<Light*> directionals(kMemTempAlloc);
    dynamic_array<uint8_t> fullShadowFlags(kMemTempAlloc);
    int32_t localCount = 0;
    // Masks with all bits set keep the masks from filtering lights, and the null argument asks for
    // no types. With planes passed, the distance array must be passed with them.
    GatherCameraLights(directionals, data.data(), spheres.data(), capacity, fullShadowFlags, context, ~0u, ~uint64_t(0), localCount, nullptr,
        parameters.cullingPlanes, behind.data());
    // Dropped lights still take a slot with their sphere and distance. That keeps slot i equal to
    // scene light i, which the loop below depends on.
    ASSERT_EQ(capacity, localCount);
    const std::vector<int32_t> during = scene.GetRefCounts();
    int held = 0;
    for (int32_t i = 0; i < localCount; ++i)
    {
        SCOPED_TRACE(i);
        const float expected = DistanceBehindNearestPlane(spheres[i].center, parameters.cullingPlanes, 6);
        // Compared as bytes because the sphere test reuses the stored distance: a value off by one
        // bit could make the gather and the test disagree about a light on the edge.
        EXPECT_EQ(0, std::memcmp(&expected, &behind[i], sizeof(float))) << expected << " " << behind[i];
        // Spells out both bands of the sphere test. The light at x = -13 with range 2 is 3 behind:
        // 2 > 3 fails, 4 > 3 holds, so it is held.
        const bool kept = spheres[i].radius > expected || 2.0f * spheres[i].radius > expected;
        EXPECT_EQ(kept ? &scene.GetData(size_t(i)) : nullptr, data[i]);
        EXPECT_EQ(before[size_t(i)] + (kept ? 1 : 0), during[size_t(i)]);
        if (kept)
        {
            // The gather hands its reference to the caller. No list takes it over here, so it is
            // released by hand, or the final comparison of counts would be one too high.
            ++held;
            data[i]->Release();
        }
    }
    // Guards against a sample that proves nothing: five of the hand-made lights are held and two
    // are dropped, whatever the random ones do.
    EXPECT_GT(held, 3);
    EXPECT_LT(held, localCount);
    EXPECT_EQ(3.0f, behind[2]);
    EXPECT_EQ(3.0f, behind[4]) << "z = 5 lies 5 behind the near plane, y = 14 lies 4, x = -13 lies 3";
    EXPECT_EQ(before, scene.GetRefCounts());
}

// One bad light must not stop the gather: the point light added after it still gets its entry, and
// becomes entry 0 because the bad one takes no place.
TEST_F(VisibleLightsTest, UnsupportedTypeIsLoggedWithTheLightsIdAndLeftOut)
{
    SharedLightData& data = scene.Add(4, Vector3f(0, 0, -10));
    scene.Add(kLightPoint, Vector3f(0, 0, -10));
    CullAndWait(parameters, output);
    ASSERT_EQ(1u, s_Logged.size());
    // The captured text ends with a line break that the message constant does not have.
    EXPECT_EQ(std::string(kUnsupportedLightTypeMessage) + "\n", s_Logged[0].first);
    // The message carries the id of the light's owner, so the log entry can be traced to the
    // object with the unsupported type.
    EXPECT_EQ(data.m_OwnerInstanceID, s_Logged[0].second);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    EXPECT_EQ(&scene.GetData(1), Entry(0).lightData);
}

// The sphere against the culling planes, behind exactly one of them by a multiple of its radius.
TEST_F(VisibleLightsTest, SphereTestFadesAndDrops)
{
    MakeBoxParameters(10.0f, 100.0f, parameters);
    // A table row gives the distance behind the plane in radii, so the fade is 2 - behind: 1.25
    // radii give 0.75. At exactly 1 the light is off screen but not faded yet, and at exactly 2 it
    // is gone.
    struct Case
    {
        float behind;
        // -1 dropped.
        float fade;
        bool offScreen;
    } cases[] = {
        {1.5f, 0.5f, true},
        {1.25f, 0.75f, true},
        {1.0f, 1.0f, true},
        {1.99f, 0.01f, true},
        {2.0f, -1.0f, false},
        {3.0f, -1.0f, false},
    };
    const float r = 2.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behind);
        // Behind the left plane (x >= -10) only; far beside the camera's view.
        scene.Add(kLightPoint, Vector3f(-10.0f - c.behind * r, 0, -50), r);
        CullAndWait(parameters, output);
        // Negative fades cannot come out of the band, so -1 is free to mark a dropped light, which
        // has no entry to look at.
        if (c.fade < 0.0f)
            EXPECT_EQ(0, output.visibleLights.GetCount());
        else
        {
            ASSERT_EQ(1, output.visibleLights.GetCount());
            EXPECT_EQ(1, output.visibleLights.offScreenPointCount);
            EXPECT_EQ(1, Entry(0).offScreen);
            EXPECT_EQ(0, Entry(0).onScreen);
            // A light in the band keeps its entry for its fade, but is marked neither on screen
            // nor in shadow range.
            EXPECT_EQ(0, Entry(0).inShadowRange);
            // The position is built from 10 plus a multiple of the radius, which rounds, so the
            // fade is compared with a tolerance instead of exactly.
            EXPECT_NEAR(c.fade, Entry(0).visibilityFade, 1e-5f);
        }
        output.Clear();
        scene.Clear();
    }
}

TEST_F(VisibleLightsTest, PassingLightWithEmptyRectsBecomesOffScreenWithFullFade)
{
    // Inside the culling box, but behind the camera: it projects to nothing.
    MakeBoxParameters(50.0f, 100.0f, parameters);
    // Plane 4 now measures 100 - z, so z = 30 lies 70 in front of it and the sphere test passes.
    // Only the empty rect can then take the light off screen.
    parameters.cullingPlanes[4] = Plane(Vector3f(0, 0, -1), 100.0f);
    scene.Add(kLightPoint, Vector3f(0, 0, 30), 2.0f);
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    EXPECT_EQ(0, output.visibleLights.onScreenPointCount);
    EXPECT_EQ(1, output.visibleLights.offScreenPointCount);
    // The fade belongs to the sphere test, which this light passed, so moving it to the off-screen
    // list must leave the fade at 1.
    EXPECT_EQ(1.0f, Entry(0).visibilityFade);
}

// Adds the lights in nearly reversed order, so a list that merely kept the gather order would
// fail, then looks closely at one point entry and one spot entry.
TEST_F(VisibleLightsTest, GroupsComeInTheirOrder)
{
    MakeBoxParameters(10.0f, 100.0f, parameters);
    // Added out of group order on purpose.
    SharedLightData& offPoint = scene.Add(kLightPoint, Vector3f(-13, 0, -50), 2.0f);
    SharedLightData& point = scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    // A spot's sphere radius is its range times 1.0352762, here about 2.07. Placing it 1.2 of
    // those radii behind the left plane puts it in the off-screen band, which lies between 1 and 2
    // radii.
    SharedLightData& offSpot = scene.Add(kLightSpot, Vector3f(-10.0f - 1.2f * 2.0f * 1.0352762f, 0, -50), 2.0f, kFacingMinusZ);
    SharedLightData& spot = scene.Add(kLightSpot, Vector3f(0, 0, -10), 5.0f, kFacingMinusZ);
    SharedLightData& sun = scene.Add(kLightDirectional, Vector3f(0, 0, 0));
    CullAndWait(parameters, output);
    const VisibleLightList& list = output.visibleLights;
    ASSERT_EQ(5, list.GetCount());
    EXPECT_EQ(1, list.directionalCount);
    EXPECT_EQ(1, list.onScreenSpotCount);
    EXPECT_EQ(1, list.onScreenPointCount);
    EXPECT_EQ(1, list.offScreenSpotCount);
    EXPECT_EQ(1, list.offScreenPointCount);
    const SharedLightData* expected[] = {&sun, &spot, &point, &offSpot, &offPoint};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], Entry(i).lightData) << i;

    const VisibleLightEntry& p = Entry(2);
    EXPECT_EQ(Vector3f(0, 0, -20), p.sphereCenter);
    EXPECT_EQ(2.0f, p.sphereRadius);
    // A point light's bounds are a cube with the range as half extent around its position.
    EXPECT_EQ(AABB(Vector3f(0, 0, -20), Vector3f(2, 2, 2)), p.bounds);
    EXPECT_EQ(1, p.inShadowRange) << "nearest 18 is within the shadow distance 50";
    EXPECT_EQ(0, p.intersectsNearPlane);
    EXPECT_EQ(0, p.hasSecondRect);
    EXPECT_EQ(Rectf(0, 0, 0, 0), p.screenRects[1]) << "mono entries leave the second rect unwritten";
    EXPECT_GT(p.screenRects[0].width, 0.0f);
    EXPECT_LT(p.screenRects[0].width, 0.5f);
    // The light sits on the view axis, so the middle of its rect must be at half the viewport's
    // width.
    EXPECT_NEAR(0.5f, p.screenRects[0].x + p.screenRects[0].width * 0.5f, 1e-4f) << "centred on the view axis";
    const VisibleLightEntry& s = Entry(1);
    EXPECT_NEAR(5.0f * 1.0352762f, s.sphereRadius, 1e-4f) << "a spot's sphere reaches its cap's rim";
    // The bounds follow the lit volume, from the tip at z = -10 to -15. The sphere around the tip
    // has radius 5.18 and would reach from about -15.18 to -4.82.
    EXPECT_NEAR(-15.0f, s.bounds.GetMin().z, 1e-4f);
    EXPECT_NEAR(-10.0f, s.bounds.GetMax().z, 1e-4f);
}

TEST_F(VisibleLightsTest, SpotBeyondTheFarClipIsNotOnScreen)
{
    // Planes 200 deep keep the light inside the culling volume, so it passes the sphere test and
    // its rect alone decides that it is off screen.
    MakeBoxParameters(50.0f, 200.0f, parameters);
    // Its sphere reaches back inside the far clip, but its pyramid lies beyond it.
    scene.Add(kLightSpot, Vector3f(0, 0, -105), 10.0f, kFacingMinusZ);
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    EXPECT_EQ(0, Entry(0).onScreen);
    EXPECT_EQ(0, Entry(0).inShadowRange);
    // Off-screen entries carry a zero rect, not whatever the rect step left behind.
    EXPECT_EQ(Rectf(0, 0, 0, 0), Entry(0).screenRects[0]);
}

// A light is in shadow range when its nearest point is closer than the shadow distance: at z = -20
// with range 2 that is 18 of 50, at z = -60 it is 58 of 50. With the culling sphere in use, the
// light's sphere must also touch it.
TEST_F(VisibleLightsTest, ShadowRangeFollowsDistanceAndCullingSphere)
{
    struct Case
    {
        const char* name;
        float z;
        float shadowDistance;
        bool useSphere;
        bool inRange;
    } cases[] = {
        {"near light", -20.0f, 50.0f, false, true},
        {"nearest point beyond the shadow distance", -60.0f, 50.0f, false, false},
        {"shadow distance at the near clip: no shadows", -5.0f, 0.3f, false, false},
        {"sphere around the camera's near shadow range", -20.0f, 50.0f, true, true},
        {"far light inside a large sphere", -80.0f, 90.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written before the sphere is set up, because that call works on the same context.
        context.shadowDistance = c.shadowDistance;
        SetupShadowCullingSphere(context, c.useSphere);
        scene.Add(kLightPoint, Vector3f(0, 0, c.z), 2.0f);
        CullAndWait(parameters, output);
        ASSERT_EQ(1, output.visibleLights.GetCount());
        EXPECT_EQ(c.inRange ? 1 : 0, Entry(0).inShadowRange);
        output.Clear();
        scene.Clear();
    }
    // A sphere that the light does not touch, placed by hand.
    context.shadowDistance = 50.0f;
    SetupShadowCullingSphere(context, true);
    // Set after the setup call so that these values replace its results. The centres are 30 apart
    // and the radii add up to 7, so the spheres do not touch, while the nearest point at 18 passes
    // the distance rule: only the sphere can reject this light.
    context.shadowSphereCenter = Vector3f(30, 0, -20);
    context.shadowSphereRadius = 5.0f;
    scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    EXPECT_EQ(0, Entry(0).inShadowRange);
}

TEST_F(VisibleLightsTest, StereoEntriesCarryTwoRects)
{
    // Rebuilds the context for two eyes. The parameters keep the planes SetUp made from the mono
    // context, which still contain the light.
    MakeCameraContext(context, true);
    // Eye 1 looks a little to the right.
    Matrix4x4f shift = Matrix4x4f::identity;
    shift.SetTranslate(Vector3f(-1.0f, 0, 0));
    // The shift is applied to a point before the projection: the light at x = 0 lies at x = -1 for
    // eye 1, hence further left in its image.
    MultiplyMatrices4x4Scalar(context.projection, shift, context.eyeViewProjection[1]);
    scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount());
    const VisibleLightEntry& e = Entry(0);
    EXPECT_EQ(1, e.hasSecondRect);
    EXPECT_GT(e.screenRects[0].width, 0.0f);
    EXPECT_GT(e.screenRects[1].width, 0.0f);
    EXPECT_LT(e.screenRects[1].x, e.screenRects[0].x) << "eye 1 sits to the right, so the light appears further left";
}

// One light for each outcome: directional, on screen, 3 behind a plane with range 2 (off-screen
// band), and 20 behind (dropped). An entry ends up with one reference, whether it took over the
// gather's or added its own.
TEST_F(VisibleLightsTest, ReferencesAreTakenOncePerEntryAndDroppedByClear)
{
    MakeBoxParameters(10.0f, 100.0f, parameters);
    scene.Add(kLightDirectional, Vector3f(0, 0, 0));
    scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    scene.Add(kLightPoint, Vector3f(-13, 0, -20), 2.0f);
    scene.Add(kLightPoint, Vector3f(-30, 0, -20), 2.0f);
    const std::vector<int32_t> before = scene.GetRefCounts();
    CullAndWait(parameters, output);
    ASSERT_EQ(3, output.visibleLights.GetCount());
    const std::vector<int32_t> during = scene.GetRefCounts();
    EXPECT_EQ((std::vector<int32_t>{before[0] + 1, before[1] + 1, before[2] + 1, before[3]}), during) << "the dropped light holds no reference";
    // Clearing the list must bring the counts back to the baseline while the scene still holds its
    // lights.
    output.Clear();
    EXPECT_EQ(before, scene.GetRefCounts());
}

namespace
{
// The callback gets no user pointer, so the light it adds and its call count are passed through
// statics, which the test sets before registering it.
SharedLightData* s_ExtraLight = nullptr;
int s_ExtraCalls = 0;
// Follows the event's contract: called once per light type, it appends a filled entry with a
// reference taken and raises the counter, or changes nothing.
void AddExtraLight(void* eventRecord, void* extraList)
{
    ExtraVisibleLightsEvent& event = *static_cast<ExtraVisibleLightsEvent*>(eventRecord);
    ++s_ExtraCalls;
    EXPECT_EQ(event.extraLights, extraList);
    // Without the type check the light would be added in both calls and land in two groups. The
    // callback must also apply the camera's mask itself, through IsExtraLightVisibleForCamera.
    if (event.lightType != s_ExtraLight->m_Type || !IsExtraLightVisibleForCamera(*s_ExtraLight, event.jobData->viewPlane.cullingMask))
        return;
    // Room for two eyes, although the mono context of this test needs one rect; the fill below is
    // told there is no stereo.
    Rectf rects[2];
    uint32_t valid = 0;
    ComputeLightScreenRect(*event.results->context, *s_ExtraLight, rects, &valid);
    // The entry owns this reference, and the list drops it when it is cleared. Without it the
    // light's count would fall one too low.
    s_ExtraLight->AddRef();
    // The range is the sphere radius for a point light only; a spot light would need range times
    // m_SpotInverseCosine.
    const LightBoundingSphere sphere{s_ExtraLight->m_LightToWorld.GetPosition(), s_ExtraLight->m_Range};
    FillLocalVisibleLight(event.jobData->viewPlane, *event.results->context, *s_ExtraLight, sphere, rects, false, true, 1.0f, event.extraLights->Grow());
    // One per entry appended. The counter, not the length of the list, is what the event's record
    // asks callbacks to keep in step.
    ++*event.counter;
}
}

TEST_F(VisibleLightsTest, LightsAddedByEventCallbacksJoinTheirGroupAfterTheCulledOnes)
{
    LightScene extraScene;
    SharedLightData& own = scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    s_ExtraLight = &extraScene.Add(kLightPoint, Vector3f(1, 0, -20), 2.0f);
    // Not listed with the manager: only the callback knows it.
    GetLightManager()->RemoveLight(extraScene.GetLight(0));
    s_ExtraCalls = 0;
    // Read after the light has left the manager, so the baseline holds only the references that
    // stay until the end of the test.
    const int32_t extraRefs = s_ExtraLight->GetRefCount();
    GetEngineEventCallbacks().lightCulling.Register(AddExtraLight);
    CullAndWait(parameters, output);
    // Taken out right after the cull: the callback list is global, and later tests would otherwise
    // get this light too.
    GetEngineEventCallbacks().lightCulling.Unregister(AddExtraLight);
    EXPECT_EQ(2, s_ExtraCalls) << "once for spot lights, once for point lights";
    ASSERT_EQ(2, output.visibleLights.GetCount());
    EXPECT_EQ(2, output.visibleLights.onScreenPointCount);
    EXPECT_EQ(&own, Entry(0).lightData);
    EXPECT_EQ(s_ExtraLight, Entry(1).lightData);
    EXPECT_EQ(extraRefs + 1, s_ExtraLight->GetRefCount()) << "the scratch list's reference is gone, the entry's stays";
    // Done here and not left to TearDown, because extraScene goes out of scope when the test body
    // ends, before TearDown runs.
    output.Clear();
    EXPECT_EQ(extraRefs, s_ExtraLight->GetRefCount());
}

// Reaches light culling the way scene culling does, through the installed step, instead of calling
// it directly.
TEST_F(VisibleLightsTest, InstalledAsTheSceneCullingsLightStep)
{
    scene.Add(kLightPoint, Vector3f(0, 0, -20), 2.0f);
    SceneLightCuller* savedCuller = GetSceneLightCuller();
    InstallVisibleLightCulling(true);
    SceneCullingResults results;
    // The step writes its list where this points and does nothing when it is null.
    results.lightOutput = &output;
    FillIdentityVisibleListAndCullLights(parameters, true, results);
    // Puts back the culler found before instead of uninstalling, so a culler installed earlier
    // stays in force for later tests.
    SetSceneLightCuller(savedCuller);
    // The step may return with jobs still running, so the list can be read only after this wait.
    WaitForJobFence(output.fence);
    EXPECT_EQ(1, results.lightCullingFlags[0]);
    EXPECT_EQ(1, output.visibleLights.GetCount());
}

namespace
{
// Drops the lights whose sphere centre lies left of x = 0, keeping the others in order at the
// front of the range, when the camera's occlusion result says the camera culls with occlusion.
class LightDroppingOcclusionModule : public OcclusionCullingModuleInterface
{
public:
    // The members up to CullLights are required by the interface but play no part in light
    // culling, so they return fixed values and change nothing.
    bool QueryPortalVisibility(OcclusionVisibility*, const SceneCullingParameters&, uintptr_t, int, int) override { return true; }
    void MergeVisibilities(OcclusionVisibility**, int, uintptr_t) override {}
    OcclusionVisibility* CreateVisibility(uintptr_t, MemLabel) override { return nullptr; }
    void DestroyVisibility(OcclusionVisibility*, MemLabel) override {}
    const OcclusionBuffer* GetVisibilityOcclusionBuffer(const OcclusionVisibility*) override { return nullptr; }
    void CullIndexedBoxes(const AABB*, const OcclusionBuffer*, VisibleList&) override {}
    // On entry the range covers the lights that passed its sphere test, as indices starting at
    // startIndex in visibleIndices. On return rangeSize must be the number kept, with those
    // indices packed at the front.
    void CullLights(const LightCullingRangeJob& job, BlockRange& range) override
    {
        {
            // Ranges may run on several threads at once, and they share the one vector of calls.
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before any light is dropped, so the counts of all calls add up to the
            // lights that passed the sphere test.
            calls.push_back({range.startIndex, range.rangeSize, job.parameters, job.cameraOcclusion});
        }
        if (job.cameraOcclusion == nullptr || job.cameraOcclusion->occlusionEnabled == 0)
            return;
        // Packs in place: kept is never larger than i, so a write cannot overwrite an index not
        // read yet. Centres at x = -1, 1 and 2 leave the second and third index in the first two
        // slots and a size of 2.
        int32_t kept = 0;
        for (int32_t i = 0; i < range.rangeSize; ++i)
        {
            const int32_t light = job.visibleIndices[range.startIndex + i];
            if (job.spheres[light].center.x >= 0.0f)
                job.visibleIndices[range.startIndex + kept++] = light;
        }
        // Only the size tells the compaction what is left; slots past it still hold old indices.
        range.rangeSize = kept;
    }

    // What one call was handed. The pointers are kept to compare identity, which shows that the
    // camera's own objects arrive and not copies.
    struct Call
    {
        int32_t start, count;
        const SceneCullingParameters* parameters;
        const SceneCullingOutput* cameraOcclusion;
    };
    // Guards calls while ranges run. The tests read and clear calls without it, but only when no
    // cull is in progress.
    std::mutex mutex;
    std::vector<Call> calls;
};
}

TEST_F(VisibleLightsTest, TheOcclusionModulesLightStepShortensEachRangesVisibleLights)
{
    // Forty point lights in view, in more than one job range, half of them left of x = 0.
    std::vector<const SharedLightData*> right;
    for (int i = 0; i < 40; ++i)
    {
        // The centres run from -9.75 to 9.75 in steps of 0.5 and none is at 0: i = 19 gives -0.25
        // and i = 20 gives 0.25, so exactly twenty lie on each side.
        const float x = -9.75f + 0.5f * float(i);
        const SharedLightData& data = scene.Add(kLightPoint, Vector3f(x, 0, -40), 0.2f);
        if (x >= 0.0f)
            right.push_back(&data);
    }
    SceneCullingOutput cameraOcclusion{};
    // The module drops lights only when the result exists and this flag is set; a zeroed result
    // would leave all forty.
    cameraOcclusion.occlusionEnabled = 1;
    LightDroppingOcclusionModule module;
    struct Case
    {
        const char* name;
        OcclusionCullingModuleInterface* module;
        bool cameraUsesOcclusion;
        int32_t expectedOnScreen;
    } cases[] = {
        {"no module", nullptr, true, 40},
        {"a module dropping lights", &module, true, 20},
        {"the same module, camera without occlusion", &module, false, 40},
        {"our own module: no occlusion data, every light visible", nullptr, true, 40},
    };
    EngineOcclusionCullingModule engineModule;
    // Filled in afterwards because the module is created after the table. The index is tied to the
    // last row, so it must follow if rows are added or moved.
    cases[3].module = &engineModule;
    OcclusionCullingModuleInterface* saved = GetOcclusionCullingModule();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetOcclusionCullingModule(c.module);
        module.calls.clear();
        output.cameraOcclusion = c.cameraUsesOcclusion ? &cameraOcclusion : nullptr;
        CullAndWait(parameters, output);
        EXPECT_EQ(c.expectedOnScreen, output.visibleLights.onScreenPointCount);
        // Dropped lights must vanish from the list altogether instead of being moved to the
        // off-screen group like lights with empty rects.
        EXPECT_EQ(0, output.visibleLights.offScreenPointCount) << "a light the module drops is not off screen either";
        // Matching the kept lights in scene order shows that the shortened ranges were joined
        // without gaps or swaps.
        if (c.expectedOnScreen == 20)
            for (size_t i = 0; i < right.size(); ++i)
                EXPECT_EQ(right[i], Entry(int(i)).lightData) << i;
        if (c.module == &module)
        {
            // Forty lights fill more than one range at a minimum of 16 per job, so this case
            // covers joining ranges and not just shortening one.
            ASSERT_GT(module.calls.size(), 1u) << "one call per job range";
            int32_t covered = 0;
            for (const LightDroppingOcclusionModule::Call& call : module.calls)
            {
                EXPECT_EQ(&parameters, call.parameters);
                EXPECT_EQ(output.cameraOcclusion, call.cameraOcclusion);
                covered += call.count;
            }
            EXPECT_EQ(40, covered) << "each range hands over every light that passed its sphere test";
        }
        output.Clear();
    }
    // The installed module is global and both modules are locals, so the earlier one must be back
    // before this scope ends.
    SetOcclusionCullingModule(saved);
    // The fixture's output outlives the local result it points to.
    output.cameraOcclusion = nullptr;
}

// The camera's occlusion result is handed on only when the parameters say there is occlusion data.
// The result's own flag is 1 in both rounds, so the pointer alone explains why one round keeps
// both lights and the other only the right one.
TEST_F(VisibleLightsTest, TheSceneCullingsLightStepHandsTheCameraOcclusionResultOn)
{
    scene.Add(kLightPoint, Vector3f(-1, 0, -20), 0.5f);
    scene.Add(kLightPoint, Vector3f(1, 0, -20), 0.5f);
    LightDroppingOcclusionModule module;
    OcclusionCullingModuleInterface* saved = GetOcclusionCullingModule();
    SetOcclusionCullingModule(&module);
    SceneLightCuller* savedCuller = GetSceneLightCuller();
    InstallVisibleLightCulling(true);
    for (const uint8_t occlusionData : {uint8_t(0), uint8_t(1)})
    {
        SCOPED_TRACE(int(occlusionData));
        SceneCullingResults results;
        results.lightOutput = &output;
        results.output.occlusionEnabled = 1;
        parameters.occlusionData = occlusionData;
        module.calls.clear();
        FillIdentityVisibleListAndCullLights(parameters, true, results);
        // Must come before results goes out of scope at the end of the round, as the jobs read the
        // occlusion result inside it.
        WaitForJobFence(output.fence);
        // Two lights make a single range, hence a single call.
        ASSERT_EQ(1u, module.calls.size());
        EXPECT_EQ(occlusionData != 0 ? &results.output : nullptr, module.calls[0].cameraOcclusion);
        EXPECT_EQ(occlusionData != 0 ? 1 : 2, output.visibleLights.GetCount());
        output.Clear();
    }
    SetSceneLightCuller(savedCuller);
    SetOcclusionCullingModule(saved);
    parameters.occlusionData = 0;
}

// Local light culling in jobs against a plain serial pass, for several worker counts; the reference
// follows the rules with one loop and no job split, so a range or compaction fault shows.
class VisibleLightsJobsTest : public LightCullingTest::JobWorkersTest
{
};

namespace
{
// The parts of an entry that show which list a light went through: its record, its group and its
// fade.
struct ExpectedEntry
{
    const SharedLightData* light;
    bool onScreen;
    float fade;
};

// dropLeft: as the light-dropping occlusion module does, the lights that pass the sphere test with
// their centre left of x = 0 are dropped.
std::vector<ExpectedEntry> SerialReference(LightScene& scene, const SceneCullingParameters& parameters, const ShadowCullingContext& context, int counts[4],
    bool dropLeft)
{
    // In list order: on-screen spot, on-screen point, off-screen spot, off-screen point. Type t
    // goes to group t on screen and to 2 + t off screen.
    std::vector<ExpectedEntry> groups[4];
    const int32_t types[2] = {kLightSpot, kLightPoint};
    // The sphere test's off-screen lights first, then those that passed it with empty rects.
    std::vector<std::pair<size_t, float>> offScreen, moved;
    std::vector<size_t> onScreen;
    for (size_t i = 0; i < scene.GetCount(); ++i)
    {
        const SharedLightData& d = scene.GetData(i);
        // A spot's sphere is centred on its tip and has to reach the rim of its cap, so its radius
        // is larger than its range.
        const float radius = d.m_Type == kLightSpot ? d.m_Range * d.m_SpotInverseCosine : d.m_Range;
        // The smallest distance behind a plane, with 0 meaning behind none. Plane distances of -3,
        // 5 and -1 give 3, then 3, then 1. A stored distance is greater than 0, so 0 can also
        // stand for nothing found yet.
        float behind = 0.0f;
        for (const Plane& plane : parameters.cullingPlanes)
        {
            const float s = plane.GetDistanceToPoint(d.m_LightToWorld.GetPosition());
            if (s < 0.0f && (behind == 0.0f || -s < behind))
                behind = -s;
        }
        if (radius > behind)
        {
            // Placed after the sphere test and before the rects, where the module's step runs.
            // Lights in the off-screen band skip it, so those left of x = 0 stay.
            if (dropLeft && d.m_LightToWorld.GetPosition().x < 0.0f)
                continue;
            Rectf rects[2];
            uint32_t valid = 0;
            ComputeLightScreenRect(context, d, rects, &valid);
            // A rect in one eye is enough to keep the light on screen.
            if (valid != 0)
                onScreen.push_back(i);
            else
                moved.emplace_back(i, 1.0f);
        }
        else if (2.0f * radius > behind)
            offScreen.emplace_back(i, 1.0f - (behind - radius) / radius);
    }
    // Lights with empty rects are moved only after the sphere test has filled the off-screen list,
    // so they follow its lights even when their scene index is lower.
    offScreen.insert(offScreen.end(), moved.begin(), moved.end());
    for (int t = 0; t < 2; ++t)
    {
        // One pass per type leaves the lights of a group in the order of the source list.
        for (size_t i : onScreen)
            if (scene.GetData(i).m_Type == types[t])
                groups[t].push_back({&scene.GetData(i), true, 1.0f});
        for (const auto& o : offScreen)
            if (scene.GetData(o.first).m_Type == types[t])
                groups[2 + t].push_back({&scene.GetData(o.first), false, o.second});
    }
    std::vector<ExpectedEntry> all;
    for (int g = 0; g < 4; ++g)
    {
        // Counts per group, returned beside the joined list so that the borders between groups are
        // compared as well as the order.
        counts[g] = static_cast<int>(groups[g].size());
        all.insert(all.end(), groups[g].begin(), groups[g].end());
    }
    return all;
}
}

TEST_P(VisibleLightsJobsTest, RandomScenesEqualSerialReference_RaceCheck)
{
    // The seed includes the worker count, so each count gets its own scenes, yet a failing run can
    // be repeated.
    std::mt19937 random(1234u + unsigned(GetParam()));
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> depth(-120.0f, 10.0f);
    std::uniform_real_distribution<float> radius(0.5f, 8.0f);
    ShadowCullingContext context;
    MakeCameraContext(context);
    SceneCullingParameters parameters;
    MakeFrustumParameters(context, parameters);
    int seen[4] = {0, 0, 0, 0};
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        LightScene scene;
        // No light, one light, then 209, 306, 403 and 500. All are below the limit for culling on
        // the camera's own thread, which applies only without an occlusion query, so the dropping
        // pass is the one that can go to the jobs.
        const int count = round == 0 ? 0 : round == 1 ? 1 : 15 + 97 * round;
        for (int i = 0; i < count; ++i)
        {
            const int32_t type = random() % 2 == 0 ? kLightSpot : kLightPoint;
            scene.Add(type, Vector3f(coordinate(random), coordinate(random), depth(random)), radius(random),
                random() % 2 == 0 ? kFacingMinusZ : Quaternionf(0, 0, 0, 1));
        }
        const std::vector<int32_t> before = scene.GetRefCounts();
        // Without an occlusion module, then with one that drops lights from the ranges it is given:
        // each range's shortened part must still be compacted in order.
        for (const bool dropping : {false, true})
        {
            SCOPED_TRACE(dropping ? "a module dropping lights" : "no module");
            int counts[4];
            // Uses the same scene and planes as the cull below, and takes no references on the
            // lights, so the baseline counts stay valid.
            const std::vector<ExpectedEntry> expected = SerialReference(scene, parameters, context, counts, dropping);
            LightDroppingOcclusionModule module;
            SceneCullingOutput cameraOcclusion{};
            cameraOcclusion.occlusionEnabled = 1;
            OcclusionCullingModuleInterface* saved = GetOcclusionCullingModule();
            SetOcclusionCullingModule(dropping ? &module : nullptr);
            LightCullingOutput output;
            output.context = &context;
            output.cameraOcclusion = dropping ? &cameraOcclusion : nullptr;
            CullAndWait(parameters, output);
            // The cull has been waited for, so no range can still call the module, which goes out
            // of scope with this pass.
            SetOcclusionCullingModule(saved);
            const VisibleLightList& list = output.visibleLights;
            EXPECT_EQ(counts[0], list.onScreenSpotCount);
            EXPECT_EQ(counts[1], list.onScreenPointCount);
            EXPECT_EQ(counts[2], list.offScreenSpotCount);
            EXPECT_EQ(counts[3], list.offScreenPointCount);
            ASSERT_EQ(static_cast<int32_t>(expected.size()), list.GetCount());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                EXPECT_EQ(expected[i].light, list.entries[i].lightData) << i;
                EXPECT_EQ(expected[i].onScreen ? 0 : 1, list.entries[i].offScreen) << i;
                EXPECT_FLOAT_EQ(expected[i].fade, list.entries[i].visibilityFade) << i;
            }
            output.cameraOcclusion = nullptr;
            output.Clear();
            EXPECT_EQ(before, scene.GetRefCounts()) << "every reference dropped once";
            // Counts the undisturbed pass only; the dropping pass would count the same lights
            // again.
            if (!dropping)
                for (int g = 0; g < 4; ++g)
                    seen[g] += counts[g];
        }
    }
    // Without lights in each of the four groups, the comparisons above could pass while a group
    // was never exercised.
    for (int g = 0; g < 4; ++g)
        EXPECT_GT(seen[g], 0) << "the random scenes reach group " << g;
}

// The entries the ranges make beside their rects, on the culling thread for a small set and in the
// jobs for a large one, byte for byte against the serial fill of each light, mono and stereo.
TEST_P(VisibleLightsJobsTest, LocalEntriesEqualTheSerialFillOnBothSidesOfTheCullingThreadLimit_RaceCheck)
{
    std::mt19937 random(77u + unsigned(GetParam()));
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> depth(-120.0f, 10.0f);
    std::uniform_real_distribution<float> radius(0.5f, 8.0f);
    for (const bool stereo : {false, true})
    {
        ShadowCullingContext context;
        MakeCameraContext(context, stereo);
        if (stereo)
        {
            // Opposite offsets give the eyes different rects, so an entry with the eyes swapped or
            // one rect used twice would not match.
            context.eyeViewProjection[0].Get(0, 3) = 0.03f;
            context.eyeViewProjection[1].Get(0, 3) = -0.03f;
        }
        SceneCullingParameters parameters;
        MakeFrustumParameters(context, parameters);
        // Only the view plane is needed, to fill the reference entries; the rest of the record
        // stays zero.
        LightCullingJobData planes{};
        SetupLightCullingViewPlane(context, planes);
        const Rectf zeroRects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)};
        // 2048 lights stay on the culling thread and 4136 go to the jobs, so both ways of making
        // entries face the same reference.
        for (const int count : {kMaxLightsCulledOnCullingThread / 2, kMaxLightsCulledOnCullingThread + 40})
        {
            SCOPED_TRACE(std::string(stereo ? "stereo, " : "mono, ") + std::to_string(count) + " lights");
            LightScene scene;
            for (int i = 0; i < count; ++i)
                scene.Add(random() % 2 == 0 ? kLightSpot : kLightPoint, Vector3f(coordinate(random), coordinate(random), depth(random)), radius(random),
                    random() % 2 == 0 ? kFacingMinusZ : Quaternionf(0, 0, 0, 1));
            // Repeats the cull on an unchanged scene to give the jobs other interleavings; the
            // result must not depend on them.
            for (int round = 0; round < 3; ++round)
            {
                LightCullingOutput output;
                output.context = &context;
                CullAndWait(parameters, output);
                const VisibleLightList& list = output.visibleLights;
                // The loop below only visits entries that exist, so it needs lights of both kinds
                // to say anything about both fills.
                ASSERT_GT(list.GetOnScreenLocalCount(), 0);
                ASSERT_GT(list.GetOffScreenLocalCount(), 0);
                for (int32_t k = list.directionalCount; k < list.GetCount(); ++k)
                {
                    const VisibleLightEntry& actual = list.entries[k];
                    SharedLightData& light = *actual.lightData;
                    const Vector3f center = light.m_LightToWorld.GetPosition();
                    const LightBoundingSphere sphere{center, light.m_Type == kLightSpot ? light.m_Range * light.m_SpotInverseCosine : light.m_Range};
                    const float behind = DistanceBehindNearestPlane(center, parameters.cullingPlanes, 6);
                    // The rects are worked out only for lights that pass, as in the culling. One
                    // that passes with empty rects is off screen with fade 1; one that fails gets
                    // the band's fade.
                    const bool passed = sphere.radius > behind;
                    Rectf rects[2] = {Rectf(0, 0, 0, 0), Rectf(0, 0, 0, 0)};
                    uint32_t valid = 0;
                    if (passed)
                        ComputeLightScreenRect(context, light, rects, &valid);
                    const bool onScreen = valid != 0;
                    const float fade = passed ? 1.0f : 1.0f - (behind - sphere.radius) / sphere.radius;
                    VisibleLightEntry expected;
                    // An off-screen light is filled with zero rects and without the stereo flag,
                    // even in a stereo context.
                    FillLocalVisibleLight(planes.viewPlane, context, light, sphere, onScreen ? rects : zeroRects, onScreen && stereo, onScreen, fade, expected);
                    // Shadow-caster culling numbers the entries after they are made.
                    expected.shadowEntryIndex = actual.shadowEntryIndex;
                    // Compares every byte, padding included, so the fill has to give padding a
                    // fixed value too; a new field it leaves unwritten would make this fail at
                    // random.
                    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(expected))) << "entry " << k;
                }
                output.Clear();
            }
        }
    }
}

// No worker, one worker and several. The value also feeds the random seeds, so each run has its
// own scenes.
INSTANTIATE_TEST_SUITE_P(Workers, VisibleLightsJobsTest, ::testing::Values(0, 1, 7));

// Builds the context from an engine camera instead of the test helper, which looks the other way:
// this one stands at z = 5 and looks along +Z.
TEST_F(VisibleLightsTest, CameraContextCullsLightsInFrontOfARealCamera)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    gameObject->GetTransform()->SetPosition(Vector3f(0, 0, 5));
    const float far = camera->GetFarClipPlane();
    MakeFrustumParameters(context, parameters);
    // Replaces the context SetUp made. The values expected below follow from the camera's z of 5
    // and the shadow distance of 40.
    BuildShadowCullingContext(*camera, nullptr, 0, parameters, 40.0f, true, context);
    EXPECT_NEAR(1.0f, context.viewDirection.z, 1e-5f) << "cameras look down their transform's +Z";
    EXPECT_FLOAT_EQ(5.0f, context.baseDistance);
    // The far plane faces back at the camera and measures 5 + far - z, which is 0 at the far clip.
    // The shadow planes end at 5 + 40 = 45 in the same way.
    EXPECT_NEAR(5.0f + far, context.cameraPlanes[kFrustumPlaneFar].m_Distance, 1e-3f);
    EXPECT_NEAR(45.0f, context.shadowCullingPlanes[kFrustumPlaneFar].m_Distance, 1e-3f);
    const float fraction = GetShadowSphereCenterFraction(false, camera->GetFieldOfView());
    // Centre and radius add up to 5 + 40 = 45 for any fraction, so the sphere touches the end of
    // the shadow range on the view axis.
    EXPECT_NEAR(5.0f + fraction * 40.0f, context.shadowSphereCenter.z, 1e-4f);
    EXPECT_NEAR((1.0f - fraction) * 40.0f, context.shadowSphereRadius, 1e-4f);
    // The context keeps a pointer and not a copy, so the parameters must outlive it.
    EXPECT_EQ(&parameters, context.sceneCullingParameters);

    // The planes from MakeFrustumParameters came from the old context, which looked along -Z.
    // Without this copy the light in front of the camera would be culled and the one behind it
    // kept.
    std::copy(context.cameraPlanes, context.cameraPlanes + 6, parameters.cullingPlanes);
    scene.Add(kLightPoint, Vector3f(0, 0, 25), 2.0f);
    // At least 30 behind the near plane with range 2, well past the off-screen band of two radii,
    // so it gets no entry at all.
    scene.Add(kLightPoint, Vector3f(0, 0, -25), 2.0f);
    CullAndWait(parameters, output);
    ASSERT_EQ(1, output.visibleLights.GetCount()) << "the light behind the camera is dropped";
    EXPECT_EQ(1, output.visibleLights.onScreenPointCount);
    EXPECT_EQ(1, Entry(0).inShadowRange);
    EXPECT_NEAR(0.5f, Entry(0).screenRects[0].x + 0.5f * Entry(0).screenRects[0].width, 1e-4f);
}

// The range jobs' rects against ComputeLightScreenRect, bit for bit: random spot and point lights
// wholly in front of the camera, across its near plane and behind it, for a perspective camera in
// mono and in stereo (eye 1 shifted and turned) and for an orthographic one.
TEST(LightScreenRect, LocalLightRectsEqualTheClippedOnesBitForBit)
{
    // Hides the engine's Camera inside this test; a row only selects how the context is changed
    // below.
    struct Camera
    {
        const char* name;
        bool stereo;
        bool orthographic;
    } cameras[] = {{"perspective", false, false}, {"stereo", true, false}, {"orthographic", false, true}};
    std::mt19937 random(2027u);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    std::uniform_real_distribution<float> depth(-60.0f, 8.0f);
    // Ranges and angles go to extremes on purpose: spots from needle-thin to almost flat give
    // pyramids that the near plane cuts in many ways.
    std::uniform_real_distribution<float> range(0.0f, 12.0f);
    std::uniform_real_distribution<float> spotAngle(1.0f, 179.0f);
    // Four normally distributed numbers, normalised, give rotations spread evenly over all
    // directions.
    std::normal_distribution<float> gaussian(0.0f, 1.0f);
    SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
    light->Reset();
    for (const Camera& camera : cameras)
    {
        SCOPED_TRACE(camera.name);
        ShadowCullingContext context;
        MakeCameraContext(context, camera.stereo);
        if (camera.orthographic)
        {
            // The rects are computed from the eye matrices, so both must be replaced along with
            // the world-to-clip matrix.
            context.worldToClip.SetOrtho(-20.0f, 20.0f, -20.0f, 20.0f, 0.3f, 100.0f);
            context.eyeViewProjection[0] = context.eyeViewProjection[1] = context.worldToClip;
        }
        if (camera.stereo)
        {
            Matrix4x4f eye;
            eye.SetTranslationRotation(Vector3f(-1.0f, 0.2f, 0), Normalize(Quaternionf(0.0f, 0.1f, 0.0f, 1.0f)));
            MultiplyMatrices4x4Scalar(context.projection, eye, context.eyeViewProjection[1]);
        }
        const int eyes = camera.stereo ? 2 : 1;
        LightScreenRectMatrices matrices;
        // Must follow the last change to the context, because the matrices are copied into lanes
        // here and would not see a later one.
        SetupLightScreenRectMatrices(context, matrices);
        int wholeInFront = 0, acrossNearPlane = 0, onScreen = 0, offScreen = 0;
        for (int i = 0; i < 6000; ++i)
        {
            light->m_Type = i % 2 == 0 ? kLightPoint : kLightSpot;
            // Every 97th light has range 0, a box or pyramid shrunk to a point, for which the two
            // functions must still agree.
            light->m_Range = i % 97 == 0 ? 0.0f : range(random);
            light->m_SpotAngle = spotAngle(random);
            light->UpdateSpotCone();
            const Vector3f position(coordinate(random), coordinate(random), depth(random));
            const Quaternionf rotation = Normalize(Quaternionf(gaussian(random), gaussian(random), gaussian(random), gaussian(random)));
            light->m_LightToWorld.SetTranslationRotation(position, rotation);
            // An upper bound on how far the light reaches in any rotation: the sphere radius for a
            // spot, and for a point light slightly more than the corner of its box at 1.732
            // ranges.
            const float reach = light->m_Type == kLightSpot ? light->m_Range * light->m_SpotInverseCosine : light->m_Range * 1.75f;
            // The near plane is at z = -0.3 and the camera looks along -Z. A point light at z =
            // -20 with range 4 reaches 7, so it ends at -13 and counts as wholly in front.
            wholeInFront += position.z + reach < -0.3f ? 1 : 0;
            acrossNearPlane += position.z - reach < -0.3f && position.z + reach > -0.3f ? 1 : 0;

            // Both sides start from the same values that no real rect has, so a rect or mask
            // written by only one of the functions shows up as a difference.
            Rectf expected[2] = {Rectf(-7, -7, -7, -7), Rectf(-7, -7, -7, -7)};
            Rectf actual[2] = {Rectf(-7, -7, -7, -7), Rectf(-7, -7, -7, -7)};
            uint32_t expectedValid = 9, actualValid = 9;
            ComputeLightScreenRect(context, *light, expected, &expectedValid);
            ComputeLocalLightScreenRect(context, matrices, *light, actual, &actualValid);
            ASSERT_EQ(expectedValid, actualValid) << i;
            // Limited to the eyes in use: in mono the second rect is not part of the result.
            ASSERT_EQ(0, std::memcmp(expected, actual, sizeof(Rectf) * size_t(eyes))) << i << ": " << expected[0].x << " " << actual[0].x;
            (expectedValid != 0 ? onScreen : offScreen) += 1;
        }
        // The sample covers both ways through and both outcomes.
        EXPECT_GT(wholeInFront, 500);
        // Lights across the near plane need clipping, while those wholly in front can take the
        // quick way, so both need a good share of the 6000.
        EXPECT_GT(acrossNearPlane, 500);
        EXPECT_GT(onScreen, 500);
        EXPECT_GT(offScreen, 500);
    }
    // Gives back the reference that came with Create; the light was never listed with the manager,
    // so nothing else has to let go of it.
    light->Release();
}

// The usage is 2 for baked lights, 1 for mixed lights with mode 1, and 0 for other mixed modes,
// realtime lights and lights not baked at all. Area lights give 2 even when unbaked and realtime,
// so the type is decided before the baking output.
TEST(LightBakeUsage, FromBakingOutputAndType)
{
    struct Case
    {
        int32_t type;
        bool isBaked;
        int32_t bakeType;
        int32_t mixedMode;
        int32_t expected;
    } cases[] = {
        {kLightPoint, false, kLightBakeBaked, 1, 0},
        {kLightPoint, true, kLightBakeRealtime, 1, 0},
        {kLightPoint, true, kLightBakeMixed, 1, 1},
        {kLightPoint, true, kLightBakeMixed, 2, 0},
        {kLightPoint, true, kLightBakeMixed, 0, 0},
        {kLightSpot, true, kLightBakeBaked, 0, 2},
        {kLightArea, false, kLightBakeRealtime, 0, 2},
    };
    SharedLightData* light = SharedLightData::Create(kMemTempAlloc);
    light->Reset();
    for (const Case& c : cases)
    {
        // Each row writes all the inputs it varies, so one record can be reused without a value
        // carrying over from the row before.
        light->m_Type = c.type;
        light->m_BakingOutput.isBaked = c.isBaked;
        light->m_BakingOutput.lightmapBakeMode = LightmapBakeMode{c.bakeType, c.mixedMode};
        EXPECT_EQ(c.expected, GetLightBakeUsage(*light)) << c.type << " " << c.isBaked << " " << c.bakeType << " " << c.mixedMode;
    }
    light->Release();
}

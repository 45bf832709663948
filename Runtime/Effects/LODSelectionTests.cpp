// Per-camera LOD selection over the manager's records: the measure from the camera's field of view,
// bias and distance (or its orthographic size), the maximum level, forced levels, animated fades
// over 25 steps in single precision, the once-per-millisecond evaluation, expiry with an injected
// clock, and the renderer fade values.
#include "Runtime/Effects/LODSelection.h"

#include "Runtime/Effects/LODGroupManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const std::vector<LODLevelDescription> kThreeLevels = {{0.6f, 0.0f, 1}, {0.3f, 0.0f, 1}, {0.1f, 0.0f, 1}};

size_t AddGroup(LODGroupManager& manager, const Vector3f& point, float size, int32_t fadeMode = kLODFadeModeNone, bool animate = false)
{
    const LODGroupDescription description{nullptr, 0, fadeMode, animate, false, int32_t(kThreeLevels.size()), kThreeLevels.data()};
    return manager.AddLODGroup(description, point, size);
}

CameraLODParameters Perspective(const Vector3f& position, float fieldOfView = 60.0f)
{
    return CameraLODParameters{0, position, fieldOfView, 5.0f, 240};
}

// Starts from zeroed masks and fades, so the answer carries no history. The arrays span the full
// record count because CalculateLODs writes by record index and also clears the fade in slot 0.
uint8_t MaskOf(const LODGroupManager& manager, const CameraLODParameters& camera, size_t index, float deltaTime = 0.0f)
{
    std::vector<uint8_t> masks(manager.GetRecordCount(), 0);
    std::vector<float> fades(manager.GetRecordCount(), 0.0f);
    CalculateLODs(manager, camera, deltaTime, masks.data(), fades.data());
    return masks[index];
}

double s_Now = 0.0;
double TestClock() { return s_Now; }
}

TEST(LODSelection, TheLevelFollowsDistanceBiasMaximumLevelAndForcing)
{
    // Size 2, levels 0.6 / 0.3 / 0.1: level 0 ends at 3.333, level 1 at 6.667, the group at 20.
    // At distance 5 with a 60 degree view, k = 1.1547 and the measure 5.774.
    const struct
    {
        const char* name;
        float distance;
        float bias;
        int32_t maximumLevel;
        uint8_t forced;
        uint8_t mask;
    } cases[] = {
        {"distance 5 shows level 1", 5.0f, 1.0f, 0, 0, 0x2},
        {"bias 2 halves the measure: level 0", 5.0f, 2.0f, 0, 0, 0x1},
        {"near: level 0", 1.0f, 1.0f, 0, 0, 0x1},
        {"far: level 2", 10.0f, 1.0f, 0, 0, 0x4},
        {"beyond the last level: culled", 20.0f, 1.0f, 0, 0, 0x0},
        {"maximum level 1 never shows level 0", 1.0f, 1.0f, 1, 0, 0x2},
        {"a maximum level at the level count culls", 1.0f, 1.0f, 3, 0, 0x0},
        {"a forced level shows at any distance", 100.0f, 1.0f, 0, 0x4, 0x4},
    };
    // The measure is distance * 1.1547 / bias. Distance 10 gives 11.55, between 6.667 and 20,
    // hence 0x4; distance 20 gives 23.09, past the group's end. Maximum level 1 starts the search
    // at 0x2 although 1.155 lies within level 0, and maximum level 3 equals the level count, which
    // culls at any distance.
    for (const auto& c : cases)
    {
        LODGroupManager manager(kMemRenderer);
        manager.SetLODBias(c.bias);
        manager.SetMaximumLODLevel(c.maximumLevel);
        const size_t index = AddGroup(manager, Vector3f(0, 0, c.distance), 2.0f);
        // Zero means not forced, so the call fits the unforced cases too.
        manager.SetForcedMask(index, c.forced);
        EXPECT_EQ(c.mask, MaskOf(manager, Perspective(Vector3f(0, 0, 0)), index)) << c.name;
    }
}

TEST(LODSelection, AnOrthographicCameraMeasuresEveryGroupAlike)
{
    LODGroupManager manager(kMemRenderer);
    const size_t nearGroup = AddGroup(manager, Vector3f(0, 0, 1), 2.0f);
    // A thousand times farther away: any use of distance in the orthographic path would separate
    // the two masks.
    const size_t farGroup = AddGroup(manager, Vector3f(0, 0, 1000), 2.0f);
    // The measure is 2 · size 2 = 4 for both: level 1 (3.333 <= 4 < 6.667).
    const CameraLODParameters camera{1, Vector3f(0, 0, 0), 60.0f, 2.0f, 240};
    EXPECT_EQ(0x2, MaskOf(manager, camera, nearGroup));
    EXPECT_EQ(0x2, MaskOf(manager, camera, farGroup));
}

TEST(LODSelection, AnimatedFadesEndOnTheTwentyFifthEvaluation)
{
    // Duration 0.5 s at 0.02 s a frame: a step of 0.04.
    const struct
    {
        const char* name;
        float from;
        float to;
        uint8_t startMask;
        uint8_t fadingMask;
        float startFade;
        uint8_t endMask;
    } cases[] = {
        {"to a farther level", 1.0f, 5.0f, 0x1, 0x3, 1.0f, 0x2},
        {"to a nearer level", 5.0f, 1.0f, 0x2, 0x3, 0.0f, 0x1},
    };
    for (const auto& c : cases)
    {
        LODGroupManager manager(kMemRenderer);
        ASSERT_TRUE(manager.SetCrossFadeAnimationDuration(0.5f));
        const size_t index = AddGroup(manager, Vector3f(0, 0, 0), 2.0f, kLODFadeModeCrossFade, true);
        std::vector<uint8_t> masks(manager.GetRecordCount(), 0);
        std::vector<float> fades(manager.GetRecordCount(), 0.0f);
        // The previous mask is 0, which matches no fade pair, so the first evaluation shows the
        // start level at once.
        CalculateLODs(manager, Perspective(Vector3f(0, 0, c.from)), 0.02f, masks.data(), fades.data());
        EXPECT_EQ(c.startMask, masks[index]) << c.name;
        // The switch sets both bits without taking a step: the fade starts at 1 when the farther
        // level comes in and at 0 when the nearer one does.
        CalculateLODs(manager, Perspective(Vector3f(0, 0, c.to)), 0.02f, masks.data(), fades.data());
        EXPECT_EQ(c.fadingMask, masks[index]) << c.name << ": the switch starts a fade";
        EXPECT_EQ(c.startFade, fades[index]) << c.name;
        int evaluations = 0;
        // The evaluation that started the fade is not counted, so 25 steps of 0.04 cover the whole
        // range. The cap of 100 ends the loop if a fade never finishes.
        while (masks[index] == c.fadingMask && evaluations < 100)
        {
            CalculateLODs(manager, Perspective(Vector3f(0, 0, c.to)), 0.02f, masks.data(), fades.data());
            ++evaluations;
        }
        EXPECT_EQ(25, evaluations) << c.name;
        EXPECT_EQ(c.endMask, masks[index]) << c.name;
        // Zero even after counting up to 1, because ComputeLODFade would read a non-zero fade on a
        // single level as progress.
        EXPECT_EQ(0.0f, fades[index]) << c.name;
    }
}

TEST(LODSelection, ABandFadeRunsFromOneToZeroAcrossItsWidth)
{
    const std::vector<LODLevelDescription> levels = {{0.5f, 0.5f, 1}, {0.1f, 0.0f, 1}};
    LODGroupManager manager(kMemRenderer);
    // Cross-fade without animation: level 0 gets a width above zero, so its fade follows the
    // measure instead of time.
    const LODGroupDescription description{nullptr, 0, kLODFadeModeCrossFade, false, false, 2, levels.data()};
    const size_t index = manager.AddLODGroup(description, Vector3f(0, 0, 0), 1.0f);
    // Level 0 ends at 2; its band is 2 - 1 / 0.75 = 0.6667 wide.
    const LODGroupRecord& r = manager.GetRecord(index);
    // The band starts at 2 - 0.6667 = 1.3333. Measure 1 lies before it, 1.5 gives 0.5 / 0.6667 =
    // 0.75, and 2 already belongs to level 1 because a level's end is exclusive.
    const struct
    {
        float measure;
        uint8_t mask;
        float fade;
    } cases[] = {{1.0f, 0x1, 0.0f}, {1.5f, 0x3, 0.5f / (2.0f - 1.0f / 0.75f)}, {1.99f, 0x3, 0.01f / (2.0f - 1.0f / 0.75f)}, {2.0f, 0x2, 0.0f}};
    for (const auto& c : cases)
    {
        uint8_t mask = 0;
        float fade = 0.0f;
        // Called directly to set the measure itself, free of field of view and bias. The zeroed
        // mask and the zero step do not matter, since a band fade uses neither.
        SelectLOD(r, 0, 1, c.measure, 0.0f, mask, fade);
        EXPECT_EQ(c.mask, mask) << c.measure;
        EXPECT_NEAR(c.fade, fade, 1e-5f) << c.measure;
    }
}

TEST(LODSelection, ACameraIsEvaluatedOncePerMillisecondAndExpiresAfterTheFadeDuration)
{
    SetLODSelectionClockForTests(TestClock);
    LODGroupManager manager(kMemRenderer);
    const size_t index = AddGroup(manager, Vector3f(0, 0, 5), 2.0f);
    // The first call has to evaluate, which needs a clock more than a millisecond past the new
    // entry's lastUpdateTime. Distance 5 gives measure 5.774 and so level 1.
    s_Now = 10.0;
    CullingLODData first = GetCameraLODData(manager, 7, Perspective(Vector3f(0, 0, 0)), 0.02f);
    EXPECT_EQ(0x2, first.currentMasks[index]);
    // Moved, but within the same millisecond: the same answer.
    s_Now = 10.0005;
    CullingLODData again = GetCameraLODData(manager, 7, Perspective(Vector3f(0, 0, 4)), 0.02f);
    EXPECT_EQ(0x2, again.currentMasks[index]);
    // Two milliseconds after the last evaluation the new position counts: distance 1, measure
    // 1.155, level 0.
    s_Now = 10.002;
    again = GetCameraLODData(manager, 7, Perspective(Vector3f(0, 0, 4)), 0.02f);
    EXPECT_EQ(0x1, again.currentMasks[index]);

    GetCameraLODData(manager, 8, Perspective(Vector3f(0, 0, 0)), 0.02f);
    EXPECT_EQ(2u, manager.GetCameraDataCount());
    // Only camera 8 is refreshed here, so at 10.6 it is 0.3 s old and stays.
    s_Now = 10.3;
    GetCameraLODData(manager, 8, Perspective(Vector3f(0, 0, 0)), 0.02f);
    s_Now = 10.6;
    ExpireCameraLODData(manager);
    ASSERT_EQ(1u, manager.GetCameraDataCount()) << "camera 7 was last evaluated 0.598 s ago, beyond 0.5";
    EXPECT_EQ(8, manager.GetCameraDataAt(0).cameraInstanceID);
    // The clock pointer is shared by the whole process, so it is put back for later tests.
    SetLODSelectionClockForTests(nullptr);
}

TEST(LODSelection, ARendererFadeKeepsTheTwoLevelsApart)
{
    // In mask 0x3 renderer 0x1 takes the fade and 0x2 its complement. A renderer in both levels, a
    // mask of three bits and an empty mask all give 0, while a single bit gives the negated fade.
    const struct
    {
        uint8_t renderer;
        uint8_t group;
        float fade;
        float expected;
    } cases[] = {
        {0x1, 0x3, 0.5f, 0.499f},  {0x2, 0x3, 0.5f, 0.501f}, {0x1, 0x3, 1.0f, 0.999f}, {0x2, 0x3, 1.0f, 0.001f},
        {0x1, 0x3, 0.0f, 0.001f},  {0x3, 0x3, 0.5f, 0.0f},   {0x1, 0x1, 0.25f, -0.25f}, {0x1, 0x1, 0.0f, 0.0f},
        {0x1, 0x7, 0.5f, 0.0f},    {0x1, 0x0, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        // 1 - 0.999 in single precision is not 0.001 to the last bit.
        EXPECT_NEAR(c.expected, ComputeLODFade(c.renderer, c.group, c.fade), 1e-6f)
            << int(c.renderer) << " in " << int(c.group) << " at " << c.fade;
}

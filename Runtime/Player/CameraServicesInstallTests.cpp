// The camera services the player installs: a camera that follows the graphics settings takes the
// active tier's rendering path, and keeps a deferred path only where the device supports it.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

// Checks the camera services through the calls that cameras and flares use, without installing
// anything: static registration has already done that when a test starts. The first test swaps in
// its own graphics settings and edits the global device capabilities, then puts both back. The
// other two read the installed state, the flare step and two provider entries, and change nothing.
TEST(CameraServicesInstall, RenderingPathComesFromTheActiveTierAndTheDevicesSupport)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    ASSERT_EQ(kRenderingPathUseGraphicsSettings, camera->GetRenderingPath());
    EXPECT_EQ(kRenderingPathForward, camera->CalculateRenderingPath()) << "without graphics settings, forward";

    GraphicsSettings settings(kMemDefault);
    GameManager* saved = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    SetManagerByIndex(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = GetGraphicsCaps();
    // A copy by value, because caps refers to the global capabilities that the loop overwrites.
    const GraphicsCaps savedCaps = caps;
    const struct
    {
        int32_t activeTier;
        int32_t tierPath; // of the active tier; the other tiers hold forward
        bool deferredLighting, deferredShading;
        int32_t expected;
    } cases[] = {
        {2, kRenderingPathDeferredShading, false, true, kRenderingPathDeferredShading},
        {2, kRenderingPathDeferredShading, true, false, kRenderingPathForward},
        {1, kRenderingPathDeferredLighting, true, false, kRenderingPathDeferredLighting},
        {0, kRenderingPathDeferredLighting, false, true, kRenderingPathForward},
        {0, kRenderingPathVertexLit, false, false, kRenderingPathVertexLit},
    };
    for (const auto& c : cases)
    {
        // The other tiers hold forward so that reading the wrong tier shows: in the first case
        // tier 2 holds deferred shading, and a lookup in tier 0 or 1 would give forward instead.
        for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
            settings.GetTierSettings(tier).renderingPath = tier == c.activeTier ? c.tierPath : kRenderingPathForward;
        caps.activeTier = c.activeTier;
        caps.hasDeferredLighting = c.deferredLighting;
        caps.hasDeferredShading = c.deferredShading;
        // In the second case the tier asks for deferred shading but the device offers deferred
        // lighting alone, so the camera falls back to forward; one deferred path does not stand in
        // for the other.
        EXPECT_EQ(c.expected, camera->CalculateRenderingPath()) << "tier " << c.activeTier << " path " << c.tierPath;
    }
    caps = savedCaps;
    // The settings object lives on this test's stack, so the table must stop pointing to it before
    // the test ends.
    SetManagerByIndex(kManagerGraphicsSettings, saved);
}

TEST(CameraServicesInstall, FlaresStepAWholeSecondWithoutATimeManager)
{
    ASSERT_EQ(nullptr, GetTimeManagerIfPresent());
    EXPECT_EQ(1.0f, GetFlareDeltaTime());
}

TEST(CameraServicesInstall, ACameraRenderDrawsTheCamerasGUILayer)
{
    // Compares function addresses, so no camera or device is needed.
    EXPECT_EQ(&RenderCameraGUILayer, GetCameraRenderProvider().renderGUILayer);
    EXPECT_EQ(&IsScriptableRenderPipelineActive, GetCameraRenderProvider().hasCustomPipeline) << "cameras ask the pipeline seam";
}

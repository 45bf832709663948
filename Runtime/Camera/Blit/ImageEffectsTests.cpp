/*
 * Checks the image effects chain by running recording filters through it on a test device. The
 * filters draw nothing: each notes its input and output under short names in the current
 * FilterRun, reached through a global pointer that the fixture sets and clears, because filters
 * are plain functions. The tests compare the order of calls and count the device's draw calls,
 * which are then the chain's own copies. Some filters change the list or destroy the camera in
 * mid-run, to show that the rest is skipped and the temporaries still go back.
 */
#include "Runtime/Camera/Blit/BlitTestSupport.h"
#include "Runtime/Camera/Blit/ImageEffects.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Textures/RenderTexturePool.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
// Names the textures a filter sees: "src", "dst", or "t<n>" for the n-th temporary met.
struct FilterRun
{
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    std::map<RenderTexture*, std::string> temporaries;
    std::vector<std::string> calls;
    std::vector<int32_t> formats;
    size_t mostInUse = 0;
    // What the first filter does to the list it runs from, if anything.
    dynamic_array<ImageFilter>* list = nullptr;

    // The source is tried first, so when both targets are one texture it reads as "src".
    // Temporaries are known by pointer: one that the pool hands out again keeps its first name.
    std::string Name(RenderTexture* texture)
    {
        if (texture == source && texture != nullptr)
            return "src";
        if (texture == destination && texture != nullptr)
            return "dst";
        if (texture == nullptr)
            return "screen";
        auto it = temporaries.find(texture);
        if (it != temporaries.end())
            return it->second;
        const std::string name = "t" + std::to_string(temporaries.size() + 1);
        temporaries[texture] = name;
        return name;
    }
};
FilterRun* s_Run = nullptr;

// Naming comes first, because it enters a new temporary in the map that the name check at the end
// looks in. The pool is counted while the filter runs, when its input and output are both still
// held.
void Record(const char* tag, RenderTexture* source, RenderTexture* destination)
{
    s_Run->calls.push_back(std::string(tag) + "(" + s_Run->Name(source) + ", " + s_Run->Name(destination) + ")");
    s_Run->formats.push_back(destination != nullptr ? destination->GetColorFormat() : -1);
    s_Run->mostInUse = std::max(s_Run->mostInUse, GetTempBufferManager().GetInUseCount());
    if (destination != nullptr && s_Run->temporaries.count(destination) != 0)
        EXPECT_STREQ(kImageEffectsTempName, destination->GetName());
}
void FilterA(Behaviour*, RenderTexture* s, RenderTexture* d) { Record("a", s, d); }
void FilterB(Behaviour*, RenderTexture* s, RenderTexture* d) { Record("b", s, d); }
void FilterC(Behaviour*, RenderTexture* s, RenderTexture* d) { Record("c", s, d); }
// Takes filter B out of the running list.
void RemovingFilter(Behaviour* owner, RenderTexture* s, RenderTexture* d)
{
    Record("remover", s, d);
    dynamic_array<ImageFilter>& list = *s_Run->list;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].callback == FilterB)
        {
            // The chain walks its own copy, so erasing from the live list in mid-run does not
            // disturb its loop.
            list.erase(list.begin() + i);
            break;
        }
}

// Destroys the camera whose list is running, as a script's DestroyImmediate would.
Camera* s_Doomed = nullptr;
SceneObjects* s_DoomedObjects = nullptr;
// Detaching and disowning come before the delete, so that neither the game object nor the test's
// SceneObjects keeps a pointer to the dead camera. s_Doomed becomes null, which tells the test
// that the filter ran.
void DestroyingFilter(Behaviour*, RenderTexture* s, RenderTexture* d)
{
    Record("destroyer", s, d);
    GameObject* gameObject = s_Doomed->GetGameObjectPtr();
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(s_Doomed)));
    s_DoomedObjects->Disown(s_Doomed);
    DeleteObject(s_Doomed);
    s_Doomed = nullptr;
}

// Gives distinct addresses to tell filters apart, not real behaviours: they are compared and
// handed to filters that ignore them, but must not be dereferenced. index runs from 0 to 3.
Behaviour* Owner(int index)
{
    static char owners[4];
    return reinterpret_cast<Behaviour*>(&owners[index]);
}

class ImageEffectsTest : public CameraBlitTest
{
protected:
    void SetUp() override
    {
        CameraBlitTest::SetUp();
        device->EditCaps().imageEffectsSupport = 1;
        AddShader("Hidden/BlitCopy");
        s_Run = &run;
    }
    void TearDown() override
    {
        s_Run = nullptr;
        OwnBlitMaterial(kBlitMaterialCopy);
        CameraBlitTest::TearDown();
    }

    FilterRun run;
};
}

TEST_F(ImageEffectsTest, TheChainPassesThePictureThroughAtMostTwoTemporaries)
{
    struct Case
    {
        const char* name;
        std::vector<ImageFilter> filters;
        bool sameTargets;
        std::vector<std::string> calls;
        size_t copies;
    };
    // In each filter the third value is transformsToLDR and the fourth the stage. One filter onto
    // its own source writes t1 and needs one copy back; with two, b reads t1 and writes the source
    // directly, so there is no copy. A stage 2 filter into another target reads a copy of the
    // source, hence a(t1, dst) and one copy.
    const Case cases[] = {
        {"empty, one target", {}, true, {}, 0},
        {"empty, two targets", {}, false, {}, 1},
        {"three into another target", {{Owner(0), FilterA, 0, 1}, {Owner(1), FilterB, 0, 1}, {Owner(2), FilterC, 0, 1}}, false,
            {"a(src, t1)", "b(t1, t2)", "c(t2, dst)"}, 0},
        {"one onto its own source", {{Owner(0), FilterA, 0, 1}}, true, {"a(src, t1)"}, 1},
        {"two onto their own source", {{Owner(0), FilterA, 0, 1}, {Owner(1), FilterB, 0, 1}}, true, {"a(src, t1)", "b(t1, src)"}, 0},
        {"after scale first", {{Owner(0), FilterA, 0, 2}}, false, {"a(t1, dst)"}, 1},
        {"after scale alone onto its source", {{Owner(0), FilterA, 0, 2}}, true, {"a(src, t1)"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh run restarts the names at t1 and the peak count at 0 for every row. It must come
        // before the targets are set, since it clears them.
        run = FilterRun();
        run.source = NewTexture();
        run.destination = c.sameTargets ? run.source : NewTexture();
        dynamic_array<ImageFilter> list(kMemTempAlloc);
        for (const ImageFilter& filter : c.filters)
            list.push_back(filter);
        // Cleared after the textures are made, so that the log holds the chain's own calls.
        device->ClearLog();
        RenderImageFilters(nullptr, run.source, run.destination, list);
        EXPECT_EQ(c.calls, run.calls);
        EXPECT_EQ(c.copies, CountCalls("DrawChunk"));
        EXPECT_LE(run.mostInUse, 2u);
        EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
        if (c.calls.empty() && c.sameTargets)
            EXPECT_TRUE(device->calls.empty());
    }
}

TEST_F(ImageEffectsTest, ALowDynamicRangeFilterSwitchesTheLaterTemporaries)
{
    GraphicsSettings settings(kMemDefault);
    ScopedManager scoped(kManagerGraphicsSettings, &settings);
    settings.GetTierSettings(device->EditCaps().activeTier).useHDR = true;
    // Format 2 makes the source count as HDR; the tier above must render HDR too, or the first
    // temporary would not get format 2.
    RenderTexture* source = NewTexture(64, 32, 2);
    run.source = source;
    run.destination = NewTexture();
    dynamic_array<ImageFilter> list(kMemTempAlloc);
    list.push_back({Owner(0), FilterA, 0, 1});
    list.push_back({Owner(1), FilterB, 1, 1});
    list.push_back({Owner(2), FilterC, 0, 1});
    list.push_back({Owner(3), FilterA, 0, 1});
    RenderImageFilters(nullptr, run.source, run.destination, list);
    // The fourth entry is the destination's own format, which the chain does not choose, so it is
    // not checked below.
    ASSERT_EQ(4u, run.formats.size());
    // HDR until the second filter, whose own output already takes the camera's default format.
    EXPECT_EQ(2, run.formats[0]);
    EXPECT_NE(2, run.formats[1]);
    EXPECT_NE(2, run.formats[2]);
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
}

TEST_F(ImageEffectsTest, AFilterRemovedDuringTheRunIsSkippedAndItsInputPassedOn)
{
    dynamic_array<ImageFilter> list(kMemTempAlloc);
    list.push_back({Owner(0), RemovingFilter, 0, 1});
    list.push_back({Owner(1), FilterB, 0, 1});
    list.push_back({Owner(2), FilterC, 0, 1});
    run.list = &list;
    run.source = NewTexture();
    run.destination = NewTexture();
    device->ClearLog();
    RenderImageFilters(nullptr, run.source, run.destination, list);
    // The remover takes FilterB out while t1 is its output. FilterB's turn then copies t1 into t2
    // without a call, and FilterC reads t2.
    EXPECT_EQ(std::vector<std::string>({"remover(src, t1)", "c(t2, dst)"}), run.calls);
    // The skipped filter's temporary got a copy of its input.
    EXPECT_EQ(1u, CountCalls("DrawChunk"));
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
}

TEST_F(ImageEffectsTest, TheTwoStagesRunTheirListsAndNameTheNextTarget)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Effects");
    Behaviour* owner = objects.Make<Camera>();
    gameObject->AddComponentInternal(owner);
    ImageFilterLists lists;
    // Stage 0 puts this filter in the after-opaque list, and stage 1 puts the next one in the
    // final list.
    lists.AddImageFilter({owner, FilterA, 0, 0});
    lists.AddImageFilter({owner, FilterB, 0, 1});

    ImageEffectTargets targets;
    run.source = targets.currentTarget = NewTexture();
    run.destination = targets.finalTarget = NewTexture();
    EXPECT_EQ(targets.currentTarget, RenderAfterOpaqueImageFilters(lists, targets));
    EXPECT_EQ(targets.currentTarget, RenderFinalImageFilters(lists, targets));
    // The first filter runs onto its own source and so writes t1; the second has two different
    // targets and writes dst directly.
    EXPECT_EQ(std::vector<std::string>({"a(src, t1)", "b(src, dst)"}), run.calls);
    targets.rendersIntoOwnFinalTarget = true;
    EXPECT_EQ(targets.finalTarget, RenderFinalImageFilters(lists, targets));

    // Without image effects on the device neither list runs.
    device->EditCaps().imageEffectsSupport = 0;
    // FilterB has run a second time just above, so the calls are emptied before checking that
    // nothing more runs.
    run.calls.clear();
    RenderAfterOpaqueImageFilters(lists, targets);
    RenderFinalImageFilters(lists, targets);
    EXPECT_TRUE(run.calls.empty());
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(owner)));
}

TEST_F(ImageEffectsTest, TheRenderLoopStageRunsTheCamerasFinalListIntoItsTargetTexture)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Effects");
    Behaviour* owner = objects.Make<Camera>();
    gameObject->AddComponentInternal(owner);
    camera->AddImageFilter({owner, FilterA, 0, 1});
    run.source = NewTexture();
    run.destination = NewTexture();
    camera->SetCurrentTargetID(run.source->GetInstanceID());
    camera->SetTargetTextureID(run.destination->GetInstanceID());
    RenderLoop* loop = RenderLoop::Create(*camera);
    ASSERT_NE(nullptr, loop);

    // The current target differs from the camera's own: the result is the current target.
    EXPECT_EQ(run.source, GetRenderLoopStageFunctions().renderImageFilters(*loop, false));
    EXPECT_EQ(std::vector<std::string>({"a(src, dst)"}), run.calls);
    EXPECT_EQ(run.source->GetInstanceID(), camera->GetCurrentTargetID());

    RenderLoop::Destroy(loop);
    // The camera comes from the fixture while owner lives in this test's objects, so the filter
    // has to leave the camera before owner goes.
    camera->RemoveImageFilter({owner, FilterA, 0, 1});
    camera->SetTargetTextureID(0);
    camera->SetCurrentTargetID(0);
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(owner)));
}

TEST_F(ImageEffectsTest, CameraTextureFormatsFollowTheTierAndTheDevice)
{
    GraphicsCaps& caps = device->EditCaps();
    struct Case
    {
        bool settings;
        bool useHDR;
        int32_t hdrMode;
        bool allowHDR;
        bool supportsHalf;
        bool supportsPacked;
        bool noDefault;
        int32_t expected;
    };
    // In row four hdrMode 2 without format 22 falls back to 2. In row six hdrMode 1 without format
    // 2 ends at the default, though 22 is supported. The last two rows differ in noDefault alone:
    // false gives 8, true the default.
    const Case cases[] = {
        {false, false, 0, true, true, true, true, kRTFormatDefault},
        {true, true, 1, true, true, true, true, 2},
        {true, true, 2, true, true, true, true, 22},
        {true, true, 2, true, true, false, true, 2},
        {true, true, 1, false, true, true, true, kRTFormatDefault},
        {true, true, 1, true, false, true, true, kRTFormatDefault},
        {true, false, 1, true, true, true, false, 8},
        {true, false, 1, true, true, true, true, kRTFormatDefault},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        GraphicsSettings settings(kMemDefault);
        settings.GetTierSettings(caps.activeTier).useHDR = c.useHDR;
        settings.GetTierSettings(caps.activeTier).hdrMode = c.hdrMode;
        // Declared after settings and so destroyed before them. Null leaves the function without
        // graphics settings, as row one needs.
        ScopedManager scoped(kManagerGraphicsSettings, c.settings ? &settings : nullptr);
        caps.supportsRenderTextureFormat[2] = c.supportsHalf;
        caps.supportsRenderTextureFormat[22] = c.supportsPacked;
        EXPECT_EQ(c.expected, GetDefaultCameraTextureFormat(c.allowHDR, false, c.noDefault));
    }
}

TEST_F(ImageEffectsTest, ACameraDestroyedByItsOwnFilterEndsTheRunWithoutReadingItsLists)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Doomed");
    Camera* doomed = objects.Make<Camera>();
    // owner is a separate component that outlives the doomed camera, so the later filters are
    // skipped because the camera is gone, not because their behaviour is.
    Behaviour* owner = objects.Make<Camera>();
    gameObject->AddComponentInternal(doomed);
    gameObject->AddComponentInternal(owner);
    doomed->AddImageFilter({owner, DestroyingFilter, 0, 1});
    doomed->AddImageFilter({owner, FilterB, 0, 1});
    doomed->AddImageFilter({owner, FilterC, 0, 1});
    s_Doomed = doomed;
    s_DoomedObjects = &objects;

    ImageEffectTargets targets;
    // The camera must be named here: its ID is how the chain learns of the deletion, since the
    // list passed below lives inside the camera and goes with it.
    targets.camera = doomed;
    run.source = NewTexture();
    run.destination = NewTexture();
    RenderImageFilters(nullptr, run.source, run.destination, doomed->GetImageFilters().GetFinalFilters(), &targets);
    EXPECT_EQ(nullptr, s_Doomed);
    // FilterB's turn copies t1 into t2, and FilterC's copies t2 into the destination, both without
    // a recorded call.
    EXPECT_EQ(std::vector<std::string>({"destroyer(src, t1)"}), run.calls);
    // The two skipped filters passed the picture on: two copies, every temporary returned.
    EXPECT_EQ(2u, CountCalls("DrawChunk"));
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    // Only owner is detached here, as the filter already removed doomed.
    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(owner)));
}

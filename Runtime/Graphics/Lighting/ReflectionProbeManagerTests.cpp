// The reflection probe manager frame by frame, by the time manager's frame count, over a
// recording capture layer: the steps of each time-slicing mode, bounces, the render-target pool,
// the quality gate, the screen-resize refresh and the per-frame arrays.
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
typedef std::vector<std::string> Log;

// The scene's bounce count for the length of a test (1 without settings).
struct BouncesScope
{
    explicit BouncesScope(int32_t bounces)
    {
        settings.m_ReflectionBounces = bounces;
        SetRenderSettings(&settings);
    }
    ~BouncesScope() { SetRenderSettings(nullptr); }
    RenderSettings settings;
};

// The frames' logs: element f is what frame f + 1 did.
std::vector<Log> RunFrames(FrameCountScope& frames, RecordingProbeRender& render, int count)
{
    std::vector<Log> logs;
    for (int i = 0; i < count; ++i)
    {
        frames.NextFrame();
        Log log = render.TakeLog();
        // The pair's textures are made once, on the first step; which frame makes them is no
        // part of the schedule.
        log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("create ", 0) == 0; }), log.end());
        logs.push_back(log);
    }
    return logs;
}
} // namespace

// Individual faces: one face a frame, then the two convolution steps, the second finishing the
// refresh: eight frames, after which the refresh id the request returned is reached. A single
// bounce renders with every probe's slot on the black cube.
TEST(ReflectionProbeManager, IndividualFacesTakeEightFrames)
{
    RecordingProbeRender render;
    FrameCountScope frames(100);
    SceneObjects objects;
    ReflectionProbe* probe = MakeActiveProbe(objects, "A");
    const int32_t id = probe->RenderProbe(kReflectionProbeTimeSlicingIndividualFaces, 0, false);
    EXPECT_EQ(100, id);
    EXPECT_EQ(id, probe->RenderProbe(kReflectionProbeTimeSlicingIndividualFaces, 0, false)) << "pending: the same request";
    const std::vector<Log> logs = RunFrames(frames, render, 9);
    const std::vector<Log> want = {{"faces A 1 black"}, {"faces A 2 black"}, {"faces A 4 black"}, {"faces A 8 black"}, {"faces A 16 black"},
        {"faces A 32 black"}, {"convolve A 1 1"}, {"convolve A 2 -1 final", "blend into " + std::to_string(probe->GetTexture())}, {}};
    EXPECT_EQ(want, logs);
    EXPECT_TRUE(probe->IsFinishedRendering(id));
    EXPECT_EQ(108, probe->m_LastCompletedRefreshID);
    EXPECT_FALSE(probe->m_RefreshPending);
    EXPECT_NE(0, probe->GetTexture()) << "its own realtime texture now";
}

// Two probes refreshed every frame, all faces at once: three steps each, first in first out, so
// their refreshes take turns; a probe asks again only once its refresh is done.
TEST(ReflectionProbeManager, TwoEveryFrameProbesTakeTurns)
{
    RecordingProbeRender render;
    FrameCountScope frames;
    SceneObjects objects;
    ReflectionProbe* a = MakeActiveProbe(objects, "A", kReflectionProbeRefreshEveryFrame);
    ReflectionProbe* b = MakeActiveProbe(objects, "B", kReflectionProbeRefreshEveryFrame);
    // Enabling an every-frame probe asks for a whole refresh at once: run those first.
    frames.NextFrame();
    render.TakeLog();
    ASSERT_TRUE(a->IsFinishedRendering(1));
    const std::vector<Log> logs = RunFrames(frames, render, 7);
    // Both probes show their own textures from the first refresh on: the black cubes are the
    // single bounce's.
    const std::string blendA = "blend into " + std::to_string(a->GetTexture()), blendB = "blend into " + std::to_string(b->GetTexture());
    const std::vector<Log> want = {{"faces A 63 black"}, {"convolve A 1 1"}, {"convolve A 2 -1 final", blendA}, {"faces B 63 black"},
        {"convolve B 1 1"}, {"convolve B 2 -1 final", blendB}, {"faces A 63 black"}};
    EXPECT_EQ(want, logs);
    EXPECT_EQ(4, a->m_LastCompletedRefreshID);
    EXPECT_EQ(7, b->m_LastCompletedRefreshID);
}

// Without time slicing the whole refresh runs in the frame, once per bounce of the active scene,
// the later bounces seeing the probes' textures (a baked probe beside it shows whether the
// capture saw the black cubes); a scene stored with no bounces still shows the probe once, as one
// of a single bounce does.
TEST(ReflectionProbeManager, WithoutTimeSlicingEveryBounceRunsInOneFrame)
{
    struct Case
    {
        int32_t bounces;
        int wantRefreshes;
        bool black;
    };
    const Case cases[] = {{3, 3, false}, {0, 1, true}, {1, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bounces);
        RecordingProbeRender render;
        render.AddStaticTexture(31);
        FrameCountScope frames(10);
        BouncesScope bounces(c.bounces);
        SceneObjects objects;
        ReflectionProbe* mirror = MakeActiveProbe(objects, "Mirror", kReflectionProbeRefreshViaScripting, kReflectionProbeModeBaked);
        mirror->m_BakedTexture = 31;
        ReflectionProbe* probe = MakeActiveProbe(objects, "A");
        const int32_t id = probe->RenderProbe(kReflectionProbeTimeSlicingNone, 0, false);
        EXPECT_TRUE(probe->m_RefreshPending);
        ASSERT_EQ(1u, GetReflectionProbeManager().GetImmediateSteps().size());
        EXPECT_TRUE(GetReflectionProbeManager().GetQueuedSteps().empty());
        const std::vector<Log> logs = RunFrames(frames, render, 2);
        Log want;
        const std::string blend = "blend into " + std::to_string(probe->GetTexture());
        for (int i = 0; i < c.wantRefreshes; ++i)
            for (const std::string& line : {std::string(c.black ? "faces A 63 black" : "faces A 63"), std::string("convolve A 1 1"),
                     std::string("convolve A 2 -1 final"), blend})
                want.push_back(line);
        EXPECT_EQ((std::vector<Log>{want, {}}), logs);
        EXPECT_TRUE(probe->IsFinishedRendering(id));
        EXPECT_FALSE(probe->m_RefreshPending);
        EXPECT_EQ(1031u, GetReflectionProbeManager().GetSceneData().data[0].textureID) << "the black cubes were for the capture only";
    }
}

// A probe disabled half-way through its refresh gives its render-target pair back free; the next
// probe of the same shape takes that pair without new textures, one of another size a pair of its
// own; the free pairs leave with their textures.
TEST(ReflectionProbeManager, TheRenderTargetPoolReusesPairsByShape)
{
    RecordingProbeRender render;
    FrameCountScope frames;
    SceneObjects objects;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* first = MakeActiveProbe(objects, "First");
    first->RenderProbe(kReflectionProbeTimeSlicingIndividualFaces, 0, false);
    RunFrames(frames, render, 3);
    ASSERT_EQ(1u, manager.GetRenderTargetPool().size());
    ReflectionProbeRenderData* pair = manager.GetRenderTargetPool()[0];
    EXPECT_EQ(0, pair->isFree);
    const size_t made = render.CreatedCount();
    EXPECT_EQ(2u, made) << "the capture and its filtered copy";
    first->SetEnabled(false);
    EXPECT_EQ(1, pair->isFree);
    EXPECT_TRUE(manager.GetQueuedSteps().empty());

    ReflectionProbe* same = MakeActiveProbe(objects, "Same");
    ReflectionProbe* larger = MakeActiveProbe(objects, "Larger");
    larger->m_Resolution = 256;
    same->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false);
    larger->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false);
    frames.NextFrame();
    EXPECT_EQ(pair, same->m_RenderTargets);
    EXPECT_EQ(made, render.CreatedCount()) << "no new textures for the same shape";
    // The larger probe's steps wait behind the first three.
    RunFrames(frames, render, 3);
    ASSERT_EQ(2u, manager.GetRenderTargetPool().size());
    EXPECT_NE(pair, manager.GetRenderTargetPool()[1]);
    EXPECT_EQ(made + 1 + 2, render.CreatedCount()) << "the same probe's own texture and the larger pair";
    EXPECT_EQ(256, reinterpret_cast<FakeProbeTexture*>(manager.GetRenderTargetPool()[1]->captured)->size);
    RunFrames(frames, render, 2);
    EXPECT_EQ(1, manager.GetRenderTargetPool()[0]->isFree);
    EXPECT_EQ(1, manager.GetRenderTargetPool()[1]->isFree);
    manager.ReleaseFreeRenderTargets(true);
    EXPECT_TRUE(manager.GetRenderTargetPool().empty());
}

// The current quality level's realtime-probe switch holds every step back until it is on again.
TEST(ReflectionProbeManager, TheQualityLevelCanHoldRefreshesBack)
{
    RecordingProbeRender render;
    FrameCountScope frames;
    QualitySettings quality(kMemManager);
    quality.Reset();
    GameManager* saved = GetManagerByIndexOrNull(kManagerQualitySettings);
    SetManagerByIndex(kManagerQualitySettings, &quality);
    quality.SetRealtimeReflectionProbes(false);
    SceneObjects objects;
    ReflectionProbe* probe = MakeActiveProbe(objects, "A");
    probe->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false);
    probe->RenderProbe(kReflectionProbeTimeSlicingNone, 0, true);
    RunFrames(frames, render, 2);
    EXPECT_TRUE(render.log.empty());
    EXPECT_EQ(3u, GetReflectionProbeManager().GetQueuedSteps().size());
    EXPECT_EQ(1u, GetReflectionProbeManager().GetImmediateSteps().size());
    quality.SetRealtimeReflectionProbes(true);
    frames.NextFrame();
    EXPECT_FALSE(render.log.empty());
    EXPECT_TRUE(GetReflectionProbeManager().GetImmediateSteps().empty());
    SetManagerByIndex(kManagerQualitySettings, saved);
}

// A new screen size refreshes every registered probe at once (their targets dropped). A request
// made from inside a capture is refused with its warning and changes nothing: the probe is not
// left pending with no step to complete it, and its next request outside a capture is queued.
TEST(ReflectionProbeManager, AResizeRefreshesEveryProbeAndCapturesCannotSchedule)
{
    RecordingProbeRender render;
    FrameCountScope frames(20);
    SceneObjects objects;
    ReflectionProbe* a = MakeActiveProbe(objects, "A");
    ReflectionProbe* b = MakeActiveProbe(objects, "B", kReflectionProbeRefreshViaScripting, kReflectionProbeModeBaked);
    ReflectionProbe* c = MakeActiveProbe(objects, "C");
    a->m_TargetTexture = render.MakeTarget(32).instanceID;
    GetEngineEventCallbacks().screenResolutionSet.Invoke(640, 480, false);
    const dynamic_array<ProbeRefreshStep>& immediate = GetReflectionProbeManager().GetImmediateSteps();
    ASSERT_EQ(3u, immediate.size());
    EXPECT_EQ(a, immediate[0].probe);
    EXPECT_EQ(b, immediate[1].probe);
    EXPECT_EQ(0, a->m_TargetTexture);
    EXPECT_EQ(20, b->m_LastScheduledRefreshID);
    c->SetEnabled(false);
    ASSERT_EQ(2u, immediate.size());
    EXPECT_FALSE(c->m_RefreshPending) << "a probe that left is not waiting for a step it no longer has";

    c->SetEnabled(true);
    const int32_t before = c->m_LastScheduledRefreshID;
    LogTestCapture capture;
    render.onRender = [&] { c->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false); };
    frames.NextFrame();
    render.onRender = nullptr;
    const std::string warning = "Reflection Probe 'C' cannot schedule a refresh at this point. Recursive rendering has been detected.";
    EXPECT_EQ((std::vector<std::string>{warning, warning}), capture.ListenedTexts()) << "one for each capture";
    EXPECT_FALSE(c->m_RefreshPending);
    EXPECT_EQ(before, c->m_LastScheduledRefreshID);
    EXPECT_TRUE(GetReflectionProbeManager().GetQueuedSteps().empty());
    EXPECT_TRUE(GetReflectionProbeManager().IsSchedulingAllowed());
    EXPECT_EQ(21, c->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false));
    EXPECT_EQ(3u, GetReflectionProbeManager().GetQueuedSteps().size());
}

// The per-frame arrays: a slot per cube probe in registration order (flat probes have none), each
// with its texture's device id or the black cube, its decode values and box; the default pair
// from the scene's default reflection, the black cube when that names no texture.
TEST(ReflectionProbeManager, TheSceneDataHoldsTheCubeProbesAndTheDefaultPair)
{
    RecordingProbeRender render;
    render.AddStaticTexture(31);
    SceneObjects objects;
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ReflectionProbe* baked = MakeActiveProbe(objects, "Baked", kReflectionProbeRefreshViaScripting, kReflectionProbeModeBaked);
    baked->m_BakedTexture = 31;
    baked->m_BoxSize = Vector3f(2, 4, -6);
    baked->m_BoxOffset = Vector3f(1, 0, 0);
    baked->m_Importance = 3;
    ReflectionProbe* flat = MakeActiveProbe(objects, "Flat");
    flat->m_Type = 1;
    ReflectionProbe* empty = MakeActiveProbe(objects, "Empty", kReflectionProbeRefreshViaScripting, kReflectionProbeModeBaked);
    manager.SetDefaultReflection(0, 0.5f);
    const ReflectionProbeSceneData& data = manager.GetSceneData();
    ASSERT_EQ(2u, data.data.size());
    ASSERT_EQ(2u, data.bounds.size());
    EXPECT_EQ(1031u, data.data[0].textureID);
    EXPECT_EQ(31, data.data[0].textureInstanceID);
    EXPECT_EQ(3, data.data[0].importance);
    EXPECT_EQ(Vector3f(1, 0, 0), data.bounds[0].GetCenter());
    EXPECT_EQ(Vector3f(1, 2, 3), data.bounds[0].GetExtent()) << "half the box, its sign dropped";
    EXPECT_EQ(baked->GetInstanceID(), data.data[0].probeInstanceID);
    EXPECT_EQ(7u, data.data[1].textureID) << "no texture: the black cube";
    EXPECT_EQ(empty->GetInstanceID(), data.data[1].probeInstanceID);
    EXPECT_EQ(-1, flat->m_ProbeDataIndex == 0 ? 0 : -1) << "the flat probe holds no slot";
    EXPECT_EQ(7u, data.defaults.probes[0].textureID);
    EXPECT_EQ(0.0f, data.defaults.blendWeight);
    EXPECT_EQ(2u, manager.GetActiveProbes().size());
    EXPECT_EQ(&data.data[1], manager.GetActiveProbes()[1]);

    manager.SetDefaultReflection(31, 1.0f);
    EXPECT_EQ(1031u, manager.GetSceneData().defaults.probes[1].textureID);
    empty->SetEnabled(false);
    EXPECT_EQ(1u, manager.GetSceneData().data.size()) << "rebuilt without it";
    manager.SetDefaultReflection(0, 1.0f);
}

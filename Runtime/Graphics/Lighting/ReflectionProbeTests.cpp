// The reflection probe component: its limits, its first stored layout, its texture by mode, its
// refresh requests and the render textures it asks for, and every way it leaves the manager.
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"

#include "Runtime/Graphics/Lighting/ReflectionProbeTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each case spoils some fields of a fresh probe, stores it, reads it into a second probe and runs
// the consistency check there. The limits are judged on the loaded probe, so out-of-range values
// have to survive the trip as data and still end up in range.
TEST(ReflectionProbe, TheLimitsHoldAfterLoading)
{
    struct Case
    {
        const char* what;
        void (*set)(ReflectionProbe&);
        bool (*holds)(const ReflectionProbe&);
    };
    // The clip planes depend on each other: far is held 0.00001 beyond near, so near 5 with far 2
    // gives far 5.00001, and near 0 has to be raised to 0.01 before far is derived from it. The
    // NaN row matters because a NaN compares false with everything, so a plain "less than 0.01"
    // test would let it through; far keeps its 1000 there.
    const Case cases[] = {
        {"resolution 1 becomes 2", [](ReflectionProbe& p) { p.m_Resolution = 1; }, [](const ReflectionProbe& p) { return p.m_Resolution == 2; }},
        {"near 0 becomes 0.01 and far follows it", [](ReflectionProbe& p) { p.m_NearClip = 0.0f, p.m_FarClip = 0.0f; },
            [](const ReflectionProbe& p) { return p.m_NearClip == 0.01f && p.m_FarClip == 0.01f + 0.00001f; }},
        {"a NaN near clip becomes 0.01", [](ReflectionProbe& p) { p.m_NearClip = std::numeric_limits<float>::quiet_NaN(); },
            [](const ReflectionProbe& p) { return p.m_NearClip == 0.01f && p.m_FarClip == 1000.0f; }},
        {"far within the near clip", [](ReflectionProbe& p) { p.m_NearClip = 5.0f, p.m_FarClip = 2.0f; },
            [](const ReflectionProbe& p) { return p.m_FarClip == 5.0f + 0.00001f; }},
        {"negative shadow distance, intensity and blend distance become 0",
            [](ReflectionProbe& p) { p.m_ShadowDistance = -1.0f, p.m_IntensityMultiplier = -2.0f, p.m_BlendDistance = -3.0f; },
            [](const ReflectionProbe& p) { return p.m_ShadowDistance == 0.0f && p.m_IntensityMultiplier == 0.0f && p.m_BlendDistance == 0.0f; }},
        {"negative importance and update frequency become 0", [](ReflectionProbe& p) { p.m_Importance = -4, p.m_UpdateFrequency = -1; },
            [](const ReflectionProbe& p) { return p.m_Importance == 0 && p.m_UpdateFrequency == 0; }},
        {"values in range stay", [](ReflectionProbe& p) { p.m_Resolution = 64, p.m_NearClip = 0.5f, p.m_IntensityMultiplier = 3.0f; },
            [](const ReflectionProbe& p) { return p.m_Resolution == 64 && p.m_NearClip == 0.5f && p.m_IntensityMultiplier == 3.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ReflectionProbe probe(kMemBaseObject);
        c.set(probe);
        ReflectionProbe loaded(kMemBaseObject);
        ReadWithStreamTransfer(loaded, WriteWithStreamTransfer(probe));
        loaded.CheckConsistency();
        // Exact comparison works because the expected values are written as the same float sums,
        // such as 5.0f + 0.00001f, and not as rounded decimals.
        EXPECT_TRUE(c.holds(loaded));
    }
}

namespace
{
// The first layout's multiplier, which it stored in linear space.
struct ProbeLayoutVersion1
{
    float intensity;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

// The same single field under the same name, so the version number is the only thing that tells
// the two layouts apart when they are read.
struct ProbeLayoutVersion2
{
    float intensity;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};
} // namespace

TEST(ReflectionProbe, TheFirstLayoutsIntensityIsBroughtToGammaSpace)
{
    // Columns: the stored value, the result when read as version 1, and the result as version 2.
    // The conversion has three pieces: 0.002 lies on the straight part near zero (0.002 * 12.92 =
    // 0.02584), 0.5 on the sRGB curve (1.055 * 0.5^(1/2.4) - 0.055 = 0.73536), and 2 above one,
    // where the plain power 2^(1/2.2) = 1.37035 applies. 0 and 1 are fixed points.
    const float cases[][3] = {{0.5f, 0.7353570f, 0.5f}, {2.0f, 1.3703509f, 2.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.002f, 0.02584f, 0.002f}};
    for (const auto& c : cases)
    {
        ProbeLayoutVersion1 first{c[0]};
        TypeTree tree(kMemTempAlloc);
        std::vector<uint8_t> bytes = WriteStoredLayout(first, "ReflectionProbe", tree);
        ReflectionProbe probe(kMemBaseObject);
        ReadWithTypeTree(probe, tree, bytes);
        // The converted value comes out of a power function, hence the tolerance. The version 2
        // value below must arrive untouched, so it is compared exactly.
        EXPECT_NEAR(c[1], probe.m_IntensityMultiplier, 1e-6f) << c[0];

        ProbeLayoutVersion2 second{c[0]};
        TypeTree currentTree(kMemTempAlloc);
        bytes = WriteStoredLayout(second, "ReflectionProbe", currentTree);
        ReflectionProbe current(kMemBaseObject);
        ReadWithTypeTree(current, currentTree, bytes);
        EXPECT_EQ(c[2], current.m_IntensityMultiplier) << c[0];
    }
}

// The texture by mode: baked and custom their own; realtime the live target, else its own texture
// once a refresh completed, else the baked one; an unknown mode none, with its error.
TEST(ReflectionProbe, TheTextureFollowsTheMode)
{
    RecordingProbeRender render;
    // Both references stay valid while more textures are made, because the recorder keeps them in
    // a deque and appending to one does not move its elements.
    FakeProbeTexture& target = render.MakeTarget(64);
    FakeProbeTexture& own = render.MakeTarget(128);
    ReflectionProbe probe(kMemBaseObject);
    probe.m_BakedTexture = 11;
    probe.m_CustomBakedTexture = 12;
    probe.m_Mode = kReflectionProbeModeBaked;
    EXPECT_EQ(11, probe.GetTexture());
    probe.m_Mode = kReflectionProbeModeCustom;
    EXPECT_EQ(12, probe.GetTexture());
    probe.m_Mode = kReflectionProbeModeRealtime;
    EXPECT_EQ(11, probe.GetTexture()) << "no refresh yet";
    // The recorder's functions cast this pointer back to the fake, so it may only be used while
    // the recorder is installed.
    probe.m_RealtimeTexture = reinterpret_cast<RenderTexture*>(&own);
    EXPECT_EQ(11, probe.GetTexture()) << "made but not yet rendered";
    probe.m_RealtimeTextureReady = true;
    EXPECT_EQ(own.instanceID, probe.GetTexture());
    probe.m_TargetTexture = target.instanceID;
    EXPECT_EQ(target.instanceID, probe.GetTexture());
    // The probe still stores the target's id, but the recorder no longer resolves it, so the
    // lookup has to fall back to the probe's own texture.
    target.destroyed = true;
    EXPECT_EQ(own.instanceID, probe.GetTexture()) << "a target that is gone";
    EXPECT_EQ(128, probe.GetRenderResolution());
    // The fake belongs to the recorder, so the probe lets go of it before its own destruction.
    probe.m_RealtimeTexture = nullptr;

    LogTestCapture capture;
    probe.m_Mode = 7;
    EXPECT_EQ(0, probe.GetTexture());
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_EQ("Unknown probe mode: 7", capture.ListenedTexts()[0]);
}

// The size of a probe's render texture: the live target's width (or the resolution), held to 16
// to 2,048 with a warning naming the probe; a target's own mip maps decide.
TEST(ReflectionProbe, RenderTexturesKeepToTheSizeLimits)
{
    // The recorder is declared before the scene objects so that it is destroyed after them: probes
    // that go away at the end of the test still find its functions installed.
    RecordingProbeRender render;
    SceneObjects objects;
    ReflectionProbe* probe = MakeActiveProbe(objects, "Hall");
    struct Case
    {
        int32_t width;
        int32_t wantSize;
        const char* warning;
    };
    // A width of 0 means no target, in which case the loop sets a resolution of 3000 and the upper
    // limit has to catch it. The 100 row shows that a size in range is kept as it is, without
    // rounding to a power of two.
    const Case cases[] = {
        {100, 100, nullptr},
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Hall' will use this resolution instead when baking the cubemap."},
        {8, 16, "The minimum cubemap resolution is 16. The reflection probe 'Hall' will use this resolution instead when baking the cubemap."},
        {0, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Hall' will use this resolution instead when baking the cubemap."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        // A new capture for each case keeps the warning of one row from being counted in the next.
        LogTestCapture capture;
        if (c.width > 0)
        {
            FakeProbeTexture& target = render.MakeTarget(c.width);
            target.mipMaps = false;
            probe->m_TargetTexture = target.instanceID;
        }
        else
        {
            probe->m_TargetTexture = 0;
            probe->m_Resolution = 3000;
        }
        // The argument is true in every row, yet mip maps are expected just in the row without a
        // target; the targets have none, and that overrides the argument.
        RenderTexture* made = probe->CreateRenderTexture(true);
        ASSERT_NE(nullptr, made);
        const FakeProbeTexture& texture = *reinterpret_cast<FakeProbeTexture*>(made);
        EXPECT_EQ(c.wantSize, texture.size);
        EXPECT_EQ("Hall", texture.name);
        EXPECT_EQ(c.width == 0, texture.mipMaps) << "a target decides for itself";
        const std::vector<std::string> texts = capture.ListenedTexts();
        if (c.warning == nullptr)
            EXPECT_TRUE(texts.empty());
        else
        {
            ASSERT_EQ(1u, texts.size());
            EXPECT_EQ(c.warning, texts[0]);
        }
    }
}

// A request on a probe the manager does not list warns and returns the last scheduled id at once:
// nothing is queued and nothing is left pending (a pending id no refresh would ever complete).
TEST(ReflectionProbe, ARefreshOfAnUnregisteredProbeReturnsAfterItsWarning)
{
    RecordingProbeRender render;
    FrameCountScope frames(40);
    SceneObjects objects;
    ReflectionProbe* probe = MakeActiveProbe(objects, "Off");
    probe->SetEnabled(false);
    // The probe was registered by its activation, so this confirms that disabling it took it off
    // the list. Otherwise the request below would be a normal one.
    ASSERT_FALSE(GetReflectionProbeManager().IsRegistered(*probe));
    LogTestCapture capture;
    // -1 is the last scheduled id of a probe that has never been refreshed.
    EXPECT_EQ(-1, probe->RenderProbe(kReflectionProbeTimeSlicingAllFacesAtOnce, 0, false));
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_EQ(kDisabledProbeRefreshMessage, capture.ListenedTexts()[0]);
    EXPECT_FALSE(probe->m_RefreshPending);
    EXPECT_TRUE(GetReflectionProbeManager().GetQueuedSteps().empty());
    EXPECT_TRUE(GetReflectionProbeManager().GetImmediateSteps().empty());
    // A caller that polls with the id it was given must not be told that a refresh has finished.
    EXPECT_FALSE(probe->IsFinishedRendering(-1)) << "never refreshed";
}

// Disabling the probe, deactivating its game object, destroying it and deleting it outright all
// take its slot, its queued and immediate steps and its render-target pair with it.
TEST(ReflectionProbe, EveryWayOutOfTheManagerPurgesItsSteps)
{
    RecordingProbeRender render;
    FrameCountScope frames;
    const char* const ways[] = {"disabled", "deactivated", "destroyed", "deleted"};
    for (const char* way : ways)
    {
        SCOPED_TRACE(way);
        SceneObjects objects;
        ReflectionProbe* probe = MakeActiveProbe(objects, "Going");
        // A second probe with a request of its own shows that the purge takes the leaving probe's
        // steps and slot and spares the others.
        ReflectionProbe* other = MakeActiveProbe(objects, "Staying");
        ReflectionProbeManager& manager = GetReflectionProbeManager();
        probe->RenderProbe(kReflectionProbeTimeSlicingIndividualFaces, 0, false);
        other->RenderProbe(kReflectionProbeTimeSlicingNone, 0, false);
        probe->RenderProbe(kReflectionProbeTimeSlicingNone, 0, true);
        frames.NextFrame();
        // These are preconditions: with an empty queue or no pair, the checks after the way out
        // would pass without proving anything.
        ASSERT_FALSE(manager.GetQueuedSteps().empty());
        ASSERT_NE(nullptr, probe->m_RenderTargets);
        // Kept separately because the probe gives up its pair on leaving, and in two of the ways
        // no longer exists when the pair is checked.
        ReflectionProbeRenderData* pair = probe->m_RenderTargets;
        // Made a string so that the comparisons below look at the text and not at pointers.
        const std::string w = way;
        if (w == "disabled")
            probe->SetEnabled(false);
        else if (w == "deactivated")
            probe->GetGameObjectPtr()->Deactivate(0);
        else if (w == "destroyed")
        {
            // The scene objects give up the probe first, as it is destroyed here and must not be
            // destroyed again when they go out of scope.
            objects.Disown(probe);
            DestroyObjectImmediate(probe, false);
        }
        else
        {
            objects.Disown(probe);
            // The probe leaves the game object's component list before it is deleted, so the
            // object is not left with a dangling pointer.
            probe->GetGameObjectPtr()->RemoveComponentAtIndex(1);
            DeleteObject(probe);
        }
        for (const ProbeRefreshStep& step : manager.GetQueuedSteps())
            EXPECT_NE("Going", std::string(step.probe->GetName()));
        EXPECT_TRUE(manager.GetImmediateSteps().empty());
        EXPECT_EQ(1u, manager.GetProbes().size());
        EXPECT_EQ(1u, manager.GetSceneData().data.size());
        EXPECT_EQ(1, pair->isFree) << "the pair went back to the pool";
        // One more pass makes the manager work on with the remaining probe after the other has
        // gone.
        frames.NextFrame();
        // Emptying the pool keeps the next way from being handed this round's pair.
        manager.ReleaseFreeRenderTargets(true);
    }
}

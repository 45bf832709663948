// DoRenderLoop's stages as profiler samples: one begin and end pair per stage, in stage order.
#include "Runtime/RenderLoops/Common/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Profiler/ProfilerStreamFormat.h"
#include "Runtime/Profiler/ProfilerTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Renders one camera with the profiler on, then parses the recorded stream and compares the main
// thread's begin samples with the expected stage list. Marker ids link the two halves: the map
// built from the global marker list turns an id in the stream back into a stage name, and samples
// with other ids are dropped.
typedef ProfilerManagerFixture RenderLoopProfilerTest;

TEST_F(RenderLoopProfilerTest, EveryStageIsOneSample)
{
    std::map<uint32_t, std::string> names;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (ProfilerMarker* marker = GetGlobalProfilerMarkerList(); marker != nullptr; marker = marker->nextMarker)
        if (std::string(marker->name.c_str()).rfind("RenderLoop.", 0) == 0)
            names[marker->id] = marker->name.c_str();
    // One more than the seven stages expected below, since the transparent depth marker exists but
    // is not hit on path 1.
    ASSERT_EQ(8u, names.size());

    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    RenderLoop* loop = RenderLoop::Create(*camera);
    CullResults cull;
    cull.sharedSceneData = CreateSharedSceneRenderData(kMemTempJobAlloc);
    // The return value can be ignored because the loop stores the context, which holds its own
    // scene data reference beside the one in cull.
    CreateRenderLoopContext(*camera, cull.sharedSceneData, *loop);

    m_Manager->SetEnabled(true);
    DoRenderLoop(*loop, 1, cull, nullptr, 0);
    ProfilerStreamParser parser = Finish();
    RenderLoop::Destroy(loop);

    const ParsedProfilerStream* main = parser.Stream(MainThreadId());
    ASSERT_NE(nullptr, main);
    std::vector<std::string> stages;
    int depth = 0;
    for (const ParsedProfilerMessage& message : main->messages)
    {
        // The size test must come before numbers[1], the marker id, is read.
        if (message.tag != 0 || message.numbers.size() < 2 || names.count(uint32_t(message.numbers[1])) == 0)
            continue;
        if (message.kind == kProfilerMessageBeginSample)
        {
            stages.push_back(names[uint32_t(message.numbers[1])]);
            ++depth;
        }
        else if (message.kind == kProfilerMessageEndSample)
            --depth;
    }
    // Zero means as many ends as begins among the stage samples.
    EXPECT_EQ(0, depth);
    EXPECT_EQ((std::vector<std::string>{"RenderLoop.PrepareObjects", "RenderLoop.OpaqueGeometry", "RenderLoop.Skybox", "RenderLoop.MotionVectors",
                  "RenderLoop.Halos", "RenderLoop.ImageEffects", "RenderLoop.TransparentGeometry"}),
        stages)
        << "the transparent depth stage runs for the deferred paths only";
}

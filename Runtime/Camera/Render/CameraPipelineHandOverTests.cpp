// A camera rendered by a script (Camera.Render) while a scriptable pipeline is active: the camera
// goes to the pipeline alone, with no render callback, instead of through the built-in culling and
// render loops; what follows the pipeline (the after-everything commands) still runs.
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct PipelineRecord
{
    std::vector<std::vector<Camera*>> renders;
    std::vector<std::pair<uintptr_t, uintptr_t>> words;
};
PipelineRecord& Record()
{
    static PipelineRecord record;
    return record;
}
bool s_Active = false;
const ScriptableRenderPipelineFunctions kPipeline = {
    [](const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData) {
        Record().renders.emplace_back(cameras.begin(), cameras.end());
        Record().words.emplace_back(reinterpret_cast<uintptr_t>(callback), reinterpret_cast<uintptr_t>(userData));
        CameraRenderLog().push_back("pipeline");
    },
    [] { return s_Active; }, nullptr, nullptr};

class CameraPipelineHandOver : public CameraRenderTestBase
{
protected:
    void TearDown() override
    {
        SetScriptableRenderPipelineFunctions(nullptr);
        s_Active = false;
        Record() = PipelineRecord();
        CameraRenderTestBase::TearDown();
    }
};
}

TEST_F(CameraPipelineHandOver, CameraRenderHandsTheCameraAloneToAnActivePipeline)
{
    struct Case
    {
        bool active;
        size_t pipelineRenders;
        bool culled; // the built-in path's PreCull message
    };
    const Case cases[] = {{true, 1, false}, {false, 0, true}};
    SetScriptableRenderPipelineFunctions(&kPipeline);
    CameraRenderProvider provider = CameraRenderTestSkybox();
    provider.hasCustomPipeline = [] { return s_Active; };
    SetCameraRenderProvider(&provider);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.active ? "pipeline active" : "no pipeline");
        s_Active = c.active;
        Record() = PipelineRecord();
        CameraRenderLog().clear();
        camera->StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
        EXPECT_FALSE(camera->IsInStandaloneRender());
        ASSERT_EQ(c.pipelineRenders, Record().renders.size());
        const std::vector<std::string>& log = CameraRenderLog();
        const bool culled = std::find(log.begin(), log.end(), std::string("PreCull")) != log.end();
        EXPECT_EQ(c.culled, culled);
        if (c.pipelineRenders == 0)
            continue;
        EXPECT_EQ(std::vector<Camera*>{camera}, Record().renders[0]) << "the camera alone";
        EXPECT_EQ((std::pair<uintptr_t, uintptr_t>{0, 0}), Record().words[0]) << "no render callback";
        // The pipeline comes after the render-started and pre-render lists, and the camera's
        // after-everything commands after the pipeline.
        const auto at = [&](const char* text) { return std::find(log.begin(), log.end(), std::string(text)) - log.begin(); };
        EXPECT_LT(at("39"), at("pipeline"));
        EXPECT_LT(at("pipeline"), at("20")) << ::testing::PrintToString(log);
    }
    SetCameraRenderProvider(&CameraRenderTestSkybox());
}

// Render jobs: what enters the depth and replacement passes, the split over the device's job
// count (0, 1 and 7 workers giving the same draws), and the one-job case of short lists.
#include "Runtime/RenderLoops/Common/RenderJobs.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// Draws lists of test nodes through the depth and replacement passes and reads back from a log
// which nodes were drawn and in what order. The fixture sets up a job queue and one shared scene;
// a case makes materials, adds nodes that use them, runs a pass and takes the log. Nodes are named
// in the log by the order in which they were added, so the third one shows up as "draw 2:0".
// Tear-down releases the scene first, while the job queue still runs.
class RenderJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taking the log empties it, so draws left over from an earlier case cannot show up in
        // this one.
        DrawLog::Get().Take();
        CreateJobQueue("Render Jobs", "Render Job Worker", 2);
        scene = CreateSharedSceneRenderData(kMemTempJobAlloc);
    }
    void TearDown() override
    {
        // Releasing the scene waits for jobs of its node queue, so this has to come before
        // DestroyJobQueue.
        ReleaseSharedSceneRenderData(scene);
        for (MaterialStateBlock* block : blocks)
            block->Release();
        DestroyJobQueue();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        DrawLog::Get().Take();
    }

    Material* MakeMaterial(std::vector<std::pair<std::string, std::string>> tags = {{"RenderType", "Opaque"}}, bool caster = true)
    {
        Shader* shader = MakeRenderLoopTestShader(shaders, ("Test/Jobs" + std::to_string(blocks.size())).c_str(), tags, caster);
        Material* material = shaders.MakeMaterial(shader);
        // This reference keeps the block alive until TearDown. The vector's size also numbers the
        // next shader, giving Test/Jobs0, Test/Jobs1 and so on.
        blocks.push_back(material->AcquireStateBlock());
        return material;
    }
    void AddNode(const RenderNode& node, Material* material)
    {
        MaterialStateBlock* block = material->AcquireStateBlock();
        // The queue is handed the provider's address, so the provider is held by pointer and does
        // not move when the vector grows.
        providers.push_back(std::make_unique<TemplateNodeProvider>(node, std::vector<RenderNodeMaterial>{{block, material->GetInstanceID()}}));
        block->Release();
        AddRenderNodeImmediate(providers.back().get(), *scene->queue);
    }

    TestShaders shaders;
    std::vector<MaterialStateBlock*> blocks;
    std::vector<std::unique_ptr<TemplateNodeProvider>> providers;
    SharedSceneRenderData* scene = nullptr;
    ShaderPassState state;
};

std::vector<std::string> DrawnNodes(const std::vector<std::string>& log)
{
    std::vector<std::string> nodes;
    // A line without " ch" is kept whole, because find then returns npos.
    for (const std::string& line : log)
        nodes.push_back(line.substr(0, line.find(" ch")));
    return nodes;
}

// The pass key orders by material before depth; these cases ask only what is drawn.
std::vector<std::string> DrawnNodeSet(const std::vector<std::string>& log)
{
    std::vector<std::string> nodes = DrawnNodes(log);
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}
}

TEST_F(RenderJobsTest, DepthPassLeavesOutTransparentShadowsOnlyAndCasterlessObjects)
{
    Material* opaque = MakeMaterial();
    Material* transparent = MakeMaterial();
    transparent->SetCustomRenderQueue(2501);
    Material* edge = MakeMaterial();
    edge->SetCustomRenderQueue(2500);
    Material* casterless = MakeMaterial({{"RenderType", "Opaque"}}, false);
    RenderNode shadowsOnly = MakeLoggedNode();
    // 1 | (3 << 6) is 193; the top two bits hold 3, which marks a node that only casts shadows.
    shadowsOnly.typeByte = uint8_t(1 | (3 << 6));
    RenderNode plain = MakeLoggedNode();
    plain.flags = 0;
    // Nodes 0 to 4, in this order: queue 2501 puts node 1 just past the opaque range, 2500 keeps
    // node 2 inside it, node 3 only casts shadows and node 4 has no caster pass. That leaves 0 and
    // 2 for the depth pass.
    AddNode(plain, opaque);
    AddNode(plain, transparent);
    AddNode(plain, edge);
    AddNode(shadowsOnly, opaque);
    AddNode(plain, casterless);

    RenderDepthPassFromQueue(scene, ReplacementShader{nullptr, 0}, Matrix4x4f::identity, state, false);
    EXPECT_EQ((std::vector<std::string>{"draw 0:0", "draw 2:0"}), DrawnNodeSet(DrawLog::Get().Take()));

    // The replacement pass takes the shadows-only node like any other.
    Shader* replacement = MakeRenderLoopTestShader(shaders, "Test/Replacement", {{"RenderType", "Opaque"}}, false);
    RenderReplacementFromQueue(scene, replacement, "RenderType", Matrix4x4f::identity, state);
    EXPECT_EQ((std::vector<std::string>{"draw 0:0", "draw 1:0", "draw 2:0", "draw 3:0", "draw 4:0"}), DrawnNodeSet(DrawLog::Get().Take()));
}

TEST_F(RenderJobsTest, ReplacementDrawsEveryPassOfTheMatchingSubShaderAlone)
{
    Material* opaque = MakeMaterial();
    Material* other = MakeMaterial({{"RenderType", "Transparent"}});
    AddNode(MakeLoggedNode(), opaque);
    AddNode(MakeLoggedNode(), other);
    AddNode(MakeLoggedNode(), opaque);
    Shader* replacement = MakeRenderLoopTestShader(shaders, "Test/TwoPasses", {{"RenderType", "Opaque"}}, true);
    RenderReplacementFromQueue(scene, replacement, "RenderType", Matrix4x4f::identity, state);
    EXPECT_EQ((std::vector<std::string>{"draw 0:0", "draw 0:0", "draw 2:0", "draw 2:0"}), DrawnNodes(DrawLog::Get().Take()))
        << "the node without a matching tag value is not drawn; nothing is batched";
}

TEST_F(RenderJobsTest, WorkerCountsSplitTheDrawsButNotWhatIsDrawn)
{
    Material* material = MakeMaterial();
    const int32_t kNodes = 2000;
    for (int32_t i = 0; i < kNodes; ++i)
    {
        // Node 0 sits at z 2000 and node 1999 at z 1, so nearest first is the reverse of the order
        // of adding.
        RenderNode node = MakeLoggedNode(Vector3f(0, 0, float(kNodes - i)));
        node.flags = 0;
        AddNode(node, material);
    }
    SetGfxThreadingMode(kGfxThreadingModeClientWorkerJobs);
    struct Case
    {
        int workers;
        int32_t jobs;
    };
    std::vector<std::string> first;
    // A request for no workers settles at one.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{7, 7}})
    {
        SCOPED_TRACE(c.workers);
        DestroyJobQueue();
        CreateJobQueue("Render Jobs", "Render Job Worker", c.workers);
        // 2000 / 256 + 1 is 8, more than the job count expected in each case, so here the worker
        // count decides the split.
        EXPECT_EQ(c.jobs, GetRenderJobSplitCount(*GetGfxDevice(), kNodes));
        EXPECT_EQ(1, GetRenderJobSplitCount(*GetGfxDevice(), 255)) << "below 256 entries one job draws all";
        RenderDepthPassFromQueue(scene, ReplacementShader{nullptr, 0}, Matrix4x4f::identity, state, false);
        const std::vector<std::string> log = DrawLog::Get().Take();
        ASSERT_EQ(size_t(kNodes), log.size());
        EXPECT_EQ("draw 1999:0", DrawnNodes(log).front()) << "nearest first";
        // The first run is the reference; later runs must match it line for line, order included.
        if (first.empty())
            first = log;
        else
            EXPECT_EQ(first, log);
    }
}

// The draws of tilemap nodes on a recording device: a group of one texture is drawn before its
// vertices would pass the 16-bit range even when its indices stay low (meshes of many vertices
// and few indices), groups that pass only the index limit stay one draw, and a node inside a mask
// sets the mask's stencil state around its draw and the plain state after it.
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TilemapDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        SetThreadGfxDevice(&device);
        SetBackendGfxDevice(&device);
    }
    void TearDown() override
    {
        SetBackendGfxDevice(m_SavedBackend);
        SetThreadGfxDevice(m_SavedDevice);
    }
    // One chunk of meshes of one texture, each with the given vertex and index counts.
    static TilemapChunkRenderData* MakeChunk(const std::vector<std::pair<uint32_t, uint32_t>>& meshes)
    {
        TilemapChunkRenderData* data = TilemapChunkRenderData::Create();
        for (const auto& counts : meshes)
        {
            TilemapChunkMesh& mesh = data->meshes.emplace_back();
            mesh.texture = 7;
            mesh.vertices.resize_initialized(counts.first, TilemapChunkVertex{0, 0, 0, 0xFFFFFFFFu, 0, 0});
            mesh.indices.resize_initialized(counts.second, uint16_t(0));
        }
        return data;
    }
    // Draws one node holding the chunk and gives the geometry requests and stencil calls.
    std::vector<std::string> Draw(TilemapChunkRenderData* chunk, int32_t maskInteraction)
    {
        RenderNodeQueue queue(kMemRenderer);
        queue.AppendEmptyNodes(1);
        TilemapRenderNodeData record{1, maskInteraction, &chunk};
        queue.GetNode(0).userData = &record;
        queue.GetNode(0).worldMatrix = Matrix4x4f::identity;
        device.ClearLog();
        const RenderNodeBatchPair pairs[1] = {{0, 0}};
        RenderNodeBatchState state = {1, {0, 0}, nullptr};
        DrawTilemapRenderNodes(queue, RenderNodeBatch{pairs, 1, &state}, 1);
        queue.GetNode(0).userData = nullptr;
        std::vector<std::string> seen;
        for (const std::string& call : device.calls)
            if (call.rfind("GetChunk", 0) == 0 || call.rfind("SetStencilState", 0) == 0)
                seen.push_back(call);
        return seen;
    }

    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};
}

TEST_F(TilemapDrawTest, GroupsCloseBeforeTheirVerticesPassTheSixteenBitRange)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> meshes;
        std::vector<std::string> requests;
    } const cases[] = {
        {"many vertices, few indices", {{40000, 6}, {40000, 6}}, {"GetChunk(24, 40000, 2, 6, 0)", "GetChunk(24, 40000, 2, 6, 0)"}},
        {"one vertex past the range", {{65000, 6}, {535, 6}}, {"GetChunk(24, 65000, 2, 6, 0)", "GetChunk(24, 535, 2, 6, 0)"}},
        {"exactly at the range", {{65000, 6}, {534, 6}}, {"GetChunk(24, 65534, 2, 12, 0)"}},
        {"indices alone pass: one draw", {{100, 3000}, {100, 3000}}, {"GetChunk(24, 200, 2, 6000, 0)"}},
        {"both pass", {{40000, 3000}, {40000, 3000}}, {"GetChunk(24, 40000, 2, 3000, 0)", "GetChunk(24, 40000, 2, 3000, 0)"}},
    };
    for (const Case& c : cases)
    {
        TilemapChunkRenderData* chunk = MakeChunk(c.meshes);
        EXPECT_EQ(c.requests, Draw(chunk, 0)) << c.name;
        chunk->Release();
    }
}

TEST_F(TilemapDrawTest, AMaskedNodeSetsTheMaskStateAroundItsDraw)
{
    TilemapChunkRenderData* chunk = MakeChunk({{4, 6}});
    EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 4, 2, 6, 0)"}), Draw(chunk, 0));
    EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 4, 2, 6, 0)", "SetStencilState(1)", "SetStencilState(1)"}), Draw(chunk, 1));
    chunk->Release();
}

// Test support of the render-loop tests: nodes written from templates into a scene's queue, draw
// callbacks that log what the batcher hands them (thread-safe: render jobs may draw on workers),
// shaders with a drawing pass and a shadow-caster pass, and materials on the program-making device.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// What the nodes' draw callbacks saw, in order.
class DrawLog
{
public:
    static DrawLog& Get()
    {
        static DrawLog s_Log;
        return s_Log;
    }
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(line);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> lines;
        lines.swap(m_Lines);
        return lines;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

inline void LogNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t channels, int32_t subMesh)
{
    DrawLog::Get().Add("draw " + std::to_string(nodeIndex) + ":" + std::to_string(subMesh) + " ch" + std::to_string(channels));
}
inline void LogOtherNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, int32_t, int32_t subMesh)
{
    DrawLog::Get().Add("other " + std::to_string(nodeIndex) + ":" + std::to_string(subMesh));
}
inline void LogNodeBatch(const RenderNodeQueue&, const RenderNodeBatch& batch, int32_t channels)
{
    std::string line = "batch";
    for (int32_t i = 0; i < batch.count; ++i)
        line += " " + std::to_string(batch.pairs[i].nodeIndex) + ":" + std::to_string(batch.pairs[i].subMeshIndex);
    line += " dyn" + std::to_string(batch.state->dynamicBatching) + " ch" + std::to_string(channels);
    DrawLog::Get().Add(line);
}

// Writes a copy of its template, the materials copied to the queue's pages with a reference each.
class TemplateNodeProvider : public RenderNodeProvider
{
public:
    TemplateNodeProvider(const RenderNode& node, std::vector<RenderNodeMaterial> materials)
        : RenderNodeProvider(node.rendererType), m_Node(node), m_Materials(std::move(materials))
    {
    }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        CopyRenderNode(node, m_Node);
        node.provider = this;
        if (!m_Materials.empty())
        {
            RenderNodeMaterial* materials = static_cast<RenderNodeMaterial*>(
                request.allocator->Allocate(sizeof(RenderNodeMaterial) * m_Materials.size()));
            for (size_t i = 0; i < m_Materials.size(); ++i)
            {
                materials[i] = m_Materials[i];
                if (materials[i].state != nullptr)
                    materials[i].state->AddRef();
            }
            node.materials = materials;
            node.materialCount = uint16_t(m_Materials.size());
        }
        return request.nodeIndex;
    }

private:
    RenderNode m_Node;
    std::vector<RenderNodeMaterial> m_Materials;
};

// A node drawn by the logging callbacks, batchable, at a position.
inline RenderNode MakeLoggedNode(const Vector3f& position = Vector3f(0, 0, 0))
{
    RenderNode node = RenderNode();
    node.worldMatrix = Matrix4x4f::identity;
    node.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
    node.lightmapIndex = 0xFFFF;
    node.lightmapIndexDynamic = 0xFFFF;
    node.rendererType = 1;
    node.typeByte = 1;
    node.flags = kRenderNodeFlagBatchable;
    node.sortingGroupWord = 0xFFFFF000u;
    node.callbacks.draw = LogNodeDraw;
    node.callbacks.drawBatched = LogNodeBatch;
    return node;
}

// A shader whose subshader has a drawing pass and a shadow-caster pass, with subshader tags.
// A shader of one pass with the light mode.
inline Shader* MakeLightModePassShader(TestShaders& shaders, const char* name, const char* lightMode)
{
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {{"PASS"}};
    recipe.subShaderTags = {{}};
    SerializedShader parsed = ParsedFormOf(name, recipe);
    SetTestTag(parsed.m_SubShaders[0].m_Passes[0].m_State.m_Tags, "LIGHTMODE", lightMode);
    SetTestTag(parsed.m_SubShaders[0].m_Passes[0].m_Tags, "LIGHTMODE", lightMode);
    return shaders.MakeShaderFromParsedForm(name, parsed);
}

inline Shader* MakeRenderLoopTestShader(TestShaders& shaders, const char* name, std::vector<std::pair<std::string, std::string>> tags = {},
    bool shadowCaster = true)
{
    TestShaderRecipe recipe;
    recipe.subShaderPasses = {shadowCaster ? std::vector<std::string>{"FORWARD", "CASTER"} : std::vector<std::string>{"FORWARD"}};
    recipe.subShaderTags = {tags};
    SerializedShader parsed = ParsedFormOf(name, recipe);
    if (shadowCaster)
    {
        SerializedPass& caster = parsed.m_SubShaders[0].m_Passes[1];
        SetTestTag(caster.m_State.m_Tags, "LIGHTMODE", "SHADOWCASTER");
        SetTestTag(caster.m_Tags, "LIGHTMODE", "SHADOWCASTER");
    }
    return shaders.MakeShaderFromParsedForm(name, parsed);
}

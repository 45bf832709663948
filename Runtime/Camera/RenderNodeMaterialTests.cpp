// The material entries of extracted render nodes: empty slots and ids that name no material take
// the built-in default material's state block, and the queue's clear gives every block back.
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A node whose material entries carry the given ids and no state blocks yet, as a renderer's
// fill leaves them.
class SlotsProvider : public RenderNodeProvider
{
public:
    explicit SlotsProvider(std::vector<int32_t> ids) : RenderNodeProvider(1), m_IDs(std::move(ids)) {}
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
        node = RenderNode();
        node.provider = this;
        RenderNodeMaterial* entries = static_cast<RenderNodeMaterial*>(request.allocator->Allocate(sizeof(RenderNodeMaterial) * m_IDs.size()));
        for (size_t i = 0; i < m_IDs.size(); ++i)
            entries[i] = RenderNodeMaterial{nullptr, m_IDs[i]};
        node.materials = entries;
        node.materialCount = uint16_t(m_IDs.size());
        return request.nodeIndex;
    }

private:
    std::vector<int32_t> m_IDs;
};
}

TEST(RenderNodeMaterials, MissingMaterialsDrawWithTheBuiltinDefaultMaterial)
{
    TestShaders shaders;
    Shader* shader = shaders.MakeShader("Test/Slots", TestShaderRecipe());
    Material* own = shaders.MakeMaterial(shader, "Own");
    Material* fallback = GetBuiltinDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    ASSERT_NE(own, fallback);
    MaterialStateBlock* ownBlock = own->AcquireStateBlock();
    MaterialStateBlock* defaultBlock = fallback->AcquireStateBlock();
    const int ownCount = ownBlock->GetRefCount(), defaultCount = defaultBlock->GetRefCount();

    // Empty, naming nothing, naming a shader, and a real material.
    SlotsProvider provider({0, 0x7FFFFF0, shader->GetInstanceID(), own->GetInstanceID()});
    RenderNodeProvider* providers[] = {&provider};
    RenderNodeQueue queue(kMemRenderer);
    AddRenderNodesImmediate(providers, 1, queue);
    ASSERT_EQ(1u, queue.GetSize());
    const RenderNode& node = queue.GetNode(0);
    ASSERT_EQ(4, node.materialCount);
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(defaultBlock, node.materials[slot].state) << slot;
        EXPECT_EQ(fallback->GetInstanceID(), node.materials[slot].materialInstanceID) << slot;
    }
    EXPECT_EQ(ownBlock, node.materials[3].state);
    EXPECT_EQ(own->GetInstanceID(), node.materials[3].materialInstanceID);
    EXPECT_EQ(defaultCount + 3, defaultBlock->GetRefCount());
    EXPECT_EQ(ownCount + 1, ownBlock->GetRefCount());

    queue.Clear();
    EXPECT_EQ(defaultCount, defaultBlock->GetRefCount());
    EXPECT_EQ(ownCount, ownBlock->GetRefCount());
    ownBlock->Release();
    defaultBlock->Release();
}

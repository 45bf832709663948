// The material entries of extracted render nodes: empty slots and ids that name no material take
// the built-in default material's state block, and the queue's clear gives every block back.
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{
// A node whose material entries carry the given ids and no state blocks yet, as a renderer's
// fill leaves them.
class SlotsProvider : public RenderNodeProvider
{
public:
    explicit SlotsProvider(std::vector<int32_t> ids, bool inJob = true) : RenderNodeProvider(1), m_IDs(std::move(ids)), m_InJob(inJob) {}
    bool InJob() const { return m_InJob; }
    const std::vector<int32_t>& IDs() const { return m_IDs; }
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
    bool m_InJob;
};

// Type 1 in jobs: the providers marked for it write their nodes there, the others go to the main thread.
void ExtractSlotsInJob(RenderNodeExtractionJob* job)
{
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
    {
        SlotsProvider* provider = static_cast<SlotsProvider*>(job->CurrentEntry().provider);
        if (provider->InJob())
            job->outputIndex = provider->AddAsRenderNode(job->GetQueue(), job->MakeRequest(provider)) + 1;
        else
            job->AddDeferredEntry();
        ++job->position;
    }
}

// The main thread's pass over the deferred ones.
void ExtractSlotsOnMainThread(RenderNodeExtractionJob* job)
{
    while (job->position < job->end && job->CurrentEntry().provider->GetRendererType() == 1)
    {
        SlotsProvider* provider = static_cast<SlotsProvider*>(job->CurrentEntry().provider);
        job->outputIndex = provider->AddAsRenderNode(job->GetQueue(), job->MakeRequest(provider)) + 1;
        ++job->position;
    }
}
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

// Nodes written in the jobs and on the main thread, with and without materials, runs of one
// material, more materials than the lookup's table holds, and ids naming nothing between them:
// every slot ends with its material's block (or the default's), and the clear gives each back.
TEST(RenderNodeMaterials, ExtractedNodesGetTheirBlocksWhereverTheyWereWritten)
{
    TestShaders shaders;
    Shader* shader = shaders.MakeShader("Test/Slots", TestShaderRecipe());
    Material* fallback = GetBuiltinDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    constexpr int kMaterials = 150;
    std::vector<int32_t> ids;
    std::map<int32_t, MaterialStateBlock*> blocks;
    for (int m = 0; m < kMaterials; ++m)
    {
        Material* material = shaders.MakeMaterial(shader, "Many");
        ids.push_back(material->GetInstanceID());
        blocks[ids.back()] = material->AcquireStateBlock();
    }
    MaterialStateBlock* blockDefault = fallback->AcquireStateBlock();
    const int32_t a = ids[0], b = ids[1], none = 0x7FFFFF0;
    CreateJobQueue("Material Jobs", "Material Worker", 3);
    const RenderNodeExtractionEntry saved = GetRenderNodeExtraction(1);
    RegisterRenderNodeExtraction(1, ExtractSlotsOnMainThread, ExtractSlotsInJob, nullptr, nullptr);

    struct Case
    {
        const char* name;
        // Per renderer i: its ids and whether a job writes its node.
        std::function<std::vector<int32_t>(int)> idsOf;
        std::function<bool(int)> inJob;
    };
    const Case cases[] = {
        {"job nodes without materials, main-thread nodes with", [&](int i) { return i % 9 == 0 ? std::vector<int32_t>{a} : std::vector<int32_t>{}; },
            [](int i) { return i % 9 != 0; }},
        {"runs of one material in the jobs", [&](int i) {
             return (i / 5) % 3 == 0 ? std::vector<int32_t>{a, a} : (i / 5) % 3 == 1 ? std::vector<int32_t>{none, b} : std::vector<int32_t>{b, 0};
         },
            [](int i) { return i % 11 != 0; }},
        {"only the last node has materials", [&](int i) { return i == 599 ? std::vector<int32_t>{a} : std::vector<int32_t>{}; }, [](int) { return true; }},
        {"more materials than table slots", [&](int i) { return std::vector<int32_t>{ids[(i * 7) % kMaterials], none, ids[(i * 13 + 5) % kMaterials]}; },
            [](int i) { return i % 13 != 0; }},
    };
    for (const Case& c : cases)
    {
        std::map<MaterialStateBlock*, int> before;
        for (const auto& [id, block] : blocks)
            before[block] = block->GetRefCount();
        before[blockDefault] = blockDefault->GetRefCount();
        constexpr int kCount = 600;
        std::vector<std::unique_ptr<SlotsProvider>> providers;
        std::vector<SceneRendererEntry> entries(kCount);
        std::vector<AABB> bounds(kCount);
        std::vector<int32_t> indices(kCount);
        for (int i = 0; i < kCount; ++i)
        {
            providers.push_back(std::make_unique<SlotsProvider>(c.idsOf(i), c.inJob(i)));
            entries[i].provider = providers.back().get();
            indices[i] = i;
        }
        RendererList tables[kRendererListCount] = {};
        VisibleList visible[kRendererListCount] = {};
        tables[1] = RendererList{bounds.data(), entries.data(), kCount};
        visible[1] = VisibleList{indices.data(), kCount, 0};
        RenderNodeQueue queue(kMemRenderer);
        FinishRenderNodeExtraction(ScheduleRenderNodeExtraction(queue, tables, visible, nullptr, 0, nullptr));
        ASSERT_EQ(uint32_t(kCount), queue.GetSize()) << c.name;
        std::map<MaterialStateBlock*, int> expected = before;
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            const std::vector<int32_t>& slots = static_cast<const SlotsProvider*>(node.provider)->IDs();
            ASSERT_EQ(slots.size(), node.materialCount) << c.name;
            for (size_t m = 0; m < slots.size(); ++m)
            {
                const auto found = blocks.find(slots[m]);
                MaterialStateBlock* block = found != blocks.end() ? found->second : blockDefault;
                ++expected[block];
                EXPECT_EQ(block, node.materials[m].state) << c.name << " node " << n << " slot " << m;
            }
        }
        for (const auto& [block, count] : expected)
            EXPECT_EQ(count, block->GetRefCount()) << c.name;
        queue.Clear();
        for (const auto& [block, count] : before)
            EXPECT_EQ(count, block->GetRefCount()) << c.name;
    }
    for (const auto& [id, block] : blocks)
        block->Release();
    blockDefault->Release();
    RegisterRenderNodeExtraction(1, saved.extract, saved.extractNoLoad, saved.prepare, saved.finish);
    DestroyJobQueue();
}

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
#include <random>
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

// A node of given entries, some already holding their block (a reference taken, as a fill on the
// main thread leaves them) and some with an id only; it may write no node, write its node one
// index further on, or give its node a cleanup callback.
struct MixedEntry
{
    int32_t id;
    MaterialStateBlock* held;
};
enum class MixedWrite
{
    kAtIndex,
    kNone,
    kGrowAndWriteNext,
};

// What each cleanup callback saw: its node and every watched block's reference count then.
struct CleanupSighting
{
    uint32_t node;
    std::vector<int32_t> counts;
};
std::vector<MaterialStateBlock*>* s_WatchedBlocks = nullptr;
std::vector<CleanupSighting>* s_Sightings = nullptr;

void RecordCleanup(RenderNodeQueue&, uint32_t nodeIndex)
{
    CleanupSighting sighting{nodeIndex, {}};
    for (MaterialStateBlock* block : *s_WatchedBlocks)
        sighting.counts.push_back(block->GetRefCount());
    s_Sightings->push_back(sighting);
}

class MixedProvider : public RenderNodeProvider
{
public:
    MixedProvider(std::vector<MixedEntry> entries, MixedWrite write, bool cleanup)
        : RenderNodeProvider(1), m_Entries(std::move(entries)), m_Write(write), m_Cleanup(cleanup)
    {
    }
    const std::vector<MixedEntry>& Entries() const { return m_Entries; }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        if (m_Write == MixedWrite::kNone)
            return -1;
        int32_t index = request.nodeIndex;
        if (m_Write == MixedWrite::kGrowAndWriteNext)
        {
            queue.GrowForExtraNode();
            queue.GetNode(uint32_t(index)) = RenderNode();
            ++index;
        }
        RenderNode& node = queue.GetNode(uint32_t(index));
        node = RenderNode();
        node.provider = this;
        node.callbacks.cleanup = m_Cleanup ? RecordCleanup : nullptr;
        RenderNodeMaterial* entries = static_cast<RenderNodeMaterial*>(request.allocator->Allocate(sizeof(RenderNodeMaterial) * m_Entries.size()));
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            entries[i] = RenderNodeMaterial{m_Entries[i].held, m_Entries[i].id};
            if (m_Entries[i].held != nullptr)
                m_Entries[i].held->AddRef();
        }
        node.materials = entries;
        node.materialCount = uint16_t(m_Entries.size());
        return index;
    }

private:
    std::vector<MixedEntry> m_Entries;
    MixedWrite m_Write;
    bool m_Cleanup;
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

// Immediate extraction of randomly mixed nodes (held blocks, ids only, runs of one block, no
// materials, providers that write nothing or write one index on): every slot ends with the block
// the acquisition over the whole range would give it, and the clear gives the blocks back so that
// each cleanup callback sees the counts that releasing node by node leaves.
TEST(RenderNodeMaterials, ImmediateNodesGetTheBlocksOfAWholeRangeAcquisitionAndGiveThemBackInOrder)
{
    TestShaders shaders;
    Shader* shader = shaders.MakeShader("Test/Slots", TestShaderRecipe());
    Material* fallback = GetBuiltinDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    std::vector<int32_t> ids;
    std::vector<MaterialStateBlock*> watched;
    std::map<int32_t, MaterialStateBlock*> blockOf;
    for (int m = 0; m < 5; ++m)
    {
        Material* material = shaders.MakeMaterial(shader, "Mixed");
        ids.push_back(material->GetInstanceID());
        watched.push_back(material->AcquireStateBlock());
        blockOf[ids.back()] = watched.back();
    }
    MaterialStateBlock* blockDefault = fallback->AcquireStateBlock();
    watched.push_back(blockDefault);
    std::vector<CleanupSighting> sightings;
    s_WatchedBlocks = &watched;
    s_Sightings = &sightings;

    struct Case
    {
        const char* name;
        // Per mille: a node holding its blocks, a provider writing nothing.
        int heldPerMille;
        int nonePerMille;
        // The last provider grows the array and writes its node one index on.
        bool lastWritesAnIndexOn;
        // Nodes repeat the previous node's entries this often (runs of one block).
        int repeatPerMille;
    };
    const Case cases[] = {
        {"all held, long runs", 1000, 0, false, 900},
        {"all ids", 0, 0, false, 300},
        {"mixed, some writing nothing", 500, 150, false, 500},
        {"mixed, the last writing an index on", 500, 100, true, 400},
    };
    std::mt19937 random(20261231u);
    for (const Case& c : cases)
    {
        const auto chance = [&](int perMille) { return int(random() % 1000u) < perMille; };
        std::vector<int32_t> before;
        for (MaterialStateBlock* block : watched)
            before.push_back(block->GetRefCount());
        constexpr int kCount = 400;
        std::vector<std::unique_ptr<MixedProvider>> providers;
        std::vector<RenderNodeProvider*> list;
        std::vector<MixedEntry> entries;
        for (int i = 0; i < kCount; ++i)
        {
            if (i == 0 || !chance(c.repeatPerMille))
            {
                entries.clear();
                const int count = int(random() % 4u);
                const bool held = chance(c.heldPerMille);
                for (int e = 0; e < count; ++e)
                {
                    // Slot 0 of the ids is empty now and then, slot 5 names nothing.
                    const int pick = int(random() % 7u);
                    const int32_t id = pick < 5 ? ids[size_t(pick)] : pick == 5 ? 0x7FFFFF0 : 0;
                    entries.push_back(MixedEntry{id, held && pick < 5 ? blockOf[id] : nullptr});
                }
            }
            MixedWrite write = chance(c.nonePerMille) ? MixedWrite::kNone : MixedWrite::kAtIndex;
            if (c.lastWritesAnIndexOn && i == kCount - 1)
                write = MixedWrite::kGrowAndWriteNext;
            providers.push_back(std::make_unique<MixedProvider>(entries, write, chance(200)));
            list.push_back(providers.back().get());
        }
        RenderNodeQueue queue(kMemRenderer);
        AddRenderNodesImmediate(list.data(), kCount, queue);

        // The blocks the renderer nodes' slots must hold (a node behind them keeps what its provider
        // wrote), and the references all the queue's nodes hold.
        std::vector<int32_t> expected = before;
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            if (node.provider == nullptr)
                continue;
            const std::vector<MixedEntry>& slots = static_cast<const MixedProvider*>(node.provider)->Entries();
            ASSERT_EQ(slots.size(), node.materialCount) << c.name << " node " << n;
            for (size_t m = 0; m < slots.size(); ++m)
            {
                const auto found = blockOf.find(slots[m].id);
                const bool acquired = n < uint32_t(queue.GetRendererNodeCount());
                MaterialStateBlock* block = slots[m].held != nullptr ? slots[m].held
                    : !acquired                                      ? nullptr
                    : found != blockOf.end()                         ? found->second
                                                                     : blockDefault;
                EXPECT_EQ(block, node.materials[m].state) << c.name << " node " << n << " slot " << m;
                for (size_t w = 0; w < watched.size(); ++w)
                    expected[w] += watched[w] == node.materials[m].state ? 1 : 0;
            }
        }
        for (size_t w = 0; w < watched.size(); ++w)
            EXPECT_EQ(expected[w], watched[w]->GetRefCount()) << c.name << " block " << w;

        // Releasing node by node: a node's cleanup sees every earlier node's references given back.
        std::vector<CleanupSighting> model;
        std::vector<int32_t> counts = expected;
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            if (node.callbacks.cleanup != nullptr)
                model.push_back(CleanupSighting{n, counts});
            for (uint16_t m = 0; m < node.materialCount; ++m)
                for (size_t w = 0; w < watched.size(); ++w)
                    counts[w] -= watched[w] == node.materials[m].state ? 1 : 0;
        }
        sightings.clear();
        queue.Clear();
        ASSERT_EQ(model.size(), sightings.size()) << c.name;
        for (size_t k = 0; k < model.size(); ++k)
        {
            EXPECT_EQ(model[k].node, sightings[k].node) << c.name;
            EXPECT_EQ(model[k].counts, sightings[k].counts) << c.name << " cleanup of node " << model[k].node;
        }
        for (size_t w = 0; w < watched.size(); ++w)
            EXPECT_EQ(before[w], watched[w]->GetRefCount()) << c.name << " block " << w;
    }
    s_WatchedBlocks = nullptr;
    s_Sightings = nullptr;
    for (MaterialStateBlock* block : watched)
        block->Release();
}

// Runs of one material's slots, broken now and then by another material, with the material's
// block current, made stale by a keyword change while the old block is still held, or never
// built (no shader): each slot holds the block that acquiring it slot by slot gives, and the
// block's reference count is that of an equal material acquired slot by slot.
TEST(RenderNodeMaterials, RunsOfOneMaterialTakeTheReferencesOfAcquiringEachSlot)
{
    TestShaders shaders;
    Shader* shader = shaders.MakeShader("Test/Slots", TestShaderRecipe());
    Material* other = shaders.MakeMaterial(shader, "Other");
    enum class Start
    {
        kCurrent,
        kKeywordChangedWhileHeld,
        kNoShader,
    };
    const struct
    {
        const char* name;
        Start start;
    } cases[] = {
        {"current block", Start::kCurrent},
        {"keywords changed while the old block is held", Start::kKeywordChangedWhileHeld},
        {"no shader", Start::kNoShader},
    };
    for (const auto& c : cases)
    {
        // The measured material goes through the queue, the reference one slot by slot.
        Material* materials[2];
        MaterialStateBlock* held[2] = {nullptr, nullptr};
        for (int k = 0; k < 2; ++k)
        {
            materials[k] = shaders.MakeMaterial(c.start == Start::kNoShader ? nullptr : shader, "Run");
            if (c.start == Start::kKeywordChangedWhileHeld)
            {
                held[k] = materials[k]->AcquireStateBlock();
                materials[k]->EnableKeyword(EngineString("RUN_KEYWORD"));
            }
        }
        const auto idsOf = [&](int i, Material* material) {
            return i % 10 == 9 ? std::vector<int32_t>{other->GetInstanceID()} : std::vector<int32_t>{material->GetInstanceID(), material->GetInstanceID()};
        };
        constexpr int kCount = 40;
        std::vector<std::unique_ptr<SlotsProvider>> providers;
        std::vector<RenderNodeProvider*> list;
        for (int i = 0; i < kCount; ++i)
        {
            providers.push_back(std::make_unique<SlotsProvider>(idsOf(i, materials[0])));
            list.push_back(providers.back().get());
        }
        RenderNodeQueue queue(kMemRenderer);
        AddRenderNodesImmediate(list.data(), kCount, queue);
        std::vector<MaterialStateBlock*> reference;
        for (int i = 0; i < kCount; ++i)
            for (int32_t id : idsOf(i, materials[1]))
                reference.push_back(id == other->GetInstanceID() ? nullptr : materials[1]->AcquireStateBlock());

        ASSERT_EQ(uint32_t(kCount), queue.GetSize()) << c.name;
        const MaterialStateBlock* block = materials[0]->PeekStateBlock();
        ASSERT_NE(nullptr, block) << c.name;
        for (uint32_t n = 0; n < queue.GetSize(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            for (uint16_t m = 0; m < node.materialCount; ++m)
                if (node.materials[m].materialInstanceID == materials[0]->GetInstanceID())
                    EXPECT_EQ(block, node.materials[m].state) << c.name << " node " << n << " slot " << m;
        }
        for (MaterialStateBlock* taken : reference)
            if (taken != nullptr)
                EXPECT_EQ(materials[1]->PeekStateBlock(), taken) << c.name;
        EXPECT_EQ(materials[1]->PeekStateBlock()->GetRefCount(), block->GetRefCount()) << c.name;
        if (held[0] != nullptr)
            EXPECT_EQ(held[1]->GetRefCount(), held[0]->GetRefCount()) << c.name;

        queue.Clear();
        for (MaterialStateBlock* taken : reference)
            if (taken != nullptr)
                taken->Release();
        EXPECT_EQ(materials[1]->PeekStateBlock()->GetRefCount(), block->GetRefCount()) << c.name;
        for (MaterialStateBlock* h : held)
            if (h != nullptr)
                h->Release();
    }
}

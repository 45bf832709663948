// Descriptor binding state on the fake driver: change detection per kind, batched set binds split
// by sets that stay bound, dynamic uniform-buffer offsets, the declared bindings written, push
// constants and the pipeline-layout rule.
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"

#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Drives the binding state through a fake driver and checks the Vulkan calls a flush makes. A test
// declares descriptor types per set and binding, turns them into layouts and providers with
// SetUpProgram, binds fake buffers through the setters, then flushes. The two command hooks append
// every bind and push to a vector reached through s_Calls, and the expectations read that vector,
// the driver's log of descriptor writes and the state's own records. Declarations must come before
// SetUpProgram, and binds before the flush that is meant to show them.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
const VkCommandBuffer kCommands = FakeVulkanDriver::FakeHandle<VkCommandBuffer>(0x30);
constexpr uint32_t kVertexStage = 1;
constexpr uint32_t kFragmentStage = 2;

// One record serves both commands, so a single vector keeps their relative order. A bind fills
// firstSet, sets and offsets and leaves stages and size 0; a push does the reverse.
struct RecordedCall
{
    bool push;
    uint32_t firstSet;
    std::vector<uint64_t> sets;
    std::vector<uint32_t> offsets;
    VkShaderStageFlags stages;
    uint32_t size;
};
// The hooks are plain function pointers with no context argument, so they find the running test's
// vector here. It is null outside SetUp and TearDown, and a command recorded then would
// dereference null.
std::vector<RecordedCall>* s_Calls = nullptr;

void VKAPI_PTR CmdBindDescriptorSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, uint32_t firstSet,
    uint32_t count, const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    // The set and offset arrays belong to the caller and are only valid during the call, so both
    // are copied.
    RecordedCall call = {false, firstSet, {}, {}, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        call.sets.push_back(HandleToU64(sets[i]));
    call.offsets.assign(offsets, offsets + offsetCount);
    s_Calls->push_back(call);
}

// The pushed bytes are not kept, so tests can check only stages, size and the place among the
// other calls.
void VKAPI_PTR CmdPushConstants(VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags stages, uint32_t offset,
    uint32_t size, const void*)
{
    EXPECT_EQ(0u, offset);
    s_Calls->push_back({true, 0, {}, {}, stages, size});
}

// The handle is just a number to compare; no buffer exists behind it.
VkDescriptorBufferInfo Buffer(uint64_t handle, uint64_t offset, uint64_t range = 256)
{
    return {U64ToHandle<VkBuffer>(handle), offset, range};
}

// Up to three sets of uniform buffers, declared as given per binding (-1 none).
class VulkanDescriptorState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls = &calls;
        vk.vkCmdBindDescriptorSets = CmdBindDescriptorSets;
        vk.vkCmdPushConstants = CmdPushConstants;
        // The array has no initializer, and 0 is a real descriptor type
        // (VK_DESCRIPTOR_TYPE_SAMPLER), so every slot must be set to -1 to mean undeclared.
        for (auto& types : declared)
            for (int32_t& type : types)
                type = -1;
    }
    // Runs before the members are destroyed, so the references go back while the layout cache,
    // whose destructor deletes the providers still in its map, is alive.
    void TearDown() override
    {
        for (VKDescriptorSetProvider*& provider : providers)
            if (provider != nullptr)
                VKDescriptorSetProvider::Release(provider);
        s_Calls = nullptr;
        DestroyDeferredObjectsAtFrameEnd();
        DestroyDeferredObjectsAtFrameEnd();
    }

    // Takes effect only through SetUpProgram, which builds the layout keys from this table.
    void Declare(uint32_t set, uint32_t binding, VkDescriptorType type)
    {
        declared[set][binding] = int32_t(type);
    }

    // Makes the providers and hands the program's layouts to the state.
    void SetUpProgram(uint32_t setCount, uint64_t pipelineLayout = 0x4400)
    {
        for (uint32_t s = 0; s < setCount; ++s)
        {
            DescriptorSetLayoutKey key;
            // The cache hashes the whole key, unused binding slots included, so they have to be
            // zero for equal layouts to match.
            std::memset(&key, 0, sizeof(key));
            uint32_t maxBinding = 0;
            for (uint32_t j = 0; j < 32; ++j)
                if (declared[s][j] != -1)
                {
                    AddDescriptorBinding(key, j, VkDescriptorType(declared[s][j]), VK_SHADER_STAGE_ALL_GRAPHICS);
                    // Bindings are visited in ascending order, so the last one stored is the
                    // highest declared. A set with none keeps 0.
                    maxBinding = j;
                }
            // The reference obtained here is held in the providers array until TearDown releases
            // it.
            providers[s] = layouts.GetOrCreate(key);
            state.SetSetLayout(s, HandleToU64(providers[s]->GetLayout()), declared[s], maxBinding);
        }
        state.SetPipelineLayout(pipelineLayout, setCount);
    }

    // Both logs are emptied first, so what a test reads afterwards comes from this flush alone.
    void Flush()
    {
        calls.clear();
        driver.descriptorWrites.clear();
        state.Flush(kCommands, providers);
    }

    // Members are destroyed in reverse order, so the fake driver outlives the cache and the state
    // declared after it.
    FakeVulkanDriver driver;
    DescriptorSetLayoutCache layouts{kDevice};
    VKDescriptorSetProvider* providers[VKDescriptorState::kSetCount] = {};
    int32_t declared[VKDescriptorState::kSetCount][32];
    VKDescriptorState state;
    std::vector<RecordedCall> calls;
};
}

TEST(VulkanDescriptorBindingWords, StagesOfTheWord)
{
    // The word is 7 | 1 << 16 | 3 << 26, which is 0x0C010007.
    const uint32_t vertexFragment = MakeBindingWord(1, 7, kVertexStage | kFragmentStage);
    EXPECT_EQ(7u, BindingOfWord(vertexFragment));
    EXPECT_EQ(1u, SetOfWord(vertexFragment));
    EXPECT_EQ(VkPipelineStageFlags(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT),
        PipelineStagesOfWord(vertexFragment));
    // Stage bits 16 and 4 are geometry and hull; Vulkan calls the hull stage tessellation control.
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_GEOMETRY_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT),
        ShaderStagesOfWord(MakeBindingWord(0, 0, 16 | 4)));
    // With no stage bits at all, both functions fall back to compute.
    EXPECT_EQ(VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT), PipelineStagesOfWord(MakeBindingWord(2, 1, 0)));
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT), ShaderStagesOfWord(MakeBindingWord(2, 1, 0)));
}

TEST_F(VulkanDescriptorState, UniformBufferBindsCompareBufferAndOffsetOnly)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(1);
    const uint32_t word = MakeBindingWord(0, 0, kVertexStage);
    state.SetUniformBuffer(word, Buffer(0x7001, 0), nullptr);
    Flush();
    ASSERT_EQ(1u, calls.size());
    const uint64_t first = state.GetSet(0).cachedSet;

    // The cases build on each other: each bind is compared with what the previous ones left. The
    // third differs from the record only in offset (0 to 256), the fourth only in buffer.
    struct Case
    {
        VkDescriptorBufferInfo info;
        bool dirty;
    };
    const Case cases[] = {
        {Buffer(0x7001, 0), false},
        // Another range alone is not a change; the range bound first stays.
        {Buffer(0x7001, 0, 64), false},
        {Buffer(0x7001, 256), true},
        {Buffer(0x7002, 256), true},
    };
    for (const Case& c : cases)
    {
        state.SetUniformBuffer(word, c.info, nullptr);
        EXPECT_EQ(c.dirty, state.GetSet(0).dirty) << c.info.offset;
        // Flushing clears the dirty flag, so the next case sees only the effect of its own bind.
        Flush();
    }
    EXPECT_EQ(256u, state.GetSet(0).bindings[0].payload.buffer.range);
    EXPECT_NE(first, state.GetSet(0).cachedSet);
    EXPECT_EQ(VkPipelineStageFlags(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT), state.GetSet(0).bindings[0].stages);

    // An invalidated buffer binding makes the same bind a change again.
    state.InvalidateNonBufferBindings();
    // The record still holds buffer 0x7002 at 256 from the last case, because the invalidation
    // above spares buffer kinds.
    state.SetUniformBuffer(word, Buffer(0x7002, 256), nullptr);
    EXPECT_FALSE(state.GetSet(0).dirty);
    state.InvalidateBufferBindings();
    state.SetUniformBuffer(word, Buffer(0x7002, 256), nullptr);
    EXPECT_TRUE(state.GetSet(0).dirty);
}

TEST_F(VulkanDescriptorState, ChangedSetsAreBoundInBatchesSplitByBoundOnes)
{
    for (uint32_t s = 0; s < 3; ++s)
        Declare(s, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(3);
    for (uint32_t s = 0; s < 3; ++s)
        state.SetUniformBuffer(MakeBindingWord(s, 0, kVertexStage), Buffer(0x7001 + s, 0), nullptr);
    // All three sets are dirty and adjacent, so one call starting at set 0 covers them.
    Flush();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0u, calls[0].firstSet);
    EXPECT_EQ(3u, calls[0].sets.size());

    state.SetUniformBuffer(MakeBindingWord(1, 0, kVertexStage), Buffer(0x7010, 0), nullptr);
    Flush();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1u, calls[0].firstSet);
    EXPECT_EQ(std::vector<uint64_t>{state.GetSet(1).cachedSet}, calls[0].sets);

    // Sets 0 and 2 change while set 1 stays bound. One call can only name consecutive sets, so the
    // flush needs two: first set 0, then set 2.
    state.SetUniformBuffer(MakeBindingWord(0, 0, kVertexStage), Buffer(0x7020, 0), nullptr);
    state.SetUniformBuffer(MakeBindingWord(2, 0, kVertexStage), Buffer(0x7021, 0), nullptr);
    Flush();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].firstSet);
    EXPECT_EQ(1u, calls[0].sets.size());
    EXPECT_EQ(2u, calls[1].firstSet);

    // Nothing changed: nothing bound.
    Flush();
    EXPECT_TRUE(calls.empty());
    // The same pipeline layout keeps every bound set; another one rebinds them all.
    state.SetPipelineLayout(0x4400, 3);
    Flush();
    EXPECT_TRUE(calls.empty());
    // Only the pipeline layout handle differs here; the buffers and set layouts are as before, yet
    // all three sets are bound again.
    state.SetPipelineLayout(0x4401, 3);
    Flush();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(3u, calls[0].sets.size());
}

TEST_F(VulkanDescriptorState, UnusedSetIsNeverRebuilt)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(1, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(2);
    state.SetUniformBuffer(MakeBindingWord(1, 0, kVertexStage), Buffer(0x7001, 0), nullptr);
    // Dirty alone does not cause a rebuild. Set 0 has had no bind, so it is not in the used mask,
    // and the flush passes over it and leaves its cached set 0.
    EXPECT_TRUE(state.GetSet(0).dirty);
    Flush();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1u, calls[0].firstSet);
    EXPECT_EQ(0u, state.GetSet(0).cachedSet);
}

TEST_F(VulkanDescriptorState, DynamicUniformBuffersPassTheirOffsetsAtBindTime)
{
    Declare(0, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(0, 3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    Declare(0, 5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    Declare(1, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    SetUpProgram(2);
    // Binding 5 is bound before binding 3 on purpose, to show that offsets come out by binding
    // number and not in bind order.
    auto bindAll = [&](uint32_t base) {
        state.SetUniformBuffer(MakeBindingWord(0, 1, kVertexStage), Buffer(0x7001, 0), nullptr);
        state.SetUniformBuffer(MakeBindingWord(0, 5, kVertexStage), Buffer(0x7002, base + 16), nullptr);
        state.SetUniformBuffer(MakeBindingWord(0, 3, kVertexStage), Buffer(0x7002, base + 32), nullptr);
        state.SetUniformBuffer(MakeBindingWord(1, 0, kVertexStage), Buffer(0x7003, base + 48), nullptr);
    };
    bindAll(0);
    Flush();
    ASSERT_EQ(1u, calls.size());
    // Set 0 gives 32 (binding 3) and 16 (binding 5), then set 1 gives 48. Binding 1 is a plain
    // uniform buffer and adds no offset.
    EXPECT_EQ((std::vector<uint32_t>{32, 16, 48}), calls[0].offsets);
    const uint64_t set0 = state.GetSet(0).cachedSet;
    const uint64_t set1 = state.GetSet(1).cachedSet;
    // New offsets make the sets dirty, but the written entries have offset 0: the provider hands
    // back the same descriptor sets and only the offsets differ.
    bindAll(1024);
    EXPECT_TRUE(state.GetSet(0).dirty);
    Flush();
    ASSERT_EQ(1u, calls.size());
    // The same order with 1024 added: 1024 + 32, 1024 + 16 and 1024 + 48.
    EXPECT_EQ((std::vector<uint32_t>{1056, 1040, 1072}), calls[0].offsets);
    EXPECT_EQ(set0, state.GetSet(0).cachedSet);
    EXPECT_EQ(set1, state.GetSet(1).cachedSet);
    EXPECT_TRUE(driver.descriptorWrites.empty());
}

TEST_F(VulkanDescriptorState, DeclaredBindingsUpToTheHighestValidOneAreWritten)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(0, 2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(0, 4, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(1);
    state.SetUniformBuffer(MakeBindingWord(0, 2, kVertexStage), Buffer(0x7001, 0), nullptr);
    Flush();
    std::vector<uint32_t> written;
    for (const FakeVulkanDriver::DescriptorWrite& write : driver.descriptorWrites)
        written.push_back(write.binding);
    // Binding 0 was never set but lies below the valid one; binding 4 lies above it.
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), written);
}

TEST_F(VulkanDescriptorState, PushConstantBufferIsPushedAfterTheSets)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(1);
    // Binding 1 is not declared in the set, so this buffer can reach the shader only as push
    // constants.
    const uint32_t pushWord = MakeBindingWord(0, 1, kVertexStage | kFragmentStage);
    state.SetPushConstantWord(int32_t(pushWord));
    const float data[4] = {1, 2, 3, 4};
    state.SetUniformBuffer(MakeBindingWord(0, 0, kVertexStage), Buffer(0x7001, 0), nullptr);
    // The word must already be registered as the push-constant word, or this would be an ordinary
    // bind. The range, 16 bytes for four floats, becomes the size pushed.
    state.SetUniformBuffer(pushWord, Buffer(0x7009, 0, sizeof(data)), data);
    // Bit 1 of the mask stands for binding 1; it stays clear because the bind left no descriptor
    // record.
    EXPECT_EQ(0u, state.GetSet(0).validMask & 2u);
    Flush();
    ASSERT_EQ(2u, calls.size());
    EXPECT_FALSE(calls[0].push);
    EXPECT_TRUE(calls[1].push);
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT), calls[1].stages);
    EXPECT_EQ(16u, calls[1].size);

    // Without stage bits the word is a compute one.
    const uint32_t computeWord = MakeBindingWord(0, 1, 0);
    state.SetPushConstantWord(int32_t(computeWord));
    state.SetUniformBuffer(computeWord, Buffer(0x7009, 0, 8), data);
    Flush();
    // Set 0 is unchanged since the last flush, so the push is the only call.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT), calls[0].stages);
    EXPECT_EQ(8u, calls[0].size);
}

TEST_F(VulkanDescriptorState, InvalidateAllAndCopies)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(1);
    state.SetUniformBuffer(MakeBindingWord(0, 0, kVertexStage), Buffer(0x7001, 0), nullptr);
    Flush();
    // Taken after a flush, so the copy starts with a clean set 0 and its cached descriptor set.
    VKDescriptorState copy = state;
    EXPECT_EQ(state.GetSet(0).cachedSet, copy.GetSet(0).cachedSet);
    state.InvalidateAll();
    EXPECT_EQ(0u, state.GetSetCount());
    EXPECT_EQ(0u, state.GetUsedSetMask());
    EXPECT_EQ(-1, state.GetPushConstantWord());
    EXPECT_EQ(0u, state.GetSet(0).cachedSet);
    EXPECT_TRUE(state.GetSet(0).dirty);
    // The copy kept its own records.
    EXPECT_FALSE(copy.GetSet(0).dirty);
    EXPECT_EQ(1u, copy.GetSetCount());
    calls.clear();
    // Nothing is dirty in the copy, so it binds nothing even though the original was wiped after
    // the copy was made.
    copy.Flush(kCommands, providers);
    EXPECT_TRUE(calls.empty());
}

TEST_F(VulkanDescriptorState, SetsWithoutADescriptorSetAreNotBound)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(1, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(2, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    SetUpProgram(3);
    for (uint32_t s = 0; s < 3; ++s)
        state.SetUniformBuffer(MakeBindingWord(s, 0, kVertexStage), Buffer(0x7001 + s, 0), nullptr);
    // A set the pools cannot serve splits the batch and is tried again at the next flush.
    const PFN_vkAllocateDescriptorSets allocate = vk.vkAllocateDescriptorSets;
    // Every allocation fails while this is installed, so sets 0 and 2 get no descriptor set, and
    // set 1 has no provider to ask.
    vk.vkAllocateDescriptorSets = [](VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*) {
        return VK_ERROR_OUT_OF_POOL_MEMORY;
    };
    VKDescriptorSetProvider* withoutSet1[VKDescriptorState::kSetCount] = {providers[0], nullptr, providers[2], nullptr};
    calls.clear();
    state.Flush(kCommands, withoutSet1);
    EXPECT_TRUE(calls.empty());
    vk.vkAllocateDescriptorSets = allocate;
    calls.clear();
    // Sets 0 and 2 stayed dirty after the failure, so they are bound now without new binds. Set 1
    // still lacks a provider and separates them into two calls.
    state.Flush(kCommands, withoutSet1);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].firstSet);
    EXPECT_EQ(2u, calls[1].firstSet);
    EXPECT_TRUE(state.GetSet(1).dirty);
    // The fixture's full provider array includes set 1, the only set still dirty, so a single call
    // binds it.
    Flush();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1u, calls[0].firstSet);

    // Words naming a set or binding beyond the records are dropped, not written past them.
    EXPECT_FALSE(state.SetDescriptor(MakeBindingWord(4, 0, kVertexStage), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, {}));
    EXPECT_FALSE(state.SetDescriptor(MakeBindingWord(0, 32, kVertexStage), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, {}));
    EXPECT_EQ(0x7u, state.GetUsedSetMask());
}

// Draws that move only dynamic offsets rebind the cached set without a rebuild; whatever the
// sequence of binds, the sets and offsets bound are those of a state that rebuilds every set
// before each flush.
TEST_F(VulkanDescriptorState, OffsetOnlyRebindsMatchFullRebuilds)
{
    Declare(0, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    Declare(0, 2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    Declare(0, 3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    Declare(1, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    SetUpProgram(2);
    // It uses the same providers as the state under test, so equal contents should give equal set
    // handles and the two can be compared directly.
    VKDescriptorState reference;
    for (uint32_t s = 0; s < 2; ++s)
        reference.SetSetLayout(s, HandleToU64(providers[s]->GetLayout()), declared[s], s == 0 ? 3 : 1);
    reference.SetPipelineLayout(0x4400, 2);

    struct Binding
    {
        uint32_t set;
        uint32_t binding;
    };
    const Binding bindings[] = {{0, 0}, {0, 2}, {0, 3}, {1, 1}};
    // The offsets each set was last bound with, from the recorded calls: one per valid dynamic
    // binding up to the highest valid one.
    auto boundOffsets = [&](const VKDescriptorState& from, const std::vector<RecordedCall>& recorded, std::vector<uint32_t> (&offsets)[2]) {
        for (const RecordedCall& call : recorded)
        {
            size_t next = 0;
            for (size_t i = 0; i < call.sets.size(); ++i)
            {
                const uint32_t set = call.firstSet + uint32_t(i);
                size_t count = 0;
                for (uint32_t j = 0; j < 32 && (from.GetSet(set).validMask >> j) != 0; ++j)
                    count += declared[set][j] == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC ? 1 : 0;
                ASSERT_LE(next + count, call.offsets.size());
                offsets[set].assign(call.offsets.begin() + long(next), call.offsets.begin() + long(next + count));
                next += count;
            }
        }
    };
    // Kept across rounds, because the state under test skips sets that did not change and their
    // last bound offsets still apply.
    std::vector<uint32_t> fastOffsets[2], referenceOffsets[2];
    // A fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(78);
    for (int round = 0; round < 400; ++round)
    {
        // The reference never has a cached set while it takes binds, so each is a full change.
        reference.MarkAllSetsDirty();
        // An invalidation is followed by binds of everything, as a draw after it makes.
        const bool invalidate = random() % 16 == 0;
        if (invalidate)
        {
            state.InvalidateBufferBindings();
            reference.InvalidateBufferBindings();
        }
        const int binds = invalidate ? 4 : 1 + int(random() % 4);
        for (int b = 0; b < binds; ++b)
        {
            // After an invalidation the index b walks all four bindings once; otherwise targets
            // are random and may repeat within a round.
            const Binding& target = bindings[invalidate ? b : random() % 4];
            const uint32_t word = MakeBindingWord(target.set, target.binding, kVertexStage);
            // Mostly offsets moving inside one of two buffers, sometimes another range.
            const VkDescriptorBufferInfo info = Buffer(0x7001 + random() % 2, 256 * (random() % 6), random() % 8 == 0 ? 128 : 256);
            state.SetUniformBuffer(word, info, nullptr);
            reference.SetUniformBuffer(word, info, nullptr);
        }
        Flush();
        boundOffsets(state, calls, fastOffsets);
        // Drops the calls of the state under test, so the next comparison reads only the
        // reference's. The reference is flushed directly because the Flush helper works on the
        // other state.
        calls.clear();
        reference.MarkAllSetsDirty();
        reference.Flush(kCommands, providers);
        boundOffsets(reference, calls, referenceOffsets);
        for (uint32_t s = 0; s < 2; ++s)
        {
            EXPECT_EQ(reference.GetSet(s).cachedSet, state.GetSet(s).cachedSet) << "round " << round << ", set " << s;
            EXPECT_EQ(referenceOffsets[s], fastOffsets[s]) << "round " << round << ", set " << s;
            EXPECT_FALSE(state.GetSet(s).dirty);
        }
    }
}

// The per-program pipeline map through a fake pipeline-creation entry: one creation per key,
// growth with the old table retired a frame later, failed keys cached, placeholders refused and
// lock-free lookups from several threads.
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The create info's state blocks need only live for the duration of the call, so the values the
// tests check are copied out here.
struct CreatedPipeline
{
    VkPrimitiveTopology topology;
    VkCullModeFlags cull;
    float depthBias;
    VkCompareOp depthCompare;
    // Kept as a plain integer so a test can compare it with the literal given to U64ToHandle.
    uint64_t layout;
};

// What the fake creation entry saw; reset by each fixture.
struct PipelineDriver
{
    // Both counters are atomic because the threaded test reaches the fake entries from four
    // threads.
    std::atomic<int> creations{0};
    std::atomic<int> destructions{0};
    // Any value but VK_SUCCESS makes each later creation fail with that result; the attempt is
    // still counted and recorded.
    VkResult result = VK_SUCCESS;
    // In creation order, so index 0 is the first pipeline a test asked for; lock guards it.
    std::vector<CreatedPipeline> created;
    std::mutex lock;
};
// Vulkan entry points take no user pointer, so the fakes find the running fixture's driver through
// this global. It is set in SetUp and cleared in TearDown.
PipelineDriver* s_Driver = nullptr;

// Stands in for the driver: counts and records the attempt first and looks at the wanted result
// only afterwards, so failed attempts show up in creations and created as well.
VkResult VKAPI_PTR CreateGraphicsPipelines(VkDevice, VkPipelineCache, uint32_t count,
    const VkGraphicsPipelineCreateInfo* infos, const VkAllocationCallbacks*, VkPipeline* pipelines)
{
    PipelineDriver& d = *s_Driver;
    // fetch_add returns the old value, so n starts at 1 and is unique to this call even when calls
    // overlap.
    const int n = d.creations.fetch_add(1) + 1;
    EXPECT_EQ(1u, count);
    {
        std::lock_guard<std::mutex> guard(d.lock);
        // Reads the input assembly, raster and depth blocks without a null check, so the create
        // info has to carry all three.
        d.created.push_back({infos->pInputAssemblyState->topology, infos->pRasterizationState->cullMode,
            infos->pRasterizationState->depthBiasConstantFactor, infos->pDepthStencilState->depthCompareOp,
            HandleToU64(infos->layout)});
    }
    if (d.result != VK_SUCCESS)
    {
        // Vulkan too returns a null handle for a pipeline it could not create.
        pipelines[0] = VK_NULL_HANDLE;
        return d.result;
    }
    // Gives each success its own non-null handle: the first call yields 0x50001, the third
    // 0x50003. Tests can therefore tell pipelines apart by handle alone.
    pipelines[0] = U64ToHandle<VkPipeline>(0x50000 + uint64_t(n));
    return VK_SUCCESS;
}

// Null is accepted and ignored, as Vulkan does, and is not counted. The failed-key test relies on
// this when it expects one destruction from a map of two entries.
void VKAPI_PTR DestroyPipeline(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*)
{
    if (pipeline != VK_NULL_HANDLE)
        s_Driver->destructions.fetch_add(1);
}

// Runs the map against the two fake entries, with a program and device state just complete enough
// for creation. The program points into the fixture's own members, so neither it nor a map using
// it may outlive the test.
class VulkanPipelineMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be set before the fakes can be called, since both dereference it.
        s_Driver = &driver;
        vk.vkCreateGraphicsPipelines = CreateGraphicsPipelines;
        vk.vkDestroyPipeline = DestroyPipeline;
        InitDeferredDestruction();
        // Nothing of an earlier test may be released during this one.
        DestroyDeferredObjectsAtFrameEnd();
        // One frame end is not enough: an object retired in a frame survives that frame's end and
        // goes at the next one.
        DestroyDeferredObjectsAtFrameEnd();
        vertexStage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        vertexStage.stage = VK_SHADER_STAGE_VERTEX_BIT;
        vertexStage.pName = "main";
        // The copy carries sType and the entry name over, leaving only the stage bit to change.
        // The modules stay null, which the fake creation entry does not look at.
        fragmentStage = vertexStage;
        fragmentStage.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        program.stages[0] = &vertexStage;
        program.stages[1] = &fragmentStage;
        // A made-up handle that only has to be non-null, since a program without a layout is
        // refused; IdenticalKeysShareOnePipeline looks for it in the create info.
        program.pipelineLayout = U64ToHandle<VkPipelineLayout>(0x4400);
        program.supported = true;
        // Notes the variant mask of each creation. A lambda without captures converts to a plain
        // function pointer, so the vector has to come in through the context argument.
        program.fillSpecializationData = [](void* context, uint64_t mask) {
            static_cast<std::vector<uint64_t>*>(context)->push_back(mask);
        };
        // Must point to a vector of uint64_t, the type the callback casts it back to.
        program.specializationContext = &variantMasks;
        // Well above the strides Key(seed) produces in these tests, the largest being 300.
        device.maxVertexInputBindingStride = 2048;
        // Zeroes padding along with the fields; after that only the cull mode (2, which creation
        // turns into back-face culling) and depth clip differ from zero.
        std::memset(&raster, 0, sizeof(raster));
        raster.sourceState.cullMode = 2;
        raster.sourceState.depthClip = 1;
    }
    // The driver dies with the fixture, so the global must not go on pointing at it.
    void TearDown() override { s_Driver = nullptr; }

    // Builds the base key; seeds that differ in their low 16 bits give different keys, because the
    // seed becomes the first stream's stride. Equal seeds give byte-identical keys, which lets
    // tests rebuild a key instead of keeping it.
    VKPipelineKey Key(uint32_t seed = 0)
    {
        VKPipelineKey key;
        // The map hashes the raw key bytes, padding included. Without clearing them all, two keys
        // with equal fields could be filed as different ones.
        std::memset(&key, 0, sizeof(key));
        // A made-up address that serves only as key content; no object lives there, so nothing may
        // read through it.
        key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        key.rasterState = &raster;
        // Zero is itself a forced mode (no culling), so leaving the cleared value would override
        // the raster state's back-face culling.
        key.forcedCullMode = kNoForcedCullMode;
        key.renderPass.attachmentCount = 1;
        key.renderPass.attachments[0].format = uint8_t(VK_FORMAT_R8G8B8A8_UNORM);
        key.renderPass.subpassCount = 1;
        key.renderPass.subpasses[0].colorCount = 1;
        key.strides[0] = uint16_t(seed);
        return key;
    }

    // Constructed before SetUp runs, so the two pipeline entries assigned there replace whatever
    // it may have put in their place.
    FakeVulkanDriver fake;
    PipelineDriver driver;
    VkPipelineShaderStageCreateInfo vertexStage = {};
    VkPipelineShaderStageCreateInfo fragmentStage = {};
    VKPipelineProgram program = {};
    VKPipelineDeviceState device = {};
    DeviceRasterState raster;
    // One mask per creation, in the same order as driver.created.
    std::vector<uint64_t> variantMasks;
};
}

// The two keys are separate objects with equal bytes, so this holds only if the map compares
// content and not addresses.
TEST_F(VulkanPipelineMap, IdenticalKeysShareOnePipeline)
{
    VKPipelineMap map;
    const VKPipelineKey a = Key();
    const VKPipelineKey b = Key();
    const VkPipeline first = map.GetGraphicsPipeline(a, program, device);
    EXPECT_NE(VK_NULL_HANDLE, first);
    EXPECT_EQ(first, map.GetGraphicsPipeline(b, program, device));
    EXPECT_EQ(first, map.Find(b));
    // One creation after two gets and a Find shows that the later lookups were answered from the
    // table.
    EXPECT_EQ(1, driver.creations.load());
    EXPECT_EQ(1u, map.GetEntryCount());
    EXPECT_EQ(0x4400u, driver.created[0].layout);
}

// Each case changes one field of a fresh base key and must cost exactly one creation, so a field
// left out of the hash or comparison would show up as a shared pipeline.
TEST_F(VulkanPipelineMap, EachKeyFieldChangeCreatesAnotherPipeline)
{
    struct Case
    {
        const char* name;
        void (*change)(VKPipelineKey&);
    };
    const Case cases[] = {
        {"depth bias", [](VKPipelineKey& k) { k.depthBias = 1.0f; }},
        {"slope bias", [](VKPipelineKey& k) { k.slopeDepthBias = 1.0f; }},
        {"forced cull", [](VKPipelineKey& k) { k.forcedCullMode = 0; }},
        {"topology", [](VKPipelineKey& k) { k.topology = 3; }},
        {"variant mask", [](VKPipelineKey& k) { k.variantMask = uint64_t(1) << 40; }},
        {"wireframe", [](VKPipelineKey& k) { k.flags = kPipelineKeyWireframe; }},
    };
    VKPipelineMap map;
    // The base key becomes created[0], so case i of the list lands at created[i + 1]: depth bias
    // at 1, forced cull at 3, topology at 4, variant mask at 5.
    const VkPipeline base = map.GetGraphicsPipeline(Key(), program, device);
    int expected = 1;
    for (const Case& c : cases)
    {
        VKPipelineKey key = Key();
        c.change(key);
        const VkPipeline other = map.GetGraphicsPipeline(key, program, device);
        EXPECT_NE(base, other) << c.name;
        // Expects 2 after the first case and 7 after the last. A surplus creation by the repeated
        // lookup below would break the next case's count, or the size check after the loop.
        EXPECT_EQ(++expected, driver.creations.load()) << c.name;
        EXPECT_EQ(other, map.GetGraphicsPipeline(key, program, device)) << c.name;
    }
    ASSERT_EQ(7u, driver.created.size());
    // The key's bias of 1.0 reaches Vulkan as -1.0: with reversed depth, farther means smaller, so
    // the sign turns round.
    EXPECT_EQ(-1.0f, driver.created[1].depthBias);
    // The base key forces nothing and takes back-face culling from the raster state. The third
    // case forces 0, which wins over that same raster state and turns culling off.
    EXPECT_EQ(VkCullModeFlags(VK_CULL_MODE_BACK_BIT), driver.created[0].cull);
    EXPECT_EQ(VkCullModeFlags(VK_CULL_MODE_NONE), driver.created[3].cull);
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_LINE_LIST, driver.created[4].topology);
    // The variant mask reached the program's specialization data before creation.
    ASSERT_EQ(7u, variantMasks.size());
    // Bit 40 lies above the low 32 bits, so the mask must travel at full 64-bit width to arrive
    // intact.
    EXPECT_EQ(uint64_t(1) << 40, variantMasks[5]);
}

// A run of draws' keys as a recording thread sees them: mostly the last key again, sometimes one
// byte anywhere in it changed, sometimes an earlier key back. The remembered hash must always be
// the hash of the key asked about, and a lookup with it must find what the plain lookup finds.
TEST_F(VulkanPipelineMap, RememberedKeyHashIsAlwaysTheKeysOwnHash)
{
    VKPipelineMap map;
    // Starts with the base key, so picking an earlier key has something to pick from on the first
    // draw too.
    std::vector<VKPipelineKey> seen = {Key()};
    VKPipelineKey key = Key();
    VKPipelineKeyHashMemo memo;
    // A fixed seed makes each run walk the same sequence from the generator, so a failing draw
    // number can be reproduced.
    std::mt19937 random(20270101u);
    auto next = [&random]() { return uint32_t(random()); };
    for (int draw = 0; draw < 4000; ++draw)
    {
        // Values 0 to 3 each change the key in their own way; the other 12 of 16 leave it alone,
        // so about three draws in four repeat the last key.
        const uint32_t choice = next() % 16;
        if (choice == 0)
        {
            // Any byte, padding and pointers included: the hash covers all of them.
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&key);
            // XOR with a single set bit cannot leave the byte as it was, so the new key differs
            // from the last one by exactly one bit.
            bytes[next() % sizeof(key)] ^= uint8_t(1u << (next() % 8));
            seen.push_back(key);
        }
        else if (choice == 1)
        {
            // A change of draw state: another stream stride or variant.
            key.strides[next() % kMaxPipelineVertexStreams] = uint16_t(next() % 64);
            // The stride may happen to draw its old value; flipping one mask bit guarantees that
            // the key changes all the same.
            key.variantMask ^= uint64_t(1) << (next() % 64);
            seen.push_back(key);
        }
        else if (choice == 2)
            key = seen[next() % seen.size()];
        else if (choice == 3)
            key = Key();
        // The memo lives across all draws, so here it holds the previous draw's key. If it
        // compared fewer bytes than are hashed, a one-bit change would get the old hash back and
        // fail this check.
        ASSERT_EQ(VKHashPipelineKey(key), memo.HashOf(key)) << "draw " << draw;
        // Creation reads through the state pointers and the render pass: only keys whose flipped
        // byte lies elsewhere reach it.
        const VKPipelineKey base = Key();
        // A flip that lands in one of these fields stays in the key over the following draws,
        // usually until the base key or an earlier key comes back, so whole runs of draws can skip
        // creation.
        const bool creatable = key.program == base.program && key.rasterState == &raster && key.blendState == nullptr &&
            key.depthState == nullptr && key.stencilState == nullptr && key.vertexLayout == nullptr &&
            std::memcmp(&key.renderPass, &base.renderPass, sizeof(base.renderPass)) == 0;
        if (creatable)
        {
            // Whichever call is evaluated first may create the pipeline; the other must then find
            // that same one, whether it was given the hash or made it itself.
            ASSERT_EQ(map.GetGraphicsPipeline(key, program, device), map.GetGraphicsPipeline(key, memo.HashOf(key), program, device));
        }
        // This also runs for keys that were kept from creation. They were not inserted, so both
        // lookups have to agree on 0.
        ASSERT_EQ(map.Find(key), map.Find(key, memo.HashOf(key))) << "draw " << draw;
    }
    // Guards against a run in which the base key alone ever reached the map and the comparisons
    // above proved little.
    EXPECT_GT(map.GetEntryCount(), 1u);
}

// Follows a table through growth: the count at which it doubles, the frame end at which the old
// one goes, and the entries carried over to the new one.
TEST_F(VulkanPipelineMap, GrowthRetiresTheOldTableAFrameLater)
{
    VKPipelineMap map;
    std::vector<VkPipeline> pipelines;
    // Sixteen entries fill half of the 32 buckets, which the table still accepts without growing.
    for (uint32_t i = 0; i < 16; ++i)
        pipelines.push_back(map.GetGraphicsPipeline(Key(i + 1), program, device));
    EXPECT_EQ(32u, map.GetBucketCount());
    // The counter runs on over the whole process, so only the difference from this value means
    // anything.
    const uint32_t releasedBefore = GetReleasedPipelineTableCountForTests();
    // The seventeenth entry would take the table past half full, so it doubles to 64 buckets.
    pipelines.push_back(map.GetGraphicsPipeline(Key(17), program, device));
    EXPECT_EQ(64u, map.GetBucketCount());
    EXPECT_EQ(17u, map.GetEntryCount());
    // Still one creation per key: growing moves the stored pipelines over and does not make them
    // again.
    EXPECT_EQ(17, driver.creations.load());
    // Readers that loaded the old table may still probe it until the next frame has ended.
    DestroyDeferredObjectsAtFrameEnd();
    // The first frame end must leave the old table alone, and the second releases exactly that
    // one.
    EXPECT_EQ(releasedBefore, GetReleasedPipelineTableCountForTests());
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(releasedBefore + 1, GetReleasedPipelineTableCountForTests());
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(pipelines[i], map.Find(Key(i + 1))) << i;
    EXPECT_EQ(17, driver.creations.load());

    // The fake destroy entry ignores the device, so a null one will do here.
    map.DestroyPipelines(VK_NULL_HANDLE);
    // Seventeen destructions for seventeen entries: none was left behind in the old table and none
    // was destroyed twice.
    EXPECT_EQ(17, driver.destructions.load());
    EXPECT_EQ(32u, map.GetBucketCount());
    EXPECT_EQ(0u, map.GetEntryCount());
}

// A failure is stored like a result, so asking for the same key on each draw costs neither another
// driver call nor another message.
TEST_F(VulkanPipelineMap, FailedKeyStaysFailedWithOneMessage)
{
    VKPipelineMap map;
    driver.result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    LogTestCapture capture;
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), program, device));
    EXPECT_EQ(1, driver.creations.load());
    // The number in brackets is the VkResult: VK_ERROR_OUT_OF_DEVICE_MEMORY is -2. The exact match
    // also proves that three lookups printed the message once.
    EXPECT_EQ("Vulkan: could not create a pipeline object [-2]\n", capture.AllPrinted());
    // The failed key takes up an entry, which is how the map remembers not to try it again.
    EXPECT_EQ(1u, map.GetEntryCount());
    // Another key is tried (and reported) on its own.
    driver.result = VK_SUCCESS;
    EXPECT_NE(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(5), program, device));
    map.DestroyPipelines(VK_NULL_HANDLE);
    // The map holds two entries here, but only Key(5) has a pipeline; the failed entry must not
    // add to the count.
    EXPECT_EQ(1, driver.destructions.load());
}

// Each case spoils one thing creation needs. The map has to answer 0 before calling the driver,
// and without a message.
TEST_F(VulkanPipelineMap, ProgramsThatCannotDrawNeverReachTheDriver)
{
    struct Case
    {
        const char* name;
        void (*spoil)(VKPipelineProgram&);
    };
    const Case cases[] = {
        {"placeholder", [](VKPipelineProgram& p) { p.supported = false; }},
        {"failed pipeline layout", [](VKPipelineProgram& p) { p.pipelineLayout = VK_NULL_HANDLE; }},
        {"failed vertex module", [](VKPipelineProgram& p) { p.stages[0] = nullptr; }},
    };
    for (const Case& c : cases)
    {
        // All cases use the same key, so each gets a new map; a result stored by one case could
        // otherwise answer the next.
        VKPipelineMap map;
        // A copy, so clearing a stage pointer or the layout leaves the fixture's program whole for
        // the next case.
        VKPipelineProgram spoilt = program;
        c.spoil(spoilt);
        LogTestCapture capture;
        EXPECT_EQ(VK_NULL_HANDLE, map.GetGraphicsPipeline(Key(), spoilt, device)) << c.name;
        // The counter is not reset between cases, so zero here covers the earlier cases too.
        EXPECT_EQ(0, driver.creations.load()) << c.name;
        EXPECT_EQ("", capture.AllPrinted()) << c.name;
    }
}

// Four threads ask one growing map for the same 300 keys. Each must see a single stable handle per
// key, and each key must be created once however many threads miss it together.
TEST_F(VulkanPipelineMap, LockFreeLookupsFromSeveralThreads)
{
    VKPipelineMap map;
    const uint32_t releasedBefore = GetReleasedPipelineTableCountForTests();
    constexpr uint32_t kKeys = 300;
    constexpr int kThreads = 4;
    // Sized in full before the threads start. Each thread writes only its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<VkPipeline>> seen(kThreads, std::vector<VkPipeline>(kKeys));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // A starting gate: each thread reports in and yields until all four have arrived, so
            // that their lookups overlap.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            // Every thread walks the keys in its own order, so lookups race creations and growth.
            for (int round = 0; round < 4; ++round)
                for (uint32_t i = 0; i < kKeys; ++i)
                {
                    // 7 shares no factor with 300, so each round visits every key exactly once.
                    // The offset shifts the start: thread 0 goes 0, 7, 14 and thread 1 goes 13,
                    // 20, 27.
                    const uint32_t k = (i * 7 + uint32_t(t) * 13) % kKeys;
                    const VkPipeline pipeline = map.GetGraphicsPipeline(Key(k + 1), program, device);
                    // The first round stores the handle each key got; the other three must get it
                    // again, even when the table has grown in between.
                    if (round == 0)
                        seen[t][k] = pipeline;
                    else
                        EXPECT_EQ(seen[t][k], pipeline);
                }
        });
    // The joins must come before the checks: only then are seen and driver.created free of
    // writers.
    for (std::thread& thread : threads)
        thread.join();
    // Threads that miss a key at the same moment must not each create it; all but one have to find
    // the stored result once they hold the mutex.
    EXPECT_EQ(int(kKeys), driver.creations.load());
    // Five growths on the way: 32 to 1024 buckets.
    EXPECT_EQ(1024u, map.GetBucketCount());
    // Each thread was consistent within itself; this shows that they also agree with one another
    // on all 300 keys.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(seen[0], seen[t]);
    // The retired tables outlived every reader and go at the frame ends.
    EXPECT_EQ(releasedBefore, GetReleasedPipelineTableCountForTests());
    DestroyDeferredObjectsAtFrameEnd();
    DestroyDeferredObjectsAtFrameEnd();
    // The five are the outgrown tables of 32, 64, 128, 256 and 512 buckets. A table of 512 holds
    // 256 entries at half full, so key 257 forces the step to 1024.
    EXPECT_EQ(releasedBefore + 5, GetReleasedPipelineTableCountForTests());
}

namespace
{
// Finds the shader's words by name and makes a module the caller must destroy. An unknown name
// records a test failure and returns null, so the caller carries on.
VkShaderModule CreateModule(VkDevice device, const char* name)
{
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
        {
            VkShaderModuleCreateInfo info = {};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the size in bytes, while the table counts 32-bit words.
            info.codeSize = shader.wordCount * sizeof(uint32_t);
            info.pCode = shader.words;
            VkShaderModule module = VK_NULL_HANDLE;
            // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used
            // in a function that returns one.
            EXPECT_EQ(VK_SUCCESS, vk.vkCreateShaderModule(device, &info, nullptr, &module));
            return module;
        }
    ADD_FAILURE() << "no test shader " << name;
    return VK_NULL_HANDLE;
}

// Takes the bindings by value so callers can pass a brace list; the copy lives until the create
// call has read it. The caller owns the layout.
VkDescriptorSetLayout CreateSetLayout(VkDevice device, std::vector<VkDescriptorSetLayoutBinding> bindings)
{
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = uint32_t(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(VK_SUCCESS, vk.vkCreateDescriptorSetLayout(device, &info, nullptr, &layout));
    return layout;
}

// One attachment in one subpass, colour or depth (a depth attachment's samples byte marks its
// format).
RenderPassKey SinglePassKey(VkFormat format, bool depth)
{
    RenderPassKey key;
    // This key becomes part of a pipeline key that is hashed by its bytes, so padding has to be
    // cleared here as well.
    std::memset(&key, 0, sizeof(key));
    key.attachmentCount = 1;
    // The format is stored in one byte; the two used here, R8G8B8A8_UNORM (37) and D32_SFLOAT
    // (126), both fit.
    key.attachments[0].format = uint8_t(format);
    key.attachments[0].samples = depth ? 0x10 : 0;
    key.subpassCount = 1;
    key.subpasses[0].colorCount = depth ? 0 : 1;
    // Marks the subpass as having a depth attachment. Its index stays at the cleared 0, which is
    // right while the pass has only one attachment.
    key.subpasses[0].depthAndPreserveCount = depth ? 0x80 : 0;
    // Zero is a valid attachment index, so unused resolve slots need the explicit none value.
    std::memset(key.subpasses[0].resolves, RenderPassKey::kNone, sizeof(key.subpasses[0].resolves));
    return key;
}

// The project's transform and material stages as a program: sets 0 (block, texture) and 1
// (material), vertex input of position, normal and the first texture coordinate (32-byte stride).
struct TestShaderProgram
{
    // Creates the Vulkan objects in order of dependence, the set layouts before the pipeline
    // layout, then fills program with pointers into this object. Failures are recorded but do not
    // stop construction.
    explicit TestShaderProgram(VkDevice vulkanDevice) : device(vulkanDevice)
    {
        vertexModule = CreateModule(device, "Transform_vert_plain");
        fragmentModule = CreateModule(device, "Material_frag_plain");
        set0 = CreateSetLayout(device, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                                           {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        // The material block sits at binding 3 of its set, so the descriptor write for that set
        // has to name 3 as well.
        set1 = CreateSetLayout(device, {{3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        // The position in this array is the set number a draw binds to: set0 at 0, set1 at 1.
        const VkDescriptorSetLayout setLayouts[] = {set0, set1};
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 2;
        layoutInfo.pSetLayouts = setLayouts;
        EXPECT_EQ(VK_SUCCESS, vk.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout));
        for (VkPipelineShaderStageCreateInfo& stage : stages)
        {
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.pName = "main";
        }
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = vertexModule;
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = fragmentModule;
        program.stages[0] = &stages[0];
        program.stages[1] = &stages[1];
        program.pipelineLayout = pipelineLayout;
        program.supported = true;
        // Position, normal and the first texture coordinate at locations 0, 1 and 2.
        program.builtinMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        // The position needs no line of its own, since program starts zeroed and its location is
        // 0.
        program.builtinLocations[kShaderChannelNormal] = 1;
        program.builtinLocations[kShaderChannelTexCoord0] = 2;
        ChannelInfo channels[kShaderChannelCount] = {};
        // Offsets follow the packed vertex: three floats end at byte 12, three more at 24, and two
        // more at 32, the stride Key() gives.
        channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
        channels[kShaderChannelTexCoord0] = {0, 24, kVertexFormatFloat, 2};
        // Owned by this object and freed in its destructor; keys made by Key() hold the bare
        // pointer.
        declaration = CreateVKVertexDeclaration(channels);
    }
    // Needs the device still alive, so the object has to go out of scope before
    // DestroyVulkanContext.
    ~TestShaderProgram()
    {
        KAVRI_DELETE(declaration, kMemGfxDevice);
        vk.vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vk.vkDestroyDescriptorSetLayout(device, set0, nullptr);
        vk.vkDestroyDescriptorSetLayout(device, set1, nullptr);
        vk.vkDestroyShaderModule(device, vertexModule, nullptr);
        vk.vkDestroyShaderModule(device, fragmentModule, nullptr);
    }
    // A copy's program would still point at the stages of the original, and both destructors would
    // destroy the same handles.
    TestShaderProgram(const TestShaderProgram&) = delete;
    TestShaderProgram& operator=(const TestShaderProgram&) = delete;

    // A key of this program drawn from one 32-byte stream into the pass.
    VKPipelineKey Key(const RenderPassKey& renderPass) const
    {
        VKPipelineKey key;
        std::memset(&key, 0, sizeof(key));
        key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
        key.streamCount = 1;
        key.strides[0] = 32;
        // The key is valid only as long as this object, because creation reads the layout through
        // this pointer.
        key.vertexLayout = declaration;
        key.renderPass = renderPass;
        key.forcedCullMode = kNoForcedCullMode;
        return key;
    }

    VkDevice device;
    // Handles start null because Vulkan's destroy calls ignore null, which lets the destructor run
    // after a failed creation.
    VkShaderModule vertexModule = VK_NULL_HANDLE;
    VkShaderModule fragmentModule = VK_NULL_HANDLE;
    VkDescriptorSetLayout set0 = VK_NULL_HANDLE;
    VkDescriptorSetLayout set1 = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipelineShaderStageCreateInfo stages[2] = {};
    VKPipelineProgram program = {};
    VKVertexDeclaration* declaration = nullptr;
};
}

// Real pipelines from the project's test shaders: a colour pass with vertex input from a mesh
// layout, a second key for another depth bias, and a depth-only pass without the fragment stage,
// each accepted by the driver (and the validation layer when it runs).
TEST(VulkanLavapipe, PipelinesFromKeysAreCreatedOncePerKey)
{
    LavapipeTestHarness harness;
    // Skips only when validation was asked for and the loader works but has no layer. If the
    // Vulkan library cannot be loaded, the test goes on and fails at the context check below.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    const VkDevice device = vulkan->device;
    {
        // The enclosing block ends before DestroyVulkanContext, so the destructors of everything
        // declared in it still have a live device.
        TestShaderProgram shaders(device);
        const VKPipelineProgram& program = shaders.program;

        RenderPassCache passes(device);
        VkPhysicalDeviceProperties properties = {};
        vk.vkGetPhysicalDeviceProperties(vulkan->physicalDevice, &properties);
        VKPipelineDeviceState state = {};
        state.device = device;
        state.renderPasses = &passes;
        // The real driver's limit, in place of the fixed 2048 the fake device state uses.
        state.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;

        VKPipelineKey key = shaders.Key(SinglePassKey(VK_FORMAT_R8G8B8A8_UNORM, false));
        key.forcedCullMode = 2;

        VKPipelineMap map;
        // Starts after the context is up, so only what pipeline creation prints counts against the
        // empty string expected below.
        LogTestCapture capture;
        const VkPipeline first = map.GetGraphicsPipeline(key, program, state);
        EXPECT_NE(VK_NULL_HANDLE, first);
        EXPECT_EQ(first, map.GetGraphicsPipeline(key, program, state));
        key.depthBias = 2.0f;
        const VkPipeline biased = map.GetGraphicsPipeline(key, program, state);
        EXPECT_NE(VK_NULL_HANDLE, biased);
        EXPECT_NE(first, biased);
        // The key is changed in place and still has the depth bias of 2.0 and the vertex layout;
        // the new pass alone makes it the third entry.
        key.renderPass = SinglePassKey(VK_FORMAT_D32_SFLOAT, true);
        EXPECT_NE(VK_NULL_HANDLE, map.GetGraphicsPipeline(key, program, state));
        EXPECT_EQ(3u, map.GetEntryCount());
        EXPECT_EQ("", capture.AllPrinted());

        // The map's destructor frees only its table, so the pipelines have to be destroyed here
        // while the device exists.
        map.DestroyPipelines(device);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}

namespace
{
// 12 + 12 + 8 bytes make the 32-byte stride, with the offsets 0, 12 and 24 that TestShaderProgram
// declares.
struct QuadVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// The vertex stage's block: object-to-clip (identity), tint, texture scale and offset.
struct PerDrawBlock
{
    // A matrix and two four-float vectors, 96 bytes in all, each already on a 16-byte boundary, so
    // no padding is needed.
    float objectToClip[16];
    float tint[4];
    float scaleOffset[4];
};

// The fragment stage's block: tint, light direction (padded), two weights each padded to 16 bytes.
struct MaterialBlock
{
    float tint[4];
    float lightDirection[4];
    float weights[2][4];
};

// Appends six vertices spanning the full height from x0 to x1 at one depth. With the identity
// matrix, z passes straight through as the depth value.
void AddQuad(std::vector<QuadVertex>& vertices, float x0, float x1, float z)
{
    const float n[3] = {0.3f, 0.8f, 0.5f};
    // Two triangles sharing the diagonal from (x0, -1) to (x1, 1), both wound the same way, so
    // culling would treat them alike.
    const float corners[6][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}};
    for (const auto& c : corners)
        vertices.push_back({{c[0], c[1], z}, {n[0], n[1], n[2]}, {0.5f, 0.5f}});
}

// Coherent memory makes the copied bytes visible to the GPU without a flush. Null data leaves the
// contents unset, as for the read-back buffer; a failed creation returns null for the caller to
// check.
VKBufferResource* HostBuffer(VKBufferManager& manager, uint64_t size, uint32_t usage, const void* data)
{
    VKBufferResource* buffer = manager.CreateBufferResource(size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (buffer != nullptr && data != nullptr)
        std::memcpy(buffer->GetMappedPointer(), data, size);
    return buffer;
}
}

// Two overlapping quads drawn far one last: with reversed depth (cleared to 0, the engine's
// less-equal as greater-or-equal) the nearer quad, drawn first, stays in front where they overlap.
TEST(VulkanLavapipe, ReversedDepthKeepsTheNearerQuadInFront)
{
    LavapipeTestHarness harness;
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* vulkan = InitializeVulkanContext();
    ASSERT_NE(nullptr, vulkan);
    harness.AttachCallback(vulkan->instance);
    const VkDevice device = vulkan->device;
    constexpr uint32_t kSize = 64;
    {
        VKBufferManager manager(vulkan->physicalDevice, device);
        VKFramebufferCache framebuffers(device);
        const VKImageCreationContext context = {device, &manager.GetMemoryProperties(), &manager.GetSubAllocator(), nullptr, &framebuffers};
        const VkComponentSwizzle id = VK_COMPONENT_SWIZZLE_IDENTITY;
        // Needs transfer-source use besides rendering, because its pixels are copied to a buffer
        // at the end.
        VKImage* color = CreateImage(context, kVKImageDimension2D, 1, VkExtent3D{kSize, kSize, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 1, false, VK_FORMAT_UNDEFINED);
        VKImage* depth = CreateImage(context, kVKImageDimension2D, 1, VkExtent3D{kSize, kSize, 1}, VK_FORMAT_D32_SFLOAT, 1,
            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 1, false, VK_FORMAT_UNDEFINED);
        // A single white texel, so sampling it leaves the tint unchanged. It needs
        // transfer-destination use since a clear command fills it.
        VKImage* white = CreateImage(context, kVKImageDimension2D, 1, VkExtent3D{1, 1, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, 1, false, VK_FORMAT_UNDEFINED);
        ASSERT_TRUE(color != nullptr && depth != nullptr && white != nullptr);
        color->CreateViews(device, id, id, id, id, VK_FORMAT_UNDEFINED);
        depth->CreateViews(device, id, id, id, id, VK_FORMAT_UNDEFINED);
        white->CreateViews(device, id, id, id, id, VK_FORMAT_UNDEFINED);

        TestShaderProgram shaders(device);
        const VkPipelineLayout pipelineLayout = shaders.pipelineLayout;

        // Colour and depth cleared at load; the depth attachment's samples byte marks its format.
        RenderPassKey passKey = SinglePassKey(VK_FORMAT_R8G8B8A8_UNORM, false);
        // Extends the one-colour key with a depth attachment at index 1. The subpass keeps its
        // single colour attachment at index 0.
        passKey.attachmentCount = 2;
        passKey.attachments[0].operations = VK_ATTACHMENT_LOAD_OP_CLEAR;
        passKey.attachments[1].format = uint8_t(VK_FORMAT_D32_SFLOAT);
        passKey.attachments[1].samples = 0x10;
        passKey.attachments[1].operations = VK_ATTACHMENT_LOAD_OP_CLEAR;
        passKey.subpasses[0].depthAndPreserveCount = 0x80;
        passKey.subpasses[0].depth = 1;
        RenderPassCache passes(device);
        const VkRenderPass renderPass = passes.GetRenderPass(passKey);
        ASSERT_NE(VK_NULL_HANDLE, renderPass);
        // The order has to match the pass key, colour at 0 and depth at 1; the clear values
        // further down follow it too.
        const VkImageView attachments[] = {U64ToHandle<VkImageView>(color->mainView), U64ToHandle<VkImageView>(depth->mainView)};
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 2;
        framebufferInfo.pAttachments = attachments;
        framebufferInfo.width = framebufferInfo.height = kSize;
        framebufferInfo.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer));

        VkPhysicalDeviceProperties properties = {};
        vk.vkGetPhysicalDeviceProperties(vulkan->physicalDevice, &properties);
        VKPipelineDeviceState deviceState = {};
        deviceState.device = device;
        // The same cache that made the framebuffer's render pass, asked with the same key, so the
        // pipeline is built for a matching pass.
        deviceState.renderPasses = &passes;
        deviceState.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;
        DeviceDepthState lessEqual;
        lessEqual.sourceState = {1, 4};
        VKPipelineKey key = shaders.Key(passKey);
        // Vulkan compares with greater-or-equal: the near quad's 0.75 passes against the cleared
        // 0, then the far quad's 0.25 fails against the stored 0.75.
        key.depthState = &lessEqual;
        VKPipelineMap map;
        const VkPipeline pipeline = map.GetGraphicsPipeline(key, shaders.program, deviceState);
        ASSERT_NE(VK_NULL_HANDLE, pipeline);

        // Near quad (depth 0.75) on the right, drawn first; far quad (0.25) on the left, drawn last.
        std::vector<QuadVertex> vertices;
        // Clip x maps to pixel (x + 1) * 32, so the near quad covers columns 16 to 64 and the far
        // one 0 to 48. They overlap from 16 to 48.
        AddQuad(vertices, -0.5f, 1.0f, 0.75f);
        AddQuad(vertices, -1.0f, 0.5f, 0.25f);
        VKBufferResource* vertexBuffer =
            HostBuffer(manager, vertices.size() * sizeof(QuadVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices.data());
        PerDrawBlock perDraw[2] = {};
        for (PerDrawBlock& block : perDraw)
        {
            // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
            for (int i = 0; i < 4; ++i)
                block.objectToClip[i * 5] = 1.0f;
            block.tint[3] = 1.0f;
            block.scaleOffset[0] = block.scaleOffset[1] = 1.0f;
        }
        perDraw[0].tint[1] = 1.0f;
        perDraw[1].tint[0] = 1.0f;
        // Uniform buffer offsets must be multiples of a device limit that Vulkan caps at 256, so
        // this stride fits any device; the block itself takes 96 bytes.
        const uint64_t blockStride = 256;
        std::vector<uint8_t> blocks(2 * blockStride);
        std::memcpy(blocks.data(), &perDraw[0], sizeof(PerDrawBlock));
        std::memcpy(blocks.data() + blockStride, &perDraw[1], sizeof(PerDrawBlock));
        VKBufferResource* perDrawBuffer = HostBuffer(manager, blocks.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, blocks.data());
        MaterialBlock material = {};
        for (float& t : material.tint)
            t = 1.0f;
        material.weights[1][0] = 1.0f;
        VKBufferResource* materialBuffer = HostBuffer(manager, sizeof(material), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &material);
        VKBufferResource* readBack = HostBuffer(manager, kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr);
        ASSERT_TRUE(vertexBuffer != nullptr && perDrawBuffer != nullptr && materialBuffer != nullptr && readBack != nullptr);

        VkSamplerCreateInfo samplerInfo = {};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        samplerInfo.maxLod = 1.0f;
        VkSampler sampler = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateSampler(device, &samplerInfo, nullptr, &sampler));
        // Three uniform buffers, one per set, and two samplers, one for each copy of set 0.
        const VkDescriptorPoolSize poolSizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3}, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2}};
        VkDescriptorPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 3;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = poolSizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool));
        // Each quad gets its own copy of set 0, so both can be written before recording and
        // switched between the draws; sets[2] is the shared material.
        const VkDescriptorSetLayout allocated[] = {shaders.set0, shaders.set0, shaders.set1};
        VkDescriptorSetAllocateInfo allocateInfo = {};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = pool;
        allocateInfo.descriptorSetCount = 3;
        allocateInfo.pSetLayouts = allocated;
        VkDescriptorSet sets[3] = {};
        ASSERT_EQ(VK_SUCCESS, vk.vkAllocateDescriptorSets(device, &allocateInfo, sets));
        // Names the layout the texture will have when the draws run; the transitions recorded
        // below bring it there.
        const VkDescriptorImageInfo whiteInfo = {sampler, U64ToHandle<VkImageView>(white->mainView), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorBufferInfo bufferInfos[] = {{U64ToHandle<VkBuffer>(perDrawBuffer->GetBuffer()), 0, sizeof(PerDrawBlock)},
            {U64ToHandle<VkBuffer>(perDrawBuffer->GetBuffer()), blockStride, sizeof(PerDrawBlock)},
            {U64ToHandle<VkBuffer>(materialBuffer->GetBuffer()), 0, sizeof(MaterialBlock)}};
        std::vector<VkWriteDescriptorSet> writes;
        for (uint32_t i = 0; i < 3; ++i)
        {
            VkWriteDescriptorSet write = {};
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = sets[i];
            write.dstBinding = i < 2 ? 0 : 3;
            write.descriptorCount = 1;
            write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            write.pBufferInfo = &bufferInfos[i];
            writes.push_back(write);
            // push_back stored a copy, so the same struct can be turned into the texture write.
            // That makes five writes in all, for three blocks and two textures.
            if (i < 2)
            {
                write.dstBinding = 1;
                write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                write.pBufferInfo = nullptr;
                write.pImageInfo = &whiteInfo;
                writes.push_back(write);
            }
        }
        // Done before any set is bound, since updating a bound set would invalidate the commands
        // recorded with it.
        vk.vkUpdateDescriptorSets(device, uint32_t(writes.size()), writes.data(), 0, nullptr);

        VKCommandRecorder recorder(device, vulkan->queueFamilyIndex, true);
        recorder.Reset(1);
        recorder.Begin(kVKRecordPrimary, 0, 0, 0);
        white->Transition(&recorder, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkClearColorValue whiteColor = {{1.0f, 1.0f, 1.0f, 1.0f}};
        const VkImageSubresourceRange whiteRange = {white->aspectMask, 0, 1, 0, 1};
        recorder.ClearColorImage(white->image, white->layout, &whiteColor, 1, &whiteRange);
        // Has to come before the render pass, and the new layout must be the one whiteInfo
        // promised to the shader.
        white->Transition(&recorder, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        color->Transition(&recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        depth->Transition(&recorder, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT);
        // One value per attachment, in attachment order. The zeroed colour clears red to 0 as
        // well.
        VkClearValue clears[2] = {};
        // The reversed range's far plane is 0.
        clears[1].depthStencil.depth = 0.0f;
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = renderPass;
        begin.framebuffer = framebuffer;
        begin.renderArea.extent = {kSize, kSize};
        begin.clearValueCount = 2;
        begin.pClearValues = clears;
        recorder.BeginRenderPass(&begin, VK_SUBPASS_CONTENTS_INLINE);
        const VkCommandBuffer commands = recorder.GetCommandBuffer();
        vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        const VkViewport viewport = {0, 0, float(kSize), float(kSize), 0.0f, 1.0f};
        const VkRect2D scissor = {{0, 0}, {kSize, kSize}};
        // Viewport, scissor and stencil reference come from the command buffer here, so they are
        // set before the first draw.
        vk.vkCmdSetViewport(commands, 0, 1, &viewport);
        vk.vkCmdSetScissor(commands, 0, 1, &scissor);
        vk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
        const VkBuffer vertexHandle = U64ToHandle<VkBuffer>(vertexBuffer->GetBuffer());
        const VkDeviceSize zero = 0;
        vk.vkCmdBindVertexBuffers(commands, 0, 1, &vertexHandle, &zero);
        // The material is bound once as set 1. Rebinding set 0 with the same pipeline layout in
        // the loop leaves it in place.
        vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 1, 1, &sets[2], 0, nullptr);
        for (uint32_t quad = 0; quad < 2; ++quad)
        {
            vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &sets[quad], 0, nullptr);
            // Both quads share one vertex buffer: the near one is vertices 0 to 5, the far one 6
            // to 11. Drawing the near one first makes the depth test decide the overlap.
            vk.vkCmdDraw(commands, 6, 1, quad * 6, 0);
        }
        recorder.EndRenderPass(0, 0);
        // Makes the copy wait until the colour writes are finished.
        color->Transition(&recorder, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
            VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Row length and image height stay 0, which means tightly packed rows of 64 * 4 bytes; the
        // pixel lookup below counts on it.
        VkBufferImageCopy region = {};
        region.imageSubresource = {color->aspectMask, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        recorder.CopyImageToBuffer(color->image, color->layout, readBack->GetBuffer(), 1, &region);
        // Recorded after the copy so that its writes are visible to the CPU when the buffer is
        // read.
        RecordHostReadBarrier(&recorder, readBack->GetBuffer());
        SubmitAndWait(*vulkan, recorder.End());
        // A failed ASSERT inside a helper returns only from that helper, so it is checked here
        // before the pixels are read.
        ASSERT_FALSE(HasFatalFailure());

        // The vertex stage hands the fragment stage (g, b, a, r) of its tint: the near quad (green
        // tint) gives red, the far one (red tint) gives none.
        const uint8_t* pixels = static_cast<const uint8_t*>(readBack->GetMappedPointer());
        // Takes the first byte, red, of a pixel in the middle row. For x = 4 the index is (32 * 64
        // + 4) * 4 = 8208.
        auto red = [&](uint32_t x) { return int(pixels[(kSize / 2 * kSize + x) * 4]); };
        EXPECT_EQ(0, red(4)) << "far quad alone";
        // Column 32 lies inside both quads; had the far quad, drawn last, won there, red would be
        // 0.
        EXPECT_GT(red(kSize / 2), 200) << "overlap keeps the near quad";
        EXPECT_GT(red(kSize - 4), 200) << "near quad alone";

        // SubmitAndWait has returned, so the GPU is done with all of this and it can be destroyed
        // at once.
        vk.vkDestroyDescriptorPool(device, pool, nullptr);
        vk.vkDestroySampler(device, sampler, nullptr);
        vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
        map.DestroyPipelines(device);
        // The buffers and images must go before the block ends, since the manager whose memory
        // they came from is destroyed there.
        for (VKBufferResource* buffer : {vertexBuffer, perDrawBuffer, materialBuffer, readBack})
            VKResource::DestroyResourceNow(buffer);
        for (VKImage* image : {color, depth, white})
            VKResource::DestroyResourceNow(image);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}

// Vulkan device benchmarks: pooled sub-allocation against one vkAllocateMemory per request (on
// lavapipe), render-state cache hits against a locked standard map, SMOL-V decoding against memcpy,
// pipeline-map lookups against a locked standard map, first-use pipelines with a warm and a cold
// pipeline cache.
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/Utilities/Hash32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// The context is created once, on the first call, and the result is kept even when it is null, so
// a failed start is not tried again. The driver variable has to be set before the Vulkan loader
// starts; a value already in the environment wins, and the pointer size picks the 32-bit or 64-bit
// driver manifest.
VKContext* GetBenchContext()
{
    static VKContext* context = []() -> VKContext* {
        if (std::getenv("VK_DRIVER_FILES") == nullptr)
            setenv("VK_DRIVER_FILES",
                sizeof(void*) == 4 ? "/usr/share/vulkan/icd.d/lvp_icd.i686.json" : "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        return InitializeVulkanContext();
    }();
    return context;
}

constexpr int kBatch = 256;

// Both allocators run through this same loop, so their results differ only by the allocator that
// makeAllocator returns. It is called outside the timed loop, after the device check.
template <typename MakeAllocator>
void AllocateAndFreeBatches(benchmark::State& state, MakeAllocator makeAllocator)
{
    VKContext* context = GetBenchContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    VkPhysicalDeviceMemoryProperties memory = {};
    vk.vkGetPhysicalDeviceMemoryProperties(context->physicalDevice, &memory);
    // The mask ~0u rules out no memory type, so being host visible is the only condition.
    const int32_t type = FindMemoryType(&memory, ~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    VKMemoryAllocator* allocator = makeAllocator();
    std::vector<VKMemoryBlock> blocks(kBatch);
    for (auto _ : state)
    {
        // Sizes cycle through 256, 512, 768 and 1024 bytes, so a batch asks for 256 * 640 = 163840
        // bytes in total.
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = allocator->Allocate(context->device, &memory, 256 + (i % 4) * 256, uint32_t(type), 256);
        // The whole batch is given back before the next iteration, so blocks don't pile up over
        // the run.
        for (int i = 0; i < kBatch; ++i)
            allocator->Free(context->device, &blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_VulkanPooledSubAllocation(benchmark::State& state)
{
    // Static, so the pool is kept when the library calls this function again with more iterations,
    // and so the lambda can name it without a capture.
    static VKPooledMemoryAllocator pooled(256, 262144, 128);
    AllocateAndFreeBatches(state, []() -> VKMemoryAllocator* { return &pooled; });
}
BENCHMARK(BM_VulkanPooledSubAllocation);

void BM_VulkanDedicatedAllocation(benchmark::State& state)
{
    AllocateAndFreeBatches(state, []() -> VKMemoryAllocator* { return GetDedicatedMemoryAllocator(); });
}
BENCHMARK(BM_VulkanDedicatedAllocation);
}

// Render-state cache hits: the reader/writer-locked dense map against a std::unordered_map behind
// a mutex, both keyed by the description's bytes.
namespace
{
// Hashing and comparing raw bytes includes any padding, so two equal descriptions match only if
// their padding is equal too. MakeBlendDescriptions ensures this by zeroing each one first.
struct BlendKeyHash
{
    size_t operator()(const GfxBlendState& desc) const { return ComputeHash32(&desc, sizeof(desc)); }
};
struct BlendKeyEqual
{
    bool operator()(const GfxBlendState& a, const GfxBlendState& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

std::vector<GfxBlendState> MakeBlendDescriptions(int count)
{
    std::vector<GfxBlendState> descriptions(count);
    for (int i = 0; i < count; ++i)
    {
        std::memset(&descriptions[i], 0, sizeof(GfxBlendState));
        // The index makes each description different. It is stored in a byte, so a count above 256
        // would produce duplicates.
        descriptions[i].renderTarget[0].srcBlend = uint8_t(i);
        descriptions[i].renderTarget[0].writeMask = 15;
    }
    return descriptions;
}

void BM_VulkanStateCacheHits(benchmark::State& state)
{
    // One cache is shared by all threads of the run. Each thread first creates all 64 states
    // outside the timed loop, so the loop itself meets only descriptions that were requested
    // before.
    static VKStateCaches caches;
    const std::vector<GfxBlendState> descriptions = MakeBlendDescriptions(64);
    for (const GfxBlendState& desc : descriptions)
        caches.CreateBlendState(desc);
    // The mask 63 wraps the index because there are 64 descriptions, a power of two: after 63
    // comes 0 again.
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(caches.CreateBlendState(descriptions[i++ & 63]));
    state.SetItemsProcessed(state.iterations());
}
// Runs with 1, 2 and 4 threads, as does the mutex version below.
BENCHMARK(BM_VulkanStateCacheHits)->ThreadRange(1, 4);

void BM_StdUnorderedMapWithMutexHits(benchmark::State& state)
{
    static std::unordered_map<GfxBlendState, int, BlendKeyHash, BlendKeyEqual> map;
    static std::mutex mutex;
    const std::vector<GfxBlendState> descriptions = MakeBlendDescriptions(64);
    {
        // Every thread fills the shared map, so the lock is needed here as well. Emplace leaves a
        // key that is already present alone, which makes repeated filling harmless.
        std::lock_guard<std::mutex> lock(mutex);
        for (int d = 0; d < 64; ++d)
            map.emplace(descriptions[d], d);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The result of find is dereferenced without a test against end, which relies on all 64
        // keys having been inserted above.
        benchmark::DoNotOptimize(map.find(descriptions[i++ & 63])->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapWithMutexHits)->ThreadRange(1, 4);
}

// SMOL-V decoding of the test shaders in MB/s of SPIR-V produced, against copying as many bytes.
namespace
{
// Encodes every test shader once, so encoding stays out of the timed loops. decodedBytes adds up
// the SPIR-V sizes before encoding, at four bytes per word, and is the amount both benchmarks
// report for each iteration.
struct EncodedShaders
{
    std::vector<dynamic_array<uint8_t>> streams;
    size_t decodedBytes = 0;
    EncodedShaders()
    {
        for (const VKTestShader& shader : kVKTestShaders)
        {
            // The empty stream is added first and then filled in place through back(), so no
            // encoded array has to be copied in.
            streams.emplace_back(kMemTempAlloc);
            SmolvEncode(shader.words, shader.wordCount * 4, streams.back(), 0);
            decodedBytes += shader.wordCount * 4;
        }
    }
};

void BM_SmolvDecode(benchmark::State& state)
{
    static EncodedShaders shaders;
    // Each stream is decoded to the start of the same 64 KiB buffer, so the largest shader decides
    // the size needed, not their sum.
    std::vector<uint8_t> output(1 << 16);
    for (auto _ : state)
        for (const dynamic_array<uint8_t>& stream : shaders.streams)
            benchmark::DoNotOptimize(SmolvDecode(stream.data(), stream.size(), output.data(), output.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shaders.decodedBytes));
}
BENCHMARK(BM_SmolvDecode);

void BM_SmolvMemcpyBaseline(benchmark::State& state)
{
    // Needed only for decodedBytes, so that this rate is directly comparable with the decoder's.
    static EncodedShaders shaders;
    // Every shader must fit into these 64 KiB, or 16384 words, as memcpy is given no output size.
    std::vector<uint8_t> output(1 << 16);
    for (auto _ : state)
        for (const VKTestShader& shader : kVKTestShaders)
        {
            std::memcpy(output.data(), shader.words, shader.wordCount * 4);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shaders.decodedBytes));
}
BENCHMARK(BM_SmolvMemcpyBaseline);
}

// Pipelines of the variant test stages on lavapipe: one key per depth bias, one colour pass.
namespace
{
constexpr int kPipelineKeyCount = 64;

// Holds what GetGraphicsPipeline needs besides a map: the program, the device state and the keys.
// program.stages points at this object's own stages array, so a copied or moved object would still
// refer to the old one; it is created with new and stays where it is.
struct BenchPipelineProgram
{
    VkDevice device = VK_NULL_HANDLE;
    VkShaderModule modules[2] = {};
    VkPipelineShaderStageCreateInfo stages[2] = {};
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VKPipelineProgram program = {};
    RenderPassCache* passes = nullptr;
    VKPipelineDeviceState deviceState = {};
    std::vector<VKPipelineKey> keys;

    explicit BenchPipelineProgram(VKContext& context) : device(context.device)
    {
        const char* names[2] = {"Variant_vert_plain", "Variant_frag_plain"};
        const VkShaderStageFlagBits bits[2] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT};
        for (int s = 0; s < 2; ++s)
        {
            // Shaders are found by name. When a name is missing, its module stays VK_NULL_HANDLE,
            // which turns off supported below and makes GetBenchPipelineProgram return null.
            for (const VKTestShader& shader : kVKTestShaders)
                if (std::strcmp(shader.name, names[s]) == 0)
                {
                    VkShaderModuleCreateInfo info = {};
                    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
                    info.codeSize = shader.wordCount * 4;
                    info.pCode = shader.words;
                    vk.vkCreateShaderModule(device, &info, nullptr, &modules[s]);
                }
            stages[s].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[s].stage = bits[s];
            stages[s].module = modules[s];
            stages[s].pName = "main";
            program.stages[s] = &stages[s];
        }
        // An empty layout, with no descriptor sets and no push constants.
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        vk.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout);
        program.pipelineLayout = layout;
        program.supported = modules[0] != VK_NULL_HANDLE && modules[1] != VK_NULL_HANDLE && layout != VK_NULL_HANDLE;
        passes = new RenderPassCache(device);
        VkPhysicalDeviceProperties properties = {};
        vk.vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
        deviceState.device = device;
        deviceState.renderPasses = passes;
        deviceState.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;

        RenderPassKey pass;
        // The pass becomes part of keys that are hashed and compared as bytes, so padding and
        // unused entries must hold the same zeros every time.
        std::memset(&pass, 0, sizeof(pass));
        pass.attachmentCount = 1;
        pass.attachments[0].format = uint8_t(VK_FORMAT_R8G8B8A8_UNORM);
        pass.subpassCount = 1;
        pass.subpasses[0].colorCount = 1;
        std::memset(pass.subpasses[0].resolves, RenderPassKey::kNone, sizeof(pass.subpasses[0].resolves));
        keys.resize(kPipelineKeyCount);
        for (int i = 0; i < kPipelineKeyCount; ++i)
        {
            VKPipelineKey& key = keys[i];
            // Zeroed before any field is set, for the same reason as the pass: stray padding bytes
            // would make equal keys differ.
            std::memset(&key, 0, sizeof(key));
            key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
            key.renderPass = pass;
            key.forcedCullMode = kNoForcedCullMode;
            // The biases run from 0.5 to 32.0 in steps of 0.5, which floats hold exactly. This is
            // the only field that differs, so there are 64 distinct keys.
            key.depthBias = 0.5f * float(i + 1);
        }
    }
};

// Built on the first call and then shared by the pipeline benchmarks. Null means there is no
// context or the program is unsupported, and callers must check for it.
BenchPipelineProgram* GetBenchPipelineProgram()
{
    static BenchPipelineProgram* program = []() -> BenchPipelineProgram* {
        VKContext* context = GetBenchContext();
        return context != nullptr ? new BenchPipelineProgram(*context) : nullptr;
    }();
    return program != nullptr && program->program.supported ? program : nullptr;
}

struct PipelineKeyHash
{
    size_t operator()(const VKPipelineKey& key) const { return ComputeHash32(&key, sizeof(key)); }
};
struct PipelineKeyEqual
{
    bool operator()(const VKPipelineKey& a, const VKPipelineKey& b) const { return std::memcmp(&a, &b, sizeof(a)) == 0; }
};

// Every key's pipeline made once, found in the program's map and in a locked standard map.
struct FilledPipelineMaps
{
    VKPipelineMap map;
    std::unordered_map<VKPipelineKey, VkPipeline, PipelineKeyHash, PipelineKeyEqual> standard;
    std::mutex mutex;

    explicit FilledPipelineMaps(BenchPipelineProgram& bench)
    {
        for (const VKPipelineKey& key : bench.keys)
            standard.emplace(key, map.GetGraphicsPipeline(key, bench.program, bench.deviceState));
    }
};

// Sets bench in every case. On null it has already marked the run as skipped, so the caller only
// has to return. Threads arriving together wait while the first one builds the maps, so pipelines
// are created once and before timing.
FilledPipelineMaps* GetFilledPipelineMaps(benchmark::State& state, BenchPipelineProgram*& bench)
{
    bench = GetBenchPipelineProgram();
    if (bench == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return nullptr;
    }
    static FilledPipelineMaps* maps = new FilledPipelineMaps(*bench);
    return maps;
}

void BM_VulkanPipelineMapLookup(benchmark::State& state)
{
    BenchPipelineProgram* bench = nullptr;
    FilledPipelineMaps* maps = GetFilledPipelineMaps(state, bench);
    if (maps == nullptr)
        return;
    // Starts the threads at keys 0, 17, 34 and 51, so that they don't walk through the same keys
    // in step.
    size_t i = size_t(state.thread_index()) * 17;
    for (auto _ : state)
        benchmark::DoNotOptimize(maps->map.GetGraphicsPipeline(bench->keys[i++ % kPipelineKeyCount], bench->program, bench->deviceState));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VulkanPipelineMapLookup)->Threads(1)->Threads(4)->UseRealTime();

void BM_StdUnorderedMapWithMutexPipelineLookup(benchmark::State& state)
{
    BenchPipelineProgram* bench = nullptr;
    FilledPipelineMaps* maps = GetFilledPipelineMaps(state, bench);
    if (maps == nullptr)
        return;
    size_t i = size_t(state.thread_index()) * 17;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(maps->mutex);
        // Safe to dereference because the constructor inserted every key of bench->keys.
        benchmark::DoNotOptimize(maps->standard.find(bench->keys[i++ % kPipelineKeyCount])->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapWithMutexPipelineLookup)->Threads(1)->Threads(4)->UseRealTime();

// First use of 16 keys in a new map with the device's pipeline cache: warm (it made those
// pipelines before, loaded from the saved cache file when the driver writes one) or cold (a new
// cache without a file).
constexpr int kFirstUseKeys = 16;

// mkdtemp replaces the six X characters in place, so the pattern must be a writable array that
// still ends with them: a prefix may have at most 116 characters. Returns an empty string on
// failure.
std::string MakeBenchCacheFolder(const char* prefix)
{
    char pattern[128];
    std::snprintf(pattern, sizeof(pattern), "/tmp/%sXXXXXX", prefix);
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) : std::string();
}

// The map is new on each call, so every key misses and its pipeline is created through the given
// cache. Making the map and destroying the pipelines are part of the measured time. kFirstUseKeys
// must not exceed kPipelineKeyCount.
void CreateFirstUsePipelines(BenchPipelineProgram& bench, uint64_t pipelineCache)
{
    // Works on a copy, so the shared device state keeps its own pipelineCache for the lookup
    // benchmarks.
    VKPipelineDeviceState deviceState = bench.deviceState;
    deviceState.pipelineCache = U64ToHandle<VkPipelineCache>(pipelineCache);
    VKPipelineMap map;
    for (int k = 0; k < kFirstUseKeys; ++k)
        benchmark::DoNotOptimize(map.GetGraphicsPipeline(bench.keys[k], bench.program, deviceState));
    // The pipelines go at the end of each call, while the cache belongs to the caller and keeps
    // what it learned.
    map.DestroyPipelines(bench.device);
}

void FirstUsePipelines(benchmark::State& state, bool warm)
{
    BenchPipelineProgram* bench = GetBenchPipelineProgram();
    if (bench == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const std::string folder = MakeBenchCacheFolder(warm ? "kavri-pso-warm-" : "kavri-pso-cold-");
    if (folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Has to come before the first VKPipelineCache is constructed, so that caches use this new
    // folder and not one with data from an earlier run.
    SetUserCacheFolder(EngineString(folder.c_str()));
    if (warm)
    {
        // The cache that made the pipelines once, saved and loaded again where the driver gives
        // more than its header (the device's own cache is used when it does not).
        VKPipelineCache filled(bench->device);
        CreateFirstUsePipelines(*bench, filled.GetCache());
        // The order matters: the file must be written before loaded is constructed, or there would
        // be nothing to read.
        filled.SaveIfChanged();
        VKPipelineCache loaded(bench->device);
        // Data no larger than the standard header holds no pipelines, and timing with it would
        // measure a cold cache under the warm name.
        const bool fromFile = loaded.GetLastSize() > sizeof(VkPipelineCacheHeaderVersionOne);
        // Only a raw handle is taken, so filled and loaded must both live until the loop ends.
        const uint64_t cache = fromFile ? loaded.GetCache() : filled.GetCache();
        state.SetLabel(fromFile ? "cache from file" : "cache in memory (the driver saves only its header)");
        for (auto _ : state)
            CreateFirstUsePipelines(*bench, cache);
    }
    else
    {
        for (auto _ : state)
        {
            // A new cache in every iteration keeps one round from warming the next. Constructing
            // and destroying it is timed too.
            VKPipelineCache cache(bench->device);
            CreateFirstUsePipelines(*bench, cache.GetCache());
        }
    }
    // Items are pipelines, 16 per iteration.
    state.SetItemsProcessed(state.iterations() * kFirstUseKeys);
    // The file goes first, since a folder can only be removed once it is empty. When no file was
    // written, this call just fails and its result is ignored.
    std::remove((folder + "/vulkan_pso_cache.bin").c_str());
    std::remove(folder.c_str());
}

void BM_VulkanFirstUsePipelinesWarmCache(benchmark::State& state)
{
    FirstUsePipelines(state, true);
}
BENCHMARK(BM_VulkanFirstUsePipelinesWarmCache)->Unit(benchmark::kMillisecond);

void BM_VulkanFirstUsePipelinesColdCache(benchmark::State& state)
{
    FirstUsePipelines(state, false);
}
BENCHMARK(BM_VulkanFirstUsePipelinesColdCache)->Unit(benchmark::kMillisecond);
}

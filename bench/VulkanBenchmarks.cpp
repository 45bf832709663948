// Vulkan device benchmarks: pooled sub-allocation against one vkAllocateMemory per request (on
// lavapipe), render-state cache hits against a locked standard map, SMOL-V decoding against memcpy.
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKMemory.h"
#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/Utilities/Hash32.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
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
    const int32_t type = FindMemoryType(&memory, ~0u, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    VKMemoryAllocator* allocator = makeAllocator();
    std::vector<VKMemoryBlock> blocks(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            blocks[i] = allocator->Allocate(context->device, &memory, 256 + (i % 4) * 256, uint32_t(type), 256);
        for (int i = 0; i < kBatch; ++i)
            allocator->Free(context->device, &blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_VulkanPooledSubAllocation(benchmark::State& state)
{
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
        descriptions[i].renderTarget[0].srcBlend = uint8_t(i);
        descriptions[i].renderTarget[0].writeMask = 15;
    }
    return descriptions;
}

void BM_VulkanStateCacheHits(benchmark::State& state)
{
    static VKStateCaches caches;
    const std::vector<GfxBlendState> descriptions = MakeBlendDescriptions(64);
    for (const GfxBlendState& desc : descriptions)
        caches.CreateBlendState(desc);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(caches.CreateBlendState(descriptions[i++ & 63]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VulkanStateCacheHits)->ThreadRange(1, 4);

void BM_StdUnorderedMapWithMutexHits(benchmark::State& state)
{
    static std::unordered_map<GfxBlendState, int, BlendKeyHash, BlendKeyEqual> map;
    static std::mutex mutex;
    const std::vector<GfxBlendState> descriptions = MakeBlendDescriptions(64);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (int d = 0; d < 64; ++d)
            map.emplace(descriptions[d], d);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(map.find(descriptions[i++ & 63])->second);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdUnorderedMapWithMutexHits)->ThreadRange(1, 4);
}

// SMOL-V decoding of the test shaders in MB/s of SPIR-V produced, against copying as many bytes.
namespace
{
struct EncodedShaders
{
    std::vector<dynamic_array<uint8_t>> streams;
    size_t decodedBytes = 0;
    EncodedShaders()
    {
        for (const VKTestShader& shader : kVKTestShaders)
        {
            streams.emplace_back(kMemTempAlloc);
            SmolvEncode(shader.words, shader.wordCount * 4, streams.back(), 0);
            decodedBytes += shader.wordCount * 4;
        }
    }
};

void BM_SmolvDecode(benchmark::State& state)
{
    static EncodedShaders shaders;
    std::vector<uint8_t> output(1 << 16);
    for (auto _ : state)
        for (const dynamic_array<uint8_t>& stream : shaders.streams)
            benchmark::DoNotOptimize(SmolvDecode(stream.data(), stream.size(), output.data(), output.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(shaders.decodedBytes));
}
BENCHMARK(BM_SmolvDecode);

void BM_SmolvMemcpyBaseline(benchmark::State& state)
{
    static EncodedShaders shaders;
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

// Upload-ring allocations per second on one and four threads against a mutex-guarded bump
// allocator over the same chunk size. The ring runs over a host-memory stand-in driver, so only
// the allocator's own cost is measured; retired chunks are reusable at once, as when the GPU
// keeps up.
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// A request of 200 bytes takes 256 after rounding to the alignment, so one chunk holds 16384 of
// them.
constexpr uint32_t kChunkSize = 4 * 1024 * 1024;
constexpr uint32_t kAlignment = 256;
constexpr uint32_t kRequest = 200;

// Just enough of a driver for buffers in host memory.
struct HostMemoryDriver
{
    // Reports a single memory type that is both host visible and coherent, on one 4 GiB heap, so a
    // search for mappable memory can only find index 0.
    static void VKAPI_PTR MemoryProperties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out)
    {
        *out = VkPhysicalDeviceMemoryProperties{};
        out->memoryTypeCount = 1;
        out->memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
        out->memoryHeapCount = 1;
        out->memoryHeaps[0] = {uint64_t(1) << 32, 0};
    }
    // The handle is the buffer's size itself. Requirements reads the size back from it, and
    // DestroyBuffer has nothing to release. Buffers of equal size therefore share a handle value,
    // so handles can't serve as identities here.
    static VkResult VKAPI_PTR CreateBuffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*, VkBuffer* out)
    {
        *out = U64ToHandle<VkBuffer>(info->size);
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyBuffer(VkDevice, VkBuffer, const VkAllocationCallbacks*) {}
    // Size from the handle, alignment 256, and type bits 1, which allow only memory type 0.
    static void VKAPI_PTR Requirements(VkDevice, VkBuffer buffer, VkMemoryRequirements* out)
    {
        *out = {HandleToU64(buffer), 256, 1};
    }
    // The heap pointer becomes the memory handle. FreeMemory and MapMemory turn it back into a
    // pointer, going through uintptr_t so that the casts also hold where pointers are narrower
    // than 64 bits.
    static VkResult VKAPI_PTR AllocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*, VkDeviceMemory* out)
    {
        *out = U64ToHandle<VkDeviceMemory>(reinterpret_cast<uintptr_t>(std::calloc(1, info->allocationSize)));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR FreeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*)
    {
        std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(HandleToU64(memory))));
    }
    static VkResult VKAPI_PTR MapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize, VkMemoryMapFlags, void** out)
    {
        *out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(HandleToU64(memory))) + offset;
        return VK_SUCCESS;
    }
    static void VKAPI_PTR UnmapMemory(VkDevice, VkDeviceMemory) {}
    static VkResult VKAPI_PTR BindBufferMemory(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; }

    // Writes into the global function table, so it must run before the buffer manager or the ring
    // makes a driver call. Only the entries set here are replaced.
    HostMemoryDriver()
    {
        vk.vkGetPhysicalDeviceMemoryProperties = MemoryProperties;
        vk.vkCreateBuffer = CreateBuffer;
        vk.vkDestroyBuffer = DestroyBuffer;
        vk.vkGetBufferMemoryRequirements = Requirements;
        vk.vkAllocateMemory = AllocateMemory;
        vk.vkFreeMemory = FreeMemory;
        vk.vkMapMemory = MapMemory;
        vk.vkUnmapMemory = UnmapMemory;
        vk.vkBindBufferMemory = BindBufferMemory;
        // Matches the value 1 that BM_UploadRingAllocate passes to Allocate, so chunks retired
        // under it already count as completed.
        VKFence::SetCompletedValueForTests(1);
    }
};

// Statics are built in the order written, on the first call, and other threads wait until that is
// done. The driver has to come first so that its entries are in place for the manager and the
// ring; destruction runs in reverse.
VKUploadRing& SharedRing()
{
    static HostMemoryDriver driver;
    static VKBufferManager manager(nullptr, nullptr);
    static VKUploadRing ring(&manager, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kChunkSize, false, kAlignment, VKUploadRing::kVertexRing, nullptr);
    return ring;
}

// The plain alternative: every allocation takes the lock; a full chunk starts over.
class MutexBumpAllocator
{
public:
    MutexBumpAllocator() : m_Memory(static_cast<uint8_t*>(std::calloc(1, kChunkSize))), m_Offset(0) {}
    void* Allocate(uint32_t size)
    {
        // Rounds up to the next multiple, which works because kAlignment is a power of two: (200 +
        // 255) & ~255 = 256.
        const uint32_t aligned = (size + kAlignment - 1) & ~(kAlignment - 1);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // After 16384 requests the offset is 4194304, so the next one would pass the end and
        // starts at 0 again, overwriting the oldest data without waiting.
        if (m_Offset + aligned > kChunkSize)
            m_Offset = 0;
        void* result = m_Memory + m_Offset;
        m_Offset += aligned;
        return result;
    }

private:
    std::mutex m_Mutex;
    uint8_t* m_Memory;
    uint32_t m_Offset;
};

// One allocator for all threads, so that they compete for the same lock.
MutexBumpAllocator& SharedBump()
{
    static MutexBumpAllocator allocator;
    return allocator;
}
}

static void BM_UploadRingAllocate(benchmark::State& state)
{
    VKUploadRing& ring = SharedRing();
    for (auto _ : state)
    {
        const UploadAllocation allocation = ring.Allocate(kRequest, 1);
        benchmark::DoNotOptimize(allocation.mapped);
    }
    state.SetItemsProcessed(state.iterations());
}
// Rates use wall-clock time, because CPU time would leave out threads sleeping on a lock.
BENCHMARK(BM_UploadRingAllocate)->Threads(1)->Threads(4)->UseRealTime();

static void BM_UploadRingAllocate_MutexBump(benchmark::State& state)
{
    MutexBumpAllocator& allocator = SharedBump();
    for (auto _ : state)
        benchmark::DoNotOptimize(allocator.Allocate(kRequest));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UploadRingAllocate_MutexBump)->Threads(1)->Threads(4)->UseRealTime();

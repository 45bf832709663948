// The fence pool and the completed fence value.
#include "Runtime/GfxDevice/vulkan/VKFence.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/Logging/LogOutput.h"

#include <atomic>

static const char* const kFenceSource = "Runtime/GfxDevice/vulkan/VKFence.cpp";

namespace
{
// An 8-byte-aligned wrapper: clang's i386 target aligns a bare 8-byte integer to 4 and then treats
// its atomic as possibly locking, while an aligned 8-byte struct is one cmpxchg8b-wide value for
// both compilers.
struct alignas(8) FenceCounter
{
    uint64_t value;
};

struct FencePool
{
    dynamic_array<VkFence> freeFences{kMemGfxDevice};
    dynamic_array<VkFence> inFlight{kMemGfxDevice};
    uint64_t poolSize = 0;
    // Read by other threads (resource release, buffer reuse): one 64-bit atomic, never torn.
    std::atomic<FenceCounter> completed{FenceCounter{0}};
    // A lost device fails every wait; the first failure is reported, the rest would only flood.
    std::atomic<bool> failureReported{false};
};
FencePool s_Pool;
}
#if defined(__i386__)
static_assert(alignof(std::atomic<FenceCounter>) == 8, "the completed fence value is read as one 8-byte value");
#endif
static_assert(std::atomic<FenceCounter>::is_always_lock_free, "the completed fence value needs a lock-free 64-bit atomic");

// A compare-exchange loop: the aligned struct has no fetch_add of its own.
static void AddCompleted(uint64_t count)
{
    FenceCounter seen = s_Pool.completed.load(std::memory_order_relaxed);
    while (!s_Pool.completed.compare_exchange_weak(seen, FenceCounter{seen.value + count}, std::memory_order_acq_rel,
                                                   std::memory_order_relaxed))
    {
    }
}

static void ReportFenceFailureOnce(VkResult result, int line)
{
    if (!s_Pool.failureReported.exchange(true))
        CheckVulkanResult(result, kFenceSource, line);
}

uint64_t VKFence::Initialize(VkDevice device, uint32_t count)
{
    s_Pool.poolSize = count;
    s_Pool.completed.store(FenceCounter{0});
    s_Pool.failureReported.store(false);
    s_Pool.freeFences.clear();
    s_Pool.inFlight.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        VkFenceCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        VkFence fence = VK_NULL_HANDLE;
        vk.vkCreateFence(device, &info, nullptr, &fence);
        s_Pool.freeFences.push_back(fence);
    }
    return s_Pool.completed.load().value + 1;
}

void VKFence::Update(VkDevice device)
{
    dynamic_array<VkFence>& inFlight = s_Pool.inFlight;
    size_t finished = 0;
    if (!inFlight.empty() && inFlight.size() >= s_Pool.poolSize)
    {
        const VkResult result = vk.vkWaitForFences(device, 1, &inFlight[0], VK_TRUE, UINT64_MAX);
        if (result != VK_SUCCESS)
            ReportFenceFailureOnce(result, __LINE__);
        finished = 1;
    }
    for (; finished < inFlight.size(); ++finished)
    {
        const VkResult result = vk.vkWaitForFences(device, 1, &inFlight[finished], VK_TRUE, 0);
        if (result == VK_TIMEOUT)
            break;
        // Anything but a timeout counts as finished: a lost device must not block forever.
        if (result != VK_SUCCESS)
            ReportFenceFailureOnce(result, __LINE__);
    }
    if (finished == 0)
        return;
    for (size_t i = 0; i < finished; ++i)
        s_Pool.freeFences.push_back(inFlight[i]);
    for (size_t i = finished; i < inFlight.size(); ++i)
        inFlight[i - finished] = inFlight[i];
    inFlight.resize_uninitialized(inFlight.size() - finished);
    AddCompleted(finished);
}

VkFence VKFence::AcquireForSubmit(VkDevice device, uint64_t* fenceValue)
{
    dynamic_array<VkFence>& freeFences = s_Pool.freeFences;
    if (freeFences.empty())
        return VK_NULL_HANDLE;
    const VkFence fence = freeFences[0];
    freeFences[0] = freeFences.back();
    freeFences.pop_back();
    vk.vkResetFences(device, 1, &fence);
    s_Pool.inFlight.push_back(fence);
    ++*fenceValue;
    return fence;
}

uint64_t VKFence::GetCompletedValue()
{
    return s_Pool.completed.load(std::memory_order_acquire).value;
}

void VKFence::Shutdown(VkDevice device)
{
    if (!s_Pool.inFlight.empty())
        vk.vkWaitForFences(device, static_cast<uint32_t>(s_Pool.inFlight.size()), s_Pool.inFlight.data(), VK_TRUE, UINT64_MAX);
    AddCompleted(s_Pool.poolSize);
    for (VkFence fence : s_Pool.inFlight)
        vk.vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : s_Pool.freeFences)
        vk.vkDestroyFence(device, fence, nullptr);
    s_Pool.inFlight.clear_dealloc();
    s_Pool.freeFences.clear_dealloc();
    s_Pool.poolSize = 0;
}

uint32_t VKFence::GetPoolSize()
{
    return static_cast<uint32_t>(s_Pool.poolSize);
}

uint32_t VKFence::GetInFlightCount()
{
    return static_cast<uint32_t>(s_Pool.inFlight.size());
}

void VKFence::SetCompletedValueForTests(uint64_t value)
{
    s_Pool.completed.store(FenceCounter{value});
}

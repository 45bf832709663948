// The fence pool that measures GPU progress: one fence per queue submission, polled oldest first;
// the completed fence value counts the submissions the GPU has finished.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

class VKFence
{
public:
    // Creates count fences; returns the first fence value (1).
    static uint64_t Initialize(VkDevice device, uint32_t count);
    // Retires finished submissions in submission order; blocks on the oldest when every fence is
    // in flight, so afterwards a free fence exists.
    static void Update(VkDevice device);
    // A reset fence for the next submission, which is numbered by the caller's fence value (then
    // incremented).
    static VkFence AcquireForSubmit(VkDevice device, uint64_t* fenceValue);
    // Readable from any thread: a submission numbered v has finished when this is at least v.
    static uint64_t GetCompletedValue();
    // Waits for everything in flight and destroys every fence; the completed value is kept.
    static void Shutdown(VkDevice device);

    static uint32_t GetPoolSize();
    static uint32_t GetInFlightCount();
    // Test support: the completed value set directly (release ordering tests).
    static void SetCompletedValueForTests(uint64_t value);
};

// The device's constant-buffer operations over a real constant ring on the fake driver: updates
// by name and size (undeclared ones skipped), job storage that is final, and list replacement.
#include "Runtime/GfxDevice/vulkan/VKDeviceConstantBuffers.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// The ring holds a pointer to the manager and the state one to the ring, so the members are
// declared in that order: each is built after what it points to and destroyed before it.
class VulkanDeviceConstantBuffers : public UploadRingTest
{
protected:
    VulkanDeviceConstantBuffers()
    {
        // Each entry is name, size and binding: name 7 becomes record 0 and name 8 record 1.
        const ConstantBufferLayout layout[] = {{7, 64, 0}, {8, 32, 1}};
        state.SetupConstantBuffers(1, layout, 2, 512);
    }

    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1024 * 1024, false, 256,
        VKUploadRing::kConstantRing, nullptr};
    VKConstantBufferState state{&ring, 256};
};
}

TEST_F(VulkanDeviceConstantBuffers, UpdatesFindTheBufferByNameAndSizeAndSkipTheRest)
{
    const std::vector<uint8_t> data(64, 0x5a);
    VKUpdateConstantBuffer(state, 1, 7, 64, data.data(), 64);
    ASSERT_NE(nullptr, state.GetRecord(0).data);
    EXPECT_EQ(0, std::memcmp(state.GetRecord(0).data, data.data(), 64));

    // Another size, an unknown name and null data leave everything as it is.
    const std::vector<uint8_t> other(64, 0x11);
    // Name 7 exists with 64 bytes only, so asking for 32 finds nothing.
    VKUpdateConstantBuffer(state, 1, 7, 32, other.data(), 32);
    VKUpdateConstantBuffer(state, 1, 99, 64, other.data(), 64);
    VKUpdateConstantBuffer(state, 1, 7, 64, nullptr, 64);
    EXPECT_EQ(0, std::memcmp(state.GetRecord(0).data, data.data(), 64));
}

TEST_F(VulkanDeviceConstantBuffers, JobsGetTheFinalStorageOrNull)
{
    // The list runs in the opposite order to the layout, so pointers[0] has to match record 1 and
    // pointers[1] record 0. A result given by position in the list would fail here.
    const ConstantBufferName list[] = {{8, 32}, {7, 64}, {9, 16}};
    // The third pointer starts non-null to show that a missing buffer gets null written, not its
    // slot left alone.
    void* pointers[3] = {nullptr, nullptr, reinterpret_cast<void*>(uintptr_t(1))};
    VKMapConstantBuffersForJobs(state, 2, pointers, list, 3);
    EXPECT_EQ(state.GetRecord(1).data, pointers[0]);
    EXPECT_EQ(state.GetRecord(0).data, pointers[1]);
    EXPECT_NE(nullptr, pointers[0]);
    EXPECT_EQ(nullptr, pointers[2]);
    // A null pointer array has to return before the loop writes to it.
    VKMapConstantBuffersForJobs(state, 2, nullptr, list, 3);
}

TEST_F(VulkanDeviceConstantBuffers, AReplacedBufferTakesOverTheBinding)
{
    const ConstantBufferName replaced[] = {{8, 32}};
    const ConstantBufferName replacing[] = {{10, 48}};
    VKReplaceConstantBufferList(state, 3, replaced, replacing, 1);
    const int index = state.FindConstantBuffer(10, 48);
    ASSERT_GE(index, 0);
    // The binding 1 was given to name 8 in the fixture's layout and now belongs to name 10.
    EXPECT_EQ(1, state.GetRecord(index).bindingWord);
    VKReplaceConstantBufferList(state, 3, nullptr, replacing, 1);
}

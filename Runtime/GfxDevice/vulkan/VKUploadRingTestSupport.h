// Test support for code over upload rings: a fake driver whose buffers get memory of their own
// size, the GPU's progress at 0, and the capability fields a ring reads, restored afterwards.
#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

class UploadRingTest : public ::testing::Test
{
protected:
    UploadRingTest() : m_SavedCaps(GetGraphicsCaps().vulkanCaps), m_SavedCompleted(VKFence::GetCompletedValue())
    {
        driver.requirementsFollowBufferSize = true;
        driver.bufferRequirements.size = 0;
        limits.nonCoherentAtomSize = 64;
        GetGraphicsCaps().vulkanCaps.vulkanLimits = &limits;
        GetGraphicsCaps().vulkanCaps.hasHostCachedMemory = false;
        VKFence::SetCompletedValueForTests(0);
    }
    ~UploadRingTest() override
    {
        GetGraphicsCaps().vulkanCaps = m_SavedCaps;
        VKFence::SetCompletedValueForTests(m_SavedCompleted);
    }

    FakeVulkanDriver driver;
    VkPhysicalDeviceLimits limits = {};

private:
    GraphicsCapsVulkan m_SavedCaps;
    uint64_t m_SavedCompleted;
};

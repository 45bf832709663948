// Vulkan result names and the failure report of checked calls.
#include "Runtime/GfxDevice/vulkan/VKError.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

// Checks the name table and the report text against literal expectations. The first test runs
// VkResultToString over a table of values; the second sends one success and three failures through
// CheckVulkanResult and compares everything printed as a single string.
TEST(VulkanError, ResultNamesWithUnknownForEveryOtherValue)
{
    struct Case
    {
        int32_t value;
        const char* name;
    };
    // Both ends of the contiguous core codes are paired with the first value outside them: 5 with
    // 6, and -11 with -12.
    const Case cases[] = {
        {0, "VK_SUCCESS"}, {5, "VK_INCOMPLETE"}, {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
        {-4, "VK_ERROR_DEVICE_LOST"}, {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"}, {-12, "Unknown error"},
        {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"}, {1000001003, "VK_SUBOPTIMAL_KHR"},
        {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"}, {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
        {-1000012000, "VK_ERROR_INVALID_SHADER_NV"}, {-1000069000, "Unknown error"}, {6, "Unknown error"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, VkResultToString(static_cast<VkResult>(c.value))) << c.value;
}

TEST(VulkanError, CheckedCallPrintsNameSignedCodeFileAndLineOnlyOnFailure)
{
    LogTestCapture capture;
    EXPECT_TRUE(CheckVulkanResult(VK_SUCCESS, "Runtime/GfxDevice/vulkan/VKContext.cpp", 10));
    // Text accumulates in the capture, so this has to be checked before the first failing call
    // prints.
    EXPECT_EQ("", capture.AllPrinted());
    EXPECT_FALSE(CheckVulkanResult(VK_ERROR_OUT_OF_DATE_KHR, "Runtime/GfxDevice/vulkan/VKSwapChain.cpp", 77));
    // A positive code: Vulkan counts it as a success, yet the check reports it and returns false.
    EXPECT_FALSE(CheckVulkanResult(VK_SUBOPTIMAL_KHR, "a.cpp", 1));
    EXPECT_FALSE(CheckVulkanResult(static_cast<VkResult>(-12), "b.cpp", 2));
    EXPECT_EQ("Vulkan error VK_ERROR_OUT_OF_DATE_KHR (-1000001004) file: Runtime/GfxDevice/vulkan/VKSwapChain.cpp, line: 77\n"
              "Vulkan error VK_SUBOPTIMAL_KHR (1000001003) file: a.cpp, line: 1\n"
              "Vulkan error Unknown error (-12) file: b.cpp, line: 2\n",
        capture.AllPrinted());
}

// The debug-report callback: labels, the dropped codes, and creation on an instance.
#include "Runtime/GfxDevice/vulkan/VKDebugReport.h"

#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

// Exercises the debug report callback in three ways: called directly with hand-made flags and
// codes, created where the driver lacks the extension, and triggered by the real validation layer
// through a deliberately invalid call. The direct calls compare the whole captured text, so an
// extra line fails as well as a missing one. The last test runs only when validation is requested
// and its layer is installed.
TEST(VulkanDebugReport, LabelsAndDroppedCodes)
{
    struct Case
    {
        VkDebugReportFlagsEXT flags;
        int32_t code;
        const char* expected;
    };
    // Error is 0x8 and warning 0x2, so 0xA carries both: it prints as ERROR with code 7 but is
    // dropped with code 53, where the warning bit is enough. Code 51 with 0x8 alone is printed.
    const Case cases[] = {
        {0xA, 7, "VULKAN DEBUG: ERROR:  [Layer, 7]: text\n"},
        {0x2, 7, "VULKAN DEBUG: WARNING:  [Layer, 7]: text\n"},
        {0x4, 7, "VULKAN DEBUG: PERFORMANCE WARNING:  [Layer, 7]: text\n"},
        {0x1, 7, "VULKAN DEBUG: INFO:  [Layer, 7]: text\n"},
        {0x10, 7, "VULKAN DEBUG: DEBUG:  [Layer, 7]: text\n"},
        {0x0, 7, "VULKAN DEBUG:  [Layer, 7]: text\n"},
        {0x8, 2, ""}, {0x8, 6, ""}, {0x8, 11, ""}, {0x8, 15, ""}, {0x8, 16, ""}, {0x8, 2341, ""},
        {0x2, 51, ""}, {0xA, 53, ""},
        {0x8, 51, "VULKAN DEBUG: ERROR:  [Layer, 51]: text\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        EXPECT_EQ(VK_FALSE, DebugReportCallback(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, c.code, "Layer", "text", nullptr));
        EXPECT_EQ(c.expected, capture.AllPrinted()) << c.flags << " " << c.code;
    }
}

TEST(VulkanDebugReport, CreationNeedsTheExtensionAndHandleZeroDestroysNothing)
{
    FakeVulkanDriver driver;
    LogTestCapture capture;
    // The fake driver knows no report entry points.
    EXPECT_EQ(0u, CreateDebugReportCallback(FakeVulkanDriver::FakeHandle<VkInstance>(0x10)));
    EXPECT_EQ("vkCreateDebugReportCallbackEXT not available!", capture.AllPrinted());
    // Handle 0 returns before any entry point is looked up.
    DestroyDebugReportCallback(FakeVulkanDriver::FakeHandle<VkInstance>(0x10), 0);
}

TEST(VulkanLavapipe, DebugReportCallbackPrintsTheLayersErrors)
{
    // No harness: this test provokes an error on purpose and checks its line.
    PrepareVulkanDriverEnvironment();
    if (!ValidationLayerRequested())
        GTEST_SKIP() << "runs under the validation layer only";
    if (!LoadVulkanLibrary() || !LavapipeTestHarness::LayerInstalled())
        GTEST_SKIP() << "the loader finds no validation layer here";
    // Must precede initialization, because the extensions of an instance are fixed when it is
    // created.
    AddRequestedInstanceExtension("VK_EXT_debug_report");
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    const uint64_t callback = CreateDebugReportCallback(context->instance);
    ASSERT_NE(0u, callback);
    LogTestCapture capture;
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // A buffer size of zero breaks a Vulkan rule, which is the error the layer should report.
    info.size = 0;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    vk.vkCreateBuffer(context->device, &info, nullptr, &buffer);
    // The callback returns VK_FALSE, so the invalid call still goes on to the driver and may
    // produce a buffer to release.
    if (buffer != VK_NULL_HANDLE)
        vk.vkDestroyBuffer(context->device, buffer, nullptr);
    DestroyDebugReportCallback(context->instance, callback);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("VULKAN DEBUG: ERROR:  [Validation, "));
    DestroyVulkanContext();
}

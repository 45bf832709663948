// The Vulkan loader: the two load stages, reloading, unloading and the failures; without the
// loader library a player listing Vulkan first starts on OpenGL.
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/GLTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct LibraryNameOverride
{
    explicit LibraryNameOverride(const char* name)
    {
        UnloadVulkanLibrary();
        SetVulkanLibraryNameForTests(name);
    }
    ~LibraryNameOverride()
    {
        UnloadVulkanLibrary();
        SetVulkanLibraryNameForTests(nullptr);
    }
};

int CountResolvedEntries()
{
    int count = 0;
    for (int i = 0; i < kVulkanFunctionCount; ++i)
        if (GetVulkanFunctionEntry(i) != nullptr)
            ++count;
    return count;
}
}

TEST(VulkanLoader, TableHoldsTheBootstrapThenTheInstanceGroupInOrder)
{
    EXPECT_EQ(159, kVulkanFunctionCount);
    EXPECT_STREQ("vkGetInstanceProcAddr", GetVulkanFunctionName(0));
    EXPECT_STREQ("vkGetPhysicalDeviceProperties", GetVulkanFunctionName(6));
    EXPECT_STREQ("vkGetDeviceProcAddr", GetVulkanFunctionName(7));
    EXPECT_STREQ("vkGetPhysicalDeviceWaylandPresentationSupportKHR", GetVulkanFunctionName(158));
    EXPECT_EQ(nullptr, GetVulkanFunctionName(159));
}

TEST(VulkanLoader, BootstrapThenInstanceStageResolveTheirGroups)
{
    PrepareVulkanDriverEnvironment();
    UnloadVulkanLibrary();
    ASSERT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(kVulkanBootstrapFunctionCount, CountResolvedEntries());
    EXPECT_NE(nullptr, vk.vkCreateInstance);
    EXPECT_EQ(nullptr, vk.vkCreateDevice);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    VkInstance instance = nullptr;
    if (vk.vkCreateInstance(&info, nullptr, &instance) != VK_SUCCESS)
        GTEST_SKIP() << "no Vulkan driver answers on this machine";
    LoadVulkanInstanceFunctions(instance);
    // Core 1.0 entry points always resolve; some extension ones may not.
    EXPECT_NE(nullptr, vk.vkCreateDevice);
    EXPECT_NE(nullptr, vk.vkCmdDraw);
    EXPECT_NE(nullptr, vk.vkQueueSubmit);
    EXPECT_GT(CountResolvedEntries(), 140);

    // A second load changes nothing, the instance group included.
    const PFN_vkCreateDevice createDevice = vk.vkCreateDevice;
    EXPECT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(createDevice, vk.vkCreateDevice);
    vk.vkDestroyInstance(instance, nullptr);

    UnloadVulkanLibrary();
    EXPECT_EQ(0, CountResolvedEntries());
    EXPECT_FALSE(IsVulkanLibraryLoaded());
}

TEST(VulkanLoader, MissingLibraryFailsSilently)
{
    LibraryNameOverride library("libkavri-no-such-vulkan.so.1");
    LogTestCapture capture;
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    EXPECT_EQ("", capture.AllPrinted());
}

TEST(VulkanLoader, LibraryWithoutTheBootstrapEntriesIsClosedAgainAndRetried)
{
    // zlib is on every machine that builds us and exports no Vulkan entry point.
    LibraryNameOverride library("libz.so.1");
    LogTestCapture capture;
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_EQ("Failed to load bootstrap Vulkan functions.", capture.AllPrinted());
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    EXPECT_EQ(0, CountResolvedEntries());
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_EQ("Failed to load bootstrap Vulkan functions.Failed to load bootstrap Vulkan functions.", capture.AllPrinted());
}

// Vulkan listed before OpenGL core, and no loader library on the machine: the Vulkan renderer
// cannot be made, says nothing about it (a machine without Vulkan is not an error), and the
// player gets the OpenGL core device of the next entry, or of the fallback when Vulkan is alone.
TEST(VulkanLoader, WithoutTheLoaderAPlayerListingVulkanStartsOnOpenGLWithoutAVulkanMessage)
{
    GLTestContext gl;
    ASSERT_TRUE(gl.HasWindow()) << "no window from the window system";
    const std::unique_ptr<GraphicsCaps> savedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
    const int32_t savedMode = GetGfxThreadingMode();
    const std::vector<int32_t> lists[] = {{kGfxRendererVulkan, kGfxRendererOpenGLCore}, {kGfxRendererVulkan}};
    for (const std::vector<int32_t>& list : lists)
    {
        SCOPED_TRACE(list.size());
        BuildSettings build(kMemDefault);
        for (int32_t renderer : list)
            build.m_GraphicsAPIs.push_back(renderer);
        SetManagerByIndex(kManagerBuildSettings, &build);
        LibraryNameOverride library("libkavri-no-such-vulkan.so.1");
        LogTestCapture capture;
        ResetGfxDeviceRequests();
        GetGfxDeviceRequests().requestedThreadingMode = kGfxThreadingModeDirect;
        GfxDevice* device = InitializeGfxDevice();
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
        EXPECT_FALSE(IsVulkanLibraryLoaded());
        const std::string printed = capture.AllPrinted();
        EXPECT_EQ(std::string::npos, printed.find("Vulkan")) << printed;
        EXPECT_EQ(std::string::npos, printed.find("vulkan")) << printed;
        DestroyGfxDevice();
        SetManagerByIndex(kManagerBuildSettings, nullptr);
    }
    SetGfxThreadingMode(savedMode);
    GetGraphicsCaps() = *savedCaps;
}

// The process-wide Vulkan context: detection, the instance with its layers and extensions, the
// physical device, the logical device and its one queue; the requested-extension lists; the
// context utilities (enabled-extension test, teardown).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

struct VKContext
{
    VkInstance instance;
    VkPhysicalDevice physicalDevice;
    VkDevice device;
    VkQueue graphicsQueue;
    // The same queue as graphicsQueue: one queue submits and presents.
    VkQueue presentQueue;
    // 0xFFFFFFFF when no family has graphics.
    uint32_t queueFamilyIndex;
    dynamic_array<const char*> enabledLayers;
    dynamic_array<const char*> enabledInstanceExtensions;
    dynamic_array<const char*> enabledDeviceExtensions;
};

inline constexpr uint32_t kVulkanNoQueueFamily = 0xFFFFFFFFu;

VKContext& GetVKContext();
// The features passed to vkCreateDevice (those the device reports, minus the ones never used).
const VkPhysicalDeviceFeatures& GetVulkanEnabledFeatures();

// 2 when Vulkan is usable (an instance with at least one physical device), else 0; prints
// "Vulkan detection: %d\n". The loader library stays loaded.
int DetectVulkan();
// The whole context for the Vulkan device; null when the library cannot be loaded, the instance
// cannot be created, no physical device or graphics queue family exists or vkCreateDevice fails
// (everything created on the way is destroyed again, so the caller may fall back).
VKContext* InitializeVulkanContext();
VkInstance CreateVulkanInstance();
// Chooses the physical device (preferred when it is one of the enumerated ones), creates the
// logical device and fetches the queue; false, with nothing left created, on any failure.
bool CreateVulkanDevice(VkInstance instance, VkPhysicalDevice preferred);

// The requested-extension lists: names copied (each at most once) until the context is built.
typedef dynamic_array<const char*> VulkanExtensionNameList;
void AddRequestedInstanceExtension(const char* name);
void AddRequestedDeviceExtension(const char* name);
const VulkanExtensionNameList& GetRequestedInstanceExtensions();
const VulkanExtensionNameList& GetRequestedDeviceExtensions();
// The names available and requested, each once, pointing into the requested list's strings;
// prints the "[Vulkan init] extensions: " lines.
void SelectExtensions(const VkExtensionProperties* available, uint32_t availableCount,
    const VulkanExtensionNameList& requested, dynamic_array<const char*>& enabled);

// Bits of VulkanFormatUsageBits: present in the linear or the optimal tiling features.
enum VulkanFormatUsage : uint32_t
{
    kVulkanFormatUsageSample = 2,
    kVulkanFormatUsageLoadStore = 4,
    kVulkanFormatUsageBlend = 8,
    kVulkanFormatUsageRender = 16,
};
uint32_t VulkanFormatUsageBits(VkPhysicalDevice physicalDevice, VkFormat format);

bool IsDeviceExtensionEnabled(const VKContext& context, const char* name);
// Destroys the logical device and the instance and nulls both handles.
void DestroyVulkanContext();

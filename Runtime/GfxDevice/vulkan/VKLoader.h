// The Vulkan function table: every Vulkan entry point the device calls, one process-wide pointer
// each, resolved at run time from the system's loader library (nothing links against Vulkan).
#pragma once

// Two macro lists drive the whole table: they expand into the struct's members here and into the
// name array in the loader source, so one index means the same function in both. An entry is null
// until its stage has run: LoadVulkanLibrary for the bootstrap group, then, with an instance made
// through that group, LoadVulkanInstanceFunctions for the rest. Unloading makes them all null
// again, so pointers copied out of the table must not be used after it. This define has to stand
// before the include: it keeps the header's types and PFN_ typedefs but drops the prototypes, so
// calls must go through the table.
#define VK_NO_PROTOTYPES 1
#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <type_traits>

// The window-system entry points take native X11 and Wayland handles; their own headers would pull
// the window systems into every Vulkan source, so the table types them with opaque handles.
typedef VkResult(VKAPI_PTR* VulkanCreateXlibSurfaceFunction)(VkInstance instance, const void* createInfo,
    const VkAllocationCallbacks* allocator, VkSurfaceKHR* surface);
// X11 declares the display as Display* and a VisualID as unsigned long, so void* and unsigned long
// keep the argument layout of the real entry point. The compiler no longer checks that the pointer
// really is an X display; the caller answers for that.
typedef VkBool32(VKAPI_PTR* VulkanXlibPresentationSupportFunction)(VkPhysicalDevice physicalDevice,
    uint32_t queueFamilyIndex, void* display, unsigned long visualID);
// Has the same signature as the Xlib creation type, because both create infos are opaque here.
// Passing the Xlib structure to the Wayland entry would therefore compile; the caller must supply
// a VkWaylandSurfaceCreateInfoKHR with its matching sType.
typedef VkResult(VKAPI_PTR* VulkanCreateWaylandSurfaceFunction)(VkInstance instance, const void* createInfo,
    const VkAllocationCallbacks* allocator, VkSurfaceKHR* surface);
// The display is a wl_display*. Unlike the Xlib query there is no visual argument, so the two
// support checks are not interchangeable.
typedef VkBool32(VKAPI_PTR* VulkanWaylandPresentationSupportFunction)(VkPhysicalDevice physicalDevice,
    uint32_t queueFamilyIndex, void* display);

// Resolved from the library with dlsym, in this order: enough to create an instance and count
// physical devices (detection).
#define VULKAN_BOOTSTRAP_FUNCTIONS(X) \
    X(vkGetInstanceProcAddr, PFN_vkGetInstanceProcAddr) \
    X(vkCreateInstance, PFN_vkCreateInstance) \
    X(vkDestroyInstance, PFN_vkDestroyInstance) \
    X(vkEnumerateInstanceExtensionProperties, PFN_vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties, PFN_vkEnumerateInstanceLayerProperties) \
    X(vkEnumeratePhysicalDevices, PFN_vkEnumeratePhysicalDevices) \
    X(vkGetPhysicalDeviceProperties, PFN_vkGetPhysicalDeviceProperties)

// Resolved through vkGetInstanceProcAddr once the device's instance exists, in this order: Vulkan
// 1.0 core, then surface, swap chain, display, display swap chain, Xlib and Wayland surfaces.
#define VULKAN_INSTANCE_FUNCTIONS(X) \
    X(vkGetDeviceProcAddr, PFN_vkGetDeviceProcAddr) \
    X(vkGetPhysicalDeviceFeatures, PFN_vkGetPhysicalDeviceFeatures) \
    X(vkGetPhysicalDeviceFormatProperties, PFN_vkGetPhysicalDeviceFormatProperties) \
    X(vkGetPhysicalDeviceImageFormatProperties, PFN_vkGetPhysicalDeviceImageFormatProperties) \
    X(vkGetPhysicalDeviceQueueFamilyProperties, PFN_vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties, PFN_vkGetPhysicalDeviceMemoryProperties) \
    X(vkCreateDevice, PFN_vkCreateDevice) \
    X(vkDestroyDevice, PFN_vkDestroyDevice) \
    X(vkEnumerateDeviceExtensionProperties, PFN_vkEnumerateDeviceExtensionProperties) \
    X(vkEnumerateDeviceLayerProperties, PFN_vkEnumerateDeviceLayerProperties) \
    X(vkGetDeviceQueue, PFN_vkGetDeviceQueue) \
    X(vkQueueSubmit, PFN_vkQueueSubmit) \
    X(vkQueueWaitIdle, PFN_vkQueueWaitIdle) \
    X(vkDeviceWaitIdle, PFN_vkDeviceWaitIdle) \
    X(vkAllocateMemory, PFN_vkAllocateMemory) \
    X(vkFreeMemory, PFN_vkFreeMemory) \
    X(vkMapMemory, PFN_vkMapMemory) \
    X(vkUnmapMemory, PFN_vkUnmapMemory) \
    X(vkFlushMappedMemoryRanges, PFN_vkFlushMappedMemoryRanges) \
    X(vkInvalidateMappedMemoryRanges, PFN_vkInvalidateMappedMemoryRanges) \
    X(vkGetDeviceMemoryCommitment, PFN_vkGetDeviceMemoryCommitment) \
    X(vkBindBufferMemory, PFN_vkBindBufferMemory) \
    X(vkBindImageMemory, PFN_vkBindImageMemory) \
    X(vkGetBufferMemoryRequirements, PFN_vkGetBufferMemoryRequirements) \
    X(vkGetImageMemoryRequirements, PFN_vkGetImageMemoryRequirements) \
    X(vkGetImageSparseMemoryRequirements, PFN_vkGetImageSparseMemoryRequirements) \
    X(vkGetPhysicalDeviceSparseImageFormatProperties, PFN_vkGetPhysicalDeviceSparseImageFormatProperties) \
    X(vkQueueBindSparse, PFN_vkQueueBindSparse) \
    X(vkCreateFence, PFN_vkCreateFence) \
    X(vkDestroyFence, PFN_vkDestroyFence) \
    X(vkResetFences, PFN_vkResetFences) \
    X(vkGetFenceStatus, PFN_vkGetFenceStatus) \
    X(vkWaitForFences, PFN_vkWaitForFences) \
    X(vkCreateSemaphore, PFN_vkCreateSemaphore) \
    X(vkDestroySemaphore, PFN_vkDestroySemaphore) \
    X(vkCreateEvent, PFN_vkCreateEvent) \
    X(vkDestroyEvent, PFN_vkDestroyEvent) \
    X(vkGetEventStatus, PFN_vkGetEventStatus) \
    X(vkSetEvent, PFN_vkSetEvent) \
    X(vkResetEvent, PFN_vkResetEvent) \
    X(vkCreateQueryPool, PFN_vkCreateQueryPool) \
    X(vkDestroyQueryPool, PFN_vkDestroyQueryPool) \
    X(vkGetQueryPoolResults, PFN_vkGetQueryPoolResults) \
    X(vkCreateBuffer, PFN_vkCreateBuffer) \
    X(vkDestroyBuffer, PFN_vkDestroyBuffer) \
    X(vkCreateBufferView, PFN_vkCreateBufferView) \
    X(vkDestroyBufferView, PFN_vkDestroyBufferView) \
    X(vkCreateImage, PFN_vkCreateImage) \
    X(vkDestroyImage, PFN_vkDestroyImage) \
    X(vkGetImageSubresourceLayout, PFN_vkGetImageSubresourceLayout) \
    X(vkCreateImageView, PFN_vkCreateImageView) \
    X(vkDestroyImageView, PFN_vkDestroyImageView) \
    X(vkCreateShaderModule, PFN_vkCreateShaderModule) \
    X(vkDestroyShaderModule, PFN_vkDestroyShaderModule) \
    X(vkCreatePipelineCache, PFN_vkCreatePipelineCache) \
    X(vkDestroyPipelineCache, PFN_vkDestroyPipelineCache) \
    X(vkGetPipelineCacheData, PFN_vkGetPipelineCacheData) \
    X(vkMergePipelineCaches, PFN_vkMergePipelineCaches) \
    X(vkCreateGraphicsPipelines, PFN_vkCreateGraphicsPipelines) \
    X(vkCreateComputePipelines, PFN_vkCreateComputePipelines) \
    X(vkDestroyPipeline, PFN_vkDestroyPipeline) \
    X(vkCreatePipelineLayout, PFN_vkCreatePipelineLayout) \
    X(vkDestroyPipelineLayout, PFN_vkDestroyPipelineLayout) \
    X(vkCreateSampler, PFN_vkCreateSampler) \
    X(vkDestroySampler, PFN_vkDestroySampler) \
    X(vkCreateDescriptorSetLayout, PFN_vkCreateDescriptorSetLayout) \
    X(vkDestroyDescriptorSetLayout, PFN_vkDestroyDescriptorSetLayout) \
    X(vkCreateDescriptorPool, PFN_vkCreateDescriptorPool) \
    X(vkDestroyDescriptorPool, PFN_vkDestroyDescriptorPool) \
    X(vkResetDescriptorPool, PFN_vkResetDescriptorPool) \
    X(vkAllocateDescriptorSets, PFN_vkAllocateDescriptorSets) \
    X(vkFreeDescriptorSets, PFN_vkFreeDescriptorSets) \
    X(vkUpdateDescriptorSets, PFN_vkUpdateDescriptorSets) \
    X(vkCreateFramebuffer, PFN_vkCreateFramebuffer) \
    X(vkDestroyFramebuffer, PFN_vkDestroyFramebuffer) \
    X(vkCreateRenderPass, PFN_vkCreateRenderPass) \
    X(vkDestroyRenderPass, PFN_vkDestroyRenderPass) \
    X(vkGetRenderAreaGranularity, PFN_vkGetRenderAreaGranularity) \
    X(vkCreateCommandPool, PFN_vkCreateCommandPool) \
    X(vkDestroyCommandPool, PFN_vkDestroyCommandPool) \
    X(vkResetCommandPool, PFN_vkResetCommandPool) \
    X(vkAllocateCommandBuffers, PFN_vkAllocateCommandBuffers) \
    X(vkFreeCommandBuffers, PFN_vkFreeCommandBuffers) \
    X(vkBeginCommandBuffer, PFN_vkBeginCommandBuffer) \
    X(vkEndCommandBuffer, PFN_vkEndCommandBuffer) \
    X(vkResetCommandBuffer, PFN_vkResetCommandBuffer) \
    X(vkCmdBindPipeline, PFN_vkCmdBindPipeline) \
    X(vkCmdSetViewport, PFN_vkCmdSetViewport) \
    X(vkCmdSetScissor, PFN_vkCmdSetScissor) \
    X(vkCmdSetLineWidth, PFN_vkCmdSetLineWidth) \
    X(vkCmdSetDepthBias, PFN_vkCmdSetDepthBias) \
    X(vkCmdSetBlendConstants, PFN_vkCmdSetBlendConstants) \
    X(vkCmdSetDepthBounds, PFN_vkCmdSetDepthBounds) \
    X(vkCmdSetStencilCompareMask, PFN_vkCmdSetStencilCompareMask) \
    X(vkCmdSetStencilWriteMask, PFN_vkCmdSetStencilWriteMask) \
    X(vkCmdSetStencilReference, PFN_vkCmdSetStencilReference) \
    X(vkCmdBindDescriptorSets, PFN_vkCmdBindDescriptorSets) \
    X(vkCmdBindIndexBuffer, PFN_vkCmdBindIndexBuffer) \
    X(vkCmdBindVertexBuffers, PFN_vkCmdBindVertexBuffers) \
    X(vkCmdDraw, PFN_vkCmdDraw) \
    X(vkCmdDrawIndexed, PFN_vkCmdDrawIndexed) \
    X(vkCmdDrawIndirect, PFN_vkCmdDrawIndirect) \
    X(vkCmdDrawIndexedIndirect, PFN_vkCmdDrawIndexedIndirect) \
    X(vkCmdDispatch, PFN_vkCmdDispatch) \
    X(vkCmdDispatchIndirect, PFN_vkCmdDispatchIndirect) \
    X(vkCmdCopyBuffer, PFN_vkCmdCopyBuffer) \
    X(vkCmdCopyImage, PFN_vkCmdCopyImage) \
    X(vkCmdBlitImage, PFN_vkCmdBlitImage) \
    X(vkCmdCopyBufferToImage, PFN_vkCmdCopyBufferToImage) \
    X(vkCmdCopyImageToBuffer, PFN_vkCmdCopyImageToBuffer) \
    X(vkCmdUpdateBuffer, PFN_vkCmdUpdateBuffer) \
    X(vkCmdFillBuffer, PFN_vkCmdFillBuffer) \
    X(vkCmdClearColorImage, PFN_vkCmdClearColorImage) \
    X(vkCmdClearDepthStencilImage, PFN_vkCmdClearDepthStencilImage) \
    X(vkCmdClearAttachments, PFN_vkCmdClearAttachments) \
    X(vkCmdResolveImage, PFN_vkCmdResolveImage) \
    X(vkCmdSetEvent, PFN_vkCmdSetEvent) \
    X(vkCmdResetEvent, PFN_vkCmdResetEvent) \
    X(vkCmdWaitEvents, PFN_vkCmdWaitEvents) \
    X(vkCmdPipelineBarrier, PFN_vkCmdPipelineBarrier) \
    X(vkCmdBeginQuery, PFN_vkCmdBeginQuery) \
    X(vkCmdEndQuery, PFN_vkCmdEndQuery) \
    X(vkCmdResetQueryPool, PFN_vkCmdResetQueryPool) \
    X(vkCmdWriteTimestamp, PFN_vkCmdWriteTimestamp) \
    X(vkCmdCopyQueryPoolResults, PFN_vkCmdCopyQueryPoolResults) \
    X(vkCmdPushConstants, PFN_vkCmdPushConstants) \
    X(vkCmdBeginRenderPass, PFN_vkCmdBeginRenderPass) \
    X(vkCmdNextSubpass, PFN_vkCmdNextSubpass) \
    X(vkCmdEndRenderPass, PFN_vkCmdEndRenderPass) \
    X(vkCmdExecuteCommands, PFN_vkCmdExecuteCommands) \
    X(vkDestroySurfaceKHR, PFN_vkDestroySurfaceKHR) \
    X(vkGetPhysicalDeviceSurfaceSupportKHR, PFN_vkGetPhysicalDeviceSurfaceSupportKHR) \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR, PFN_vkGetPhysicalDeviceSurfaceFormatsKHR) \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR, PFN_vkGetPhysicalDeviceSurfacePresentModesKHR) \
    X(vkCreateSwapchainKHR, PFN_vkCreateSwapchainKHR) \
    X(vkDestroySwapchainKHR, PFN_vkDestroySwapchainKHR) \
    X(vkGetSwapchainImagesKHR, PFN_vkGetSwapchainImagesKHR) \
    X(vkAcquireNextImageKHR, PFN_vkAcquireNextImageKHR) \
    X(vkQueuePresentKHR, PFN_vkQueuePresentKHR) \
    X(vkGetPhysicalDeviceDisplayPropertiesKHR, PFN_vkGetPhysicalDeviceDisplayPropertiesKHR) \
    X(vkGetPhysicalDeviceDisplayPlanePropertiesKHR, PFN_vkGetPhysicalDeviceDisplayPlanePropertiesKHR) \
    X(vkGetDisplayPlaneSupportedDisplaysKHR, PFN_vkGetDisplayPlaneSupportedDisplaysKHR) \
    X(vkGetDisplayModePropertiesKHR, PFN_vkGetDisplayModePropertiesKHR) \
    X(vkCreateDisplayModeKHR, PFN_vkCreateDisplayModeKHR) \
    X(vkGetDisplayPlaneCapabilitiesKHR, PFN_vkGetDisplayPlaneCapabilitiesKHR) \
    X(vkCreateDisplayPlaneSurfaceKHR, PFN_vkCreateDisplayPlaneSurfaceKHR) \
    X(vkCreateSharedSwapchainsKHR, PFN_vkCreateSharedSwapchainsKHR) \
    X(vkCreateXlibSurfaceKHR, VulkanCreateXlibSurfaceFunction) \
    X(vkGetPhysicalDeviceXlibPresentationSupportKHR, VulkanXlibPresentationSupportFunction) \
    X(vkCreateWaylandSurfaceKHR, VulkanCreateWaylandSurfaceFunction) \
    X(vkGetPhysicalDeviceWaylandPresentationSupportKHR, VulkanWaylandPresentationSupportFunction)

// Must hold nothing but the function pointers made from the lists. The loader clears it with
// memset and writes it through an array view, so another member, a virtual function or a
// reordering would shift the slots away from their names. The global object has static storage and
// so starts with null entries, before any load has run.
struct VulkanFunctionTable
{
// Turns a list row into a member: X(vkCmdDraw, PFN_vkCmdDraw) becomes "PFN_vkCmdDraw vkCmdDraw;".
// Calls through the table are thus type-checked, although the loader stores untyped pointers.
#define VULKAN_TABLE_ENTRY(name, type) type name;
    // The bootstrap list has to come first, as it does in the name array. With the two swapped
    // here alone, the address found for vkGetInstanceProcAddr, name 0, would land in the member
    // vkGetDeviceProcAddr, and the size checks would still pass.
    VULKAN_BOOTSTRAP_FUNCTIONS(VULKAN_TABLE_ENTRY)
    VULKAN_INSTANCE_FUNCTIONS(VULKAN_TABLE_ENTRY)
#undef VULKAN_TABLE_ENTRY
};

// Counted by hand from the rows of the bootstrap list, and the border between the stages: indices
// below 7 are looked up with dlsym, the others through vkGetInstanceProcAddr. The static asserts
// compare only the total, so moving a row from one list to the other means changing both counts.
// If a bootstrap row moved and the 7 stayed, index 6 would be an instance function looked up with
// dlsym.
inline constexpr int kVulkanBootstrapFunctionCount = 7;
// Goes up or down by one with each row added to or taken from the instance list. Forgetting it
// stops the build at the loader's static asserts.
inline constexpr int kVulkanInstanceFunctionCount = 152;
// 7 + 152 = 159, so valid indices run from 0 to 158. The loader source checks this total against
// both the name array and the size of the struct.
inline constexpr int kVulkanFunctionCount = kVulkanBootstrapFunctionCount + kVulkanInstanceFunctionCount;

// The process-wide table. Written only while loading (on the thread that detects or creates the
// device, before other threads use Vulkan) and by tests that script a fake driver.
extern VulkanFunctionTable vk;

// Opens "libvulkan.so.1" and resolves the bootstrap group; true at once when already loaded.
bool LoadVulkanLibrary();
// Resolves the instance group for the device's instance (after a successful LoadVulkanLibrary).
void LoadVulkanInstanceFunctions(VkInstance instance);
// Clears every entry and closes the library.
void UnloadVulkanLibrary();
// True from a successful load until the unload, and false after a load that failed at either the
// library or a bootstrap entry. It tells nothing about the instance group, whose entries can still
// be null while this returns true.
bool IsVulkanLibraryLoaded();

// The entry names in table order (kVulkanFunctionCount of them), and an entry by index.
const char* GetVulkanFunctionName(int index);
// Null means either an index outside 0 to 158 or an entry that is not resolved. The pointer has
// lost its real type, so cast it back to the type in its list row before calling it.
PFN_vkVoidFunction GetVulkanFunctionEntry(int index);

// Test seams: the library name opened (null restores "libvulkan.so.1").
void SetVulkanLibraryNameForTests(const char* name);

// Non-dispatchable handles are 64-bit on both builds; these convert without a pointer-size cast.
template <typename Handle>
inline uint64_t HandleToU64(Handle handle)
{
    // On 64-bit targets vulkan_core.h makes these handles pointers to opaque structs; on 32-bit
    // ones they are plain uint64_t. Size alone cannot tell them apart, since a 64-bit pointer also
    // has 8 bytes, hence the pointer test. The choice must be "if constexpr": the branch not taken
    // would not compile, as a pointer does not convert to uint64_t by itself.
    if constexpr (sizeof(Handle) == 8 && !std::is_pointer_v<Handle>)
        return handle;
    else
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}
// The inverse of HandleToU64. The handle type appears only in the return type and cannot be
// deduced, so callers name it, as in U64ToHandle<VkShaderModule>(vertexModule). A value of 0 gives
// VK_NULL_HANDLE, which lets code that stores handles as integers use 0 for "none".
template <typename Handle>
inline Handle U64ToHandle(uint64_t value)
{
    // Integer handles pass through whole. For pointer handles the value goes through uintptr_t,
    // which loses nothing where pointers have 64 bits. Where they have 32 it drops the upper half,
    // which is zero for a value that HandleToU64 made from such a pointer; other values would not
    // survive the round trip.
    if constexpr (sizeof(Handle) == 8 && !std::is_pointer_v<Handle>)
        return value;
    else
        return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

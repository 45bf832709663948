// The capability record filled from the chosen Vulkan physical device: identification, limits,
// memory, format support and sample counts, driver workarounds.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

struct GraphicsCaps;
struct VKContext;

// Runs once, on the thread creating the device, after the context exists. Never fails: what the
// device lacks is recorded as missing.
void FillVulkanGraphicsCaps(GraphicsCaps& caps, const VKContext& context);

// The process-wide copies FillVulkanGraphicsCaps made (zero before it ran).
const VkPhysicalDeviceProperties& GetVulkanPhysicalDeviceProperties();
const VkPhysicalDeviceLimits& GetVulkanPhysicalDeviceLimits();

// Bit n set when n samples are supported (1 to 16).
uint64_t SampleCountMask(VkSampleCountFlags counts);
// The sample count the device makes a render surface of `samples` with: the power of two at or
// above it, raised as the back buffer's count is where the framebuffers lack it (a device with one
// and four samples only serves two with four); never lowered. The rounded count before the caps
// are filled.
uint32_t VulkanSurfaceSampleCount(int32_t samples);
// The vendor table's name, else null.
const char* GetVulkanVendorName(uint32_t vendorID);
// The VkFormat a vertex attribute of an engine vertex format (0..12) with 1..4 components uses.
VkFormat GetVulkanVertexFormat(int32_t vertexFormat, int32_t componentCount);

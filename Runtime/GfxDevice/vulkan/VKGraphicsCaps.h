// The capability record filled from the chosen Vulkan physical device: identification, limits,
// memory, format support and sample counts, driver workarounds.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <cstddef>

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
// The freed C-heap memory the process keeps at the top of each heap while a device of this type
// renders, or 0 to leave the heap as it is. A CPU driver runs the frame inside the process and
// allocates its per-frame bins from the C heap: returned to the system at every frame's end, those
// pages fault in again during the next frame, which costs about as much as the draws themselves.
size_t VulkanDriverHeapPad(VkPhysicalDeviceType type, size_t pointerSize);
// True for a device of this type whose every descriptor-set bind reloads each stage the set's
// layout names: a CPU driver then rebuilds its fragment state (tens of kilobytes) on every draw
// whose vertex block moved. Its programs keep their vertex-only uniform buffers in a set of their
// own, and its draws keep an unchanged buffer at the offset it was bound at.
bool VulkanSeparatesVertexUniforms(VkPhysicalDeviceType type);
// True for a device of this type whose driver does work for every vertex-buffer bind, unchanged or
// not (a CPU driver re-sets its vertex fetch): draws skip binding the streams the command buffer
// already has.
bool VulkanKeepsBoundVertexStreams(VkPhysicalDeviceType type);
// True for a device of this type that, after each command buffer, counts all 64 image slots of
// the vertex, tessellation and geometry stages and walks them on every draw: its primary command
// buffers start by binding one image to those stages (VKGeometryStageImageSet).
bool VulkanBindsGeometryStageImage(VkPhysicalDeviceType type);
// True for a device of this type that allocates every recorded command from the host heap and
// frees them one by one at each pool reset: its command pools take a VKCommandPoolAllocator.
bool VulkanPoolsCommandMemory(VkPhysicalDeviceType type);

// The VkFormat a vertex attribute of an engine vertex format (0..12) with 1..4 components uses.
VkFormat GetVulkanVertexFormat(int32_t vertexFormat, int32_t componentCount);

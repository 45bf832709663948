// Test support for draws on the lavapipe device: a single-level RGBA8 colour target with its
// views, a host-visible buffer to read such a target back and the commands that copy it there,
// a one-subpass setup loading one colour attachment, the pipeline device state over the physical
// device's limits, and the two variant stages (a triangle over the whole target from the vertex
// index, red by its specialization constant) with an empty pipeline layout.
#pragma once

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"

#include <gtest/gtest.h>

#include <cstdint>

// A width x height RGBA8 image usable as a colour attachment and a copy source, with its views
// made when the image was created; null when it was not.
inline VKImage* CreateColorTargetImage(const VKImageCreationContext& creation, VkDevice device, uint32_t width, uint32_t height)
{
    VKImage* image = CreateImage(creation, kVKImageDimension2D, 1, VkExtent3D{width, height, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 1, false, VK_FORMAT_UNDEFINED);
    if (image != nullptr)
    {
        const VkComponentSwizzle id = VK_COMPONENT_SWIZZLE_IDENTITY;
        image->CreateViews(device, id, id, id, id, VK_FORMAT_UNDEFINED);
    }
    return image;
}

// A host-visible copy destination holding width x height RGBA8 texels.
inline VKBufferResource* CreateColorReadBackBuffer(VKBufferManager& manager, uint32_t width, uint32_t height)
{
    return manager.CreateBufferResource(uint64_t(width) * height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
}

// Records the colour target's move to a copy source, its copy into the read-back buffer and the
// barrier that makes the copy visible to the host.
inline void RecordColorTargetReadBack(VKCommandRecorder* recorder, VKImage* image, VKBufferResource* readBack, uint32_t width, uint32_t height)
{
    image->Transition(recorder, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
        VK_PIPELINE_STAGE_TRANSFER_BIT);
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    recorder->CopyImageToBuffer(image->image, image->layout, readBack->GetBuffer(), 1, &region);
    RecordHostReadBarrier(recorder, readBack->GetBuffer());
}

// Pixels of a size x size RGBA8 read-back that are not opaque red in the left half or the top
// half, or not opaque green in the bottom-right quarter.
inline int CountPixelsOffRedLeftAndTopOverGreen(const uint8_t* pixels, uint32_t size)
{
    int wrong = 0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            const bool drawn = x < size / 2 || y < size / 2;
            const uint8_t* p = pixels + (y * size + x) * 4;
            if (p[0] != (drawn ? 255 : 0) || p[1] != (drawn ? 0 : 255) || p[2] != 0 || p[3] != 255)
                ++wrong;
        }
    return wrong;
}

// One subpass writing colour attachment 0, which is the given surface, loaded.
inline void SetUpLoadedColorTarget(RenderPassSetup& setup, RenderSurfaceBase* surface)
{
    setup.subPasses.resize_initialized(1);
    setup.subPasses[0].colorAttachments.push_back(0);
    RenderPassAttachment attachment = {};
    attachment.surface = surface;
    attachment.loadAction = kRenderPassLoad;
    setup.attachments.push_back(attachment);
}

// The device state pipelines are made against: the device, its render passes and the largest
// vertex binding stride the physical device allows.
inline VKPipelineDeviceState LavapipePipelineDeviceState(VkPhysicalDevice physicalDevice, VkDevice device, RenderPassCache* passes)
{
    VkPhysicalDeviceProperties properties = {};
    vk.vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    VKPipelineDeviceState deviceState = {};
    deviceState.device = device;
    deviceState.renderPasses = passes;
    deviceState.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;
    return deviceState;
}

// The variant vertex and fragment stages with the fragment stage's red constant set, over an
// empty pipeline layout, as a pipeline program. Holds pointers into itself: build it in place and
// keep it where it is, and destroy its layout and modules once the pipelines are gone.
struct RedVariantProgram
{
    uint64_t vertexModule = 0;
    uint64_t fragmentModule = 0;
    VkSpecializationMapEntry redEntry = {0, 0, sizeof(VkBool32)};
    VkBool32 red = VK_TRUE;
    VkSpecializationInfo specialization = {};
    VkPipelineShaderStageCreateInfo stages[2] = {};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VKPipelineProgram program = {};

    RedVariantProgram() = default;
    RedVariantProgram(const RedVariantProgram&) = delete;
    RedVariantProgram& operator=(const RedVariantProgram&) = delete;

    // Run under ASSERT_NO_FATAL_FAILURE.
    void Build(VkDevice device, const VKTestShader* vertexCode, const VKTestShader* fragmentCode)
    {
        vertexModule = CreateShaderModule(device, vertexCode->words, vertexCode->wordCount * 4);
        fragmentModule = CreateShaderModule(device, fragmentCode->words, fragmentCode->wordCount * 4);
        ASSERT_TRUE(vertexModule != 0 && fragmentModule != 0);
        specialization = {1, &redEntry, sizeof(red), &red};
        for (VkPipelineShaderStageCreateInfo& stage : stages)
        {
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.pName = "main";
        }
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = U64ToHandle<VkShaderModule>(vertexModule);
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = U64ToHandle<VkShaderModule>(fragmentModule);
        stages[1].pSpecializationInfo = &specialization;
        VkPipelineLayoutCreateInfo layoutInfo = {};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        ASSERT_EQ(VK_SUCCESS, vk.vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout));
        program.stages[0] = &stages[0];
        program.stages[1] = &stages[1];
        program.pipelineLayout = pipelineLayout;
        program.supported = true;
    }

    void Destroy(VkDevice device)
    {
        vk.vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        vk.vkDestroyShaderModule(device, U64ToHandle<VkShaderModule>(vertexModule), nullptr);
        vk.vkDestroyShaderModule(device, U64ToHandle<VkShaderModule>(fragmentModule), nullptr);
    }
};

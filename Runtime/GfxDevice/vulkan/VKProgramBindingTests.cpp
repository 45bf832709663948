// A Vulkan program joined to the draw: its draw-side description (refused for programs that
// cannot draw), the compute binding layout read from the descriptor state, and on lavapipe the
// whole path from SMOL-V blobs through the pipeline map and a managed texture to pixels.
#include "Runtime/GfxDevice/vulkan/VKProgramBinding.h"

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKTextureTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Takes programs from creation to a draw and reads the result back at each stop. On the fake
// driver, a program built from shader blobs is described by BindDrawProgram and handed to a
// VKDrawState, whose key, layouts and constant buffers are then inspected. Descriptor bindings get
// their own tests, once through the texture manager and once as a compute layout. The last test
// renders on lavapipe and compares pixels byte by byte. Wherever a program is made, the order is
// creation scope, program, BindDrawProgram, SetupProgram, and the test itself deletes the program.
const VkDevice kFakeDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
}

// Each case goes through the same creation path, and just the injected driver failure differs.
// BindDrawProgram and GetProgramPipelineInputs have to give the same answer, so a program refused
// by one is not accepted by the other.
TEST(VulkanProgramBinding, OnlyProgramsThatCanDrawGetADrawDescription)
{
    const struct
    {
        const char* what;
        VkResult layoutResult;
        // Counts shader modules from 1 in creation order, with 0 for no failure: the value 2 hits
        // the fragment module because the vertex module is made first.
        int failModuleAt;
        bool bound;
    } cases[] = {
        {"supported", VK_SUCCESS, 0, true},
        {"refused pipeline layout", VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, false},
        {"failed fragment module", VK_SUCCESS, 2, false},
    };
    for (const auto& c : cases)
    {
        FakeVulkanDriver driver;
        FakeProgramDriver programs(driver);
        programs.createPipelineLayoutResult = c.layoutResult;
        programs.failModuleAt = c.failModuleAt;
        DescriptorSetLayoutCache cache(kFakeDevice);
        ProgramCreationScope scope(kFakeDevice, &cache, FullProgramDeviceCaps());
        GpuProgramCreationData data;
        // Declares the texture at set 0, binding 1, which is the slot whose declared type is
        // checked below.
        data.parameters.AddTextureParam("_MainTex", BindingWord(0, 1, 2), 0, 0, 2, nullptr);
        LogTestCapture capture;
        GpuProgramVK* program = static_cast<GpuProgramVK*>(
            CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Sampled_frag_plain"}}), data, kMemGfxDevice));
        // A failed layout or module still yields a program object. The failure shows up in whether
        // the program can draw, not as a null pointer from the factory.
        ASSERT_NE(nullptr, program) << c.what;

        VKBoundProgram bound;
        EXPECT_EQ(c.bound, BindDrawProgram(*program, bound)) << c.what;
        VKPipelineProgram inputs;
        EXPECT_EQ(c.bound, GetProgramPipelineInputs(*program, inputs)) << c.what;
        if (c.bound)
        {
            EXPECT_EQ(program, bound.draw.program);
            // Bit 0 stands for the vertex stage and bit 1 for the fragment stage, the two stages
            // in the blob, so 0x1 | 0x2 = 0x3.
            EXPECT_EQ(0x3u, bound.draw.stageMask);
            EXPECT_EQ(1u, bound.draw.setLayoutCount);
            // The description carries the set layout as a 64-bit integer, so the provider's handle
            // is converted before the comparison.
            EXPECT_EQ(HandleToU64(program->layout.providers[0]->GetLayout()), bound.draw.sets[0].layout);
            ASSERT_NE(nullptr, bound.draw.sets[0].declaredTypes);
            EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER), bound.draw.sets[0].declaredTypes[1]);
            EXPECT_EQ(program->layout.pipelineLayout, bound.draw.pipelineLayout);
            // Made current, the draw state takes the program's layouts.
            VKDrawState state(nullptr, 256, false);
            // With no parameter record and no stream there is nothing to evaluate, so the mask 0x5
            // must arrive in the key unchanged.
            state.SetupProgram(0x5, &bound.draw, nullptr, nullptr, 0);
            EXPECT_EQ(program, state.GetKey().program);
            EXPECT_EQ(0x5u, state.GetKey().variantMask);
            EXPECT_EQ(program->layout.pipelineLayout, state.GetDescriptors().GetPipelineLayout());
            EXPECT_TRUE(state.HasStage(2));
        }
        else
        {
            // A refused program leaves the description without a program pointer, so a caller that
            // overlooks the false result finds null here and not a half-filled description.
            EXPECT_EQ(nullptr, bound.draw.program) << c.what;
            EXPECT_FALSE(inputs.supported) << c.what;
        }
        // Deleted inside the iteration, while the layout cache and the fake driver it was created
        // with still exist.
        KAVRI_DELETE(program, kMemGfxDevice);
    }
}

namespace
{
// Counts how often a texture block is handed over and ignores its contents. An empty block counts
// too, because the parameter code passes on a texture count of zero like any other.
struct CountingBindings : ProgramResourceBindings
{
    int textureBlocks = 0;
    void BindBuffer(int32_t, uint32_t) override {}
    void SetTextures(uint32_t, const SamplerTextureBinding*) override { ++textureBlocks; }
    void SetSamplers(uint32_t, const uint32_t*) override {}
};

// Member order matters here: the ring is constructed with the address of the manager, so the
// manager has to be declared first, and it is destroyed after the ring.
class VulkanBoundProgramParameters : public UploadRingTest
{
protected:
    VKBufferManager manager{FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100), kFakeDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1024 * 1024, false, 256,
        VKUploadRing::kConstantRing, nullptr};
    FakeProgramDriver programs{driver};
    DescriptorSetLayoutCache cache{kFakeDevice};
};
}

// Made current through its draw description, a program's value stream lands in the draw state's
// constant buffers and its expression picks the key's variant.
TEST_F(VulkanBoundProgramParameters, SetupProgramWritesTheValuesAndSelectsTheVariant)
{
    ProgramCreationScope scope(kFakeDevice, &cache, FullProgramDeviceCaps());
    GpuProgramCreationData data;
    GpuProgramParameters& p = data.parameters;
    const std::string isOne = ExpressionParameterName("_Mode == 1.0");
    // This is the program's one expression, at index 0, so a true result gives the mask 0x1 and a
    // false one 0x0.
    p.AddVectorParam(isOne.c_str(), ExpressionWord(0, 2), 0, 0, 1, -1, -1, nullptr);
    p.GetConstantBuffers().emplace_back();
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("Globals");
    p.GetConstantBuffers()[0].size = 16;
    p.GetConstantBuffers()[0].bindIndex = BindingWord(0, 0, 2);
    // One float at byte offset 0 of constant buffer 0. The expression reads its _Mode from that
    // buffer, and the check below reads the same first four bytes.
    p.AddVectorParam("_Mode", 0, 0, kShaderValueFloat, 1, 0, -1, nullptr);
    p.MakeReady();
    GpuProgramVK* program = static_cast<GpuProgramVK*>(
        CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Material_frag_plain"}}), data, kMemGfxDevice));
    ASSERT_TRUE(program->IsSupported());
    // The stream stores indices into the parameter record's arrays, so the record that prepares
    // the values must also be the one given to SetupProgram.
    const GpuProgramParameters& description = *data.reflectedParameters;

    VKBoundProgram bound;
    ASSERT_TRUE(BindDrawProgram(*program, bound));
    VKDrawState drawState(&ring, 256, false);
    CountingBindings bindings;
    // SetupProgram receives just bound.draw, so the draw state, the bindings, the fence value and
    // later the stream size must already be in the surrounding record when it is called.
    bound.drawState = &drawState;
    bound.bindings = &bindings;
    bound.fenceValue = 1;
    const struct
    {
        float mode;
        // A mode of 1.0 satisfies _Mode == 1.0 and sets bit 0; 2.0 does not, and leaves the mask
        // empty.
        uint64_t mask;
    } cases[] = {{1.0f, 0x1}, {2.0f, 0x0}};
    for (const auto& c : cases)
    {
        PropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(PropertyNameToID("_Mode"), c.mode);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        description.PrepareValues(&sheet, nullptr, stream);
        // The size has to be renewed after each PrepareValues, because the parameter code takes
        // the end of the stream from it.
        bound.streamSize = stream.size();
        // The mask 0x80 passed in belongs to neither expected result. A mode of 1.0 must give 0x1
        // and not 0x81, which shows that the evaluated mask replaces the one passed in.
        drawState.SetupProgram(0x80, &bound.draw, &description, stream.data(), 1);
        EXPECT_EQ(c.mask, drawState.GetKey().variantMask) << c.mode;
        float written = 0;
        // The pointer is fetched again in each round, since a new setup may place the buffer's
        // data elsewhere in the ring.
        ASSERT_NE(nullptr, drawState.GetConstantBuffers().GetRecord(0).data);
        std::memcpy(&written, drawState.GetConstantBuffers().GetRecord(0).data, sizeof(written));
        EXPECT_EQ(c.mode, written);
    }
    // One call for each of the two modes, although the program has no textures.
    EXPECT_EQ(2, bindings.textureBlocks) << "the texture block is handed on every time";
    KAVRI_DELETE(program, kMemGfxDevice);
}

namespace
{
using VulkanDrawResourceBindings = TextureManagerTest;
}

// The stream's blocks through the texture manager: unknown texture and buffer ids bind nothing, a
// registered buffer becomes a storage buffer, a sampler code its cached sampler (a manager
// without stand-in images, so an unknown texture id binds nothing).
TEST_F(VulkanDrawResourceBindings, BlocksBindWhatTheManagerKnows)
{
    VKDrawState drawState(nullptr, 256, false);
    VKDrawResourceBindings bindings(drawState, *manager, &recorder);
    EXPECT_EQ(nullptr, FindManagedTexture(nullptr, 5, kVKImageDimension2D).image);
    EXPECT_EQ(nullptr, FindManagedTexture(manager.get(), 5, kVKImageDimension2D).image) << "no record";
    // Creates the record for id 6 but uploads nothing, which separates a known id without an image
    // from the unknown id 5.
    manager->GetOrCreateTexture(6);
    EXPECT_EQ(nullptr, FindManagedTexture(manager.get(), 6, kVKImageDimension2D).image) << "a record without an image";

    // Both kinds of unusable id go in together, aimed at bindings 1 and 2 of set 0. Binding either
    // one would set a bit in that set's mask.
    const SamplerTextureBinding textures[] = {{MakeBindingWord(0, 1, 2), 0, 0, 5}, {MakeBindingWord(0, 2, 2), 0, 0, 6}};
    bindings.SetTextures(2, textures);
    // Id 77 is not registered yet. The same call is repeated after the registration, so the
    // registration is what makes the difference.
    bindings.BindBuffer(int32_t(MakeBindingWord(1, 0, 2)), 77);
    EXPECT_EQ(0u, drawState.GetDescriptors().GetSet(0).validMask);
    EXPECT_EQ(0u, drawState.GetDescriptors().GetSet(1).validMask);

    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kVKBufferRaw;
    // Without a device the buffer does not register itself.
    std::unique_ptr<VKBuffer> buffer(new VKBuffer(nullptr, buffers.get(), desc, nullptr, &recorder, nullptr, recorder.GetFenceValue()));
    ASSERT_NE(nullptr, buffer->GetResource());
    manager->RegisterBuffer(77, buffer.get());
    bindings.BindBuffer(int32_t(MakeBindingWord(1, 0, 2)), 77);
    const VKDescriptorSetState& set1 = drawState.GetDescriptors().GetSet(1);
    // Binding 0 of set 1 gives bit 0, hence 0x1.
    EXPECT_EQ(0x1u, set1.validMask);
    EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER), set1.bindings[0].kind);
    EXPECT_EQ(uint32_t(VK_ACCESS_SHADER_READ_BIT), buffer->GetAccessMask()) << "made ready for the shaders' reads";
    // The manager was given a raw pointer, so the id is taken out before the buffer behind it is
    // destroyed.
    manager->UnregisterBuffer(77);
    buffer.reset();

    // Samplers come as pairs of binding word and code, so these two words count as one. The code
    // is 0x2 | 0x4 = 0x6.
    const uint32_t samplers[] = {MakeBindingWord(2, 3, 2), 0x2 | (1 << 2)};
    bindings.SetSamplers(1, samplers);
    const VKDescriptorSetState& set2 = drawState.GetDescriptors().GetSet(2);
    // Binding 3 gives 1 << 3 = 0x8.
    EXPECT_EQ(0x8u, set2.validMask);
    EXPECT_EQ(int32_t(VK_DESCRIPTOR_TYPE_SAMPLER), set2.bindings[3].kind);
    // Asking the manager for the same code has to return the very sampler that was bound, which
    // shows that the binding went through the manager's cache.
    EXPECT_EQ(manager->GetSamplerByCode(0x2 | (1 << 2))->sampler, HandleToU64(set2.bindings[3].payload.image.sampler));
}

// Three descriptors in sets 0 and 2 leave set 1 as a gap, so the test also shows that sets keep
// their own index and are not packed together.
TEST(VulkanProgramBinding, ComputeLayoutIsWhatTheDescriptorStateHolds)
{
    VKDescriptorState descriptors;
    DescriptorPayload payload;
    std::memset(&payload, 0, sizeof(payload));
    // One payload serves all three descriptors, the storage image included, because the layout is
    // checked for masks and kinds and not for what is bound.
    payload.buffer.range = 16;
    descriptors.SetDescriptor(MakeBindingWord(0, 2, 0), VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, payload);
    descriptors.SetDescriptor(MakeBindingWord(2, 5, 0), VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, payload);
    // Binding 0 is set after binding 5, so the layout must not depend on the order of the calls.
    descriptors.SetDescriptor(MakeBindingWord(2, 0, 0), VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, payload);

    const ComputeBindingLayout layout = ComputeBindingLayoutOf(descriptors);
    // Sets 0 and 2 are in use: 0x1 | 0x4 = 0x5.
    EXPECT_EQ(0x5u, layout.usedSetMask);
    EXPECT_EQ(0x4u, layout.validMasks[0]);
    EXPECT_EQ(0x0u, layout.validMasks[1]);
    // Bindings 0 and 5 of set 2 give 0x1 | 0x20 = 0x21.
    EXPECT_EQ(0x21u, layout.validMasks[2]);
    EXPECT_EQ(uint8_t(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER), layout.kinds[0][2]);
    EXPECT_EQ(uint8_t(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC), layout.kinds[2][5]);
    EXPECT_EQ(uint8_t(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE), layout.kinds[2][0]);
    // Zero is also the value of VK_DESCRIPTOR_TYPE_SAMPLER, so a kind of zero does not prove a
    // binding empty; validMasks tells the two apart.
    EXPECT_EQ(0u, layout.kinds[0][0]) << "unbound bindings stay zero";
}

namespace
{
using VulkanLavapipeProgramDraw = LavapipeTextureTest;

// Must be a multiple of kTexels: 64 / 4 gives cells of 16 whole pixels, and the pixel check
// divides by that size.
constexpr uint32_t kTarget = 64;
constexpr uint32_t kTexels = 4;

// Red depends on x alone, green on y alone, and blue falls by 12 per texel in row order, so
// swapped axes or shifted rows change the bytes. Texel (1, 2) is 60, 130, 200 - 12 * 9 = 92, 255.
// With 4x4 texels the values stay between 20 and 255 and fit a byte.
uint8_t TexelByte(uint32_t x, uint32_t y, uint32_t channel)
{
    const uint32_t values[4] = {40 * x + 20, 50 * y + 30, 200 - 12 * (x + kTexels * y), 255};
    return uint8_t(values[channel]);
}

// Describes one cleared RGBA8 color attachment in one subpass. The key is zeroed first so that
// fields not named here have a defined value, while the resolve entries are set to kNone
// explicitly.
RenderPassKey ColorPassKey()
{
    RenderPassKey key;
    std::memset(&key, 0, sizeof(key));
    key.attachmentCount = 1;
    key.attachments[0].format = uint8_t(VK_FORMAT_R8G8B8A8_UNORM);
    key.attachments[0].operations = VK_ATTACHMENT_LOAD_OP_CLEAR;
    key.subpassCount = 1;
    key.subpasses[0].colorCount = 1;
    std::memset(key.subpasses[0].resolves, RenderPassKey::kNone, sizeof(key.subpasses[0].resolves));
    return key;
}
}

// A program made by the factory from the SMOL-V forms of the test shaders, its pipeline from the
// program's own map, a 4x4 texture uploaded through the texture manager and bound through the
// parameter stream's texture block: every pixel of the 64x64 target is its 16x16 cell's texel.
TEST_F(VulkanLavapipeProgramDraw, AFactoryProgramSamplesAManagedTextureIntoTheTarget)
{
    const VkDevice device = vulkan->device;
    std::unique_ptr<GraphicsCaps> caps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*caps, *vulkan);
    DescriptorSetLayoutCache layouts(device);
    // The capabilities come from the device in use, unlike the fixed full set the fake-driver
    // tests pass.
    ProgramCreationScope scope(device, &layouts, ProgramDeviceCapsFrom(*caps, GetVulkanPhysicalDeviceLimits()));
    GpuProgramCreationData data;
    data.parameters.AddTextureParam("_MainTex", BindingWord(0, 1, 2), 0, 0, 2, nullptr);
    GpuProgramVK* program = static_cast<GpuProgramVK*>(
        CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Variant_vert_plain"}, {1, "Sampled_frag_plain"}}), data, kMemGfxDevice));
    ASSERT_TRUE(program->IsSupported());

    // The texture, point-sampled and clamped.
    constexpr TextureID kTextureId = 51;
    std::vector<uint8_t> texels(kTexels * kTexels * 4);
    for (uint32_t y = 0; y < kTexels; ++y)
        for (uint32_t x = 0; x < kTexels; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                texels[(y * kTexels + x) * 4 + c] = TexelByte(x, y, c);
    VKTexture* texture = manager->GetOrCreateTexture(kTextureId);
    ASSERT_NE(nullptr, texture);
    // The upload is recorded ahead of the render pass, as Vulkan does not allow copies into an
    // image inside one.
    ASSERT_TRUE(texture->UploadTexture(recorder, VKTextureSourceData{texels.data(), uint32_t(texels.size()), 1}, kVKImageDimension2D,
        {kTexels, kTexels, 1}, 4, 0, 1));
    SamplerSettings point = DefaultSamplerSettings();
    // Exact byte comparison depends on point sampling: linear filtering would blend neighbouring
    // texels towards the edges of the 16-pixel cells.
    point.filterMode = 0;
    point.wrapU = point.wrapV = point.wrapW = 1;
    texture->SetTextureParams(point);

    const VkComponentSwizzle id = VK_COMPONENT_SWIZZLE_IDENTITY;
    // The format has to match the one in ColorPassKey, or the framebuffer would not fit the render
    // pass. The transfer-source usage is there for the copy that reads the pixels back.
    VKImage* color = CreateImage(manager->GetImageCreationContext(), kVKImageDimension2D, 1, VkExtent3D{kTarget, kTarget, 1},
        VK_FORMAT_R8G8B8A8_UNORM, 1, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, 1, false, VK_FORMAT_UNDEFINED);
    ASSERT_NE(nullptr, color);
    color->CreateViews(device, id, id, id, id, VK_FORMAT_UNDEFINED);
    const RenderPassKey passKey = ColorPassKey();
    RenderPassCache passes(device);
    const VkRenderPass renderPass = passes.GetRenderPass(passKey);
    ASSERT_NE(VK_NULL_HANDLE, renderPass);
    const VkImageView view = U64ToHandle<VkImageView>(color->mainView);
    VkFramebufferCreateInfo framebufferInfo = {};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = 1;
    framebufferInfo.pAttachments = &view;
    framebufferInfo.width = framebufferInfo.height = kTarget;
    framebufferInfo.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    ASSERT_EQ(VK_SUCCESS, vk.vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer));

    // The pipeline comes from the program's map, once per key.
    VkPhysicalDeviceProperties properties = {};
    vk.vkGetPhysicalDeviceProperties(vulkan->physicalDevice, &properties);
    VKPipelineDeviceState deviceState = {};
    deviceState.device = device;
    // The pipeline looks up its render pass in the same cache, with the same pass key, as the
    // framebuffer, which keeps the two compatible.
    deviceState.renderPasses = &passes;
    deviceState.maxVertexInputBindingStride = properties.limits.maxVertexInputBindingStride;
    VKPipelineKey key;
    std::memset(&key, 0, sizeof(key));
    key.program = program;
    key.renderPass = passKey;
    key.forcedCullMode = 0;
    // Capturing starts before the pipeline is made, so a message from pipeline creation, binding
    // or drawing fails the empty-log check at the end.
    LogTestCapture capture;
    const VkPipeline pipeline = GetProgramPipeline(*program, key, deviceState);
    ASSERT_NE(VK_NULL_HANDLE, pipeline);
    // The same key must return the same handle, and the map must still hold one entry afterwards.
    EXPECT_EQ(pipeline, GetProgramPipeline(*program, key, deviceState));
    EXPECT_EQ(1u, program->pipelines.GetEntryCount());

    // The program made current, its texture bound from the stream's texture block (an unknown id
    // binds nothing).
    VKBoundProgram bound;
    ASSERT_TRUE(BindDrawProgram(*program, bound));
    VKDrawState drawState(nullptr, uint32_t(properties.limits.minUniformBufferOffsetAlignment), false);
    drawState.SetupProgram(0, &bound.draw, nullptr, nullptr, 0);
    VKDrawResourceBindings bindings(drawState, *manager, recorder);
    const SamplerTextureBinding block[] = {{uint32_t(BindingWord(0, 1, 2)), 0, 0, int32_t(kTextureId)},
        {uint32_t(BindingWord(0, 3, 2)), 0, 0, 999}};
    bindings.SetTextures(2, block);
    // Binding 1 got texture 51 and sets 1 << 1 = 0x2. Binding 3 named the unknown id 999, so 0x8
    // stays clear.
    EXPECT_EQ(0x2u, drawState.GetDescriptors().GetSet(0).validMask);

    // Recorded before the render pass begins, because a barrier inside a render pass may not
    // change an image's layout.
    color->Transition(recorder, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Clears to zero, alpha included. Every expected texel has alpha 255, so a pixel the draw
    // missed is reported as wrong.
    VkClearValue clear = {};
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = renderPass;
    begin.framebuffer = framebuffer;
    begin.renderArea.extent = {kTarget, kTarget};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    recorder->BeginRenderPass(&begin, VK_SUBPASS_CONTENTS_INLINE);
    const VkCommandBuffer commands = recorder->GetCommandBuffer();
    vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    const VkViewport viewport = {0, 0, float(kTarget), float(kTarget), 0.0f, 1.0f};
    const VkRect2D scissor = {{0, 0}, {kTarget, kTarget}};
    vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    vk.vkCmdSetScissor(commands, 0, 1, &scissor);
    vk.vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    // Writes and binds the descriptor sets using the program's own layout providers. It has to
    // come before the draw, which uses the sets bound at that moment.
    drawState.GetDescriptors().Flush(commands, program->layout.providers);
    // No vertex buffer is bound, so the three vertices do not come from one. Their single triangle
    // has to cover the whole target, as every pixel is checked.
    vk.vkCmdDraw(commands, 3, 1, 0, 0);
    recorder->EndRenderPass(0, 0);
    uint64_t size = 0;
    // The copy out of the target follows EndRenderPass, since image copies are not allowed inside
    // a render pass.
    VKBufferResource* readBack = ReadBackChain(color, size);
    ASSERT_NE(nullptr, readBack);
    const std::vector<uint8_t> pixels = SubmitAndRead(readBack, size);
    ASSERT_EQ(size_t(kTarget * kTarget * 4), pixels.size());

    int wrong = 0;
    for (uint32_t y = 0; y < kTarget; ++y)
        for (uint32_t x = 0; x < kTarget; ++x)
            for (uint32_t c = 0; c < 4; ++c)
            {
                // Pixel (20, 40) falls in cell (20 / 16, 40 / 16) = (1, 2) and must show 60, 130,
                // 92, 255.
                const uint8_t expected = TexelByte(x / (kTarget / kTexels), y / (kTarget / kTexels), c);
                // Every mismatch is counted, but the first eight alone are printed, so a
                // completely wrong image does not flood the log.
                if (pixels[(y * kTarget + x) * 4 + c] != expected && wrong++ < 8)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(pixels[(y * kTarget + x) * 4 + c])
                                  << " instead of " << int(expected);
            }
    EXPECT_EQ(0, wrong);
    EXPECT_EQ("", capture.AllPrinted());

    // Destroyed after the pixels have been read, when the submitted commands no longer use the
    // framebuffer.
    vk.vkDestroyFramebuffer(device, framebuffer, nullptr);
    color->Release();
    KAVRI_DELETE(program, kMemGfxDevice);
}

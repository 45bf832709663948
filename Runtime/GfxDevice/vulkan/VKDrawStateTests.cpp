// The current draw state: viewport and scissor against flipped targets, the fixed-function setters'
// effect on the pipeline key (and so on the pipeline chosen), program set-up with its descriptor
// layouts, variant mask and built-in matrix locations, and stage queries.
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Drives one draw state over a fake Vulkan driver and checks what it derives. The tests call the
// setters, then read back the device rects, flags, pipeline key, descriptors and matrix locations.
// One test feeds the key to a pipeline map and counts creations, to show that key changes really
// choose other pipelines. Keys are compared byte by byte, and the creation counter is shared
// static state, so the test that uses it resets it first.
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Member order matters: the ring takes the manager's address and the state takes the ring's, so
// each is built after what it points to and destroyed before it.
class VulkanDrawState : public UploadRingTest
{
protected:
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1024 * 1024, false, 256,
        VKUploadRing::kConstantRing, nullptr};
    VKDrawState state{&ring, 256, true};
};

bool SameKey(const VKPipelineKey& a, const VKPipelineKey& b)
{
    // Comparing raw bytes covers every field without listing them, but it counts padding too, so a
    // reset key has to come out the same each time.
    return std::memcmp(&a, &b, sizeof(VKPipelineKey)) == 0;
}

void ExpectRect(const VKViewportState& rect, int32_t x, int32_t y, int32_t width, int32_t height)
{
    EXPECT_EQ(x, rect.x);
    EXPECT_EQ(y, rect.y);
    EXPECT_EQ(width, rect.width);
    EXPECT_EQ(height, rect.height);
}

// The driver entry is a plain function pointer and cannot carry a context, hence the static
// counter.
int s_Creations = 0;
VkResult VKAPI_PTR CountCreations(VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*,
    const VkAllocationCallbacks*, VkPipeline* pipelines)
{
    // Each creation returns a new handle, 0x60001, then 0x60002 and so on, so equal handles mean
    // that a pipeline was reused.
    pipelines[0] = U64ToHandle<VkPipeline>(0x60000 + uint64_t(++s_Creations));
    return VK_SUCCESS;
}

uint64_t ApplyMask(void* context, const GpuProgramParameters*, const void* valueStream, uint64_t seed)
{
    // The context counts the calls and the value stream is read as one 64-bit mask, which shows
    // that SetupProgram passes both through.
    ++*static_cast<int*>(context);
    return seed | *static_cast<const uint64_t*>(valueStream);
}
}

TEST_F(VulkanDrawState, ScissorFollowsTheViewportOnlyWhileDisabled)
{
    // No scissor has been set yet, so it takes the viewport's rect.
    state.SetViewport({0, 0, 64, 32});
    ExpectRect(state.GetDeviceScissor(), 0, 0, 64, 32);
    state.SetScissorRect({4, 4, 8, 8});
    EXPECT_EQ(kDrawStateScissorEnabled, state.GetFlags() & kDrawStateScissorEnabled);
    // The new viewport must leave the enabled scissor at its own rect.
    state.SetViewport({0, 0, 32, 32});
    ExpectRect(state.GetDeviceScissor(), 4, 4, 8, 8);
    state.DisableScissor();
    EXPECT_EQ(0, state.GetFlags() & kDrawStateScissorEnabled);
    // The scissor takes the current 32 by 32 viewport, not the 64 by 32 one from the start.
    ExpectRect(state.GetDeviceScissor(), 0, 0, 32, 32);

    // A flipped target of height 64 measures rows from the other edge.
    RenderPassKey pass;
    std::memset(&pass, 0, sizeof(pass));
    pass.attachmentCount = 1;
    // The low flag bits are set beforehand, so that the check for a cleared subpass below proves
    // something.
    state.GetPipelineState().key.flags = 3;
    state.SetViewport({0, 0, 64, 16});
    state.SetScissorRect({0, 8, 16, 8});
    // Both rects were set against an unflipped target; this call alone has to move them.
    state.ReapplyViewportAndScissor({true, 64}, pass);
    // The viewport is 16 high at y 0, so it moves to 64 - 0 - 16 = 48.
    ExpectRect(state.GetDeviceViewport(), 0, 48, 64, 16);
    // The scissor gives 64 - 8 - 8 = 48 as well, from a different y and height.
    ExpectRect(state.GetDeviceScissor(), 0, 48, 16, 8);
    EXPECT_EQ(0, state.GetKey().flags & kPipelineKeySubpassMask);
    EXPECT_EQ(1, state.GetKey().renderPass.attachmentCount);
    // The engine's rects stay as given.
    EXPECT_EQ(8, state.GetScissorRect().y);
}

TEST_F(VulkanDrawState, SettersWriteTheirKeyFields)
{
    // Each case has to move its field away from the reset value, or the inequality check below
    // fails.
    struct Case
    {
        const char* name;
        void (*set)(VKDrawState&);
    };
    // Static objects can be used by lambdas without captures, which the plain function pointer in
    // Case requires. Only their addresses go into the key.
    static DeviceRasterState raster;
    static DeviceBlendState blend;
    static DeviceStencilState stencil;
    const Case cases[] = {
        {"depth bias", [](VKDrawState& s) { s.SetGlobalDepthBias(1.0f, 0.0f); }},
        {"slope bias", [](VKDrawState& s) { s.SetGlobalDepthBias(0.0f, 2.0f); }},
        {"forced cull", [](VKDrawState& s) { s.SetForcedCullMode(2); }},
        {"topology", [](VKDrawState& s) { s.SetTopology(5); }},
        {"invert culling", [](VKDrawState& s) { s.SetInvertCulling(true); }},
        {"negative scale", [](VKDrawState& s) { s.SetNegativeScaleWinding(true); }},
        {"draw winding", [](VKDrawState& s) { s.SetDrawWindingFlip(true); }},
        {"wireframe", [](VKDrawState& s) { s.SetWireframe(true); }},
        {"raster", [](VKDrawState& s) { s.SetRasterState(&raster); }},
        {"blend", [](VKDrawState& s) { s.SetBlendState(&blend); }},
        {"stencil", [](VKDrawState& s) { s.SetStencilState(&stencil, 3); }},
        {"streams", [](VKDrawState& s) {
             const uint16_t strides[] = {32, 12};
             s.SetVertexStreams(2, strides, nullptr);
         }},
    };
    const VKPipelineKey initial = state.GetKey();
    // The default must differ from 0, since 0 is a real mode that turns culling off.
    EXPECT_EQ(kNoForcedCullMode, initial.forcedCullMode);
    for (const Case& c : cases)
    {
        c.set(state);
        EXPECT_FALSE(SameKey(initial, state.GetKey())) << c.name;
        // Resetting after each case keeps the cases independent, and the check that follows shows
        // that nothing of the setter is left in the key.
        state.GetPipelineState().Reset();
        EXPECT_TRUE(SameKey(initial, state.GetKey())) << c.name;
    }
    state.SetStencilState(&stencil, 3);
    // The reference value lives outside the key, so it is read from the state itself.
    EXPECT_EQ(3u, state.GetStencilRef());
    // Four streams are set, then one. Strides 1 and 3 held 2 and 4 before, and OR-ing them gives 0
    // only if both were cleared.
    const uint16_t four[] = {1, 2, 3, 4};
    state.SetVertexStreams(4, four, nullptr);
    state.SetVertexStreams(1, four, nullptr);
    EXPECT_EQ(0, state.GetKey().strides[1] | state.GetKey().strides[3]);
    // The sRGB flag is kept in the state's own flags, not in the key's.
    state.SetSRGBWrite(true);
    EXPECT_EQ(kDrawStateSRGBWrite, state.GetFlags() & kDrawStateSRGBWrite);

    // Without non-solid fill modes the wireframe request is ignored.
    VKDrawState solid(&ring, 256, false);
    const VKPipelineKey before = solid.GetKey();
    solid.SetWireframe(true);
    EXPECT_TRUE(SameKey(before, solid.GetKey()));
}

TEST_F(VulkanDrawState, KeyChangesSelectAnotherPipeline)
{
    s_Creations = 0;
    vk.vkCreateGraphicsPipelines = CountCreations;
    VkPipelineShaderStageCreateInfo stage = {};
    stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stage.stage = VK_SHADER_STAGE_VERTEX_BIT;
    VKPipelineProgram program = {};
    program.stages[0] = &stage;
    program.pipelineLayout = U64ToHandle<VkPipelineLayout>(0x4400);
    program.supported = true;
    VKPipelineDeviceState device = {};
    VKPipelineMap map;
    // The lambda reads the key anew on each call, so it sees whatever the setters have changed
    // since.
    auto pipeline = [&] { return map.GetGraphicsPipeline(state.GetKey(), program, device); };

    const VkPipeline base = pipeline();
    // The changes add up: each step keeps the earlier ones, which gives four different keys and so
    // four creations.
    state.SetGlobalDepthBias(0.5f, 0.0f);
    const VkPipeline biased = pipeline();
    state.SetForcedCullMode(0);
    const VkPipeline unculled = pipeline();
    state.SetTopology(3);
    const VkPipeline lines = pipeline();
    EXPECT_EQ(4, s_Creations);
    EXPECT_NE(base, biased);
    EXPECT_NE(biased, unculled);
    EXPECT_NE(unculled, lines);
    // With all three fields back at their first values, the map must find the first pipeline again
    // and the count must stay at four.
    state.SetGlobalDepthBias(0.0f, 0.0f);
    state.SetForcedCullMode(kNoForcedCullMode);
    state.SetTopology(0);
    EXPECT_EQ(base, pipeline());
    EXPECT_EQ(4, s_Creations);
}

TEST_F(VulkanDrawState, SetupProgramGivesSetsWithoutProviderAnEmptyLayout)
{
    const int32_t types0[32] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER};
    const int32_t types2[32] = {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER};
    // Ids and sizes match those given to the parameters below, because matrix locations are looked
    // up by both.
    const ConstantBufferLayout buffers[] = {{100, 64, int32_t(MakeBindingWord(0, 0, 1))}, {101, 128, -1}};
    int applied = 0;
    VKDrawProgram program = {};
    program.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
    program.stageMask = 0x03;
    program.setLayoutCount = 3;
    // Set 1 is left zeroed between two filled sets, so its layout of 0 takes the empty path.
    program.sets[0] = {0xC001, types0, 0};
    program.sets[2] = {0xC003, types2, 1};
    program.pipelineLayout = 0x4400;
    program.pushConstantWord = int32_t(MakeBindingWord(0, 5, 1));
    program.constantBuffers = buffers;
    program.constantBufferCount = 2;
    // The buffers of 64 and 128 bytes each take one 256-byte step, the alignment given to the
    // state.
    program.constantBufferBytes = 256 + 256;
    program.applyParameters = ApplyMask;
    program.applyContext = &applied;

    GpuProgramParameters params;
    params.GetConstantBuffers().resize(2);
    params.GetConstantBuffers()[0].nameId = 100;
    params.GetConstantBuffers()[0].size = 64;
    params.GetConstantBuffers()[1].nameId = 101;
    params.GetConstantBuffers()[1].size = 128;
    // The location in buffer 1 is added before the one in buffer 0, yet the checks below expect
    // buffer 0 to be the primary one.
    params.AddMatrixParam("kavri_MatrixVP", 16, 0, kShaderValueFloat, 4, 4, 1, -1, nullptr);
    params.AddMatrixParam("kavri_MatrixVP", 48, 0, kShaderValueFloat, 4, 4, 0, -1, nullptr);
    params.AddMatrixParam("kavri_ObjectToWorld", 0, 0, kShaderValueFloat, 4, 4, 0, -1, nullptr);

    // Bit 33 would be lost if the mask were cut to 32 bits anywhere on its way into the key.
    const uint64_t stream = uint64_t(1) << 33;
    state.SetupProgram(0x4, &program, &params, &stream, 1);
    EXPECT_EQ(1, applied);
    EXPECT_EQ(program.program, state.GetKey().program);
    EXPECT_EQ(0x4 | stream, state.GetKey().variantMask);
    VKDescriptorState& descriptors = state.GetDescriptors();
    EXPECT_EQ(0xC001u, descriptors.GetSet(0).layout);
    // The set without a provider has to be cleared explicitly, with no types and no bindings,
    // while the sets on both sides keep theirs.
    EXPECT_EQ(0u, descriptors.GetSet(1).layout);
    EXPECT_EQ(nullptr, descriptors.GetSet(1).declaredTypes);
    EXPECT_EQ(0u, descriptors.GetSet(1).maxBinding);
    EXPECT_EQ(0xC003u, descriptors.GetSet(2).layout);
    EXPECT_EQ(1u, descriptors.GetSet(2).maxBinding);
    EXPECT_EQ(0x4400u, descriptors.GetPipelineLayout());
    EXPECT_EQ(3u, descriptors.GetSetCount());
    EXPECT_EQ(program.pushConstantWord, descriptors.GetPushConstantWord());
    EXPECT_EQ(2, state.GetConstantBuffers().GetCount());

    const VKBuiltinMatrix& vp = state.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP);
    EXPECT_TRUE(vp.used);
    EXPECT_EQ(0, vp.locations[0].constantBuffer);
    EXPECT_EQ(48, vp.locations[0].offset);
    EXPECT_EQ(1, vp.locations[1].constantBuffer);
    EXPECT_EQ(16, vp.locations[1].offset);
    // Only two locations exist, so the third must hold the negative offset that ends the list.
    EXPECT_LT(vp.locations[2].offset, 0);
    EXPECT_TRUE(state.GetBuiltinMatrix(kBuiltinMatrixSlotObjectToWorld).used);
    EXPECT_FALSE(state.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixV).used);

    struct StageCase
    {
        int32_t shaderType;
        bool present;
    };
    // Mask 0x03 covers the vertex and fragment slots. Types 0 and 6 lie just outside the valid
    // range.
    const StageCase stages[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, false}, {0, false}, {6, false}};
    for (const StageCase& c : stages)
        EXPECT_EQ(c.present, state.HasStage(c.shaderType)) << c.shaderType;
    // The state keeps a pointer to the program, so the new mask counts without another set-up.
    // 0x1D sets slots 0, 2, 3 and 4 and leaves out slot 1, the fragment stage.
    program.stageMask = 0x1D;
    EXPECT_TRUE(state.HasStage(3));
    EXPECT_TRUE(state.HasStage(4));
    EXPECT_FALSE(state.HasStage(2));

    // No program: nothing current, no stages, no matrices.
    state.SetupProgram(0, nullptr, nullptr, nullptr, 1);
    // The program set up above is still in the state here, so these checks show that a null
    // program really replaces it.
    EXPECT_EQ(nullptr, state.GetKey().program);
    EXPECT_FALSE(state.HasStage(1));
    EXPECT_FALSE(state.GetBuiltinMatrix(kBuiltinMatrixSlotMatrixVP).used);
}

TEST_F(VulkanDrawState, CopyFromTakesKeyViewportAndDescriptors)
{
    state.SetViewport({1, 2, 30, 40});
    state.SetGlobalDepthBias(2.0f, 1.0f);
    state.GetDescriptors().SetPipelineLayout(0x4400, 2);
    // The second state shares the ring but starts from defaults, so matching values can only come
    // from the copy.
    VKDrawState job(&ring, 256, true);
    job.CopyFrom(state);
    EXPECT_TRUE(SameKey(state.GetKey(), job.GetKey()));
    // The device rect is copied as it stands, with no new call to SetViewport.
    ExpectRect(job.GetDeviceViewport(), 1, 2, 30, 40);
    EXPECT_EQ(0x4400u, job.GetDescriptors().GetPipelineLayout());
}

// Pipeline fixed-function state: the engine-code tables and the create info the builder fills
// from a key.
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"

#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Supplies a complete builder input: a key, a program with vertex and fragment stages, and device
// limits. The four state objects are zeroed but not connected; a test fills one and stores its
// address in the key, and the builder uses its defaults for those left null. The key and the
// program point into the fixture, so it has to stay alive while the builder reads them.
struct BuilderFixture
{
    VkPipelineShaderStageCreateInfo stageInfos[kPipelineStageSlotCount] = {};
    VKPipelineProgram program = {};
    VKPipelineDeviceState device = {};
    VKPipelineKey key;
    DeviceBlendState blend;
    DeviceRasterState raster;
    DeviceDepthState depth;
    DeviceStencilState stencil;

    BuilderFixture()
    {
        // The order is that of the program's stage slots, not the order in which the GPU runs
        // them: fragment is slot 1 and geometry slot 4.
        const VkShaderStageFlagBits stages[] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
            VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT,
            VK_SHADER_STAGE_GEOMETRY_BIT};
        for (uint32_t i = 0; i < kPipelineStageSlotCount; ++i)
        {
            stageInfos[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stageInfos[i].stage = stages[i];
            stageInfos[i].pName = "main";
        }
        // Only the first two slots are connected. The other stage infos are ready for a test that
        // wants tessellation or geometry.
        program.stages[0] = &stageInfos[0];
        program.stages[1] = &stageInfos[1];
        program.supported = true;
        device.maxVertexInputBindingStride = 2048;
        std::memset(&key, 0, sizeof(key));
        std::memset(&blend, 0, sizeof(blend));
        std::memset(&raster, 0, sizeof(raster));
        std::memset(&depth, 0, sizeof(depth));
        std::memset(&stencil, 0, sizeof(stencil));
        // Must follow the memset: a zero here would force culling off and hide the raster state's
        // own cull mode.
        key.forcedCullMode = kNoForcedCullMode;
        SetColorTargets(1, VK_FORMAT_R8G8B8A8_UNORM);
    }

    // Builds a pass with one subpass that writes all attachments in order. It clears the whole
    // render-pass part first, so changes to a single attachment's format or sample count must come
    // after this call. A count of 0 gives a pass without color targets.
    void SetColorTargets(uint8_t count, VkFormat format)
    {
        std::memset(&key.renderPass, 0, sizeof(key.renderPass));
        key.renderPass.attachmentCount = count;
        // The key keeps a format in one byte, so only values up to 255 survive the cast; the
        // formats used here are 37 and 108.
        for (uint8_t i = 0; i < count; ++i)
            key.renderPass.attachments[i].format = uint8_t(format);
        key.renderPass.subpassCount = 1;
        key.renderPass.subpasses[0].colorCount = count;
        for (uint8_t i = 0; i < count; ++i)
            key.renderPass.subpasses[0].colors[i] = i;
    }

    // The caller owns the builder, and each test keeps it in scope for as long as it reads the
    // returned create info.
    const VkGraphicsPipelineCreateInfo& Build(PipelineStateBuilder& builder)
    {
        return *builder.Build(key, program, device);
    }
};

// A write mask of 15 enables all four channels, so the tests vary only the factors and the
// operation.
RenderTargetBlendState Target(uint8_t src, uint8_t dst, uint8_t srcAlpha, uint8_t dstAlpha, uint8_t op = 0)
{
    return RenderTargetBlendState{15, src, dst, srcAlpha, dstAlpha, op, 0};
}
}

TEST(VulkanPipelineState, TranslationTables)
{
    // One code is looked up in three separate tables, so each row holds the three answers for the
    // same number.
    struct Case
    {
        uint8_t code;
        VkBlendFactor factor;
        VkCompareOp depth;
        VkCompareOp stencil;
    };
    // The depth column is mirrored for the reversed depth range while the stencil column is not:
    // code 2 gives GREATER for depth and LESS for stencil. Code 10 is a valid blend factor but
    // lies past the compare tables, so both compare lookups fall back to their first entry,
    // ALWAYS.
    const Case cases[] = {
        {0, VK_BLEND_FACTOR_ZERO, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS},
        {1, VK_BLEND_FACTOR_ONE, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_NEVER},
        {2, VK_BLEND_FACTOR_DST_COLOR, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_LESS},
        {4, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL},
        {5, VK_BLEND_FACTOR_SRC_ALPHA, VK_COMPARE_OP_LESS, VK_COMPARE_OP_GREATER},
        {7, VK_BLEND_FACTOR_DST_ALPHA, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL},
        {8, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS},
        {10, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.factor, GetVkBlendFactor(c.code)) << int(c.code);
        EXPECT_EQ(c.depth, GetVkDepthCompareOp(c.code)) << int(c.code);
        EXPECT_EQ(c.stencil, GetVkStencilCompareOp(c.code)) << int(c.code);
    }
    EXPECT_EQ(VK_BLEND_OP_REVERSE_SUBTRACT, GetVkBlendOp(2));
    EXPECT_EQ(VK_BLEND_OP_MAX, GetVkBlendOp(4));
    // Blend and logic operations share one code range. Codes 5 to 20 are the sixteen logic
    // operations, so 4 and 21 are the neighbours that must be refused.
    EXPECT_FALSE(IsLogicBlendOp(4));
    EXPECT_EQ(VK_LOGIC_OP_CLEAR, GetVkLogicOp(5));
    // The logic codes do not follow Vulkan's order, so subtracting 5 is not enough: code 15 would
    // give 10, but VK_LOGIC_OP_XOR is 6.
    EXPECT_EQ(VK_LOGIC_OP_XOR, GetVkLogicOp(15));
    EXPECT_EQ(VK_LOGIC_OP_OR_INVERTED, GetVkLogicOp(20));
    EXPECT_FALSE(IsLogicBlendOp(21));
    EXPECT_EQ(VK_STENCIL_OP_INCREMENT_AND_WRAP, GetVkStencilOp(6));
    EXPECT_EQ(VK_STENCIL_OP_DECREMENT_AND_WRAP, GetVkStencilOp(7));
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, GetVkPrimitiveTopology(2));
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, GetVkPrimitiveTopology(4));
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_POINT_LIST, GetVkPrimitiveTopology(5));
    // The patch size does not follow from the translated topology: code 2 draws as a triangle
    // list, yet makes patches of 4 points.
    EXPECT_EQ(4u, GetPatchControlPoints(2));
    EXPECT_EQ(1u, GetPatchControlPoints(5));
    // Codes beyond a table read its first entry rather than past its end.
    EXPECT_EQ(VK_BLEND_FACTOR_ZERO, GetVkBlendFactor(200));
    // 9 is just past the last compare code, 8.
    EXPECT_EQ(VK_COMPARE_OP_ALWAYS, GetVkDepthCompareOp(9));
}

TEST(VulkanPipelineState, ColorWriteMaskBitOrderIsReversed)
{
    // The engine has red in bit 3 and alpha in bit 0, while Vulkan has red in bit 0 and alpha in
    // bit 3. So 0x0C (bits 3 and 2) becomes 0x03, red and green. The masks 0x0F and 0x00 read the
    // same both ways; the other rows are what proves the reversal.
    const std::pair<uint8_t, VkColorComponentFlags> cases[] = {{0x0F, 0x0F}, {0x08, VK_COLOR_COMPONENT_R_BIT},
        {0x01, VK_COLOR_COMPONENT_A_BIT}, {0x04, VK_COLOR_COMPONENT_G_BIT}, {0x02, VK_COLOR_COMPONENT_B_BIT},
        {0x0C, VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT}, {0x00, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, GetVkColorWriteMask(c.first)) << int(c.first);
}

TEST(VulkanPipelineState, BlendingIsOffOnlyForPlainReplace)
{
    struct Case
    {
        RenderTargetBlendState target;
        VkBool32 enabled;
    };
    // Factors 1 and 0 for both color and alpha just store the source, so blending can be off. The
    // second row differs only in its alpha destination factor, which is enough to need blending,
    // as one enable flag covers color and alpha. The third row is ordinary alpha blending.
    const Case cases[] = {
        {Target(1, 0, 1, 0), VK_FALSE},
        {Target(1, 0, 1, 1), VK_TRUE},
        {Target(5, 10, 5, 10), VK_TRUE},
    };
    ResetFormatFeaturesForTests();
    // The builder turns blending off for a format without this feature bit, so the two VK_TRUE
    // rows depend on it.
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT, 0);
    for (const Case& c : cases)
    {
        BuilderFixture f;
        f.blend.sourceState.renderTarget[0] = c.target;
        f.key.blendState = &f.blend;
        PipelineStateBuilder builder;
        const VkPipelineColorBlendStateCreateInfo& blend = *f.Build(builder).pColorBlendState;
        ASSERT_EQ(1u, blend.attachmentCount);
        EXPECT_EQ(c.enabled, blend.pAttachments[0].blendEnable);
        // Factors are translated even when blending is off: the first row has blendEnable false
        // and still expects ZERO for alpha code 0.
        EXPECT_EQ(GetVkBlendFactor(c.target.dstBlendAlpha), blend.pAttachments[0].dstAlphaBlendFactor);
        EXPECT_EQ(0x0Fu, blend.pAttachments[0].colorWriteMask);
    }
    // The feature table is shared by all tests in the process, so it must not keep these entries.
    ResetFormatFeaturesForTests();
}

TEST(VulkanPipelineState, BlendingUnsupportedByFormatIsTurnedOffForThatAttachment)
{
    ResetFormatFeaturesForTests();
    SetFormatFeaturesForTests(VK_FORMAT_R8G8B8A8_UNORM, 0,
        VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT, 0);
    SetFormatFeaturesForTests(VK_FORMAT_R32G32B32A32_SINT, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0);
    BuilderFixture f;
    // separateMRTBlend stays 0, so target 0's blend state applies to both attachments and the
    // format alone makes the difference.
    f.SetColorTargets(2, VK_FORMAT_R8G8B8A8_UNORM);
    // Has to come after SetColorTargets, which clears the attachments.
    f.key.renderPass.attachments[1].format = uint8_t(VK_FORMAT_R32G32B32A32_SINT);
    f.blend.sourceState.renderTarget[0] = Target(5, 10, 5, 10);
    f.key.blendState = &f.blend;
    // Capturing starts before the build because the warning is printed while the builder fills the
    // blend state.
    LogTestCapture capture;
    PipelineStateBuilder builder;
    const VkPipelineColorBlendStateCreateInfo& blend = *f.Build(builder).pColorBlendState;
    // Done before the ASSERT, which leaves the test at once on failure and would skip a later
    // reset.
    ResetFormatFeaturesForTests();
    ASSERT_EQ(2u, blend.attachmentCount);
    EXPECT_EQ(VK_TRUE, blend.pAttachments[0].blendEnable);
    EXPECT_EQ(VK_FALSE, blend.pAttachments[1].blendEnable);
    // VK_FORMAT_R32G32B32A32_SINT is 108. Comparing the whole output also shows that attachment 0
    // logs nothing.
    EXPECT_EQ("Vulkan: Blending not supported for format 108\n", capture.AllPrinted());
}

TEST(VulkanPipelineState, PerTargetBlendNeedsIndependentBlendAndLogicOpsNeedTheFeature)
{
    BuilderFixture f;
    // An undefined format does not make the builder turn blending off, as the VK_TRUE below shows,
    // so no feature table is needed here.
    f.SetColorTargets(2, VK_FORMAT_UNDEFINED);
    f.blend.sourceState.renderTarget[0] = Target(1, 0, 1, 0);
    f.blend.sourceState.renderTarget[1] = Target(5, 10, 5, 10);
    f.blend.sourceState.separateMRTBlend = 1;
    f.key.blendState = &f.blend;
    {
        PipelineStateBuilder builder;
        const VkPipelineColorBlendStateCreateInfo& blend = *f.Build(builder).pColorBlendState;
        // Without independent blend, Vulkan wants the same blend state on all attachments, so
        // target 1 gets target 0's plain replace although it asks for alpha blending.
        EXPECT_EQ(VK_FALSE, blend.pAttachments[1].blendEnable);
    }
    // Each attachment may now use its own state, so the same key gives a different result for
    // target 1.
    f.device.hasIndependentBlend = true;
    {
        PipelineStateBuilder builder;
        const VkPipelineColorBlendStateCreateInfo& blend = *f.Build(builder).pColorBlendState;
        EXPECT_EQ(VK_FALSE, blend.pAttachments[0].blendEnable);
        EXPECT_EQ(VK_TRUE, blend.pAttachments[1].blendEnable);
        EXPECT_EQ(VK_FALSE, blend.logicOpEnable);
    }
    // Code 15 is XOR. Vulkan has one logic operation for the whole pipeline, and the builder takes
    // it from target 0.
    f.blend.sourceState.renderTarget[0].blendOp = 15;
    f.device.hasLogicOp = true;
    {
        PipelineStateBuilder builder;
        const VkPipelineColorBlendStateCreateInfo& blend = *f.Build(builder).pColorBlendState;
        EXPECT_EQ(VK_TRUE, blend.logicOpEnable);
        EXPECT_EQ(VK_LOGIC_OP_XOR, blend.logicOp);
        EXPECT_EQ(VK_FALSE, blend.pAttachments[0].blendEnable);
        // Target 0's destination code is 0, which would translate to ZERO. ONE is what the builder
        // also gives without a blend state, so the factors are not translated for a logic
        // operation.
        EXPECT_EQ(VK_BLEND_FACTOR_ONE, blend.pAttachments[0].dstColorBlendFactor);
    }
}

TEST(VulkanPipelineState, DefaultsWithoutStateObjects)
{
    BuilderFixture f;
    PipelineStateBuilder builder;
    const VkGraphicsPipelineCreateInfo& info = f.Build(builder);
    EXPECT_EQ(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, info.sType);
    // -1 means no base pipeline; 0 would be a valid index into the array of create infos.
    EXPECT_EQ(-1, info.basePipelineIndex);
    EXPECT_EQ(2u, info.stageCount);
    EXPECT_EQ(nullptr, info.pTessellationState);
    EXPECT_EQ(VK_BLEND_FACTOR_ONE, info.pColorBlendState->pAttachments[0].dstColorBlendFactor);
    EXPECT_EQ(VK_FALSE, info.pColorBlendState->pAttachments[0].blendEnable);
    EXPECT_EQ(1.0f, info.pColorBlendState->blendConstants[3]);
    // Bias stays enabled even though the key's bias values are zero here.
    EXPECT_EQ(VK_TRUE, info.pRasterizationState->depthBiasEnable);
    EXPECT_EQ(VkCullModeFlags(VK_CULL_MODE_NONE), info.pRasterizationState->cullMode);
    EXPECT_EQ(VK_FRONT_FACE_CLOCKWISE, info.pRasterizationState->frontFace);
    EXPECT_EQ(VK_FALSE, info.pDepthStencilState->depthTestEnable);
    EXPECT_EQ(VK_COMPARE_OP_ALWAYS, info.pDepthStencilState->depthCompareOp);
    EXPECT_EQ(255u, info.pDepthStencilState->front.compareMask);
    EXPECT_EQ(VK_STENCIL_OP_KEEP, info.pDepthStencilState->back.passOp);
    EXPECT_EQ(VK_SAMPLE_COUNT_1_BIT, info.pMultisampleState->rasterizationSamples);
    // Dynamic states are set by commands instead of being fixed in the pipeline, so a new stencil
    // reference needs no new pipeline. That is why the state record tracks the last reference
    // applied.
    EXPECT_EQ(3u, info.pDynamicState->dynamicStateCount);
    EXPECT_EQ(VK_DYNAMIC_STATE_STENCIL_REFERENCE, info.pDynamicState->pDynamicStates[2]);
    // The key has no vertex layout, which must give an empty attribute list rather than a failure.
    EXPECT_EQ(0u, info.pVertexInputState->vertexAttributeDescriptionCount);
}

TEST(VulkanPipelineState, RasterStateBiasCullAndWinding)
{
    struct Case
    {
        int32_t cull;
        uint8_t forced;
        uint8_t flags;
        VkCullModeFlags expectedCull;
        VkFrontFace face;
        VkPolygonMode mode;
    };
    // Cull codes are 0 none, 1 front and 2 back, and a forced mode wins over the raster state:
    // state 2 with forced 1 culls front, and state 1 with forced 0 culls nothing. The face starts
    // clockwise. Inverted culling flips it once, to counter-clockwise; with negative-scale winding
    // added the two flips cancel, as the fourth row shows.
    const Case cases[] = {
        {2, kNoForcedCullMode, 0, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_CLOCKWISE, VK_POLYGON_MODE_FILL},
        {2, 1, 0, VK_CULL_MODE_FRONT_BIT, VK_FRONT_FACE_CLOCKWISE, VK_POLYGON_MODE_FILL},
        {1, 0, kPipelineKeyInvertCulling, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_POLYGON_MODE_FILL},
        {0, kNoForcedCullMode, kPipelineKeyInvertCulling | kPipelineKeyNegativeScaleWinding, VK_CULL_MODE_NONE,
            VK_FRONT_FACE_CLOCKWISE, VK_POLYGON_MODE_FILL},
        {2, kNoForcedCullMode, 0x70 | kPipelineKeyWireframe, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE,
            VK_POLYGON_MODE_LINE},
    };
    for (const Case& c : cases)
    {
        BuilderFixture f;
        f.raster.sourceState.cullMode = c.cull;
        f.raster.sourceState.depthBias = 1.0f;
        f.raster.sourceState.slopeScaledDepthBias = 2.0f;
        // Clipping and clamping are opposites: clipping on must give depthClampEnable false.
        f.raster.sourceState.depthClip = 1;
        f.key.rasterState = &f.raster;
        f.key.forcedCullMode = c.forced;
        f.key.flags = c.flags;
        // The key's bias is added to the raster state's before the sign changes: -(1.0 + 0.5) =
        // -1.5 and -(2.0 + 0.25) = -2.25. These values are exact in binary, so EXPECT_EQ is
        // enough.
        f.key.depthBias = 0.5f;
        f.key.slopeDepthBias = 0.25f;
        PipelineStateBuilder builder;
        const VkPipelineRasterizationStateCreateInfo& raster = *f.Build(builder).pRasterizationState;
        EXPECT_EQ(c.expectedCull, raster.cullMode) << int(c.flags);
        EXPECT_EQ(c.face, raster.frontFace) << int(c.flags);
        EXPECT_EQ(c.mode, raster.polygonMode) << int(c.flags);
        // Negated for the reversed depth range.
        EXPECT_EQ(-1.5f, raster.depthBiasConstantFactor);
        EXPECT_EQ(-2.25f, raster.depthBiasSlopeFactor);
        EXPECT_EQ(VK_FALSE, raster.depthClampEnable);
    }
}

TEST(VulkanPipelineState, DepthIsReversedAndStencilIsNot)
{
    BuilderFixture f;
    // Code 4 is less-or-equal, which the reversed depth range turns into GREATER_OR_EQUAL. The
    // stencil state below uses the same code for its front face and keeps LESS_OR_EQUAL.
    f.depth.sourceState = {1, 4};
    // After the enable flag, read mask and write mask come four codes for the front face and four
    // for the back, each in the order compare, pass, fail, depth fail. The front codes 4, 2, 1, 6
    // differ from the back codes 5, 3, 7, 0, so swapped faces or fields would show.
    f.stencil.sourceState = {1, 0x0F, 0xF0, 4, 2, 1, 6, 5, 3, 7, 0};
    f.key.depthState = &f.depth;
    f.key.stencilState = &f.stencil;
    PipelineStateBuilder builder;
    const VkPipelineDepthStencilStateCreateInfo& ds = *f.Build(builder).pDepthStencilState;
    EXPECT_EQ(VK_TRUE, ds.depthTestEnable);
    EXPECT_EQ(VK_TRUE, ds.depthWriteEnable);
    EXPECT_EQ(VK_COMPARE_OP_GREATER_OR_EQUAL, ds.depthCompareOp);
    EXPECT_EQ(VK_TRUE, ds.stencilTestEnable);
    EXPECT_EQ(VK_COMPARE_OP_LESS_OR_EQUAL, ds.front.compareOp);
    EXPECT_EQ(VK_STENCIL_OP_REPLACE, ds.front.passOp);
    EXPECT_EQ(VK_STENCIL_OP_ZERO, ds.front.failOp);
    EXPECT_EQ(VK_STENCIL_OP_INCREMENT_AND_WRAP, ds.front.depthFailOp);
    EXPECT_EQ(VK_COMPARE_OP_GREATER, ds.back.compareOp);
    EXPECT_EQ(VK_STENCIL_OP_DECREMENT_AND_WRAP, ds.back.failOp);
    // The state has one pair of masks for both faces, so the back face must get the same values as
    // the front.
    EXPECT_EQ(0x0Fu, ds.back.compareMask);
    EXPECT_EQ(0xF0u, ds.back.writeMask);
    EXPECT_EQ(VK_FALSE, ds.depthBoundsTestEnable);
    EXPECT_EQ(1.0f, ds.maxDepthBounds);
}

TEST(VulkanPipelineState, FragmentStageInDepthOnlyPasses)
{
    struct Case
    {
        uint8_t colorCount;
        uint32_t blobFlags;
        bool qualcomm;
        uint32_t stageCount;
    };
    // With no color target the fragment stage is dropped, leaving one stage, unless something
    // still needs it: program flag 1 or 2, or the device workaround. The first row keeps both
    // stages because it has a color target.
    const Case cases[] = {{1, 0, false, 2}, {0, 0, false, 1}, {0, 1, false, 2}, {0, 2, false, 2}, {0, 0, true, 2}};
    for (const Case& c : cases)
    {
        BuilderFixture f;
        f.SetColorTargets(c.colorCount, VK_FORMAT_R8G8B8A8_UNORM);
        f.program.blobFlags = c.blobFlags;
        f.device.qualcommPipelineStateWorkaround = c.qualcomm;
        PipelineStateBuilder builder;
        const VkGraphicsPipelineCreateInfo& info = f.Build(builder);
        EXPECT_EQ(c.stageCount, info.stageCount) << int(c.colorCount) << " " << c.blobFlags;
        EXPECT_EQ(VK_SHADER_STAGE_VERTEX_BIT, info.pStages[0].stage);
        EXPECT_EQ(c.colorCount, info.pColorBlendState->attachmentCount);
    }
}

TEST(VulkanPipelineState, TessellationStagesGivePatchLists)
{
    BuilderFixture f;
    // Slots 0 and 1 are already connected by the fixture, so all five are now filled.
    f.program.stages[2] = &f.stageInfos[2];
    f.program.stages[3] = &f.stageInfos[3];
    f.program.stages[4] = &f.stageInfos[4];
    PipelineStateBuilder builder;
    const VkGraphicsPipelineCreateInfo& info = f.Build(builder);
    // The key's topology is still 0. Vulkan accepts only patch lists with tessellation stages, so
    // the topology code then decides just the patch size, 3 points for code 0.
    EXPECT_EQ(VK_PRIMITIVE_TOPOLOGY_PATCH_LIST, info.pInputAssemblyState->topology);
    ASSERT_NE(nullptr, info.pTessellationState);
    EXPECT_EQ(3u, info.pTessellationState->patchControlPoints);
    ASSERT_EQ(5u, info.stageCount);
    EXPECT_EQ(VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, info.pStages[2].stage);
    EXPECT_EQ(VK_SHADER_STAGE_GEOMETRY_BIT, info.pStages[4].stage);
}

TEST(VulkanPipelineState, MultisampleFromFirstAttachmentAndAlphaToMask)
{
    BuilderFixture f;
    // The sample count is kept as an exponent: 2 gives 1 << 2 = 4 samples, and the fixture's 0
    // gives 1.
    f.key.renderPass.attachments[0].samples = 2;
    f.blend.sourceState.renderTarget[0] = Target(1, 0, 1, 0);
    f.blend.sourceState.alphaToMask = 1;
    f.key.blendState = &f.blend;
    PipelineStateBuilder builder;
    const VkPipelineMultisampleStateCreateInfo& ms = *f.Build(builder).pMultisampleState;
    EXPECT_EQ(VK_SAMPLE_COUNT_4_BIT, ms.rasterizationSamples);
    EXPECT_EQ(VK_TRUE, ms.alphaToCoverageEnable);
    EXPECT_EQ(1.0f, ms.minSampleShading);
}

TEST(VulkanPipelineState, VertexInputFromChannelsTheProgramReads)
{
    // Each entry is stream, offset, format and dimension. Channels 0 and 1 are three floats each
    // in stream 0, at offsets 0 and 12, which makes its stride 24. Channel 2 is four normalized
    // bytes at the start of stream 1.
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[0] = {0, 0, 0, 3};
    channels[1] = {0, 12, 0, 3};
    channels[2] = {1, 0, 2, 4};
    // Channel 3 is absent from the mesh but read by the program.
    channels[3] = {1, 4, 0, 0};
    VKVertexDeclaration* declaration = CreateVKVertexDeclaration(channels);
    ASSERT_NE(nullptr, declaration);
    BuilderFixture f;
    // 0x0D is binary 1101: the program reads channels 0, 2 and 3. Channel 1 is in the mesh but not
    // read, so three attributes come out.
    f.program.builtinMask = 0x0D;
    f.program.builtinLocations[0] = 0;
    f.program.builtinLocations[2] = 5;
    f.program.builtinLocations[3] = 7;
    f.key.vertexLayout = declaration;
    f.key.streamCount = 2;
    f.key.strides[0] = 24;
    // Above the fixture's limit of 2048. The builder reports it but still passes the stride on
    // unchanged.
    f.key.strides[1] = 4096;
    LogTestCapture capture;
    PipelineStateBuilder builder;
    const VkPipelineVertexInputStateCreateInfo& input = *f.Build(builder).pVertexInputState;
    ASSERT_EQ(2u, input.vertexBindingDescriptionCount);
    EXPECT_EQ(24u, input.pVertexBindingDescriptions[0].stride);
    EXPECT_EQ(4096u, input.pVertexBindingDescriptions[1].stride);
    EXPECT_EQ(1u, input.pVertexBindingDescriptions[1].binding);
    ASSERT_EQ(3u, input.vertexAttributeDescriptionCount);
    EXPECT_EQ(VK_FORMAT_R32G32B32_SFLOAT, input.pVertexAttributeDescriptions[0].format);
    // Attributes are packed in channel order without gaps, so index 1 is channel 2, with the
    // location the program gave it.
    EXPECT_EQ(5u, input.pVertexAttributeDescriptions[1].location);
    EXPECT_EQ(1u, input.pVertexAttributeDescriptions[1].binding);
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, input.pVertexAttributeDescriptions[1].format);
    EXPECT_EQ(7u, input.pVertexAttributeDescriptions[2].location);
    // The absent channel has dimension 0, yet still gets a valid format and keeps its own stream
    // offset, so the shader input is not left undescribed.
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, input.pVertexAttributeDescriptions[2].format);
    EXPECT_EQ(4u, input.pVertexAttributeDescriptions[2].offset);
    EXPECT_EQ("Error: Vertex input binding stride (4096) is above the device limit (2048)\n", capture.AllPrinted());
    // The key only borrows the declaration, so the test frees it, and only after the last read of
    // the builder's result.
    KAVRI_DELETE(declaration, kMemGfxDevice);
}

// Graphics pipeline fixed-function state: translation tables and the create-info builder.
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"

#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Logging/LogOutput.h"

#include <cstring>

namespace
{
// Turns a compact pipeline key, with engine-coded blend, raster, depth and stencil state, into a
// complete VkGraphicsPipelineCreateInfo. The lookup tables map engine codes to Vulkan enums, and
// the small getters wrap them for the builder. Build is the driver: it fills structure types,
// stages, vertex input and multisampling, then calls the blend, raster and depth-stencil parts.
// Each part writes into member structs that m_Pipeline points at, so the builder must outlive any
// use of the returned pointer. Viewport, scissor and stencil reference stay out of the pipeline as
// dynamic state.
template <typename T, size_t N>
T Lookup(const T (&table)[N], uint32_t code)
{
    // Entry 0 of each table doubles as its fallback, so it has to be a sensible default. The blend
    // factor table has 11 entries, so code 10 gives ONE_MINUS_SRC_ALPHA, while code 11 falls back
    // to ZERO.
    return code < N ? table[code] : table[0];
}

// The position in the table is the engine code, here and in the tables below, so entries can't be
// reordered or removed. Code 5 is SRC_ALPHA, for example.
const VkBlendFactor kBlendFactors[] = {VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
const VkBlendOp kBlendOps[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN,
    VK_BLEND_OP_MAX};
// Equals the number of entries in kBlendOps. Codes 0 to 4 are blend equations and logic operations
// follow directly, so adding a blend op means moving this too.
constexpr uint8_t kFirstLogicBlendOp = 5;
// Indexed by the engine code minus kFirstLogicBlendOp: code 7 becomes index 2, COPY. The order
// differs from VkLogicOp's own numbering, so a cast can't replace the table.
const VkLogicOp kLogicOps[] = {VK_LOGIC_OP_CLEAR, VK_LOGIC_OP_SET, VK_LOGIC_OP_COPY, VK_LOGIC_OP_COPY_INVERTED,
    VK_LOGIC_OP_NO_OP, VK_LOGIC_OP_INVERT, VK_LOGIC_OP_AND, VK_LOGIC_OP_NAND, VK_LOGIC_OP_OR, VK_LOGIC_OP_NOR,
    VK_LOGIC_OP_XOR, VK_LOGIC_OP_EQUIVALENT, VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED,
    VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED};
// Ordering tests are mirrored for reversed depth, where nearer means larger: code 2 is GREATER
// here but LESS in the stencil table. EQUAL, NOT_EQUAL, NEVER and ALWAYS have no direction and
// match in both.
const VkCompareOp kDepthCompareOps[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_GREATER,
    VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS, VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
// Stencil values aren't reversed, so these comparisons keep their direction. Sharing one table
// with depth would invert the stencil tests.
const VkCompareOp kStencilCompareOps[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER, VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
const VkStencilOp kStencilOps[] = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE,
    VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_STENCIL_OP_DECREMENT_AND_CLAMP, VK_STENCIL_OP_INVERT,
    VK_STENCIL_OP_INCREMENT_AND_WRAP, VK_STENCIL_OP_DECREMENT_AND_WRAP};
// Quads arrive as triangle lists.
const VkPrimitiveTopology kTopologies[] = {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
// Runs parallel to kTopologies, using the same primitive codes. Code 2 gives four control points
// although its topology entry is a triangle list, because tessellated pipelines use PATCH_LIST
// instead of that entry. The strip codes give 0.
const uint32_t kPatchControlPoints[] = {3, 0, 4, 2, 0, 1};

// Indices into VKPipelineProgram::stages. The values must match the order in which the program
// fills that array.
enum StageSlot : uint32_t
{
    kSlotVertex = 0,
    kSlotFragment = 1,
    kSlotHull = 2,
    kSlotDomain = 3,
    kSlotGeometry = 4,
};

// Build uses this count to decide on the fragment stage and BuildBlendState uses it for the
// attachment count, so both see the same number of colour targets.
uint32_t SubpassColorCount(const RenderPassKey& key, uint32_t subpass)
{
    // The subpass comes from four key bits and can be 0 to 15. The second test keeps the index
    // inside the subpasses array even if subpassCount is larger than the array.
    if (subpass >= key.subpassCount || subpass >= RenderPassKey::kMaxSubpasses)
        return 0;
    const uint32_t count = key.subpasses[subpass].colorCount;
    // The blend array holds eight attachments.
    return count < kMaxPipelineColorAttachments ? count : kMaxPipelineColorAttachments;
}

// Used where no blending happens: without a blend state, and under a logic operation. With
// blendEnable false Vulkan ignores the factors and operations, so only the write mask has an
// effect.
VkPipelineColorBlendAttachmentState OpaqueAttachment(VkColorComponentFlags writeMask)
{
    VkPipelineColorBlendAttachmentState state = {};
    state.blendEnable = VK_FALSE;
    state.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    state.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
    state.colorBlendOp = VK_BLEND_OP_ADD;
    state.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    state.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    state.alphaBlendOp = VK_BLEND_OP_ADD;
    state.colorWriteMask = writeMask;
    return state;
}

// The operations come in the order pass, fail, depth fail, while VkStencilOpState starts with
// fail. All are uint8_t, so the compiler won't notice swapped arguments.
VkStencilOpState StencilFace(uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail, uint32_t readMask,
    uint32_t writeMask)
{
    VkStencilOpState face = {};
    face.failOp = GetVkStencilOp(fail);
    face.passOp = GetVkStencilOp(pass);
    face.depthFailOp = GetVkStencilOp(depthFail);
    face.compareOp = GetVkStencilCompareOp(compare);
    face.compareMask = readMask;
    face.writeMask = writeMask;
    // A placeholder: Build makes the stencil reference dynamic, so the value set on the command
    // buffer is used instead.
    face.reference = 0;
    return face;
}
}

VkBlendFactor GetVkBlendFactor(uint8_t engineFactor)
{
    return Lookup(kBlendFactors, engineFactor);
}

// Logic operation codes lie outside this table and come out as ADD. BuildBlendState relies on that
// when the device has no logic operations.
VkBlendOp GetVkBlendOp(uint8_t engineOp)
{
    return Lookup(kBlendOps, engineOp);
}

bool IsLogicBlendOp(uint8_t engineOp)
{
    return engineOp >= kFirstLogicBlendOp && engineOp < kFirstLogicBlendOp + sizeof(kLogicOps) / sizeof(kLogicOps[0]);
}

VkLogicOp GetVkLogicOp(uint8_t engineOp)
{
    // The range check comes before the subtraction, since a code below 5 would give a negative
    // index.
    return IsLogicBlendOp(engineOp) ? kLogicOps[engineOp - kFirstLogicBlendOp] : VK_LOGIC_OP_NO_OP;
}

VkCompareOp GetVkDepthCompareOp(uint8_t engineFunc)
{
    return Lookup(kDepthCompareOps, engineFunc);
}

VkCompareOp GetVkStencilCompareOp(uint8_t engineFunc)
{
    return Lookup(kStencilCompareOps, engineFunc);
}

VkStencilOp GetVkStencilOp(uint8_t engineOp)
{
    return Lookup(kStencilOps, engineOp);
}

VkPrimitiveTopology GetVkPrimitiveTopology(uint8_t primitiveType)
{
    return Lookup(kTopologies, primitiveType);
}

uint32_t GetPatchControlPoints(uint8_t primitiveType)
{
    return Lookup(kPatchControlPoints, primitiveType);
}

VkColorComponentFlags GetVkColorWriteMask(uint8_t engineMask)
{
    // The bits are moved one by one because the two orders are mirrored. For example, 9 (binary
    // 1001) becomes red plus alpha, and 8 alone becomes red.
    VkColorComponentFlags flags = 0;
    if (engineMask & 8)
        flags |= VK_COLOR_COMPONENT_R_BIT;
    if (engineMask & 4)
        flags |= VK_COLOR_COMPONENT_G_BIT;
    if (engineMask & 2)
        flags |= VK_COLOR_COMPONENT_B_BIT;
    if (engineMask & 1)
        flags |= VK_COLOR_COMPONENT_A_BIT;
    return flags;
}

PipelineStateBuilder::PipelineStateBuilder()
{
    // Clears every pNext, flags field and unused pointer, so later code only writes what it needs.
    // This works because the members are plain Vulkan structs and the class has no virtual
    // functions. It also clears sType, which stays unset until Build runs.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Called only from Build. A part such as BuildRasterState called on its own fills its fields but
// leaves sType at zero.
void PipelineStateBuilder::SetStructureTypes()
{
    for (VkPipelineShaderStageCreateInfo& stage : m_Stages)
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    m_VertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    m_InputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    m_Tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
    m_Viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    m_Raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    m_Multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    m_DepthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    m_ColorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    m_Dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    m_Pipeline.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
}

const VkGraphicsPipelineCreateInfo* PipelineStateBuilder::Build(const VKPipelineKey& key,
    const VKPipelineProgram& program, const VKPipelineDeviceState& device)
{
    SetStructureTypes();
    // The low four bits of flags hold the subpass index; the upper four are the winding and
    // wireframe bits.
    const uint32_t subpass = key.flags & kPipelineKeySubpassMask;
    m_Pipeline.layout = program.pipelineLayout;
    m_Pipeline.renderPass = device.renderPasses != nullptr ? device.renderPasses->GetRenderPass(key.renderPass) : VK_NULL_HANDLE;
    m_Pipeline.subpass = subpass;
    m_Pipeline.basePipelineHandle = VK_NULL_HANDLE;
    // No base pipeline is used, so the handle is null and the index is -1.
    m_Pipeline.basePipelineIndex = -1;

    // The stage structs copied below are shallow copies and still point at the program's
    // specialization storage. Create the pipeline before that storage is filled again for another
    // variant mask.
    if (program.fillSpecializationData != nullptr)
        program.fillSpecializationData(program.specializationContext, key.variantMask);

    // A depth-only pass runs without the fragment stage unless it has effects beyond colour.
    const uint32_t colorCount = SubpassColorCount(key.renderPass, subpass);
    // The fragment stage stays if there is a colour target, if the device workaround asks for it,
    // or if either of the two low blob flags is set.
    const bool keepFragment = colorCount > 0 || device.qualcommPipelineStateWorkaround || (program.blobFlags & 3) != 0;
    uint32_t stageCount = 0;
    for (uint32_t slot = 0; slot < kPipelineStageSlotCount; ++slot)
    {
        if (program.stages[slot] == nullptr || (slot == kSlotFragment && !keepFragment))
            continue;
        // Stages are packed without gaps, so an index in m_Stages is not a stage slot. Vertex and
        // geometry with the fragment stage dropped give stageCount 2, with geometry at index 1.
        m_Stages[stageCount++] = *program.stages[slot];
    }
    m_Pipeline.stageCount = stageCount;
    m_Pipeline.pStages = m_Stages;

    if (key.vertexLayout != nullptr)
        BuildVertexInput(key.streamCount, key.strides, key.vertexLayout->channels, program,
            device.maxVertexInputBindingStride);
    else
    {
        // Without a vertex layout both counts are zero, and Vulkan then ignores the array
        // pointers.
        m_VertexInput.vertexBindingDescriptionCount = 0;
        m_VertexInput.vertexAttributeDescriptionCount = 0;
    }
    m_Pipeline.pVertexInputState = &m_VertexInput;

    const bool tessellated = program.stages[kSlotHull] != nullptr || program.stages[kSlotDomain] != nullptr;
    // Tessellation stages need PATCH_LIST as input. The key's primitive type then only selects the
    // number of control points.
    m_InputAssembly.topology = tessellated ? VK_PRIMITIVE_TOPOLOGY_PATCH_LIST : GetVkPrimitiveTopology(key.topology);
    m_InputAssembly.primitiveRestartEnable = VK_FALSE;
    m_Pipeline.pInputAssemblyState = &m_InputAssembly;
    m_Tessellation.patchControlPoints = GetPatchControlPoints(key.topology);
    m_Pipeline.pTessellationState = tessellated ? &m_Tessellation : nullptr;

    // Only the counts are given. The viewport and scissor arrays stay null, which Vulkan allows
    // because both are dynamic.
    m_Viewport.viewportCount = 1;
    m_Viewport.scissorCount = 1;
    m_Pipeline.pViewportState = &m_Viewport;

    const GfxBlendState* blend = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    // The low three bits of samples are a power-of-two exponent: 2 gives 1 << 2, or 4 samples. An
    // exponent of 7 is capped to 6, because 64 is the largest Vulkan sample count. Attachment 0
    // decides for the whole pipeline.
    const uint32_t sampleExponent = key.renderPass.attachments[0].samples & 7;
    m_Multisample.rasterizationSamples = VkSampleCountFlagBits(1u << (sampleExponent < 6 ? sampleExponent : 6));
    m_Multisample.sampleShadingEnable = VK_FALSE;
    m_Multisample.minSampleShading = 1.0f;
    m_Multisample.pSampleMask = nullptr;
    m_Multisample.alphaToCoverageEnable = blend != nullptr && blend->alphaToMask ? VK_TRUE : VK_FALSE;
    m_Multisample.alphaToOneEnable = VK_FALSE;
    m_Pipeline.pMultisampleState = &m_Multisample;

    BuildBlendState(key.renderPass, subpass, blend, device);
    BuildRasterState(key, key.rasterState != nullptr ? &key.rasterState->sourceState : nullptr);
    BuildDepthStencilState(key.depthState != nullptr ? &key.depthState->sourceState : nullptr,
        key.stencilState != nullptr ? &key.stencilState->sourceState : nullptr);
    m_Pipeline.pColorBlendState = &m_ColorBlend;
    m_Pipeline.pRasterizationState = &m_Raster;
    m_Pipeline.pDepthStencilState = &m_DepthStencil;

    // Whoever binds the pipeline has to set these three on the command buffer before drawing.
    // Depth bias is not among them, so different bias values need different pipelines.
    m_DynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    m_DynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    m_DynamicStates[2] = VK_DYNAMIC_STATE_STENCIL_REFERENCE;
    m_Dynamic.dynamicStateCount = 3;
    m_Dynamic.pDynamicStates = m_DynamicStates;
    m_Pipeline.pDynamicState = &m_Dynamic;
    return &m_Pipeline;
}

void PipelineStateBuilder::BuildVertexInput(uint32_t streamCount, const uint16_t* strides, const ChannelInfo* channels,
    const VKPipelineProgram& program, uint32_t maxStride)
{
    // Keeps the writes inside m_Bindings, which holds four entries.
    if (streamCount > kMaxPipelineVertexStreams)
        streamCount = kMaxPipelineVertexStreams;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        m_Bindings[i].binding = i;
        m_Bindings[i].stride = strides[i];
        m_Bindings[i].inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
        // Reported, not refused: the driver may still cope.
        if (strides[i] > maxStride)
            PrintConsole("Error: Vertex input binding stride (%d) is above the device limit (%d)\n", int(strides[i]),
                int(maxStride));
    }
    uint32_t attributeCount = 0;
    // The shift ends the loop after the highest set bit. A mask of binary 101 visits channels 0 to
    // 2, skips channel 1 and writes two packed attributes.
    for (uint32_t c = 0; c < kMaxPipelineVertexAttributes && (program.builtinMask >> c) != 0; ++c)
    {
        if ((program.builtinMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& channel = channels[c];
        VkVertexInputAttributeDescription& attribute = m_Attributes[attributeCount++];
        // The shader location comes from the program, while stream, format and offset come from
        // the mesh channel. The attribute's array position carries no meaning.
        attribute.location = uint32_t(program.builtinLocations[c]);
        attribute.binding = channel.stream;
        // A channel the mesh lacks is still fed, from whatever the stream holds there.
        attribute.format = channel.dimension != 0 ? GetVulkanVertexFormat(channel.format, channel.dimension)
                                                  : VK_FORMAT_R8G8B8A8_UNORM;
        attribute.offset = channel.offset;
    }
    m_VertexInput.vertexBindingDescriptionCount = streamCount;
    m_VertexInput.pVertexBindingDescriptions = m_Bindings;
    m_VertexInput.vertexAttributeDescriptionCount = attributeCount;
    m_VertexInput.pVertexAttributeDescriptions = m_Attributes;
}

void PipelineStateBuilder::BuildBlendState(const RenderPassKey& renderPass, uint32_t subpass, const GfxBlendState* blend,
    const VKPipelineDeviceState& device)
{
    const uint32_t count = SubpassColorCount(renderPass, subpass);
    m_ColorBlend.attachmentCount = count;
    m_ColorBlend.pAttachments = m_BlendAttachments;
    m_ColorBlend.logicOpEnable = VK_FALSE;
    m_ColorBlend.logicOp = VK_LOGIC_OP_NO_OP;
    for (float& constant : m_ColorBlend.blendConstants)
        constant = 1.0f;

    for (uint32_t i = 0; i < count; ++i)
    {
        if (blend == nullptr)
        {
            m_BlendAttachments[i] = OpaqueAttachment(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT);
            continue;
        }
        // Target 0 drives every attachment unless the state asks for separate blending and the
        // device supports it. Without independentBlend, Vulkan requires all attachments to have
        // identical blend state.
        const RenderTargetBlendState& target =
            blend->renderTarget[device.hasIndependentBlend && blend->separateMRTBlend ? i : 0];
        VkPipelineColorBlendAttachmentState& state = m_BlendAttachments[i];
        // Logic operations are set once for the whole pipeline, not per attachment, so one target
        // using them enables them for all. If several targets do, the last one's operation
        // remains.
        if (IsLogicBlendOp(target.blendOp) && device.hasLogicOp)
        {
            m_ColorBlend.logicOpEnable = VK_TRUE;
            m_ColorBlend.logicOp = GetVkLogicOp(target.blendOp);
            state = OpaqueAttachment(GetVkColorWriteMask(target.writeMask));
            continue;
        }
        state.srcColorBlendFactor = GetVkBlendFactor(target.srcBlend);
        state.dstColorBlendFactor = GetVkBlendFactor(target.dstBlend);
        state.colorBlendOp = GetVkBlendOp(target.blendOp);
        state.srcAlphaBlendFactor = GetVkBlendFactor(target.srcBlendAlpha);
        state.dstAlphaBlendFactor = GetVkBlendFactor(target.dstBlendAlpha);
        state.alphaBlendOp = GetVkBlendOp(target.blendOpAlpha);
        const bool replaces = state.srcColorBlendFactor == VK_BLEND_FACTOR_ONE &&
            state.dstColorBlendFactor == VK_BLEND_FACTOR_ZERO && state.srcAlphaBlendFactor == VK_BLEND_FACTOR_ONE &&
            state.dstAlphaBlendFactor == VK_BLEND_FACTOR_ZERO;
        state.blendEnable = replaces ? VK_FALSE : VK_TRUE;
        if (state.blendEnable)
        {
            const uint8_t slot = renderPass.subpasses[subpass].colors[i];
            // An attachment slot out of range gives VK_FORMAT_UNDEFINED, which skips the feature
            // query and leaves blending as it was.
            const VkFormat format = slot < renderPass.attachmentCount ? VkFormat(renderPass.attachments[slot].format)
                                                                      : VK_FORMAT_UNDEFINED;
            if (format != VK_FORMAT_UNDEFINED &&
                !HasFormatFeatures(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            {
                PrintConsole("Vulkan: Blending not supported for format %d\n", int(format));
                // Enabling blending on a format without the blend feature is invalid in Vulkan, so
                // the target is drawn unblended rather than the pipeline being rejected.
                state.blendEnable = VK_FALSE;
            }
        }
        state.colorWriteMask = GetVkColorWriteMask(target.writeMask);
    }
}

void PipelineStateBuilder::BuildRasterState(const VKPipelineKey& key, const GfxRasterState* raster)
{
    m_Raster.depthBiasEnable = VK_TRUE;
    m_Raster.rasterizerDiscardEnable = VK_FALSE;
    m_Raster.depthBiasClamp = 0.0f;
    m_Raster.lineWidth = 1.0f;
    // Without a raster state the function returns early with fixed defaults. The key's wireframe,
    // winding, bias and forced cull fields are not consulted.
    if (raster == nullptr)
    {
        m_Raster.depthClampEnable = VK_FALSE;
        m_Raster.polygonMode = VK_POLYGON_MODE_FILL;
        m_Raster.cullMode = VK_CULL_MODE_NONE;
        m_Raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
        m_Raster.depthBiasConstantFactor = 0.0f;
        m_Raster.depthBiasSlopeFactor = 0.0f;
        return;
    }
    m_Raster.polygonMode = (key.flags & kPipelineKeyWireframe) ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // The meaning is inverted: the engine flag asks for clipping, while Vulkan's asks for clamping
    // instead of clipping.
    m_Raster.depthClampEnable = raster->depthClip ? VK_FALSE : VK_TRUE;
    // Only the parity matters, since two flips cancel out. One or three set bits give
    // counter-clockwise, none or two give clockwise.
    const uint32_t flips = ((key.flags & kPipelineKeyInvertCulling) ? 1 : 0) +
        ((key.flags & kPipelineKeyNegativeScaleWinding) ? 1 : 0) + ((key.flags & kPipelineKeyDrawWindingFlip) ? 1 : 0);
    m_Raster.frontFace = (flips & 1) ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // Negated for the reversed depth range.
    m_Raster.depthBiasConstantFactor = -(raster->depthBias + key.depthBias);
    // State and key biases are added before the sign change: 1 and 2 give -3.
    m_Raster.depthBiasSlopeFactor = -(raster->slopeScaledDepthBias + key.slopeDepthBias);
    // A forced mode replaces the state's own. Modes 1 and 2 cull front and back faces; other
    // values, 0 included, cull nothing.
    const int32_t cull = key.forcedCullMode != kNoForcedCullMode ? int32_t(key.forcedCullMode) : raster->cullMode;
    m_Raster.cullMode = cull == 1 ? VK_CULL_MODE_FRONT_BIT : cull == 2 ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
}

void PipelineStateBuilder::BuildDepthStencilState(const GfxDepthState* depth, const GfxStencilState* stencil)
{
    m_DepthStencil.depthBoundsTestEnable = VK_FALSE;
    m_DepthStencil.minDepthBounds = 0.0f;
    m_DepthStencil.maxDepthBounds = 1.0f;
    if (depth != nullptr)
    {
        m_DepthStencil.depthTestEnable = VK_TRUE;
        m_DepthStencil.depthWriteEnable = depth->depthWrite ? VK_TRUE : VK_FALSE;
        m_DepthStencil.depthCompareOp = GetVkDepthCompareOp(depth->depthFunc);
    }
    else
    {
        // With the depth test disabled Vulkan writes no depth either, so the attachment is left
        // untouched.
        m_DepthStencil.depthTestEnable = VK_FALSE;
        m_DepthStencil.depthWriteEnable = VK_FALSE;
        m_DepthStencil.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    }
    if (stencil != nullptr)
    {
        m_DepthStencil.stencilTestEnable = stencil->stencilEnable ? VK_TRUE : VK_FALSE;
        m_DepthStencil.front = StencilFace(stencil->stencilFuncFront, stencil->stencilPassOpFront,
            stencil->stencilFailOpFront, stencil->stencilZFailOpFront, stencil->readMask, stencil->writeMask);
        m_DepthStencil.back = StencilFace(stencil->stencilFuncBack, stencil->stencilPassOpBack,
            stencil->stencilFailOpBack, stencil->stencilZFailOpBack, stencil->readMask, stencil->writeMask);
    }
    else
    {
        m_DepthStencil.stencilTestEnable = VK_FALSE;
        // Code 0 means ALWAYS for the comparison and KEEP for the operations, with full 8-bit
        // masks.
        m_DepthStencil.front = StencilFace(0, 0, 0, 0, 255, 255);
        m_DepthStencil.back = m_DepthStencil.front;
    }
}

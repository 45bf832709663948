// Graphics pipeline fixed-function state: the pipeline key a draw state carries, what creation
// takes from the program and the device, and the builder that turns a key into a complete
// VkGraphicsPipelineCreateInfo through the engine-code translation tables.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class GpuProgramVK;
struct VKVertexDeclaration;

inline constexpr uint32_t kMaxPipelineVertexStreams = 4;
inline constexpr uint32_t kMaxPipelineVertexAttributes = 8;
inline constexpr uint32_t kMaxPipelineColorAttachments = 8;
// Stage slots of a program: vertex, fragment, hull, domain, geometry.
inline constexpr uint32_t kPipelineStageSlotCount = 5;
inline constexpr uint8_t kNoForcedCullMode = 0xFF;

// Bits of the key's flags byte; each of the three winding bits flips the front face.
enum VKPipelineKeyFlags : uint8_t
{
    kPipelineKeySubpassMask = 0x0F,
    kPipelineKeyInvertCulling = 0x10,
    kPipelineKeyNegativeScaleWinding = 0x20,
    kPipelineKeyDrawWindingFlip = 0x40,
    kPipelineKeyWireframe = 0x80,
};

// The pipeline key: compared and hashed as raw bytes, so its owner writes every byte, the gaps
// between fields included (fill the whole record with zero before setting fields).
struct VKPipelineKey
{
    GpuProgramVK* program;
    uint32_t streamCount;
    uint16_t strides[kMaxPipelineVertexStreams];
    const VKVertexDeclaration* vertexLayout;
    const DeviceBlendState* blendState;
    const DeviceRasterState* rasterState;
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    RenderPassKey renderPass;
    uint8_t zero0[2];
    float depthBias;
    float slopeDepthBias;
    uint64_t variantMask;
    uint8_t forcedCullMode;
    uint8_t topology;
    uint8_t flags;
    uint8_t zero1;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(VKPipelineKey) == 444, "444-byte pipeline keys");
static_assert(offsetof(VKPipelineKey, renderPass) == 36, "render-pass key after the state objects");
static_assert(offsetof(VKPipelineKey, variantMask) == 432, "variant mask");
#endif

// What pipeline creation needs of a GPU program. The program owns everything pointed at; it
// outlives every creation made with it.
struct VKPipelineProgram
{
    // By stage slot; null where the program has no module.
    const VkPipelineShaderStageCreateInfo* stages[kPipelineStageSlotCount];
    VkPipelineLayout pipelineLayout;
    // Vertex channels the program reads (bit per channel) and the input location of each.
    uint32_t builtinMask;
    int32_t builtinLocations[kMaxPipelineVertexAttributes];
    // Bits 0 and 1: the fragment stage has effects beyond colour (kept in depth-only passes).
    uint32_t blobFlags;
    // False for placeholder programs (missing features, a failed module or pipeline layout).
    bool supported;
    // Writes the specialization constants the stages point at for a variant mask; may be null.
    void (*fillSpecializationData)(void* context, uint64_t variantMask);
    void* specializationContext;
};

// What pipeline creation needs of the device.
struct VKPipelineDeviceState
{
    VkDevice device;
    VkPipelineCache pipelineCache;
    RenderPassCache* renderPasses;
    uint32_t maxVertexInputBindingStride;
    bool hasIndependentBlend;
    bool hasLogicOp;
    bool qualcommPipelineStateWorkaround;
};

// Translation tables (engine code -> Vulkan). Codes outside a table give its first entry.
VkBlendFactor GetVkBlendFactor(uint8_t engineFactor);
VkBlendOp GetVkBlendOp(uint8_t engineOp);
// Blend operations 5 to 20 are logic operations; other codes give VK_LOGIC_OP_NO_OP.
VkLogicOp GetVkLogicOp(uint8_t engineOp);
bool IsLogicBlendOp(uint8_t engineOp);
// Depth compares are for the reversed depth range (engine less-equal is GREATER_OR_EQUAL).
VkCompareOp GetVkDepthCompareOp(uint8_t engineFunc);
VkCompareOp GetVkStencilCompareOp(uint8_t engineFunc);
VkStencilOp GetVkStencilOp(uint8_t engineOp);
VkPrimitiveTopology GetVkPrimitiveTopology(uint8_t primitiveType);
uint32_t GetPatchControlPoints(uint8_t primitiveType);
// The engine's mask has red in bit 3 and alpha in bit 0; Vulkan's the reverse.
VkColorComponentFlags GetVkColorWriteMask(uint8_t engineMask);

// Fills one create info on the caller's stack; every pointer in it points into the builder, the
// program or the key's state objects.
class PipelineStateBuilder
{
public:
    PipelineStateBuilder();
    PipelineStateBuilder(const PipelineStateBuilder&) = delete;
    PipelineStateBuilder& operator=(const PipelineStateBuilder&) = delete;

    const VkGraphicsPipelineCreateInfo* Build(const VKPipelineKey& key, const VKPipelineProgram& program,
        const VKPipelineDeviceState& device);

    void BuildBlendState(const RenderPassKey& renderPass, uint32_t subpass, const GfxBlendState* blend,
        const VKPipelineDeviceState& device);
    void BuildRasterState(const VKPipelineKey& key, const GfxRasterState* raster);
    void BuildDepthStencilState(const GfxDepthState* depth, const GfxStencilState* stencil);
    void BuildVertexInput(uint32_t streamCount, const uint16_t* strides, const ChannelInfo* channels,
        const VKPipelineProgram& program, uint32_t maxStride);

    const VkGraphicsPipelineCreateInfo& GetCreateInfo() const { return m_Pipeline; }

private:
    void SetStructureTypes();

    VkPipelineShaderStageCreateInfo m_Stages[kPipelineStageSlotCount];
    VkVertexInputBindingDescription m_Bindings[kMaxPipelineVertexStreams];
    VkVertexInputAttributeDescription m_Attributes[kMaxPipelineVertexAttributes];
    VkPipelineVertexInputStateCreateInfo m_VertexInput;
    VkPipelineInputAssemblyStateCreateInfo m_InputAssembly;
    VkPipelineTessellationStateCreateInfo m_Tessellation;
    VkPipelineViewportStateCreateInfo m_Viewport;
    VkPipelineRasterizationStateCreateInfo m_Raster;
    VkPipelineMultisampleStateCreateInfo m_Multisample;
    VkPipelineDepthStencilStateCreateInfo m_DepthStencil;
    VkPipelineColorBlendStateCreateInfo m_ColorBlend;
    VkPipelineColorBlendAttachmentState m_BlendAttachments[kMaxPipelineColorAttachments];
    VkPipelineDynamicStateCreateInfo m_Dynamic;
    VkDynamicState m_DynamicStates[3];
    VkGraphicsPipelineCreateInfo m_Pipeline;
};

// The current draw state of a Vulkan device object.
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstring>

// Holds what the engine last set and turns it into what Vulkan needs: a pipeline key, device-space
// viewport and scissor, descriptor set layouts and constant buffer locations. The setters write
// straight into the key or the flags, while the engine's rects are kept beside their device
// versions, so that both can be worked out again when the target changes. SetupProgram makes a
// program current, and HasStage, TextureDimensionOf and BindTextures then answer from the stored
// program pointer. CopyFrom carries the state over to another instance, which keeps its own
// constant buffers and wireframe support.
VKDrawState::VKDrawState(VKUploadRing* constantRing, uint32_t uniformAlignment, bool supportsWireframe)
    : m_Viewport{0, 0, 0, 0}, m_ScissorRect{0, 0, 0, 0}, m_Program(nullptr), m_Params(nullptr),
      m_ConstantBuffers(constantRing, uniformAlignment), m_Target{false, 0}, m_DeviceViewport{0, 0, 0, 0},
      m_DeviceScissor{0, 0, 0, 0}, m_StencilRef(0), m_Flags(0), m_SupportsWireframe(supportsWireframe)
{
    std::memset(m_BuiltinMatrices, 0, sizeof(m_BuiltinMatrices));
    m_PipelineState.Reset();
    m_Descriptors.Reset(VK_PIPELINE_BIND_POINT_GRAPHICS);
}

void VKDrawState::SetStencilState(const DeviceStencilState* state, uint32_t reference)
{
    m_PipelineState.key.stencilState = state;
    m_StencilRef = reference;
}

void VKDrawState::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_PipelineState.key.depthBias = bias;
    m_PipelineState.key.slopeDepthBias = slopeBias;
}

void VKDrawState::SetWireframe(bool wireframe)
{
    // Without device support the flag is left alone, so a request changes neither the key nor the
    // pipeline chosen from it.
    if (m_SupportsWireframe)
        SetFlag(m_PipelineState.key.flags, kPipelineKeyWireframe, wireframe);
}

void VKDrawState::DisableScissor()
{
    // The device scissor falls back to the whole viewport. With the flag cleared, later viewport
    // changes carry the scissor along.
    m_DeviceScissor = m_DeviceViewport;
    m_Flags = uint8_t(m_Flags & ~kDrawStateScissorEnabled);
}

void VKDrawState::SetVertexStreams(uint32_t count, const uint16_t* strides, const VKVertexDeclaration* layout)
{
    if (count > kMaxPipelineVertexStreams)
        count = kMaxPipelineVertexStreams;
    VKPipelineKey& key = m_PipelineState.key;
    key.streamCount = count;
    // Unused strides are zeroed, not left over: going from four streams to one must give the same
    // key as setting one stream at the start.
    for (uint32_t i = 0; i < kMaxPipelineVertexStreams; ++i)
        key.strides[i] = i < count ? strides[i] : 0;
    key.vertexLayout = layout;
}

VKViewportState VKDrawState::ToDevice(const RectInt& rect) const
{
    RectInt device = rect;
    // Flipping mirrors the rows within the target: with height 64, a rect at y 8 and 8 high lands
    // at 64 - 8 - 8 = 48.
    if (m_Target.flipped)
        GfxDevice::FlipRectForSurfaceHeight(m_Target.height, device);
    return VKViewportState{device.x, device.y, device.width, device.height};
}

void VKDrawState::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    m_DeviceViewport = ToDevice(rect);
    // An enabled scissor has its own rect and must survive a viewport change.
    if ((m_Flags & kDrawStateScissorEnabled) == 0)
        m_DeviceScissor = m_DeviceViewport;
}

void VKDrawState::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_DeviceScissor = ToDevice(rect);
    m_Flags = uint8_t(m_Flags | kDrawStateScissorEnabled);
}

void VKDrawState::ReapplyViewportAndScissor(const VKDrawTarget& target, const RenderPassKey& renderPass)
{
    m_Target = target;
    // Both rects start again from the engine's values. Flipping the stored device rects instead
    // would undo or double an earlier flip.
    m_DeviceViewport = ToDevice(m_Viewport);
    m_DeviceScissor = (m_Flags & kDrawStateScissorEnabled) != 0 ? ToDevice(m_ScissorRect) : m_DeviceViewport;
    VKPipelineKey& key = m_PipelineState.key;
    key.renderPass = renderPass;
    // A new pass starts at subpass 0. Only those bits are cleared, so culling, winding and
    // wireframe flags live on.
    key.flags = uint8_t(key.flags & ~kPipelineKeySubpassMask);
}

void VKDrawState::SetupProgram(uint64_t variantSeed, const VKDrawProgram* program, const GpuProgramParameters* params,
    const void* valueStream, uint64_t fenceValue)
{
    m_Program = program;
    m_Params = params;
    m_PipelineState.key.program = program != nullptr ? program->program : nullptr;
    if (program != nullptr)
    {
        // This has to come before FillBuiltinMatrices, which looks up its buffer indices in the
        // state set up here.
        m_ConstantBuffers.SetupConstantBuffers(fenceValue, program->constantBuffers, program->constantBufferCount,
            program->constantBufferBytes);
        // The count is capped at the size of the program's sets array, which the loop below
        // indexes.
        const uint32_t setCount =
            program->setLayoutCount < VKDescriptorState::kSetCount ? program->setLayoutCount : VKDescriptorState::kSetCount;
        for (uint32_t s = 0; s < setCount; ++s)
        {
            // A set without a provider gets an empty layout: no handle, no types, no bindings.
            const VKDrawProgramSet& set = program->sets[s];
            if (set.layout != 0)
                m_Descriptors.SetSetLayout(s, set.layout, set.declaredTypes, set.maxBinding);
            else
                m_Descriptors.SetSetLayout(s, 0, nullptr, 0);
        }
        m_Descriptors.SetPipelineLayout(program->pipelineLayout, setCount);
        // The callback may add bits to the seed: seed 0x4 with bit 33 added gives 0x200000004.
        m_PipelineState.key.variantMask = program->applyParameters != nullptr
            ? program->applyParameters(program->applyContext, params, valueStream, variantSeed)
            : variantSeed;
        m_Descriptors.SetPushConstantWord(program->pushConstantWord);
    }
    // Runs for a null program too, so that the previous program's matrix locations do not linger.
    FillBuiltinMatrices();
}

void VKDrawState::FillBuiltinMatrices()
{
    // Zeroing makes every slot unused, but its offsets are then 0 and not negative, so used has to
    // be checked before the locations are read.
    std::memset(m_BuiltinMatrices, 0, sizeof(m_BuiltinMatrices));
    if (m_Params == nullptr)
        return;
    static_assert(kBuiltinMatrixCount == GpuProgramParameters::kBuiltinMatrixSlots, "one record per slot");
    static_assert(VKBuiltinMatrix::kMaxLocations == GpuProgramParameters::kFurtherBuiltinLocations + 1,
        "the primary location and the further ones");
    for (int slot = 0; slot < kBuiltinMatrixCount; ++slot)
    {
        VKBuiltinMatrix& matrix = m_BuiltinMatrices[slot];
        // Negative offsets mark the end of the list, so each location not filled below acts as a
        // terminator.
        for (VKBuiltinMatrixLocation& location : matrix.locations)
            location = {-1, -1};
        const GpuProgramParameters::BuiltinMatrixParameter& primary = m_Params->GetBuiltinMatrix(slot);
        matrix.used = primary.index >= 0;
        if (!matrix.used)
            continue;
        // The primary location takes entry 0, which is why the further ones are stored from entry
        // 1 on.
        matrix.locations[0] = {m_ConstantBuffers.FindConstantBuffer(primary.constantBufferNameId,
                                   primary.constantBufferSize),
            primary.index};
        for (int i = 0; i < GpuProgramParameters::kFurtherBuiltinLocations; ++i)
        {
            const GpuProgramParameters::BuiltinMatrixLocation& further = m_Params->GetFurtherBuiltinLocation(slot, i);
            // Further locations are packed from the front, so the first negative index ends them.
            if (further.index < 0)
                break;
            matrix.locations[i + 1] = {
                m_ConstantBuffers.FindConstantBuffer(further.constantBufferNameId, further.constantBufferSize),
                further.index};
        }
    }
}

bool VKDrawState::HasStage(int32_t shaderType) const
{
    // Shader types 1-5 to the stage slots vertex 0, fragment 1, geometry 4, hull 2, domain 3.
    static const int32_t kSlotOfType[] = {-1, 0, 1, 4, 2, 3};
    // The range check also guards the table access; entry 0 of the table is never read.
    if (m_Program == nullptr || shaderType < 1 || shaderType > 5)
        return false;
    // Geometry, type 3, sits in slot 4 and so tests bit 0x10.
    return (m_Program->stageMask & (1u << kSlotOfType[shaderType])) != 0;
}

int32_t VKDrawState::TextureDimensionOf(uint32_t bindingWord) const
{
    // A slot the program does not describe samples 2D, the commonest kind.
    const uint32_t set = SetOfWord(bindingWord);
    const uint32_t binding = BindingOfWord(bindingWord);
    // The set is checked against the program's own count and the binding against the fixed table
    // size before either is used as an index.
    if (m_Program == nullptr || set >= m_Program->setLayoutCount || binding >= VKDescriptorSetState::kBindingCount)
        return kVKImageDimension2D;
    const int8_t* dimensions = m_Program->sets[set].textureDimensions;
    const int32_t dimension = dimensions != nullptr ? dimensions[binding] : 0;
    // An unknown dimension is 0, which falls below the valid range and so also becomes 2D.
    return dimension >= kVKImageDimension2D && dimension <= kVKImageDimensionCubeArray ? dimension : kVKImageDimension2D;
}

void VKDrawState::BindTextures(uint32_t count, const VKTextureBinding* bindings, VKFindTextureFunction findTexture,
    void* findContext, VKCommandRecorder* recorder)
{
    if (findTexture == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const VKBindableTexture texture =
            findTexture(findContext, bindings[i].textureId, TextureDimensionOf(bindings[i].bindingWord));
        // When no image is found the binding keeps what it had.
        if (texture.image != nullptr)
            m_Descriptors.SetTexture(bindings[i].bindingWord, *texture.image, texture.samplerObject, texture.sampler,
                recorder);
    }
}

void VKDrawState::CopyFrom(const VKDrawState& other)
{
    m_Viewport = other.m_Viewport;
    m_ScissorRect = other.m_ScissorRect;
    // Only the pointers are copied, so both states refer to the same program and parameters.
    m_Program = other.m_Program;
    m_Params = other.m_Params;
    std::memcpy(m_BuiltinMatrices, other.m_BuiltinMatrices, sizeof(m_BuiltinMatrices));
    // A bytewise copy takes the padding along as well, so the two keys also match under memcmp.
    std::memcpy(static_cast<void*>(&m_PipelineState), &other.m_PipelineState, sizeof(m_PipelineState));
    m_Target = other.m_Target;
    m_Descriptors = other.m_Descriptors;
    m_DeviceViewport = other.m_DeviceViewport;
    m_DeviceScissor = other.m_DeviceScissor;
    m_StencilRef = other.m_StencilRef;
    m_Flags = other.m_Flags;
}

// VKDrawState: one recording device object's current draw state. The fixed-function setters, the
// viewport and scissor and the program set-up change it; the draw code turns it into pipeline
// binds (the record's pipeline key) and dynamic state at draw time. Used only by the thread
// recording for its device object.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/Math/AABB.h"

#include <cstdint>

class GpuProgramParameters;
class VKResource;

// What the draw state needs of a GPU program when it becomes current; the program owns what is
// pointed at.
struct VKDrawProgramSet
{
    // 0 for a set without a provider: it then gets an empty layout.
    uint64_t layout;
    const int32_t* declaredTypes;
    uint32_t maxBinding;
    // The image dimension each texture binding samples (2D 2 ... cube array 6), 0 where unknown;
    // null when nothing is known.
    const int8_t* textureDimensions;
};

struct VKDrawProgram
{
    GpuProgramVK* program;
    // Bit per stage slot (vertex, fragment, hull, domain, geometry) with a module.
    uint32_t stageMask;
    uint32_t setLayoutCount;
    VKDrawProgramSet sets[VKDescriptorState::kSetCount];
    uint64_t pipelineLayout;
    int32_t pushConstantWord;
    const ConstantBufferLayout* constantBuffers;
    int constantBufferCount;
    uint32_t constantBufferBytes;
    // Applies the parameter value stream (expression inputs choose the variant); returns the
    // variant mask grown from the seed. Null: the seed is the mask.
    uint64_t (*applyParameters)(void* context, const GpuProgramParameters* params, const void* valueStream,
        uint64_t variantSeed);
    void* applyContext;
};

// The bound target the viewport and scissor are flipped against.
struct VKDrawTarget
{
    bool flipped;
    int32_t height;
};

// A built-in matrix location: the program's constant buffer (-1 none) and the byte offset.
struct VKBuiltinMatrixLocation
{
    int32_t constantBuffer;
    int32_t offset;
};

struct VKBuiltinMatrix
{
    static constexpr int kMaxLocations = 5;

    bool used;
    // Ends at the first negative offset.
    VKBuiltinMatrixLocation locations[kMaxLocations];
};

// A texture to bind, as the texture manager answers a texture id and the dimension the binding
// samples; null image when neither the id nor a stand-in of that dimension is found.
struct VKBindableTexture
{
    VKImage* image;
    VKResource* samplerObject;
    uint64_t sampler;
};
typedef VKBindableTexture (*VKFindTextureFunction)(void* context, int32_t textureId, int32_t dimension);

struct VKTextureBinding
{
    uint32_t bindingWord;
    int32_t textureId;
};

enum VKDrawStateFlags : uint8_t
{
    kDrawStateScissorEnabled = 1,
    kDrawStateSRGBWrite = 2,
};

class VKDrawState
{
public:
    static constexpr int kBuiltinMatrixCount = 6;

    // supportsWireframe: the device has non-solid fill modes.
    VKDrawState(VKUploadRing* constantRing, uint32_t uniformAlignment, bool supportsWireframe);
    VKDrawState(const VKDrawState&) = delete;
    VKDrawState& operator=(const VKDrawState&) = delete;

    // Fixed-function setters.
    void SetBlendState(const DeviceBlendState* state) { m_PipelineState.key.blendState = state; }
    void SetRasterState(const DeviceRasterState* state) { m_PipelineState.key.rasterState = state; }
    void SetDepthState(const DeviceDepthState* state) { m_PipelineState.key.depthState = state; }
    void SetStencilState(const DeviceStencilState* state, uint32_t reference);
    void SetSRGBWrite(bool enabled) { SetFlag(m_Flags, kDrawStateSRGBWrite, enabled); }
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetInvertCulling(bool invert) { SetFlag(m_PipelineState.key.flags, kPipelineKeyInvertCulling, invert); }
    void SetNegativeScaleWinding(bool negative)
    {
        SetFlag(m_PipelineState.key.flags, kPipelineKeyNegativeScaleWinding, negative);
    }
    // 0 off, 1 front, 2 back; kNoForcedCullMode none.
    void SetForcedCullMode(uint8_t mode) { m_PipelineState.key.forcedCullMode = mode; }
    void SetWireframe(bool wireframe);
    void DisableScissor();

    // For the draw code.
    void SetTopology(uint8_t primitiveType) { m_PipelineState.key.topology = primitiveType; }
    void SetDrawWindingFlip(bool flip) { SetFlag(m_PipelineState.key.flags, kPipelineKeyDrawWindingFlip, flip); }
    // count 0-4: the strides of the first count streams, the rest zero.
    void SetVertexStreams(uint32_t count, const uint16_t* strides, const VKVertexDeclaration* layout);

    void SetViewport(const RectInt& rect);
    void SetScissorRect(const RectInt& rect);
    // After a render-target change: both rects again against the new target (the scissor only
    // when enabled), and the key's render-pass part from the new pass (subpass 0).
    void ReapplyViewportAndScissor(const VKDrawTarget& target, const RenderPassKey& renderPass);
    void SetTarget(const VKDrawTarget& target) { m_Target = target; }

    // The engine made a program current (null: none).
    void SetupProgram(uint64_t variantSeed, const VKDrawProgram* program, const GpuProgramParameters* params,
        const void* valueStream, uint64_t fenceValue);
    // Shader types 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    bool HasStage(int32_t shaderType) const;
    // The find function gets the dimension the current program samples at each binding (2D
    // where it says nothing), so a slot without an image can get a stand-in of that kind.
    void BindTextures(uint32_t count, const VKTextureBinding* bindings, VKFindTextureFunction findTexture,
        void* findContext, VKCommandRecorder* recorder);
    int32_t TextureDimensionOf(uint32_t bindingWord) const;
    // Query results are copied by VKCommandRecorder::CopyQueryResults (direct and deferred alike).
    // A graphics job continues from another device object's state (constant buffers excluded:
    // each device object writes its own).
    void CopyFrom(const VKDrawState& other);

    const VKPipelineKey& GetKey() const { return m_PipelineState.key; }
    VKPipelineStateRecord& GetPipelineState() { return m_PipelineState; }
    VKDescriptorState& GetDescriptors() { return m_Descriptors; }
    VKConstantBufferState& GetConstantBuffers() { return m_ConstantBuffers; }
    const VKDrawProgram* GetProgram() const { return m_Program; }
    const GpuProgramParameters* GetParams() const { return m_Params; }
    const VKBuiltinMatrix& GetBuiltinMatrix(int index) const { return m_BuiltinMatrices[index]; }
    const RectInt& GetViewport() const { return m_Viewport; }
    const RectInt& GetScissorRect() const { return m_ScissorRect; }
    const VKViewportState& GetDeviceViewport() const { return m_DeviceViewport; }
    const VKViewportState& GetDeviceScissor() const { return m_DeviceScissor; }
    uint32_t GetStencilRef() const { return m_StencilRef; }
    uint8_t GetFlags() const { return m_Flags; }

private:
    static void SetFlag(uint8_t& flags, uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }
    VKViewportState ToDevice(const RectInt& rect) const;
    void FillBuiltinMatrices();

    RectInt m_Viewport;
    RectInt m_ScissorRect;
    const VKDrawProgram* m_Program;
    const GpuProgramParameters* m_Params;
    VKBuiltinMatrix m_BuiltinMatrices[kBuiltinMatrixCount];
    VKConstantBufferState m_ConstantBuffers;
    VKPipelineStateRecord m_PipelineState;
    VKDrawTarget m_Target;
    VKDescriptorState m_Descriptors;
    VKViewportState m_DeviceViewport;
    VKViewportState m_DeviceScissor;
    uint32_t m_StencilRef;
    uint8_t m_Flags;
    bool m_SupportsWireframe;
};

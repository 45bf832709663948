// ShaderState: the render state of one pass (blending per target, depth, culling and bias, depth
// clip, stencil) with values that are constants or shader properties, its six program stages,
// the device state objects it was evaluated into per key, the keyword sets found unusable across
// its stages and the choice of one variant per stage for a keyword set.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/VariantSelectionMemo.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstdint>

class GfxDevice;
class PropertySheet;
class Shader;
class ShaderPass;
class ShaderProgram;
class ShaderPropertyNameSet;
class SubProgram;
struct SerializedShaderState;
struct ShaderPassContext;

inline constexpr int kShaderStateProgramSlots = 6;
// Built-in property ids start here; the state never records them.
inline constexpr uint32_t kFirstBuiltinPropertyId = 0x40000000u;

// A constant (property -1) or the float of a shader property, looked up when evaluated.
struct ShaderStateValue
{
    float value;
    int32_t property;
};

// Indices of the seven values of one render target's blending.
enum ShaderStateBlendValue
{
    kBlendSrcColor = 0,
    kBlendDstColor,
    kBlendSrcAlpha,
    kBlendDstAlpha,
    kBlendColorOp,
    kBlendAlphaOp,
    kBlendWriteMask,
    kBlendValueCount,
};

// Compare function, pass, fail and depth-fail operations of one stencil group.
struct ShaderStateStencilGroup
{
    ShaderStateValue compare;
    ShaderStateValue pass;
    ShaderStateValue fail;
    ShaderStateValue depthFail;
};

// The device objects one evaluation gave; they belong to the device.
struct ShaderStateCacheEntry
{
    int32_t key;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
    // Entries never move once linked: drawing threads may read them while one is appended.
    std::atomic<ShaderStateCacheEntry*> next;
};

// What the scriptable render loop replaces of a pass's states, by mask bit: 1 blend, 2 raster,
// 4 depth, 8 stencil state and reference.
struct RenderStateOverride
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    const DeviceStencilState* stencil;
    int32_t stencilRef;
    uint8_t mask;
};
enum RenderStateOverrideMask : uint8_t
{
    kOverrideBlend = 1,
    kOverrideRaster = 2,
    kOverrideDepth = 4,
    kOverrideStencil = 8,
};

// The six variants a pass was applied with.
struct PassPrograms
{
    SubProgram* stages[kShaderStateProgramSlots];
};

class ShaderState
{
public:
    ShaderState();
    // Releases the program slots and the cache entries (not the device objects).
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Fills the state from the serialized state; the stencil reference property enters names.
    // Ends with the key-0 device states evaluated against the default pass context's sheet.
    void Build(const SerializedShaderState& serialized, ShaderPropertyNameSet* names);

    // Evaluation against two sheets (local searched first) into device descriptions.
    void EvaluateBlendState(const PropertySheet* local, const PropertySheet* global, GfxBlendState& out) const;
    void EvaluateDepthState(const PropertySheet* local, const PropertySheet* global, GfxDepthState& out) const;
    void EvaluateRasterState(const PropertySheet* local, const PropertySheet* global, GfxRasterState& out) const;
    void EvaluateStencilState(const PropertySheet* local, const PropertySheet* global, int32_t cullMode, GfxStencilState& out) const;
    // The four device objects for the two sheets (key left 0).
    void CreateDeviceStates(GfxDevice& device, const PropertySheet* local, const PropertySheet* global, ShaderStateCacheEntry& out) const;
    // False when the key exists already; otherwise the calling thread's device makes the entry.
    bool CacheDeviceStates(int32_t key, const PropertySheet* local, const PropertySheet* global);
    // The entry of the key, else the first; null when there is none (a grab pass).
    const ShaderStateCacheEntry* FindDeviceStates(int32_t key) const;
    int32_t GetDeviceStateCount() const { return m_StateCacheCount; }

    // The property ids the values read (stencil reference aside) into this state and into list;
    // evaluateOnApply when one of them is no float of the default sheet.
    void CollectPropertyNames(const PropertySheet* defaultSheet, dynamic_array<int32_t>& list);
    bool IsBlendStateSupported() const;
    bool UsesShadowKeywords() const;

    // Variants.
    void SetProgram(int32_t stage, ShaderProgram* program);
    void MergeUnsupportedVariants(ShaderProgram& program);
    void RemoveUnsupportedVariants();
    void SelectVariants(Shader* shader, ShaderPass* pass, SubProgram* out[kShaderStateProgramSlots], const ShaderPassContext& passState);

    // Makes the device ready to draw: variants, their values, device states and stencil reference.
    // The vertex variant's input channel mask, or -1 without one.
    int32_t ApplyPass(int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext* passState, Shader* shader,
        ShaderPass* pass, PassPrograms* out, const RenderStateOverride* overrides);
    // ApplyPass's work after SelectVariants, with the variants it chose and the device it read.
    int32_t ApplyVariants(GfxDevice* device, int32_t stateKey, const PropertySheet* localProperties, ShaderPassContext& context,
        SubProgram* const variants[kShaderStateProgramSlots], PassPrograms* out, const RenderStateOverride* overrides);
    // True with SelectVariants' answer for these keywords when the calling thread's memo holds it
    // and nothing takes its place (no error shader can stand in): the choice without the search.
    bool FindRememberedVariants(const ShaderKeywordSet& keywords, SubProgram* out[kShaderStateProgramSlots]) const
    {
        if (!VariantSelectionMemo::ForCurrentThread().Find(this, keywords, out))
            return false;
        // SelectVariants may put the error shader in place of a fragment program without a vertex one.
        return out[1] != nullptr || out[2] == nullptr;
    }

    ShaderProgram* GetProgram(int32_t stage) const { return m_Programs[stage]; }
    int32_t GetStageMask() const;
    bool IsUnsupported() const { return m_Unsupported; }
    void SetUnsupported(bool unsupported) { m_Unsupported = unsupported; }
    bool GetEvaluateOnApply() const { return m_EvaluateOnApply; }
    const dynamic_array<int32_t>& GetPropertyIds() const { return m_PropertyIds; }
    int32_t GetLightModeIndex() const { return m_LightModeIndex; }
    void SetLightModeIndex(int32_t index) { m_LightModeIndex = index; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    dynamic_array<ShaderKeywordSet> CopyUnsupportedKeywordSets();

    // The values, as built (tests and the shadow-caster checks read them).
    ShaderStateValue stencilRef;
    ShaderStateValue rtBlend[kMaxSupportedRenderTargets][kBlendValueCount];
    ShaderStateValue alphaToMask;
    bool separateBlend;
    ShaderStateValue zWrite;
    ShaderStateValue zTest;
    ShaderStateValue culling;
    ShaderStateValue offsetUnits;
    ShaderStateValue offsetFactor;
    ShaderStateValue zClip;
    ShaderStateValue stencilReadMask;
    ShaderStateValue stencilWriteMask;
    ShaderStateStencilGroup stencilOp;
    ShaderStateStencilGroup stencilOpFront;
    ShaderStateStencilGroup stencilOpBack;

private:
    // Whether the state's list is non-empty and some stage holds a variant it names.
    bool HasListedVariants();

    std::atomic<ShaderStateCacheEntry*> m_StateCache;
    ShaderStateCacheEntry* m_StateCacheTail;
    int32_t m_StateCacheCount;
    ShaderProgram* m_Programs[kShaderStateProgramSlots];
    bool m_Unsupported;
    dynamic_array<int32_t> m_PropertyIds;
    bool m_EvaluateOnApply;
    int32_t m_LightModeIndex;
    int32_t m_GpuProgramID;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywordSets;
    ReadWriteLock m_Lock;
};

// A state value truncated toward zero (NaN gives 0, out-of-range values the nearest int32).
int32_t TruncateStateValue(float value);

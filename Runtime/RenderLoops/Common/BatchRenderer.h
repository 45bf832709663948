// BatchRenderer: every render-loop job draws render nodes through one. The caller applies a shader
// pass, then adds (node, sub-mesh) entries; runs of entries that can share a draw go to the nodes'
// batched-draw callback, others to their single draw. The per-object caches (lightmap scale-offsets,
// probe occlusion) set built-in values only on a real change and flush the batch first.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdint>

class GfxDevice;
class MaterialStateBlock;
class RenderNodeQueue;
class Shader;
class SubProgram;
class ShaderPass;
struct BuiltinShaderParamValues;
struct GrabPassSource;
struct ProbeState;
struct RenderStateOverride;
struct SceneLightingData;
struct SphericalHarmonicsL2;

// A shader's batching mode.
enum : int32_t
{
    kShaderBatchingAllowed = 0,
    kShaderBatchingDisabled = 1,
    kShaderBatchingDisabledWhileLODFading = 2,
};

class BatchRenderer : public LODFadeBatchRenderer, public PerObjectValueRecorder
{
public:
    enum : uint8_t
    {
        kPassBatchable = 1 << 0,
        kPassNoDynamicBatching = 1 << 1,
        kPassBatchingModeShift = 2,
    };
    // Instancing flags: bit 0 the pass draws instanced, bits 2..3 the caller's request bits, bit 4
    // the batch's first property block is spread over the instances by the layout.
    enum : uint8_t
    {
        kInstancingBlockAccepted = 1 << 4,
    };

    BatchRenderer(GfxDevice& device, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Applies the pass for the following entries; returns its program handle (the channels the
    // vertex program reads) or -1. requestFlags: the node's request bits.
    int32_t ApplyShaderPass(ShaderPassState& state, MaterialStateBlock* material, Shader* shader, ShaderPass* pass, int32_t passIndex,
        uint32_t requestFlags, bool noDynamicBatching, const GrabPassSource* grab = nullptr, const RenderStateOverride* extra = nullptr);
    void Add(const RenderNodeBatchPair& entry);
    // Draws and empties the pending entries.
    void Flush() override;
    void DrawEntries(const RenderNodeBatchPair* entries, int32_t count, int32_t channels);
    // One node with a pass of its own, never batched; with useNodePassCallback a node that has a
    // motion-vector draw of its own draws through it.
    void RenderSingle(ShaderPassState& state, MaterialStateBlock* material, Shader* shader, ShaderPass* pass, int32_t passIndex,
        const GrabPassSource* grab, int32_t nodeIndex, int32_t subMeshIndex, bool useNodePassCallback);
    void ApplyPendingProperties();

    // The names the renderers' drawing code uses for the same operations.
    void Init(const RenderNodeQueue& queue, bool dynamicBatching, bool instancing);
    int32_t Begin(ShaderPassState& state, MaterialStateBlock* material, Shader* shader, ShaderPass* pass, int32_t passIndex,
        uint32_t requestFlags, uint32_t, uint32_t, const RenderStateOverride* extra)
    {
        return ApplyShaderPass(state, material, shader, pass, passIndex, requestFlags, false, nullptr, extra);
    }
    void Append(const RenderNodeBatchPair& entry) { Add(entry); }
    void Flush(int32_t) { Flush(); }

    // LODFadeBatchRenderer: values recorded per draw go to the pending properties.
    bool IsDirectMode() const override { return false; }
    bool HasPendingObjects() const override { return !m_Entries.empty(); }
    void AppendPerObjectVector(int32_t nameID, const Vector4f& value) override;
    // PerObjectValueRecorder: the per-object lighting values go to the same pending properties.
    void ReservePerObjectValues(int32_t count) override;
    void AppendPerObjectMatrix(int32_t nameID, const Matrix4x4f& value) override;
    PropertySheet& GetPropertySheet() override;

    GfxDevice& GetDevice() const { return *m_Device; }
    BuiltinShaderParamValues& GetBuiltins() const { return *m_Builtins; }
    const RenderNodeQueue& GetQueue() const { return *m_Queue; }
    int32_t GetAppliedPass() const { return m_AppliedPass; }
    uint8_t GetPassFlags() const { return m_PassFlags; }
    int32_t GetProbeKey() const { return m_ProbeKey; }
    int32_t GetPendingCount() const { return int32_t(m_Entries.size()); }
    // The applied pass draws instanced: its layout has per-instance buffers.
    bool HasInstancingLayout() const { return m_InstancingLayout.IsInstanced(); }
    const InstancingLayout& GetInstancingLayout() const { return m_InstancingLayout; }

private:
    bool SameDrawCallbacks(const RenderNode& node) const;

    GfxDevice* m_Device;
    BuiltinShaderParamValues* m_Builtins;
    const RenderNodeQueue* m_Queue;
    PropertySheet m_PendingProperties;
    bool m_HasPendingProperties = false;
    dynamic_array<RenderNodeBatchPair> m_Entries;
    bool m_DynamicBatching = false;
    bool m_Instancing = false;
    RenderNodeCallbacks m_Callbacks = {};
    int32_t m_CallbackWords[2] = {};
    int32_t m_AppliedPass = -1;
    uint8_t m_PassFlags = 0;
    int32_t m_ProbeKey = 0;
    uint8_t m_InstancingFlags = 0;
    // The layout of the applied pass and the programs it was built from.
    InstancingLayout m_InstancingLayout;
    SubProgram* m_InstancingKey[kShaderStateProgramSlots] = {};
    void ClearInstancingLayout();
};

// Lightmap scale-offsets per node: the identity is set once for every node without a lightmap.
struct LightmapSTState
{
    bool identitySet;
    BatchRenderer* batchRenderer;
    GfxDevice* device;

    void Init(BatchRenderer& batch, GfxDevice& device);
    void SetForNode(const RenderNode& node);
};
// "kavri_LightmapMatrix": the node's lightmap scale and offset as a matrix.
void SetLightmapMatrixForNode(const RenderNode& node, GfxDevice& device);

struct ProbeOcclusionState
{
    BatchRenderer* batchRenderer;
    Vector4f value;

    void Reset(BatchRenderer& batch);
    // Nothing for a change of at most 1e-5 in length.
    void Set(const Vector4f& newValue);
    // (1, 1, 1, 1), or with probes the shadow-mask occlusion of the node's probe cell.
    void SetForNode(const SceneLightingData& lighting, const RenderNode& node, bool useProbes);
};

// The node's SH by its baked-lighting mode: 1 the scene's ambient probe, 2, 4 and 6 its probe cell's
// (the ambient probe outside every cell), any other the empty default with "LIGHTPROBE_SH" off.
// Recorded through the batch renderer into its device's block only when SH or keyword change.
void SetAmbientProbeForNode(BatchRenderer& batch, ProbeState& state, const SceneLightingData& lighting, const RenderNode& node, int32_t probeMode);
// The same for given SH and keyword.
void SetProbeSHForNode(BatchRenderer& batch, ProbeState& state, const SphericalHarmonicsL2& sh, bool enable);

// Whether the node's static or realtime lightmap is used (indices 0xFFFE and 0xFFFF mean none).
inline bool NodeHasLightmap(const RenderNode& node)
{
    return node.lightmapIndex <= 0xFFFD || node.lightmapIndexDynamic <= 0xFFFD;
}

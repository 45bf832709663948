// The render loops' batch renderer and the per-object value caches that break batches only on change.
#include "Runtime/RenderLoops/Common/BatchRenderer.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/InstancingSupport.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cstring>

namespace
{
// Joins the tag and the index by OR, so the index must stay below the tag's bits. The result
// serves as the nameID for AppendPerObjectVector.
int32_t BuiltinVectorID(int32_t index)
{
    return int32_t(kBuiltinVectorTag | uint32_t(index));
}

bool AllowsBatchingWithoutThreadedJobs()
{
    const int32_t mode = GetGfxThreadingMode();
    return mode != kGfxThreadingModeClientWorkerJobs && mode != kGfxThreadingModeNativeJobs;
}

// A null shader, or one without a runtime shader, counts as allowing batching.
int32_t GetShaderBatchingMode(const Shader* shader)
{
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetDisableBatching() : kShaderBatchingAllowed;
}
}

BatchRenderer::BatchRenderer(GfxDevice& device, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
    : m_Device(&device), m_Builtins(&device.GetBuiltinParamValues()), m_Queue(&queue), m_PendingProperties(kMemTempJobAlloc),
      m_Entries(kMemTempJobAlloc)
{
    m_Entries.reserve(128);
    Init(queue, dynamicBatching, instancing);
}

BatchRenderer::~BatchRenderer() = default;

// Also prepares an existing renderer for another queue. Pending entries are dropped without being
// drawn, so call Flush first if they still matter.
void BatchRenderer::Init(const RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
{
    m_Queue = &queue;
    m_DynamicBatching = dynamicBatching;
    m_Instancing = instancing && IsInstancingSupported();
    ClearInstancingLayout();
    m_Entries.clear();
    m_Callbacks = RenderNodeCallbacks{};
    m_CallbackWords[0] = m_CallbackWords[1] = 0;
    // With -1 Add discards its entries until ApplyShaderPass has returned a valid handle.
    m_AppliedPass = -1;
    m_PassFlags = 0;
    m_ProbeKey = 0;
    m_InstancingFlags = 0;
}

// Flush draws with whatever handle m_AppliedPass holds at that time, so pending entries must be
// flushed before the next pass is applied; otherwise they would be drawn with the new handle.
int32_t BatchRenderer::ApplyShaderPass(ShaderPassState& state, MaterialStateBlock* material, Shader* shader, ShaderPass* pass,
    int32_t passIndex, uint32_t requestFlags, bool noDynamicBatching, const GrabPassSource* grab, const RenderStateOverride* extra)
{
    const bool instanced = m_Instancing && material != nullptr && material->HasFlag(MaterialStateBlock::kInstancingVariants);
    // The two keywords exclude each other, and each branch sets both, so nothing is left on from
    // the preceding pass. Instancing wins if both are requested; if the renderer or material
    // cannot instance, a procedural request is still honoured.
    if (instanced && (requestFlags & kRenderNodeFlagInstancing) != 0)
    {
        state.keywords.Enable(kKeywordInstancingOn);
        state.keywords.Disable(kKeywordProceduralInstancingOn);
    }
    else if ((requestFlags & kRenderNodeFlagProceduralInstancing) != 0)
    {
        state.keywords.Enable(kKeywordProceduralInstancingOn);
        state.keywords.Disable(kKeywordInstancingOn);
    }
    else
    {
        state.keywords.Disable(kKeywordInstancingOn);
        state.keywords.Disable(kKeywordProceduralInstancingOn);
    }

    PassPrograms programs = {};
    const int32_t handle = material != nullptr && pass != nullptr
        ? material->ApplyPass(&state, shader, pass, passIndex, true, grab, &programs, extra)
        : -1;
    m_AppliedPass = handle;
    // The batching mode sits above the two flag bits. A valid handle with dynamic batching off and
    // mode 2 gives 1 | 2 | (2 << 2) = 11, and Add gets the mode back as (11 >> 2) & 3 = 2.
    m_PassFlags = uint8_t((handle >= 0 ? kPassBatchable : 0) | (noDynamicBatching ? kPassNoDynamicBatching : 0) |
        ((GetShaderBatchingMode(shader) & 3) << kPassBatchingModeShift));
    // Bit 0 says that the renderer and material can instance, even if this request did not ask for
    // it. Replacing the whole byte also drops the accepted bit of an earlier batch.
    m_InstancingFlags = uint8_t((instanced ? 1 : 0) | ((requestFlags & kRenderNodeRequestBits) << 1));
    if (instanced && (requestFlags & kRenderNodeFlagInstancing) != 0 && handle >= 0)
    {
        // Rebuilt only when the pass's programs change; the material supplies what instances lack.
        if (!std::equal(programs.stages, programs.stages + kShaderStateProgramSlots, m_InstancingKey))
        {
            InstancingLayout::BuildFromPass(m_InstancingLayout, programs);
            std::copy(programs.stages, programs.stages + kShaderStateProgramSlots, m_InstancingKey);
        }
        // Set even when the layout is kept, since another material can use the same programs. It
        // is a pointer into the material, which must therefore live until the layout is cleared or
        // given another sheet.
        m_InstancingLayout.fallbackValues = &material->sheet;
    }
    else
    {
        ClearInstancingLayout();
    }
    return handle;
}

void BatchRenderer::ClearInstancingLayout()
{
    InstancingLayout::Reset(m_InstancingLayout);
    m_InstancingLayout.fallbackValues = nullptr;
    // The key has to go with the layout: if it stayed, the next instanced pass with the same
    // programs would skip the rebuild and draw with an empty layout.
    std::fill(m_InstancingKey, m_InstancingKey + kShaderStateProgramSlots, nullptr);
}

// A batch is drawn through its first node's callbacks, so a node that differs in any of these
// values cannot join it.
bool BatchRenderer::SameDrawCallbacks(const RenderNode& node) const
{
    return node.callbacks.draw == m_Callbacks.draw && node.callbacks.drawBatched == m_Callbacks.drawBatched &&
        node.rendererType == m_CallbackWords[0] && node.customDraw == m_CallbackWords[1];
}

void BatchRenderer::Add(const RenderNodeBatchPair& entry)
{
    // Without a pass the entry is dropped, and the values recorded for it go too, so that they do
    // not reach the next object.
    if (m_AppliedPass < 0)
    {
        if (m_HasPendingProperties)
        {
            m_PendingProperties.Clear(true);
            m_HasPendingProperties = false;
        }
        return;
    }
    // The values reach the device before this entry is queued. Whoever records them must have
    // flushed the older entries first, as the lightmap and occlusion caches do, or those would be
    // drawn with the new values.
    if (m_HasPendingProperties)
        ApplyPendingProperties();

    const RenderNode& node = m_Queue->GetNode(uint32_t(entry.nodeIndex));
    if (!SameDrawCallbacks(node))
    {
        Flush();
        m_Callbacks = node.callbacks;
        m_CallbackWords[0] = node.rendererType;
        m_CallbackWords[1] = node.customDraw;
    }

    const int32_t mode = (m_PassFlags >> kPassBatchingModeShift) & 3;
    const bool instancedPass = HasInstancingLayout();
    // An instancing layout bypasses all these tests. Without one, mode 2 draws a node with lodFade
    // 0.5 at once but queues the same node when lodFade is 0.
    if (!instancedPass && ((m_PassFlags & kPassBatchable) == 0 || (node.flags & kRenderNodeFlagBatchable) == 0 || mode == kShaderBatchingDisabled ||
        (mode == kShaderBatchingDisabledWhileLODFading && node.lodFade != 0.0f)))
    {
        // Entries queued earlier are drawn first to keep the order of submission.
        if (!m_Entries.empty())
            Flush();
        // DrawEntries for one entry without an instancing layout, with the node already at hand.
        if (node.callbacks.draw != nullptr)
        {
            m_Device->SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            node.callbacks.draw(*m_Queue, uint32_t(entry.nodeIndex), m_AppliedPass, entry.subMeshIndex);
        }
        m_ProbeKey = node.lightProbeHint;
        return;
    }
    // Only the first entry decides the probe key and whether the property block is accepted; the
    // answer then holds for the whole batch. A node without a block counts as accepted.
    if (m_Entries.empty())
    {
        m_ProbeKey = node.lightProbeHint;
        if (instancedPass)
        {
            // A block the layout cannot spread over instances goes to the device as it is.
            const bool accepted = node.customProperties == nullptr || m_InstancingLayout.CanUsePropertySheet(*node.customProperties);
            if (!accepted)
                m_Device->SetShaderPropertiesCopied(*node.customProperties);
            m_InstancingFlags = uint8_t((m_InstancingFlags & ~kInstancingBlockAccepted) | (accepted ? kInstancingBlockAccepted : 0));
        }
    }
    m_Entries.push_back(entry);
}

void BatchRenderer::Flush()
{
    if (m_Entries.empty())
        return;
    DrawEntries(m_Entries.data(), int32_t(m_Entries.size()), m_AppliedPass);
    m_Entries.clear();
}

// The entries need not come from the pending list; RenderSingle passes one of its own. They must
// share their callbacks, because only the first node's are used.
void BatchRenderer::DrawEntries(const RenderNodeBatchPair* entries, int32_t count, int32_t channels)
{
    if (count <= 0)
        return;
    const RenderNode& first = m_Queue->GetNode(uint32_t(entries[0].nodeIndex));
    // With an instancing layout even a single entry takes the batched path, since the single draw
    // callback is not given the layout.
    if (count == 1 && !HasInstancingLayout())
    {
        if (first.callbacks.draw == nullptr)
            return;
        m_Device->SetWorldMatrixAndType(first.worldMatrix, uint32_t(first.transformType));
        first.callbacks.draw(*m_Queue, uint32_t(entries[0].nodeIndex), channels, entries[0].subMeshIndex);
        return;
    }
    // Without a batched callback nothing is drawn for the whole run.
    if (first.callbacks.drawBatched == nullptr)
        return;
    const bool dynamicBatchingOff = (m_PassFlags & kPassNoDynamicBatching) != 0;
    // The state and the batch live on the stack, so the callback must not keep pointers to them
    // after it returns.
    RenderNodeBatchState state = {};
    state.dynamicBatching = uint8_t(m_DynamicBatching && !dynamicBatchingOff ? 1 : 0);
    // This flag does not depend on m_DynamicBatching: with that setting off, a pass that permits
    // batching and no threaded jobs, dynamicBatching is 0 while this is 1.
    state.flags[0] = uint8_t(AllowsBatchingWithoutThreadedJobs() && !dynamicBatchingOff ? 1 : 0);
    state.flags[1] = m_InstancingFlags;
    state.instancing = HasInstancingLayout() ? &m_InstancingLayout : nullptr;
    const RenderNodeBatch batch = {entries, count, &state};
    first.callbacks.drawBatched(*m_Queue, batch, channels);
}

// Replaces the applied pass and clears the instancing layout, so flush pending entries before the
// call and apply a pass again before the next Add.
void BatchRenderer::RenderSingle(ShaderPassState& state, MaterialStateBlock* material, Shader* shader, ShaderPass* pass, int32_t passIndex,
    const GrabPassSource* grab, int32_t nodeIndex, int32_t subMeshIndex, bool useNodePassCallback)
{
    state.keywords.Disable(kKeywordInstancingOn);
    m_InstancingFlags = 0;
    ClearInstancingLayout();
    const int32_t handle = material != nullptr && pass != nullptr ? material->ApplyPass(&state, shader, pass, passIndex, true, grab, nullptr, nullptr) : -1;
    m_AppliedPass = handle;
    // Done before the handle is tested, so that values recorded for this node do not wait for a
    // later one when the pass fails.
    ApplyPendingProperties();
    if (handle < 0)
        return;
    const RenderNode& node = m_Queue->GetNode(uint32_t(nodeIndex));
    // A renderer that keeps last frame's vertices draws its motion-vector pass itself.
    if (useNodePassCallback && node.callbacks.drawMotionVectors != nullptr)
    {
        m_Device->SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        node.callbacks.drawMotionVectors(*m_Queue, uint32_t(nodeIndex), handle, subMeshIndex);
        return;
    }
    const RenderNodeBatchPair entry = {nodeIndex, subMeshIndex};
    // The layout was cleared above, so a count of 1 leads to the node's single draw callback.
    DrawEntries(&entry, 1, handle);
}

void BatchRenderer::ApplyPendingProperties()
{
    if (!m_HasPendingProperties)
        return;
    m_Device->SetShaderPropertiesCopied(m_PendingProperties);
    // Emptying the sheet at once relies on the device having taken its own copy in the call above.
    m_PendingProperties.Clear(true);
    m_HasPendingProperties = false;
}

void BatchRenderer::AppendPerObjectVector(int32_t nameID, const Vector4f& value)
{
    const float components[4] = {value.x, value.y, value.z, value.w};
    m_PendingProperties.SetVector(nameID, components);
    m_HasPendingProperties = true;
}

void BatchRenderer::ReservePerObjectValues(int32_t count)
{
    // A negative count would turn into a huge size_t. Reserving alone does not mark the sheet as
    // pending, as there is no value to apply yet.
    if (count > 0)
        m_PendingProperties.Reserve(size_t(count));
}

void BatchRenderer::AppendPerObjectMatrix(int32_t nameID, const Matrix4x4f& value)
{
    m_PendingProperties.SetMatrix(nameID, value.m_Data);
    m_HasPendingProperties = true;
}

// Fetch the sheet again for each object: the next Add empties it, and only this call marks it as
// pending.
PropertySheet& BatchRenderer::GetPropertySheet()
{
    // Whatever the caller writes is applied with the next entry.
    m_HasPendingProperties = true;
    return m_PendingProperties;
}

// Writes scale 1 and offset 0 straight into the device's values without a flush, so it belongs
// before the first entry is queued.
void LightmapSTState::Init(BatchRenderer& batch, GfxDevice& gfxDevice)
{
    batchRenderer = &batch;
    device = &gfxDevice;
    BuiltinShaderParamValues& builtins = gfxDevice.GetBuiltinParamValues();
    builtins.vectors[kShaderVecLightmapST] = Vector4f(1, 1, 0, 0);
    builtins.vectors[kShaderVecDynamicLightmapST] = Vector4f(1, 1, 0, 0);
    builtins.dirty = 1;
    identitySet = true;
}

void LightmapSTState::SetForNode(const RenderNode& node)
{
    // A node with a nonzero subMeshCount gets the identity even if it has a lightmap.
    const bool identity = !NodeHasLightmap(node) || node.subMeshCount != 0;
    if (identity && identitySet)
        return;
    const Vector4f st = identity ? Vector4f(1, 1, 0, 0) : node.lightmapST;
    const Vector4f dynamicST = identity ? Vector4f(1, 1, 0, 0) : node.lightmapSTDynamic;
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    // Compares the real values, which avoids a flush for neighbours with equal scale-offsets. A
    // lightmapped node at (1, 1, 0, 0) clears identitySet; the next node without a lightmap then
    // gets here, matches and sets it again.
    if (builtins.vectors[kShaderVecLightmapST] == st && builtins.vectors[kShaderVecDynamicLightmapST] == dynamicST)
    {
        identitySet = identity;
        return;
    }
    // Queued entries need the old values, so they are drawn before the built-ins are overwritten.
    if (batchRenderer->HasPendingObjects())
        batchRenderer->Flush();
    builtins.vectors[kShaderVecLightmapST] = st;
    builtins.vectors[kShaderVecDynamicLightmapST] = dynamicST;
    builtins.dirty = 1;
    // The values are also recorded as pending properties, which the next Add hands to the device.
    // Both vectors are sent even if just one has changed.
    batchRenderer->AppendPerObjectVector(BuiltinVectorID(kShaderVecLightmapST), st);
    batchRenderer->AppendPerObjectVector(BuiltinVectorID(kShaderVecDynamicLightmapST), dynamicST);
    identitySet = identity;
}

// Scale goes on the diagonal and offset in the fourth column: (0.5, 0.25, 0.1, 0.2) maps the
// coordinate (1, 1) to (0.6, 0.45). It neither compares nor flushes, so entries that need the
// former matrix must be drawn beforehand.
void SetLightmapMatrixForNode(const RenderNode& node, GfxDevice& device)
{
    const bool identity = !NodeHasLightmap(node) || node.subMeshCount != 0;
    const Vector4f st = identity ? Vector4f(1, 1, 0, 0) : node.lightmapST;
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = st.x;
    matrix.Get(1, 1) = st.y;
    matrix.Get(0, 3) = st.z;
    matrix.Get(1, 3) = st.w;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.matrices[kShaderMatLightmapMatrix] = matrix;
    builtins.dirty = 1;
}

void ProbeOcclusionState::Reset(BatchRenderer& batch)
{
    batchRenderer = &batch;
    // Resets the cached value only. A first (1, 1, 1, 1) lies at squared distance 4 from it and is
    // therefore sent.
    value = Vector4f(0, 0, 0, 0);
}

void ProbeOcclusionState::Set(const Vector4f& newValue)
{
    const float dx = newValue.x - value.x, dy = newValue.y - value.y, dz = newValue.z - value.z, dw = newValue.w - value.w;
    // Squared lengths spare the square root. The comparison is with the last value sent, so small
    // steps add up: after one skipped step of 0.6e-5 in x, a second makes 1.2e-5, whose square
    // 1.44e-10 exceeds 1e-10.
    if (dx * dx + dy * dy + dz * dz + dw * dw <= 1e-5f * 1e-5f)
        return;
    if (batchRenderer->HasPendingObjects())
        batchRenderer->Flush();
    BuiltinShaderParamValues& builtins = batchRenderer->GetBuiltins();
    builtins.vectors[kShaderVecProbesOcclusion] = newValue;
    builtins.dirty = 1;
    batchRenderer->AppendPerObjectVector(BuiltinVectorID(kShaderVecProbesOcclusion), newValue);
    value = newValue;
}

void ProbeOcclusionState::SetForNode(const SceneLightingData& lighting, const RenderNode& node, bool useProbes)
{
    // These ones remain the result when probes are off or neither the volume nor the probe lookup
    // gives an answer.
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ProbeInterpolation interpolation;
    if (useProbes)
    {
        // A node drawn with a proxy volume takes the volume's occlusion; a volume without samples
        // leaves it to the probes.
        SphericalHarmonicsL2 unused;
        const bool fromVolume = node.lightProbeProxyVolumeIndex != -1 &&
            SampleProbeVolume(node.lightProbeProxyVolumeIndex, node.worldAABB.GetCenter(), unused, occlusion);
        if (!fromVolume && GetRenderNodeProbeQueries().probeInterpolation(node, interpolation))
            InterpolateProbeShadowMaskOcclusion(lighting, interpolation, occlusion);
    }
    Set(Vector4f(occlusion[0], occlusion[1], occlusion[2], occlusion[3]));
}

void SetAmbientProbeForNode(BatchRenderer& batch, ProbeState& state, const SceneLightingData& lighting, const RenderNode& node, int32_t probeMode)
{
    SphericalHarmonicsL2 sh;
    // Modes without probes pass these zeros on, so consecutive nodes of that kind compare equal in
    // SetProbeSHForNode and cause no flush.
    sh.Clear();
    bool enable = true;
    if (probeMode == 1)
        sh = lighting.ambient;
    else if (probeMode == 2 || probeMode == 4 || probeMode == 6)
    {
        ProbeInterpolation interpolation;
        // Needed for the volume call but not used here; ProbeOcclusionState looks up the occlusion
        // separately.
        float occlusion[4];
        // A proxy volume's samples stand in for the probes; one without samples falls back to them.
        const bool fromVolume = node.lightProbeProxyVolumeIndex != -1 &&
            SampleProbeVolume(node.lightProbeProxyVolumeIndex, node.worldAABB.GetCenter(), sh, occlusion);
        if (!fromVolume)
        {
            if (GetRenderNodeProbeQueries().probeInterpolation(node, interpolation))
                SampleProbeSHOrAmbient(lighting, interpolation, probeMode, sh);
            else
                sh = lighting.ambient;
        }
    }
    else
        enable = false;
    SetProbeSHForNode(batch, state, sh, enable);
}

void SetProbeSHForNode(BatchRenderer& batch, ProbeState& state, const SphericalHarmonicsL2& sh, bool enable)
{
    // A bytewise comparison: 0.0 and -0.0 count as different, which costs an extra update but
    // never misses a change.
    if (enable == (state.enabled != 0) && std::memcmp(sh.sh, state.current.sh, sizeof(sh.sh)) == 0)
        return;
    state.previous = state.current;
    state.current = sh;
    state.enabled = uint8_t(enable);
    ++state.changeCount;
    ShaderPassContext* pass = state.passState;
    // Without a pass context the change is only noted in the state and its counter; nothing is
    // recorded.
    if (pass != nullptr)
        FlushAndRecordProbeConstants(batch.GetBuiltins(), batch, *pass, sh, enable);
}

// Per-object probe constants.
#include "Runtime/Graphics/Lighting/ProbeConstants.h"

#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// Sizes the buffers handed to GetShaderConstants, the reservation in the recorder and the run of
// block entries starting at kShaderVecSHAr; these have to stay equal.
enum { kProbeConstantCount = 7 };

// Relies on the SH entries lying next to each other in the block, in the order GetShaderConstants
// produces them.
void WriteVectors(BuiltinShaderParamValues& values, const Vector4f vectors[kProbeConstantCount])
{
    for (int32_t i = 0; i < kProbeConstantCount; ++i)
        values.vectors[kShaderVecSHAr + i] = vectors[i];
    values.dirty = 1;
}
}

int32_t GetProbeConstantPropertyID(int32_t vector)
{
    // The tag marks the id as a built-in vector and the rest is the index in the block, so vector
    // 0 gives 0x40000043 and vector 6 gives 0x40000049. The argument has to lie in 0 to 6.
    return int32_t(kBuiltinVectorTag | uint32_t(kShaderVecSHAr + vector));
}

void ResetProbeState(ProbeState& probeState, PerObjectValueRecorder* batchRenderer, ShaderPassContext* passState, void* extra)
{
    ResetProbeState(GetCurrentBuiltinShaderParamValues(), probeState, batchRenderer, passState, extra);
}

void ResetProbeState(BuiltinShaderParamValues& values, ProbeState& probeState, PerObjectValueRecorder* batchRenderer, ShaderPassContext* passState,
    void* extra)
{
    // The pointers are stored, not owned, so their targets have to outlive the state.
    probeState.batchRenderer = batchRenderer;
    probeState.passState = passState;
    probeState.extra = extra;
    probeState.current.Clear();
    probeState.previous.Clear();
    probeState.changeCount = 0;
    probeState.enabled = 0;
    // A null passState is allowed: the keyword is then left alone, but the vectors are still
    // zeroed.
    if (passState != nullptr)
        passState->keywords.Disable(kKeywordLightProbeSH);
    Vector4f zero[kProbeConstantCount];
    for (Vector4f& v : zero)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Goes to the block only; nothing is appended to the batch renderer.
    WriteVectors(values, zero);
}

void RecordProbeConstants(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable)
{
    RecordProbeConstants(GetCurrentBuiltinShaderParamValues(), batchRenderer, passState, probe, enable);
}

void RecordProbeConstants(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable)
{
    if (enable)
        passState.keywords.Enable(kKeywordLightProbeSH);
    else
        passState.keywords.Disable(kKeywordLightProbeSH);
    // The vectors are computed, written and appended even when enable is false; only the keyword
    // depends on it.
    Vector4f vectors[kProbeConstantCount];
    probe.GetShaderConstants(vectors);
    for (int32_t i = 0; i < kProbeConstantCount; ++i)
    {
        // Writing to both places keeps the block equal to what was last recorded.
        values.vectors[kShaderVecSHAr + i] = vectors[i];
        values.dirty = 1;
        batchRenderer.AppendPerObjectVector(GetProbeConstantPropertyID(i), vectors[i]);
    }
}

void RecordProbeConstantsReserved(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable)
{
    RecordProbeConstantsReserved(GetCurrentBuiltinShaderParamValues(), batchRenderer, passState, probe, enable);
}

void RecordProbeConstantsReserved(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable)
{
    // Announces exactly the appends that follow. RecordProbeConstants does not reserve and leaves
    // that to its caller.
    batchRenderer.ReservePerObjectValues(kProbeConstantCount);
    RecordProbeConstants(values, batchRenderer, passState, probe, enable);
}

void FlushAndRecordProbeConstants(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable)
{
    FlushAndRecordProbeConstants(GetCurrentBuiltinShaderParamValues(), batchRenderer, passState, probe, enable);
}

void FlushAndRecordProbeConstants(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable)
{
    // Has to come before the keyword and the block change, or the objects still held would be
    // drawn with this probe's values.
    if (batchRenderer.HasPendingObjects())
        batchRenderer.Flush();
    RecordProbeConstantsReserved(values, batchRenderer, passState, probe, enable);
}

// Has the same effect on keyword and block as RecordProbeConstants, but without a recorder no
// object gets values of its own.
void SetAmbientProbeConstants(BuiltinShaderParamValues& values, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable)
{
    if (enable)
        passState.keywords.Enable(kKeywordLightProbeSH);
    else
        passState.keywords.Disable(kKeywordLightProbeSH);
    Vector4f vectors[kProbeConstantCount];
    probe.GetShaderConstants(vectors);
    WriteVectors(values, vectors);
}

void SetOddNegativeScaleSign(BuiltinShaderParamValues& values, bool oddNegativeScale)
{
    // Only w changes; the other components keep their values. The sign stays in the block, so
    // after a mirrored object it has to be set again with false.
    values.vectors[kShaderVecWorldTransformParams].w = oddNegativeScale ? -1.0f : 1.0f;
    values.dirty = 1;
}

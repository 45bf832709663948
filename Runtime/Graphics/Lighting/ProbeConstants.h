// Per-object probe constants: the seven SH vectors and "LIGHTPROBE_SH" an object lit by light
// probes draws with, reset, written and recorded for the batch renderer by the drawing jobs; and
// the world-transform sign of mirrored objects.
#pragma once

#include "Runtime/Math/SphericalHarmonics.h"

#include <cstdint>

class PerObjectValueRecorder;
struct BuiltinShaderParamValues;
struct ShaderPassContext;

// One per drawing job, on the job's stack.
struct ProbeState
{
    SphericalHarmonicsL2 current;
    SphericalHarmonicsL2 previous;
    int32_t changeCount;
    // "LIGHTPROBE_SH" as last recorded.
    uint8_t enabled;
    PerObjectValueRecorder* batchRenderer;
    ShaderPassContext* passState;
    void* extra;
};

// Property ids of the seven vectors, "kavri_SHAr" to "kavri_SHC".
int32_t GetProbeConstantPropertyID(int32_t vector);

// Empty probes, "LIGHTPROBE_SH" off and zero SH vectors.
void ResetProbeState(ProbeState& probeState, PerObjectValueRecorder* batchRenderer, ShaderPassContext* passState, void* extra);
void RecordProbeConstants(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable);
void RecordProbeConstantsReserved(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable);
// Draws what the batch renderer holds first, so the values apply only to later draws.
void FlushAndRecordProbeConstants(PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable);
// The same writing into a given built-in block: a drawing job passes its device's block, never the
// calling thread's.
void ResetProbeState(BuiltinShaderParamValues& values, ProbeState& probeState, PerObjectValueRecorder* batchRenderer, ShaderPassContext* passState,
    void* extra);
void RecordProbeConstants(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable);
void RecordProbeConstantsReserved(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable);
void FlushAndRecordProbeConstants(BuiltinShaderParamValues& values, PerObjectValueRecorder& batchRenderer, ShaderPassContext& passState,
    const SphericalHarmonicsL2& probe, bool enable);
// The ambient probe's seven vectors straight into the block, "LIGHTPROBE_SH" set or cleared: for
// passes that draw the scene's lighting rather than an object.
void SetAmbientProbeConstants(BuiltinShaderParamValues& values, ShaderPassContext& passState, const SphericalHarmonicsL2& probe, bool enable);
// "kavri_WorldTransformParams" w: -1 for a mirroring transform, else 1.
void SetOddNegativeScaleSign(BuiltinShaderParamValues& values, bool oddNegativeScale);

// The lighting values the built-in render loops publish before drawing an object: its lightmaps,
// the shadow mask and occlusion channel of the light being drawn, the light probe proxy volume
// and the two blended reflection probes; every built-in texture goes through one binding step
// with the dimension check. The recorded forms also hand the values to the render loop's batch
// renderer so that batched and instanced draws see them.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class PropertySheet;
class SharedLightData;
struct ActiveLight;
struct BuiltinShaderParamValues;
struct SharedLightmapSettingsData;
struct ShaderPassContext;
struct TextureSlot;
struct ProbeVolumeData;

inline constexpr char kTextureDimensionMismatchMessage[] = "Error assigning %s texture to %s texture property '%s': Dimensions must match";

// The render loops' batch renderer as per-object lighting values see it; the render loops install theirs.
class PerObjectValueRecorder
{
public:
    virtual bool HasPendingObjects() const = 0;
    // Draws the pending objects before per-object values change.
    virtual void Flush() = 0;
    virtual void ReservePerObjectValues(int32_t count) = 0;
    // One element of the named built-in (tagged property id).
    virtual void AppendPerObjectVector(int32_t nameID, const Vector4f& value) = 0;
    virtual void AppendPerObjectMatrix(int32_t nameID, const Matrix4x4f& value) = 0;
    virtual PropertySheet& GetPropertySheet() = 0;

protected:
    ~PerObjectValueRecorder() = default;
};

// Stores the texture in the built-in texture slot; reports a dimension the slot does not expect
// and keeps the binding either way.
void BindBuiltinTexture(BuiltinShaderParamValues& values, int32_t textureParam, uint32_t textureID, int32_t dimension);

// Static and dynamic lightmap index of a renderer; 0xFFFE and 0xFFFF mean none.
struct RendererLightmapIndices
{
    uint16_t staticIndex;
    uint16_t dynamicIndex;

    bool HasStatic() const { return staticIndex < 0xFFFE; }
    bool HasDynamic() const { return dynamicIndex < 0xFFFE; }
};

void SetupLightShadowMaskKeywords(bool mixing, const SharedLightData& light, ShaderPassContext& state);
void SetupLightShadowMask(bool mixing, const SharedLightData& light, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices,
    ShaderPassContext& state);
void SetupShadowMaskTexture(bool shadowMask, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state);
void SetupLightmaps(const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state);
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& state);

struct ProbeVolumeTracking
{
    uint16_t currentVolume;
    int32_t kind;
    uint32_t callerWords[2];
};
void ResetProbeVolumeParams(ProbeVolumeTracking& tracking, uint32_t firstWord, uint32_t secondWord);
// Kind 4 samples the second texture.
void RecordProbeVolumeParams(PerObjectValueRecorder& recorder, const ProbeVolumeData& record, int32_t kind, bool useVolume);

struct ReflectionProbeBlendEntry
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    uint32_t cubeTexture;
    Vector4f hdrDecode;
    Vector4f probePosition;
};
struct ReflectionProbeBlend
{
    ReflectionProbeBlendEntry probes[2];
    float blendFactor;
    uint32_t callerWords[2];
};
void SetupReflectionProbes(ReflectionProbeBlend& blend, uint32_t firstWord, uint32_t secondWord);
void RecordReflectionProbes(PerObjectValueRecorder& recorder, const ReflectionProbeBlend& blend);

// The same writing into a given built-in block: a drawing job passes its device's block, never the
// calling thread's.
void SetupShadowMaskTexture(BuiltinShaderParamValues& values, bool shadowMask, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices,
    ShaderPassContext& state);
void SetupLightmaps(BuiltinShaderParamValues& values, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state);
void ResetProbeVolumeParams(BuiltinShaderParamValues& values, ProbeVolumeTracking& tracking, uint32_t firstWord, uint32_t secondWord);
void RecordProbeVolumeParams(BuiltinShaderParamValues& values, PerObjectValueRecorder& recorder, const ProbeVolumeData& record, int32_t kind,
    bool useVolume);
void SetupReflectionProbes(BuiltinShaderParamValues& values, ReflectionProbeBlend& blend, uint32_t firstWord, uint32_t secondWord);
void RecordReflectionProbes(BuiltinShaderParamValues& values, PerObjectValueRecorder& recorder, const ReflectionProbeBlend& blend);

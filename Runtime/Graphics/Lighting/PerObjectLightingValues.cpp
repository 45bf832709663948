// Built-in texture binding with the dimension check, and the per-object lightmap, shadow-mask,
// probe-volume and reflection-probe values.
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Utilities/Format.h"

#include <limits>

namespace
{
// Sets the keyword to exactly the requested state, so a keyword left enabled by an earlier object
// is cleared when the current one does not need it.
void SetKeyword(ShaderPassContext& state, uint32_t keyword, bool on)
{
    if (on)
        state.keywords.Enable(keyword);
    else
        state.keywords.Disable(keyword);
}

// Writes one vector into the block and marks the block dirty. Code that writes a matrix straight
// into the block does not get this flag and relies on a neighbouring call to set it.
void SetBuiltinVector(BuiltinShaderParamValues& values, int32_t index, const Vector4f& value)
{
    values.vectors[index] = value;
    values.dirty = 1;
}

// Builds the tagged property id that the recorder and property sheet use for the same built-in
// that the block addresses by plain index. The OR is done unsigned and keeps the tag intact only
// while the index stays clear of the tag bits, so a negative index must not be passed.
int32_t VectorID(int32_t index)
{
    return int32_t(kBuiltinVectorTag | uint32_t(index));
}

int32_t MatrixID(int32_t index)
{
    return int32_t(kBuiltinMatrixTag | uint32_t(index));
}

int32_t TextureID(int32_t index)
{
    return int32_t(kBuiltinTextureTag | uint32_t(index));
}

// The fallback comes from the block passed in, so a caller working on its own block gets the white
// texture bound there.
uint32_t WhiteTextureID(const BuiltinShaderParamValues& values)
{
    return values.textures[kShaderTexWhite].textureID;
}

// Both conditions must hold: a light of another bake type is rejected even if its
// mixedLightingMode is 2. The keyword and texture steps both use this test, which keeps them in
// agreement.
bool IsShadowMaskLight(const SharedLightData& light)
{
    const LightmapBakeMode mode = light.GetLightmapBakeMode();
    return mode.lightmapBakeType == kLightBakeMixed && mode.mixedLightingMode == 2;
}

// Keeps the immediate and recorded paths in step: the block gets the value under its plain index,
// the recorder the same value under the tagged id.
void RecordVector(PerObjectValueRecorder& recorder, BuiltinShaderParamValues& values, int32_t index, const Vector4f& value)
{
    SetBuiltinVector(values, index, value);
    recorder.AppendPerObjectVector(VectorID(index), value);
}

void SetSheetTexture(PerObjectValueRecorder& recorder, int32_t index, uint32_t textureID, int32_t dimension)
{
    recorder.GetPropertySheet().SetTextureProperty(TextureID(index), textureID, dimension, 0);
}

Vector4f WithW(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}
}

void BindBuiltinTexture(BuiltinShaderParamValues& values, int32_t textureParam, uint32_t textureID, int32_t dimension)
{
    // An index outside 0 to kShaderTexBuiltinCount - 1 is dropped silently, leaving the block and
    // its dirty flag untouched.
    if (textureParam < 0 || textureParam >= kShaderTexBuiltinCount)
        return;
    TextureSlot& slot = values.textures[textureParam];
    slot.textureID = textureID;
    slot.dimension = dimension;
    // A slot that expects kTexDimAny accepts everything. Otherwise a mismatch, such as a 2D
    // texture on a cube slot, is only logged; the slot already holds the new texture and the block
    // is still marked dirty.
    if (slot.expectedDimension != kTexDimAny && slot.expectedDimension != dimension)
        ErrorString(Format(kTextureDimensionMismatchMessage, GetTextureDimensionName(dimension), GetTextureDimensionName(slot.expectedDimension),
            GetBuiltinTextureParamName(unsigned(textureParam))).c_str());
    slot.vrUsage = 0;
    slot.multisampled = 0;
    values.dirty = 1;
}

// Selects the shadow keywords and occlusion channel for one light. The mixing argument counts only
// for shadow-mask lights; for others the mixing keyword follows GetLightShadowMixingClass.
void SetupLightShadowMaskKeywords(bool mixing, const SharedLightData& light, ShaderPassContext& state)
{
    BuiltinShaderParamValues& values = GetCurrentBuiltinShaderParamValues();
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    if (channel >= 0 && channel < 4)
    {
        // Builds a one-hot selector by indexing from x, which needs the four components to be
        // consecutive floats. Channel 2 gives (0, 0, 1, 0).
        Vector4f selector(0.0f, 0.0f, 0.0f, 0.0f);
        (&selector.x)[channel] = 1.0f;
        SetBuiltinVector(values, kShaderVecOcclusionMaskSelector, selector);
    }
    if (IsShadowMaskLight(light))
    {
        state.keywords.Enable(kKeywordShadowsShadowmask);
        SetKeyword(state, kKeywordLightmapShadowMixing, mixing);
        return;
    }
    // Replaces the selector written above, so a light that is not a shadow-mask light ends with
    // (1, 0, 0, 0) whatever its channel.
    SetBuiltinVector(values, kShaderVecOcclusionMaskSelector, Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    state.keywords.Disable(kKeywordShadowsShadowmask);
    SetKeyword(state, kKeywordLightmapShadowMixing, GetLightShadowMixingClass(light) != 0);
}

// Both steps derive the shadow-mask decision from the same light, so the second writes the
// shadow-mask keyword again with the same value.
void SetupLightShadowMask(bool mixing, const SharedLightData& light, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices,
    ShaderPassContext& state)
{
    SetupLightShadowMaskKeywords(mixing, light, state);
    SetupShadowMaskTexture(IsShadowMaskLight(light), lighting, indices, state);
}

void SetupShadowMaskTexture(bool shadowMask, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state)
{
    SetupShadowMaskTexture(GetCurrentBuiltinShaderParamValues(), shadowMask, lighting, indices, state);
}

void SetupShadowMaskTexture(BuiltinShaderParamValues& values, bool shadowMask, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices,
    ShaderPassContext& state)
{
    SetKeyword(state, kKeywordShadowsShadowmask, shadowMask);
    // White stays bound when no mask is wanted or when the lightmap entry has none (id 0), so the
    // slot never keeps the previous object's mask.
    uint32_t texture = WhiteTextureID(values);
    if (shadowMask)
    {
        const uint32_t entry = lighting.GetStaticLightmap(indices.staticIndex).shadowMask;
        if (entry != 0)
            texture = entry;
    }
    BindBuiltinTexture(values, kShaderTexShadowMask, texture, kTexDim2D);
}

void SetupLightmaps(const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state)
{
    SetupLightmaps(GetCurrentBuiltinShaderParamValues(), lighting, indices, state);
}

void SetupLightmaps(BuiltinShaderParamValues& values, const SharedLightmapSettingsData& lighting, RendererLightmapIndices indices, ShaderPassContext& state)
{
    const bool anyLightmap = indices.HasStatic() || indices.HasDynamic();
    // One directional keyword covers both lightmap kinds, so either index is enough to enable it,
    // provided the two mode fields also allow it. It is decided on each call, which clears it for
    // objects without lightmaps.
    SetKeyword(state, kKeywordDirLightmapCombined, anyLightmap && lighting.m_Mode != 2 && lighting.m_LightmapsMode == 1);
    if (indices.HasStatic())
    {
        state.keywords.Enable(kKeywordLightmapOn);
        const StaticLightmapEntry entry = lighting.GetStaticLightmap(indices.staticIndex);
        BindBuiltinTexture(values, kShaderTexLightmap, entry.lightmap, kTexDim2D);
        BindBuiltinTexture(values, kShaderTexLightmapInd, entry.directionalLightmap, kTexDim2D);
    }
    else
        state.keywords.Disable(kKeywordLightmapOn);
    // Independent of the static branch, so an object may have both keywords on. Without a dynamic
    // index only the keyword is cleared; the texture slots keep their earlier contents.
    if (indices.HasDynamic())
    {
        state.keywords.Enable(kKeywordDynamicLightmapOn);
        const DynamicLightmapEntry entry = lighting.GetDynamicLightmap(indices.dynamicIndex);
        BindBuiltinTexture(values, kShaderTexDynamicLightmap, entry.lightmap, kTexDim2D);
        // This tests for any nonzero m_LightmapsMode, which is wider than the condition for the
        // directional keyword above.
        if (lighting.m_LightmapsMode != 0)
            BindBuiltinTexture(values, kShaderTexDynamicDirectionality, entry.directionality, kTexDim2D);
    }
    else
        state.keywords.Disable(kKeywordDynamicLightmapOn);
}

// These two values go into the context's property sheet by name instead of the built-in block. The
// names are function statics, so they are constructed once, on the first call.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& state)
{
    static FastPropertyName s_LightmapHDR("kavri_Lightmap_HDR");
    static FastPropertyName s_DynamicLightmapHDR("kavri_DynamicLightmap_HDR");
    state.properties.SetVector(s_LightmapHDR.index, &staticDecode.x);
    state.properties.SetVector(s_DynamicLightmapHDR.index, &dynamicDecode.x);
}

void ResetProbeVolumeParams(ProbeVolumeTracking& tracking, uint32_t firstWord, uint32_t secondWord)
{
    ResetProbeVolumeParams(GetCurrentBuiltinShaderParamValues(), tracking, firstWord, secondWord);
}

// Puts the tracking state and the block back to the no-volume state together. The caller's two
// words are stored as given and not interpreted here.
void ResetProbeVolumeParams(BuiltinShaderParamValues& values, ProbeVolumeTracking& tracking, uint32_t firstWord, uint32_t secondWord)
{
    tracking.currentVolume = 0xFFFF;
    tracking.kind = 6;
    tracking.callerWords[0] = firstWord;
    tracking.callerWords[1] = secondWord;
    const float infinity = std::numeric_limits<float>::infinity();
    SetBuiltinVector(values, kShaderVecProbeVolumeMin, Vector4f(-infinity, -infinity, -infinity, 0.0f));
    SetBuiltinVector(values, kShaderVecProbeVolumeSizeInv, Vector4f(1.0f, 1.0f, 1.0f, 0.0f));
    SetBuiltinVector(values, kShaderVecProbeVolumeParams, Vector4f(0.0f, 1.0f, 1.0f, 0.0f));
    // Written directly, without setting the dirty flag; the vector writes before it and the
    // texture binding after it mark the block.
    values.matrices[kShaderMatProbeVolumeWorldToObject] = Matrix4x4f::identity;
    BindBuiltinTexture(values, kShaderTexProbeVolumeSH, GetBuiltinDefaultTextureID(kTexDim3D), kTexDim3D);
}

void RecordProbeVolumeParams(PerObjectValueRecorder& recorder, const ProbeVolumeData& record, int32_t kind, bool useVolume)
{
    RecordProbeVolumeParams(GetCurrentBuiltinShaderParamValues(), recorder, record, kind, useVolume);
}

void RecordProbeVolumeParams(BuiltinShaderParamValues& values, PerObjectValueRecorder& recorder, const ProbeVolumeData& record, int32_t kind,
    bool useVolume)
{
    // Must come before the first write below: objects already pending were queued under the old
    // values and have to be drawn before the block and sheet change.
    if (recorder.HasPendingObjects())
        recorder.Flush();
    const Vector3f& e = record.extents;
    Vector3f size(1.0f, 1.0f, 1.0f);
    // Half the reciprocal of a half-size is the reciprocal of the full size: extents (2, 1, 4)
    // give (0.25, 0.5, 0.125). With no volume in use, or extents whose squared length is at most
    // 1e-10, the scale stays 1 on each axis.
    if (useVolume && SqrMagnitude(e) > 1e-10f)
        size = Vector3f(0.5f / e.x, 0.5f / e.y, 0.5f / e.z);
    RecordVector(recorder, values, kShaderVecProbeVolumeMin, WithW(record.center - e, 0.0f));
    RecordVector(recorder, values, kShaderVecProbeVolumeSizeInv, WithW(size, 0.0f));
    values.matrices[kShaderMatProbeVolumeWorldToObject] = record.worldToObject;
    // The matrix goes to three places: the block, the per-object values and the sheet. The vectors
    // skip the sheet, and the texture has no per-object entry.
    recorder.AppendPerObjectMatrix(MatrixID(kShaderMatProbeVolumeWorldToObject), record.worldToObject);
    recorder.GetPropertySheet().SetMatrix(MatrixID(kShaderMatProbeVolumeWorldToObject), record.worldToObject.m_Data);
    RecordVector(recorder, values, kShaderVecProbeVolumeParams,
        Vector4f(useVolume ? 1.0f : 0.0f, record.useDefault != 0 ? 1.0f : 0.0f, record.parameter, 0.0f));
    const uint32_t texture = kind == 4 ? record.secondVolumeTexture : record.volumeTexture;
    BindBuiltinTexture(values, kShaderTexProbeVolumeSH, texture, kTexDim3D);
    SetSheetTexture(recorder, kShaderTexProbeVolumeSH, texture, kTexDim3D);
}

namespace
{
// Fills the eight vectors in the order of kReflectionProbeVectorParams, four per probe; the two
// must change together. Box corners are centre plus and minus extents: centre (0, 2, 0) with
// extents (5, 2, 5) gives (5, 4, 5) and (-5, 0, -5).
void ReflectionProbeVectors(const ReflectionProbeBlend& blend, Vector4f out[8])
{
    const ReflectionProbeBlendEntry& first = blend.probes[0];
    const ReflectionProbeBlendEntry& second = blend.probes[1];
    out[0] = first.hdrDecode;
    out[1] = WithW(first.boxCenter + first.boxExtents, 1.0f);
    // The blend factor travels in the w of the first probe's minimum corner; the other three
    // corners carry 1 there.
    out[2] = WithW(first.boxCenter - first.boxExtents, blend.blendFactor);
    out[3] = first.probePosition;
    out[4] = second.hdrDecode;
    out[5] = WithW(second.boxCenter + second.boxExtents, 1.0f);
    out[6] = WithW(second.boxCenter - second.boxExtents, 1.0f);
    out[7] = second.probePosition;
}

const int32_t kReflectionProbeVectorParams[8] = {kShaderVecSpecCube0HDR, kShaderVecSpecCube0BoxMax, kShaderVecSpecCube0BoxMin,
    kShaderVecSpecCube0ProbePosition, kShaderVecSpecCube1HDR, kShaderVecSpecCube1BoxMax, kShaderVecSpecCube1BoxMin,
    kShaderVecSpecCube1ProbePosition};
}

void SetupReflectionProbes(ReflectionProbeBlend& blend, uint32_t firstWord, uint32_t secondWord)
{
    SetupReflectionProbes(GetCurrentBuiltinShaderParamValues(), blend, firstWord, secondWord);
}

// Immediate form: writes only the block and notes the caller's words in the blend, which is why
// the blend is not const here.
void SetupReflectionProbes(BuiltinShaderParamValues& values, ReflectionProbeBlend& blend, uint32_t firstWord, uint32_t secondWord)
{
    Vector4f vectors[8];
    ReflectionProbeVectors(blend, vectors);
    for (int32_t i = 0; i < 8; ++i)
        SetBuiltinVector(values, kReflectionProbeVectorParams[i], vectors[i]);
    BindBuiltinTexture(values, kShaderTexSpecCube0, blend.probes[0].cubeTexture, kTexDimCube);
    BindBuiltinTexture(values, kShaderTexSpecCube1, blend.probes[1].cubeTexture, kTexDimCube);
    blend.callerWords[0] = firstWord;
    blend.callerWords[1] = secondWord;
}

void RecordReflectionProbes(PerObjectValueRecorder& recorder, const ReflectionProbeBlend& blend)
{
    RecordReflectionProbes(GetCurrentBuiltinShaderParamValues(), recorder, blend);
}

void RecordReflectionProbes(BuiltinShaderParamValues& values, PerObjectValueRecorder& recorder, const ReflectionProbeBlend& blend)
{
    // As with the probe volume, pending objects are drawn first so that they do not pick up the
    // new probes.
    if (recorder.HasPendingObjects())
        recorder.Flush();
    Vector4f vectors[8];
    ReflectionProbeVectors(blend, vectors);
    for (int32_t i = 0; i < 8; ++i)
        RecordVector(recorder, values, kReflectionProbeVectorParams[i], vectors[i]);
    BindBuiltinTexture(values, kShaderTexSpecCube0, blend.probes[0].cubeTexture, kTexDimCube);
    BindBuiltinTexture(values, kShaderTexSpecCube1, blend.probes[1].cubeTexture, kTexDimCube);
    // The cubemaps are set on the sheet as well as in the block, since the recorder takes
    // per-object vectors and matrices but no textures.
    SetSheetTexture(recorder, kShaderTexSpecCube0, blend.probes[0].cubeTexture, kTexDimCube);
    SetSheetTexture(recorder, kShaderTexSpecCube1, blend.probes[1].cubeTexture, kTexDimCube);
}

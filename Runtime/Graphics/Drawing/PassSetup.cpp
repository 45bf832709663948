// Pass set-up operations.
#include "Runtime/Graphics/Drawing/PassSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Prepares state that draws need and decides which passes and subshaders they may use. Replacement
// choice takes a tag value from the material or from the object's selected subshader and searches
// the replacement for it. A LOD fade goes straight into the built-in values and keywords through
// SetLODFade, or through a tracker in RecordLODFade, which ResetLODFade has to set up first. The
// shadow cache keeps one entry per light in a sorted array, and the free functions at the end
// forward to it.
const SubShader* GetSelectedSubShader(const Shader& shader)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    const int32_t index = shader.GetSelectedSubShaderIndex();
    if (runtime == nullptr || index < 0 || index >= runtime->GetSubShaderCount())
        return nullptr;
    return &runtime->GetSubShader(index);
}

// Returns the first match in subshader order. Both callers turn away values of 0 or less
// beforehand, so an absent tag value is not searched for.
int32_t FindSubShaderWithTag(const Shader& shader, int32_t tagID, int32_t value)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return -1;
    for (int32_t i = 0; i < runtime->GetSubShaderCount(); ++i)
        if (runtime->GetSubShader(i).GetTag(tagID) == value)
            return i;
    return -1;
}

int32_t ObjectTagValue(const Shader& objectShader, int32_t tagID)
{
    const SubShader* subShader = GetSelectedSubShader(objectShader);
    return subShader != nullptr ? subShader->GetTag(tagID) : 0;
}

int32_t LODFadeNameID()
{
    static const int32_t id = PropertyNameToID("kavri_LODFade");
    return id;
}

// Sets the vector and the dirty mark together, so a caller cannot change one and forget the other.
void WriteLODFade(BuiltinShaderParamValues& builtins, const Vector4f& value)
{
    builtins.vectors[kShaderVecLODFade] = value;
    builtins.dirty = 1;
}
}

// Does nothing without a current device; with one, the matrix is dereferenced and must not be
// null.
void SetDeviceWorldMatrix(const Matrix4x4f* matrix, uint32_t transformType)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrixAndType(*matrix, transformType);
}

bool GetQualitySoftVegetation()
{
    return QualitySettings::GetCurrentSoftVegetation();
}

bool IsPassAllowedBySoftVegetation(int32_t passIndex, const Material& material)
{
    const Shader* shader = material.GetShader();
    const SubShader* subShader = shader != nullptr ? GetSelectedSubShader(*shader) : nullptr;
    // A pass that cannot be looked up counts as allowed, so only a pass that carries the flag can
    // be refused.
    if (subShader == nullptr || passIndex < 0 || passIndex >= subShader->GetPassCount())
        return true;
    const ShaderPass* pass = subShader->GetPass(passIndex);
    if (pass == nullptr || (pass->GetPassFlags() & kPassFlagSoftVegetation) == 0)
        return true;
    return GetQualitySoftVegetation();
}

int32_t SelectReplacementSubShader(const Shader& objectShader, const ReplacementShader& replacement, const Material* material)
{
    if (replacement.shader == nullptr)
        return objectShader.GetSelectedSubShaderIndex();
    // Without a usable tag there is nothing to compare, so the object gets the replacement's first
    // subshader.
    if (replacement.tagID <= 0)
        return 0;
    int32_t value = 0;
    const MaterialStateBlock* state = material != nullptr ? material->PeekStateBlock() : nullptr;
    const MaterialStateBlock::TagOverride* override = state != nullptr ? state->FindTagOverride(replacement.tagID) : nullptr;
    // An override on the material wins only with a value above 0; otherwise the tag of the
    // object's selected subshader decides.
    if (override != nullptr && override->value > 0)
        value = override->value;
    else
        value = ObjectTagValue(objectShader, replacement.tagID);
    if (value <= 0)
        return -1;
    return FindSubShaderWithTag(*replacement.shader, replacement.tagID, value);
}

int32_t SelectReplacementSubShaderByTag(const Shader& objectShader, const Shader* replacementShader, int32_t tagID, int32_t tagValue)
{
    if (replacementShader == nullptr)
        return objectShader.GetSelectedSubShaderIndex();
    if (tagID <= 0)
        return 0;
    const int32_t value = tagValue > 0 ? tagValue : ObjectTagValue(objectShader, tagID);
    if (value <= 0)
        return -1;
    return FindSubShaderWithTag(*replacementShader, tagID, value);
}

Vector4f MakeLODFadeVector(float fade)
{
    const float magnitude = std::fabs(fade);
    // Rounds down to sixteenths and caps at 15: 0.53 gives 8.48, so 8 / 16 = 0.5, while 1.0 gives
    // 16, capped to 15 / 16 = 0.9375.
    const float quantized = std::min(std::floor(16.0f * magnitude), 15.0f) / 16.0f;
    return Vector4f(magnitude, quantized, 0.0f, 0.0f);
}

// Leaves the tracker and the built-in vector both at a fade of 0, which is what lets RecordLODFade
// skip a leading 0.
void ResetLODFade(LODFadeTracker& tracker, LODFadeBatchRenderer* batchRenderer, BuiltinShaderParamValues* builtins)
{
    tracker.batchRenderer = batchRenderer;
    tracker.builtins = builtins;
    tracker.lastFade = 0.0f;
    if (builtins != nullptr)
        WriteLODFade(*builtins, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

// Each keyword is either enabled or disabled here, so one left on by an earlier draw does not
// survive a change of mode.
void SetLODFadeKeywords(ShaderPassState& state, int32_t mode)
{
    if (mode == -1)
        state.keywords.Enable(kKeywordLodFadePercentage);
    else
        state.keywords.Disable(kKeywordLodFadePercentage);
    if (mode == 1)
        state.keywords.Enable(kKeywordLodFadeCrossfade);
    else
        state.keywords.Disable(kKeywordLodFadeCrossfade);
}

void SetLODFade(BuiltinShaderParamValues& builtins, ShaderPassState& state, float fade)
{
    WriteLODFade(builtins, MakeLODFadeVector(fade));
    // The vector holds only the magnitude, so the sign lives on in the keyword: -0.25 stores 0.25
    // and selects mode -1.
    SetLODFadeKeywords(state, fade == 0.0f ? 0 : fade < 0.0f ? -1 : 1);
}

void RecordLODFade(LODFadeTracker& tracker, float fade)
{
    const Vector4f value = MakeLODFadeVector(fade);
    // With no batch renderer or in direct mode nothing is batched, so the value is written without
    // comparing it to the last one.
    if (tracker.batchRenderer == nullptr || tracker.batchRenderer->IsDirectMode())
    {
        if (tracker.builtins != nullptr)
            WriteLODFade(*tracker.builtins, value);
        tracker.lastFade = fade;
        return;
    }
    const float last = tracker.lastFade;
    if (last == 0.0f && fade == 0.0f)
        return;
    if (last != 0.0f && fade != 0.0f)
    {
        // Negative fades count as unchanged only within 1e-6, not within a sixteenth as positive
        // ones do.
        if (last < 0.0f && fade < 0.0f && std::fabs(last - fade) <= 1e-6f)
            return;
        // Both are positive here: 0.53 and 0.51 give 8.48 and 8.16, which share the step 8. A
        // skipped fade leaves lastFade alone, so later fades are compared with the last one
        // written.
        if (last >= 0.0f && fade >= 0.0f && std::floor(16.0f * last) == std::floor(16.0f * fade))
            return;
    }
    // Pending objects belong to the previous fade, so they have to be drawn before the new value
    // is written.
    if (tracker.batchRenderer->HasPendingObjects())
        tracker.batchRenderer->Flush();
    if (tracker.builtins != nullptr)
        WriteLODFade(*tracker.builtins, value);
    tracker.batchRenderer->AppendPerObjectVector(LODFadeNameID(), value);
    tracker.lastFade = fade;
}

CameraShadowCache::CameraShadowCache() : m_Entries(kMemShadow) {}

// The result points into the array, so a later Add or Release can make it invalid.
const CameraShadowEntry* CameraShadowCache::Find(int32_t lightID) const
{
    const Node* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), lightID, [](const Node& n, int32_t id) { return n.lightID < id; });
    return found != m_Entries.end() && found->lightID == lightID ? &found->entry : nullptr;
}

void CameraShadowCache::Add(const CameraShadowEntry& entry, int32_t lightID)
{
    // Gives the first position whose id is not below lightID. Inserting there keeps the ascending
    // order that the binary search in Find depends on.
    Node* found = std::lower_bound(m_Entries.begin(), m_Entries.end(), lightID, [](const Node& n, int32_t id) { return n.lightID < id; });
    if (found != m_Entries.end() && found->lightID == lightID)
        return;
    m_Entries.insert(found, Node{lightID, entry});
}

void CameraShadowCache::Release()
{
    TempBufferManager* pool = GetTempBufferManagerPtr();
    for (const Node& node : m_Entries)
        if (node.entry.shadowTexture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(node.entry.shadowTexture);
    m_Entries.clear();
}

CameraShadowCache* CreateCameraShadowCache() { return KAVRI_NEW(CameraShadowCache, kMemShadow)(); }
const CameraShadowEntry* FindCameraShadowEntry(const CameraShadowCache& cache, int32_t lightID) { return cache.Find(lightID); }
void AddCameraShadowEntry(CameraShadowCache& cache, const CameraShadowEntry& entry, int32_t lightID) { cache.Add(entry, lightID); }
void ReleaseCameraShadowCache(CameraShadowCache& cache) { cache.Release(); }
// Deleting the cache returns no textures to the pool, so ReleaseCameraShadowCache has to run
// first. A null cache is accepted.
void DestroyCameraShadowCache(CameraShadowCache* cache)
{
    if (cache != nullptr)
        KAVRI_DELETE(cache, kMemShadow);
}

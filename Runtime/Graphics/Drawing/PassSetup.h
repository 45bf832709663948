// Pass set-up operations the render loops, command buffers and mesh draws share: the device's
// world matrix, the soft-vegetation pass check, the subshader a replacement shader draws an object
// with, the LOD cross-fade value with its keywords, and a camera's per-light shadow cache.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Material;
class RenderTexture;
class Shader;
struct BuiltinShaderParamValues;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

// The current device's world matrix and the winding its transform type implies.
void SetDeviceWorldMatrix(const Matrix4x4f* matrix, uint32_t transformType);

// The current quality level's "softVegetation".
bool GetQualitySoftVegetation();
// False only for a pass that requires soft vegetation while the level has it off.
bool IsPassAllowedBySoftVegetation(int32_t passIndex, const Material& material);

struct ReplacementShader
{
    const Shader* shader;
    int32_t tagID;
};
// The subshader index to draw the object with: its own selection without a replacement, else the
// replacement's first subshader whose tags hold the object's value of the replacement tag; -1: not drawn.
int32_t SelectReplacementSubShader(const Shader& objectShader, const ReplacementShader& replacement, const Material* material);
// The same with a given tag value; a value of 0 or less takes the object's subshader value.
int32_t SelectReplacementSubShaderByTag(const Shader& objectShader, const Shader* replacementShader, int32_t tagID, int32_t tagValue);

// The render loops' batch renderer as the LOD fade recording sees it; the render loops install theirs.
class LODFadeBatchRenderer
{
public:
    virtual bool IsDirectMode() const = 0;
    virtual bool HasPendingObjects() const = 0;
    // Draws the pending objects before per-object values change.
    virtual void Flush() = 0;
    // Appends one per-object vector value (one element) of the named built-in.
    virtual void AppendPerObjectVector(int32_t nameID, const Vector4f& value) = 0;

protected:
    ~LODFadeBatchRenderer() = default;
};

struct LODFadeTracker
{
    LODFadeBatchRenderer* batchRenderer;
    BuiltinShaderParamValues* builtins;
    float lastFade;
};

// "kavri_LODFade" for a fade value f: (|f|, min(floor(16 |f|), 15) / 16, 0, 0).
Vector4f MakeLODFadeVector(float fade);
void ResetLODFade(LODFadeTracker& tracker, LODFadeBatchRenderer* batchRenderer, BuiltinShaderParamValues* builtins);
// Mode -1: "LOD_FADE_PERCENTAGE", 1: "LOD_FADE_CROSSFADE", any other: neither.
void SetLODFadeKeywords(ShaderPassState& state, int32_t mode);
void SetLODFade(BuiltinShaderParamValues& builtins, ShaderPassState& state, float fade);
void RecordLODFade(LODFadeTracker& tracker, float fade);

// One light's shadow set-up as the render loop recorded it for a camera.
struct CameraShadowEntry
{
    RenderTexture* shadowTexture;
    uint32_t data[86];
};

// Per camera, for one rendering: ordered by light instance id.
class CameraShadowCache
{
public:
    CameraShadowCache();

    const CameraShadowEntry* Find(int32_t lightID) const;
    // A light already present keeps its first entry.
    void Add(const CameraShadowEntry& entry, int32_t lightID);
    // Returns every shadow texture to the temporary pool and empties the cache.
    void Release();
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Node
    {
        int32_t lightID;
        CameraShadowEntry entry;
    };
    dynamic_array<Node> m_Entries;
};

CameraShadowCache* CreateCameraShadowCache();
const CameraShadowEntry* FindCameraShadowEntry(const CameraShadowCache& cache, int32_t lightID);
void AddCameraShadowEntry(CameraShadowCache& cache, const CameraShadowEntry& entry, int32_t lightID);
void ReleaseCameraShadowCache(CameraShadowCache& cache);
void DestroyCameraShadowCache(CameraShadowCache* cache);

// Shadow map set-up and drawing: PrepareShadowMap schedules a shadowed light's job for one camera
// render, RenderShadowMap waits for it and draws the casters into the "Shadowmap" temporary (six
// cleared faces, the cascade atlas tiles or the spot view) on the device's render jobs, and the
// shadow stage the deferred paths call for their lights.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Camera;
class CameraShadowCache;
class Material;
class Object;
class SharedLightData;
struct CameraShadowEntry;
struct CullResults;
struct SceneCullingParameters;
struct VisibleList;
struct DeferredLightEntry;
struct VisibleLightEntry;
class RenderNodeQueue;

// The light record's command buffers at a light event: those whose flag word shares a bit with
// the mask, in the order they were added, with the light's instance id and the map's node queue
// (nothing for a record that has never held a buffer).
void RunShadowLightEvent(const SharedLightData& light, int32_t lightEvent, uint32_t flagMask, ShaderPassState& state, RenderNodeQueue* queue);

// The light's visible casters handed to the renderer types' shadow-caster callbacks (engine event
// lists 42..53, one per renderer type), with the current camera's culling parameters and the light.
void PrepareShadowCasterRenderers(const VisibleList* casterLists, const SceneCullingParameters& parameters, SharedLightData& light);


// Binds a temporary's surfaces as binding a render texture does: the targets, the viewport over
// the whole first surface, and the projection flipped as the texture is drawn. Not every device
// resets these with the targets, and a map or mask must not depend on the target before it.
void BindShadowTemporary(GfxDevice& device, Object& texture, const RenderTargetSetup& setup);

// Null when nothing receives the shadow, the light has no caster entry or no usable map format,
// or the caster extraction fails. One reference held by the caller.
ShadowMapJobData* PrepareShadowMap(CullResults& cullResults, const VisibleLightEntry& light, const BoundsMinMax& receivers);
// The light's map drawn (the caller releases it to the temporary pool), or null without a temporary.
Object* RenderShadowMap(ShadowMapJobData& data, ShaderPassState& state, uint32_t textureFlags);

// One share of a map's casters for one cube face, cascade or the spot view, on a render job.
class ShadowCasterDrawJobData : public GraphicsJobData
{
public:
    ShadowCasterDrawJobData(ShadowMapJobData& shadow, const ShaderPassState& state, int32_t firstNode, int32_t nodeCount, int32_t view);
    ~ShadowCasterDrawJobData() override;
    void OnJobDone() override { device = nullptr; }

    // One reference held.
    ShadowMapJobData* shadow;
    ShaderPassState passState;
    int32_t first;
    int32_t count;
    // The cube face or cascade index; 0 for a spot light.
    int32_t view;
    // The draws this share made, in the order drawn (kept for inspection).
    dynamic_array<ShadowCasterDraw> draws;
};
void DrawShadowCasterShare(GfxRenderJob* job, GfxRenderJobData* userData);
// The share's draws with their keys, sorted ascending; the caller draws them.
void BuildShadowCasterDraws(const ShadowMapJobData& shadow, const Matrix4x4f& viewProjection, int32_t view, int32_t first, int32_t count,
    dynamic_array<ShadowCasterDraw>& out);

// What a rendered map leaves for its receivers, as the camera's shadow map cache keeps it.
struct ShadowReceiverData
{
    Matrix4x4f worldToShadow[4];
    float splitDistances[kShadowSplitSlots];
    Vector4f splitSpheres[4];
    int32_t cascadeCount;
};
static_assert(sizeof(ShadowReceiverData) <= sizeof(uint32_t) * 86, "fits a cache entry");
void GetShadowReceiverData(const ShadowMapJobData& data, ShadowReceiverData& out);
void StoreShadowReceiverData(const ShadowReceiverData& data, Object* shadowMap, CameraShadowEntry& out);
void LoadShadowReceiverData(const CameraShadowEntry& entry, ShadowReceiverData& out);

// Where a deferred light's shadow goes: the light material's "_ShadowMapTexture" (the global sheet
// without one), the camera that makes screen-space masks, the cache that keeps a map for the
// forward leftovers when receivers are near.
struct DeferredShadowTarget
{
    Camera* camera = nullptr;
    CameraShadowCache* cache = nullptr;
    bool receiversNear = false;
    Material* material = nullptr;
};
// A deferred light's map drawn (or its cached one taken; a directional light samples its
// screen-space mask) with its receiver keywords and constants: false when the light gets no shadow
// texture. Installed into the deferred paths.
bool SetupDeferredLightShadows(const DeferredShadowTarget& target, const DeferredLightEntry& entry, ShaderPassState& state);

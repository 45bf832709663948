// What the two deferred paths share: the lights they light with and their shadow-map preparation,
// the depth steps for devices that cannot sample the G-buffer depth, the depth-normals texture, the
// light volumes and quads, the light-layer masks, and the seams through which the stages other
// folders own (shadow maps, the mesh draw, the camera's render state) reach them.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/RenderLoops/Common/ReflectionProbeDefaults.h"
#include "Runtime/RenderLoops/Deferred/DeferredStencil.h"

#include <cstdint>

class Camera;
class CameraShadowCache;
class GfxDevice;
class Material;
class Object;
class RenderTexture;
class Texture;
class VisibleLightList;
struct LightmapSettings;
struct ReflectionProbeBlend;
struct CameraShadowEntry;
struct CullResults;
struct RenderLoopContext;
struct RenderObjectData;
struct VisibleLightEntry;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;
// One shadowed light's shadow set-up for one camera render, made by the shadow stage (reference counted there).
struct ShadowMapJobData;

// Bounds of the shadow-receiving deferred objects; empty while min is above max.
struct DeferredReceiverBounds
{
    Vector3f min;
    Vector3f max;
    static DeferredReceiverBounds Empty();
    bool IsEmpty() const;
    void Encapsulate(const Vector3f& center, const Vector3f& extent);
    void Grow(float amount);
};

struct DeferredLightEntry
{
    const VisibleLightEntry* light;
    // One reference held, or null.
    ShadowMapJobData* shadowJob;
    const CameraShadowEntry* cachedShadowMap;
};

// The lights one deferred path call lights with (TempAlloc); the main light apart.
struct DeferredLightList
{
    DeferredLightList();
    dynamic_array<DeferredLightEntry> entries;
    const VisibleLightEntry* mainLight = nullptr;
    ShadowMapJobData* mainShadowJob = nullptr;
    const CameraShadowEntry* mainCachedShadowMap = nullptr;
};

// The shadow stage as the deferred paths reach it: a light's shadow set-up scheduled for this camera
// render (null: none), and one reference of it dropped. Until that stage installs itself no light gets one.
struct DeferredShadowFunctions
{
    ShadowMapJobData* (*prepareShadowMap)(CullResults& cullResults, const VisibleLightEntry& light, const DeferredReceiverBounds& receivers);
    void (*releaseShadowMap)(ShadowMapJobData* data);
};
// Members left null keep their defaults; null restores every default.
void SetDeferredShadowFunctions(const DeferredShadowFunctions* functions);
// The functions in use (the shadow stage's once it is installed), for a caller that swaps them
// for a while and puts them back.
DeferredShadowFunctions GetDeferredShadowFunctions();

// The colour and depth surfaces of a render texture or of a pooled temporary (whose depth the pool
// does not tell: null).
void GetPooledTextureSurfaces(Object& texture, RenderSurfaceBase*& outColor, RenderSurfaceBase*& outDepth);
// A built-in vector of the device's value block, marked changed.
void SetBuiltinVector(GfxDevice& device, int32_t index, const Vector4f& value);
// The texture as a render texture, null when it is not one.
RenderTexture* AsRenderTexture(Object* texture);
// The colour targets and depth surface as the device's render targets (mip 0, every face, slice 0),
// with the colour and depth load actions given.
void BindDeferredTargets(GfxDevice& device, RenderSurfaceBase* const* colors, int32_t count, RenderSurfaceBase* depth,
    uint8_t colorLoadAction = 0, uint8_t depthLoadAction = 0, uint32_t flags = 0);
inline void BindDeferredTarget(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth, uint8_t colorLoadAction = 0,
    uint8_t depthLoadAction = 0)
{
    BindDeferredTargets(device, &color, 1, depth, colorLoadAction, depthLoadAction);
}
// For the passes that read the camera's depth texture while its depth buffer is bound for their
// tests (lights, reflections, the camera's motion): a device that samples that buffer where it is
// keeps it unwritten by depth and sampled in the pass.
inline void BindDeferredTargetReadingDepth(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    BindDeferredTargets(device, &color, 1, depth, 0, 0, kRenderTargetSampledDepth);
}

// The decode values of the first baked lightmap (its lightmap format and, in linear colour space, its
// colour space; the plain gamma values without one) and of the realtime lightmaps (range 5, the
// gamma exponent in gamma colour space).
void GetLightmapDecodeValues(const LightmapSettings* settings, Vector4f& outStatic, Vector4f& outDynamic);

// An active VR device is told the camera's normalized viewport rect.
void NotifyVRCameraViewport(Camera& camera);

// Applies a pass of the material's selected sub-shader; returns the pass id Material::SetPass gives.
int32_t ApplyDeferredMaterialPass(Material& material, int32_t pass, ShaderPassState& state, bool cacheState);

// The material kept in the slot for a hidden shader found by name, made on first use; made again
// over the shader found now when the one it was made from is gone. Null while the shader is missing.
Material* FindHiddenShaderMaterial(Material*& slot, const char* shaderName, uint32_t hideFlags);

// The light's shadow-map cache key (the light component's instance id).
int32_t GetVisibleLightInstanceID(const VisibleLightEntry& light);

// Fills the list from the visible lights on screen; returns the main light or null.
const VisibleLightEntry* PrepareDeferredLightShadows(DeferredLightList& out, const VisibleLightList& lights, CullResults& cullResults,
    const CameraShadowCache* shadowMapCache, const DeferredReceiverBounds& receivers);
// Drops every shadow reference the list holds, once, and empties it.
void ReleaseDeferredLightShadows(DeferredLightList& list);

// Whether the visible lights' main light is a directional light casting shadows.
bool HasShadowedMainDirectionalLight(const VisibleLightList& lights);

// The complement of the AND of the culling masks of the visible lights that light some layer.
uint32_t ComputeLightExcludedLayers(const VisibleLightList& lights);

// A texture the depth steps made, with the id shaders sample it by.
struct DeferredDepthCopy
{
    Object* texture = nullptr;
    TextureID textureID = 0;
    bool made = false;
};
// Only the OpenGL core and ES 3 devices copy the depth into the camera's "Deferred Depth" texture.
void ResolveDeferredDepth(GfxDevice& device, int32_t depthFormat, DeferredDepthCopy& out);
// The forward leftovers' depth into the given surfaces: only shadow receivers with a forward
// sub-shader unless every object is asked for.
void RenderForwardObjectsDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, RenderSurfaceBase* color,
    RenderSurfaceBase* depth, bool allObjects);
// The legacy path's base-pass depth: the objects at the indices that have a legacy deferred
// sub-shader, drawn with their "PREPASSBASE" passes into the camera's "Deferred BasePassDepth".
Object* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const dynamic_array<int32_t>& indices,
    ShaderPassState& state);
// The camera's depth-normals texture from the G-buffer; null without the combine shader.
Object* CombineDepthNormals(GfxDevice& device);

// The light volume meshes by built-in resource name.
enum LightVolumeMesh : int32_t
{
    kLightVolumeIcosahedron = 0,
    kLightVolumeIcosphere = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};
// Looks up the meshes whose remembered id no longer resolves (0 when absent).
void LoadLightVolumeMeshes();
int32_t GetLightVolumeMeshID(LightVolumeMesh mesh);
// Forgets the remembered ids (tests, and a reloaded resource file).
void ResetLightVolumeMeshes();

// Draws a mesh (null: nothing) with a world matrix through the caller's pass: every sub-mesh
// through the immediate mesh draw unless tests install another.
typedef void (*LightVolumeMeshDrawFunction)(GfxDevice& device, Object* mesh, const Matrix4x4f& matrix, int32_t drawArgument);
void SetLightVolumeMeshDrawFunction(LightVolumeMeshDrawFunction function);
// A built-in mesh by instance id (0 or gone: no mesh, nothing drawn) through the installed draw.
void DrawDeferredMesh(GfxDevice& device, int32_t meshInstanceID, const Matrix4x4f& matrix, int32_t drawArgument);

// The camera facts the light quads need: the viewport point at a distance in world space for an eye
// (2 the mono camera). Installed by the camera code; the default asks the camera's own conversion.
typedef Vector3f (*DeferredViewportToWorldFunction)(Camera& camera, const Vector3f& viewport, int32_t eye);
void SetDeferredViewportToWorldFunction(DeferredViewportToWorldFunction function);

void DrawLightQuad(GfxDevice& device, Camera& camera, int32_t drawArgument, const Rectf& rect, float depth, int32_t eye = 2);
// A point or spot light's volume mesh, else a quad over its screen rect just beyond the near plane.
void DrawLightVolume(GfxDevice& device, Camera& camera, const VisibleLightEntry& light, const Vector3f& lightPosition,
    const Matrix4x4f& spotMatrix, bool drawAsQuad, int32_t drawArgument);
// The light's cookie as "_LightTexture0", else the render settings' spot cookie taken once.
void SetLightCookieTexture(const VisibleLightEntry& light, Material& material);
// The render settings' spot cookie texture id (0 none), as the lighting side installs it.
typedef int32_t (*DeferredSpotCookieFunction)();
void SetDeferredSpotCookieFunction(DeferredSpotCookieFunction function);
// The render settings' spot cookie as it is now (null without one).
Texture* FindSettingsSpotCookie();
void ResetDefaultSpotCookie();

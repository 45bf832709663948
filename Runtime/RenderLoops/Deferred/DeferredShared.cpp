// The deferred paths' shared steps: light list and shadow preparation, depth copies, light volumes
// and quads, light-layer masks.
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace
{
// The default hook makes no job, so until real hooks are installed a prepared light can only get
// its shadow from the camera cache.
ShadowMapJobData* NoShadowMap(CullResults&, const VisibleLightEntry&, const DeferredReceiverBounds&)
{
    return nullptr;
}
void NoShadowRelease(ShadowMapJobData*) {}
const DeferredShadowFunctions kDefaultShadows = {NoShadowMap, NoShadowRelease};
// Both pointers are non-null at all times, because SetDeferredShadowFunctions swaps a null member
// for its default. The prepare and release steps below therefore call them unchecked.
DeferredShadowFunctions s_Shadows = kDefaultShadows;

// Every sub-mesh under the matrix, with the pass the caller applied; no mesh draws nothing.
void DrawMeshUnderMatrix(GfxDevice&, Object* mesh, const Matrix4x4f& matrix, int32_t)
{
    // The mesh arrives as a plain Object from an instance ID lookup, so its type is tested before
    // the cast. Only positions and normals are requested.
    if (mesh != nullptr && mesh->Is<Mesh>())
        DrawMeshWithMatrix((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), static_cast<Mesh&>(*mesh), -1, matrix, 0);
}
LightVolumeMeshDrawFunction s_MeshDraw = DrawMeshUnderMatrix;

// The eye index is ignored here, so both stereo eyes are unprojected the same way unless another
// function is installed.
Vector3f CameraViewportToWorld(Camera& camera, const Vector3f& viewport, int32_t)
{
    return camera.ViewportToWorldPoint(viewport);
}
DeferredViewportToWorldFunction s_ViewportToWorld = CameraViewportToWorld;

// Light mode of the legacy path's base passes.
const int32_t kLightModePrePassBase = 6;

const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
// Indexed by LightVolumeMesh in the same order as the names above. 0 means not looked up yet, or
// not found.
int32_t s_LightVolumeMeshIDs[kLightVolumeMeshCount] = {0, 0, 0};

int32_t s_DefaultCookieID = 0;
// Kept apart from the ID because 0 is a valid answer (no cookie). Testing the ID alone would ask
// the settings again for each light without a cookie.
bool s_DefaultCookieLooked = false;

// The size of what the current camera renders into, for the camera's built-in temporaries.
DeferredRenderTarget CameraTargetSize(GfxDevice& device)
{
    // With no current camera the target keeps its default values, and the callers pass that size
    // on as it is.
    DeferredRenderTarget target;
    if (Camera* camera = GetCameraRegistry().GetCurrentCamera())
        GetDeferredShadingFunctions().resolveTarget(*camera, device, target);
    return target;
}

bool IsOnScreen(const VisibleLightEntry& light)
{
    return light.offScreen == 0;
}
}

// An inverted, infinite box, so that the first Encapsulate replaces every bound without a special
// case: min(inf, 1) gives 1 and max(-inf, 3) gives 3.
DeferredReceiverBounds DeferredReceiverBounds::Empty()
{
    const float inf = std::numeric_limits<float>::infinity();
    return DeferredReceiverBounds{Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)};
}

// Compares exactly with the sentinel. Infinities compare equal, and adding a finite amount leaves
// them infinite, so an empty box still reads as empty after Grow.
bool DeferredReceiverBounds::IsEmpty() const
{
    const DeferredReceiverBounds empty = Empty();
    return min.x == empty.min.x && min.y == empty.min.y && min.z == empty.min.z && max.x == empty.max.x && max.y == empty.max.y &&
        max.z == empty.max.z;
}

// The extent is a half size: a center of 5 with an extent of 2 covers 3 to 7 on that axis.
void DeferredReceiverBounds::Encapsulate(const Vector3f& center, const Vector3f& extent)
{
    min = Vector3f(std::min(min.x, center.x - extent.x), std::min(min.y, center.y - extent.y), std::min(min.z, center.z - extent.z));
    max = Vector3f(std::max(max.x, center.x + extent.x), std::max(max.y, center.y + extent.y), std::max(max.z, center.z + extent.z));
}

// Moves each face outwards by the amount, so the box gets wider by twice that much per axis.
void DeferredReceiverBounds::Grow(float amount)
{
    min = Vector3f(min.x - amount, min.y - amount, min.z - amount);
    max = Vector3f(max.x + amount, max.y + amount, max.z + amount);
}

DeferredLightList::DeferredLightList() : entries(kMemTempAlloc) {}

// Null restores both defaults. A table with one null member gets the default for that member
// alone. Jobs must be released under the same functions that prepared them, so change the table
// only while no light list holds jobs.
void SetDeferredShadowFunctions(const DeferredShadowFunctions* functions)
{
    if (functions == nullptr)
    {
        s_Shadows = kDefaultShadows;
        return;
    }
    s_Shadows.prepareShadowMap = functions->prepareShadowMap != nullptr ? functions->prepareShadowMap : kDefaultShadows.prepareShadowMap;
    s_Shadows.releaseShadowMap = functions->releaseShadowMap != nullptr ? functions->releaseShadowMap : kDefaultShadows.releaseShadowMap;
}

DeferredShadowFunctions GetDeferredShadowFunctions() { return s_Shadows; }

void SetBuiltinVector(GfxDevice& device, int32_t index, const Vector4f& value)
{
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[index] = value;
    // The flag marks the stored values as changed. A direct write to the array without it would
    // not announce the new value to the device.
    builtins.dirty = 1;
}

RenderTexture* AsRenderTexture(Object* texture)
{
    return texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
}

// All color targets share one load action, while depth has its own. The setup starts zeroed, so
// the slots that the loop does not reach stay null.
void BindDeferredTargets(GfxDevice& device, RenderSurfaceBase* const* colors, int32_t count, RenderSurfaceBase* depth, uint8_t colorLoadAction,
    uint8_t depthLoadAction, uint32_t flags)
{
    RenderTargetSetup setup = {};
    setup.flags = flags;
    for (int32_t i = 0; i < count && i < kMaxSupportedRenderTargets; ++i)
    {
        setup.color[i] = colors[i];
        setup.colorLoadAction[i] = colorLoadAction;
    }
    setup.colorCount = count;
    setup.depth = depth;
    setup.depthLoadAction = depthLoadAction;
    setup.cubemapFace = -1;
    device.SetRenderTargets(setup);
}

// A render texture supplies its own two surfaces. Other textures get the provider's copy color
// surface and no depth, so callers must accept a null depth.
void GetPooledTextureSurfaces(Object& texture, RenderSurfaceBase*& outColor, RenderSurfaceBase*& outDepth)
{
    if (texture.Is<RenderTexture>())
    {
        RenderTexture& renderTexture = static_cast<RenderTexture&>(texture);
        outColor = renderTexture.GetColorSurface();
        outDepth = renderTexture.GetDepthSurface();
        return;
    }
    outColor = GetTempBufferTextureProvider().GetCopyColorSurface(texture).object;
    outDepth = nullptr;
}

// Applies the pass from the sub-shader that the shader currently has selected, or from sub-shader
// 0 when the material has no usable shader.
int32_t ApplyDeferredMaterialPass(Material& material, int32_t pass, ShaderPassState& state, bool cacheState)
{
    const RuntimeShader* runtime = material.GetShader() != nullptr ? material.GetShader()->GetRuntimeShader() : nullptr;
    return material.SetPass(pass, &state, runtime != nullptr ? runtime->GetSelectedSubShaderIndex() : 0, cacheState);
}

// Creates the material on first use and keeps it in the caller's slot. A failed shader lookup
// leaves the slot as it was, so the next call tries again.
Material* FindHiddenShaderMaterial(Material*& slot, const char* shaderName, uint32_t hideFlags)
{
    if (slot != nullptr && slot->GetShader() != nullptr)
        return slot;
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(shaderName)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    if (slot == nullptr)
        slot = Material::CreateMaterial(shader, hideFlags);
    else
        slot->SetShader(shader);
    return slot;
}

int32_t GetVisibleLightInstanceID(const VisibleLightEntry& light)
{
    return light.lightData != nullptr ? light.lightData->m_OwnerInstanceID : 0;
}

namespace
{
// At most one of the two outputs is set. A cached shadow map wins and is used even with shadows
// switched off in the quality settings. Otherwise a job is made only if the light has a shadow
// entry and shadows are on. The job pointer can still be null, since the hook may return none.
void FillDeferredLight(const VisibleLightEntry& light, CullResults& cullResults, const CameraShadowCache* cache,
    const DeferredReceiverBounds& receivers, bool shadowsOn, ShadowMapJobData*& outJob, const CameraShadowEntry*& outCached)
{
    outCached = cache != nullptr ? cache->Find(GetVisibleLightInstanceID(light)) : nullptr;
    outJob = nullptr;
    if (outCached == nullptr && light.shadowEntryIndex != -1 && shadowsOn)
        outJob = s_Shadows.prepareShadowMap(cullResults, light, receivers);
}
}

// Splits the lights into the main light and the rest, and finds or prepares a shadow for each. The
// output holds pointers into the light list, so that list must stay alive and unchanged while the
// output is in use. Earlier contents are dropped without releasing their jobs, so pass the output
// through ReleaseDeferredLightShadows before using it again.
const VisibleLightEntry* PrepareDeferredLightShadows(DeferredLightList& out, const VisibleLightList& lights, CullResults& cullResults,
    const CameraShadowCache* shadowMapCache, const DeferredReceiverBounds& receivers)
{
    out.entries.clear();
    out.mainLight = nullptr;
    out.mainShadowJob = nullptr;
    out.mainCachedShadowMap = nullptr;
    const bool hasMain = lights.mainLightPresent != 0 && lights.GetCount() > 0;
    // Only the leading directional, spot and point lights are considered, capped at the real list
    // size. With 2 directional lights, 3 spots and 4 points, n is 9. If the first is the main
    // light, the loop visits indices 1 to 8 and 8 entries are reserved.
    const int32_t n = std::min(lights.directionalCount + lights.onScreenSpotCount + lights.onScreenPointCount, lights.GetCount());
    // Without the lower limit of 0, a main light with n at 0 would give -1, which turns into a
    // huge size when cast to size_t.
    out.entries.reserve(size_t(std::max(hasMain ? n - 1 : n, 0)));
    QualitySettings* quality = GetQualitySettingsIfPresent();
    // Missing quality settings count as shadows enabled.
    const bool shadowsOn = quality == nullptr || quality->GetCurrent().shadows != 0;
    for (int32_t i = hasMain ? 1 : 0; i < n; ++i)
    {
        const VisibleLightEntry& light = lights.entries[size_t(i)];
        if (!IsOnScreen(light))
            continue;
        DeferredLightEntry entry = {&light, nullptr, nullptr};
        FillDeferredLight(light, cullResults, shadowMapCache, receivers, shadowsOn, entry.shadowJob, entry.cachedShadowMap);
        out.entries.push_back(entry);
    }
    // The main light skips the on-screen test, and its shadow is prepared after those of the other
    // lights.
    if (hasMain)
    {
        out.mainLight = &lights.entries[0];
        FillDeferredLight(*out.mainLight, cullResults, shadowMapCache, receivers, shadowsOn, out.mainShadowJob, out.mainCachedShadowMap);
    }
    return out.mainLight;
}

// Returns the jobs to the release hook and clears each pointer, so a second call releases nothing
// twice. Cached shadow maps are left alone because they belong to the camera's cache. The main
// light pointer also stays set.
void ReleaseDeferredLightShadows(DeferredLightList& list)
{
    for (DeferredLightEntry& entry : list.entries)
        if (entry.shadowJob != nullptr)
        {
            s_Shadows.releaseShadowMap(entry.shadowJob);
            entry.shadowJob = nullptr;
        }
    if (list.mainShadowJob != nullptr)
    {
        s_Shadows.releaseShadowMap(list.mainShadowJob);
        list.mainShadowJob = nullptr;
    }
    list.entries.clear();
}

// The main light is entry 0. One without shared data counts as unshadowed.
bool HasShadowedMainDirectionalLight(const VisibleLightList& lights)
{
    if (lights.mainLightPresent == 0 || lights.GetCount() == 0 || lights.entries[0].lightData == nullptr)
        return false;
    const SharedLightData& main = *lights.entries[0].lightData;
    return main.m_Type == 1 && main.m_Shadows.m_Type != 0;
}

// Returns the layers that at least one light leaves out. Masks 0xF and 0x7 combine to 0x7, so the
// result is 0xFFFFFFF8, which includes layer 3 even though the first light reaches it. Off-screen
// lights count too.
uint32_t ComputeLightExcludedLayers(const VisibleLightList& lights)
{
    uint32_t lit = ~0u;
    bool any = false;
    for (const VisibleLightEntry& light : lights.entries)
    {
        // A light with an empty mask is skipped, since combining it would mark every layer as
        // excluded.
        if (light.cullingMask == 0)
            continue;
        lit &= light.cullingMask;
        any = true;
    }
    // With no usable light the answer is 0, meaning that no layer is excluded.
    return any ? ~lit : 0u;
}

// Copies depth into a pooled texture on the two OpenGL renderers. On others, or if no texture can
// be had, the output is left untouched, so the caller must initialise it and test its made flag.
void ResolveDeferredDepth(GfxDevice& device, int32_t depthFormat, DeferredDepthCopy& out)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES3x)
        return;
    const DeferredRenderTarget size = CameraTargetSize(device);
    Object* texture = GetDeferredShadingFunctions().acquireBuiltinTexture(5, size.width, size.height, depthFormat, 1, 4, 1, 1);
    if (texture == nullptr)
        return;
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    texture->SetName("Deferred Depth");
    textures.SetFilterMode(*texture, 0);
    // The texture has to be created before its surfaces are fetched below.
    textures.Create(*texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(*texture, color, depth);
    device.ResolveDepthIntoTexture(RenderSurfaceHandle(color), RenderSurfaceHandle(depth));
    out.texture = texture;
    out.textureID = textures.GetTextureID(*texture);
    out.made = true;
}

// Draws the objects' depth into the given targets. Unless all objects are asked for, it keeps
// those whose node has the receive-shadows bit and whose shader has a forward sub-shader. With
// nothing left to draw it returns before binding, so the current targets stay bound.
void RenderForwardObjectsDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, RenderSurfaceBase* color,
    RenderSurfaceBase* depth, bool allObjects)
{
    if (objects.empty() || context.queue == nullptr)
        return;
    dynamic_array<RenderObjectData> kept(kMemTempAlloc);
    const dynamic_array<RenderObjectData>* drawn = &objects;
    if (!allObjects)
    {
        for (const RenderObjectData& object : objects)
        {
            const RenderNode& node = context.queue->GetNode(uint32_t(object.nodeIndex));
            const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
            if ((node.flagByte & kProviderReceiveShadowsBit) != 0 && runtime != nullptr && runtime->GetPathSubShader(kRenderPathForward) != -1)
                kept.push_back(object);
        }
        if (kept.empty())
            return;
        drawn = &kept;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BindDeferredTarget(*device, color, depth);
    if (GetGraphicsCaps().usesDepthBiasForDepthOnlyDraws)
        device->SetGlobalDepthBias(1.0f, 0.0f);
    // An empty replacement means that the objects are drawn with their own shaders.
    const ReplacementShader none = {nullptr, 0};
    RenderDepthPassFromList(*drawn, context.sharedSceneData, none, context.worldToCamera, GetDefaultPassContext(), false);
    // Reset even if no bias was set above, so that later draws start from zero.
    device->SetGlobalDepthBias(0.0f, 0.0f);
}

// Can be called repeatedly: IDs whose mesh can still be found or loaded are kept, and the others
// are looked up again by name.
void LoadLightVolumeMeshes()
{
    for (int32_t i = 0; i < kLightVolumeMeshCount; ++i)
    {
        if (s_LightVolumeMeshIDs[i] != 0 && FindOrLoadObject(s_LightVolumeMeshIDs[i]) != nullptr)
            continue;
        s_LightVolumeMeshIDs[i] = GetBuiltinResources().FindInstanceID(Mesh::GetTypeRecord(), kLightVolumeMeshNames[i]);
    }
}

// An out-of-range kind gives 0, which DrawDeferredMesh turns into a null mesh.
int32_t GetLightVolumeMeshID(LightVolumeMesh mesh)
{
    return mesh >= 0 && mesh < kLightVolumeMeshCount ? s_LightVolumeMeshIDs[mesh] : 0;
}

// Light volumes resolve to a null mesh from here until LoadLightVolumeMeshes runs again.
void ResetLightVolumeMeshes()
{
    for (int32_t& id : s_LightVolumeMeshIDs)
        id = 0;
}

void SetLightVolumeMeshDrawFunction(LightVolumeMeshDrawFunction function)
{
    s_MeshDraw = function != nullptr ? function : DrawMeshUnderMatrix;
}

// The installed function receives null for ID 0 or for an object that cannot be found, so it must
// accept a null mesh.
void DrawDeferredMesh(GfxDevice& device, int32_t meshInstanceID, const Matrix4x4f& matrix, int32_t drawArgument)
{
    s_MeshDraw(device, meshInstanceID != 0 ? FindOrLoadObject(meshInstanceID) : nullptr, matrix, drawArgument);
}

void SetDeferredViewportToWorldFunction(DeferredViewportToWorldFunction function)
{
    s_ViewportToWorld = function != nullptr ? function : CameraViewportToWorld;
}

// Draws a viewport rectangle whose vertices carry two things: the position is the raw viewport
// coordinate with z at 0, and the normal channel holds that corner's world position at the given
// depth. The depth therefore affects only the normals, and the matrices in force must suit
// viewport coordinates.
void DrawLightQuad(GfxDevice& device, Camera& camera, int32_t drawArgument, const Rectf& rect, float depth, int32_t eye)
{
    const float corners[4][2] = {{rect.x, rect.y}, {rect.x, rect.y + rect.height}, {rect.x + rect.width, rect.y + rect.height},
        {rect.x + rect.width, rect.y}};
    Vector3f world[4];
    for (int32_t i = 0; i < 4; ++i)
        world[i] = s_ViewportToWorld(camera, Vector3f(corners[i][0], corners[i][1], depth), eye);
    device.ImmediateBegin(2, drawArgument);
    for (int32_t i = 0; i < 4; ++i)
    {
        // The normal goes first because the vertex call emits the vertex with the attributes set
        // so far.
        device.ImmediateNormal(world[i].x, world[i].y, world[i].z);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
}

// Draws the area a light can affect: a scaled sphere mesh for type 2, a pyramid for type 0, and a
// screen rectangle for other types or on request. The shared light data takes precedence over the
// entry's own type and range.
void DrawLightVolume(GfxDevice& device, Camera& camera, const VisibleLightEntry& light, const Vector3f& lightPosition,
    const Matrix4x4f& spotMatrix, bool drawAsQuad, int32_t drawArgument)
{
    const SharedLightData* data = light.lightData;
    const int32_t type = data != nullptr ? data->m_Type : light.lightType;
    const float range = data == nullptr ? light.range : (type == 3 ? data->m_AreaLightRange : data->m_Range);
    if (!drawAsQuad && type == 2)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        // Elements 0, 5 and 10 are the diagonal, and 12 to 14 the translation. A light of range 10
        // thus becomes a mesh scaled by 10 around the light's position.
        matrix.m_Data[0] = matrix.m_Data[5] = matrix.m_Data[10] = range;
        matrix.m_Data[12] = lightPosition.x;
        matrix.m_Data[13] = lightPosition.y;
        matrix.m_Data[14] = lightPosition.z;
        // A light taller than a quarter of the first screen rectangle's scale gets the rounder
        // icosphere. At exactly 0.25 the simpler icosahedron is still used.
        const LightVolumeMesh kind = light.screenRects[0].height > 0.25f ? kLightVolumeIcosphere : kLightVolumeIcosahedron;
        DrawDeferredMesh(device, GetLightVolumeMeshID(kind), matrix, drawArgument);
        return;
    }
    if (!drawAsQuad && type == 0)
    {
        const float cotangent = data != nullptr ? data->m_SpotCotangent : 1.0f;
        // The cotangent turns range into sideways scale: range 10 with cotangent 2 gives 5. A
        // cotangent of 0 would divide by zero, so the range itself is used.
        const float side = cotangent != 0.0f ? range / cotangent : range;
        Matrix4x4f matrix = spotMatrix;
        const float scale[3] = {side, side, range};
        // Scales the first three columns, which applies the scale in the light's own space before
        // the spot matrix. The fourth column is left out so that the light's position does not
        // move.
        for (int32_t column = 0; column < 3; ++column)
            for (int32_t row = 0; row < 4; ++row)
                matrix.m_Data[column * 4 + row] *= scale[column];
        DrawDeferredMesh(device, GetLightVolumeMeshID(kLightVolumePyramid), matrix, drawArgument);
        return;
    }
    // Puts the world corners just past the near plane: a near distance of 0.3 gives 0.3003.
    const float depth = camera.GetProjectionNear() * 1.001f;
    if (device.GetStereoMode() != 0)
    {
        // Each eye has its own screen rectangle, and the eye index selects the matching
        // unprojection.
        DrawLightQuad(device, camera, drawArgument, light.screenRects[0], depth, 0);
        DrawLightQuad(device, camera, drawArgument, light.screenRects[1], depth, 1);
    }
    else
        DrawLightQuad(device, camera, drawArgument, light.screenRects[0], depth);
}

namespace
{
Material* s_DepthNormalsMaterial = nullptr;

// The render settings' spot cookie, as the lighting side installs it (none until then).
int32_t NoSpotCookie()
{
    return 0;
}
// Never null, since the setter below puts NoSpotCookie back when given null.
DeferredSpotCookieFunction s_SpotCookie = NoSpotCookie;
}

// Fills a pooled texture with a full-screen pass and publishes it under both the current and the
// last depth-normals names. The texture is returned without being released here. On failure the
// result is null and neither property is changed.
Object* CombineDepthNormals(GfxDevice& device)
{
    // Tested before the texture is acquired, so a missing shader leaves no texture to give back.
    if (FindHiddenShaderMaterial(s_DepthNormalsMaterial, "Hidden/Internal-CombineDepthNormals", 61) == nullptr)
        return nullptr;
    const DeferredRenderTarget size = CameraTargetSize(device);
    Object* texture = GetDeferredShadingFunctions().acquireBuiltinTexture(4, size.width, size.height, 0, 0, 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    textures.SetFilterMode(*texture, 0);
    texture->SetName("Camera DepthNormals");
    textures.Create(*texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(*texture, color, depth);
    // Bound without depth, as the pass only writes color.
    BindDeferredTarget(device, color, nullptr);
    const float clearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device.Clear(1, clearColor, 1.0f, 0);
    BlitMaterialPass(nullptr, AsRenderTexture(texture), 0, s_DepthNormalsMaterial, 0,
        Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    PropertySheet& sheet = GetDefaultPassContext().properties;
    BindPooledTexture(sheet, FastPropertyName("_CameraDepthNormalsTexture").index, *texture);
    BindPooledTexture(sheet, FastPropertyName("_LastCameraDepthNormalsTexture").index, *texture);
    return texture;
}

// Does not clear the remembered default cookie. If one was already looked up,
// ResetDefaultSpotCookie must be called before deferred lights use the new function's answer.
void SetDeferredSpotCookieFunction(DeferredSpotCookieFunction function)
{
    s_SpotCookie = function != nullptr ? function : NoSpotCookie;
}

// Uses the light's own cookie, or the default one if the light has none or its texture cannot be
// found.
void SetLightCookieTexture(const VisibleLightEntry& light, Material& material)
{
    int32_t cookie = light.lightData != nullptr ? light.lightData->m_Cookie : 0;
    Object* texture = cookie != 0 ? FindOrLoadObject(cookie) : nullptr;
    if (texture == nullptr)
    {
        // Looked up once: a later change of the settings' cookie leaves deferred lights as they were.
        if (!s_DefaultCookieLooked)
        {
            s_DefaultCookieID = s_SpotCookie();
            s_DefaultCookieLooked = true;
        }
        texture = s_DefaultCookieID != 0 ? FindOrLoadObject(s_DefaultCookieID) : nullptr;
    }
    // Set even when no texture was found, because the material may still hold the cookie of a
    // light drawn earlier.
    material.SetTexture(FastPropertyName("_LightTexture0").index, texture != nullptr && texture->Is<Texture>() ? static_cast<Texture*>(texture) : nullptr);
}

// Asks the installed function on each call, so unlike SetLightCookieTexture it follows a changed
// cookie at once.
Texture* FindSettingsSpotCookie()
{
    return FindTextureOfInstance(s_SpotCookie());
}

// The next light without a usable cookie asks the settings again.
void ResetDefaultSpotCookie()
{
    s_DefaultCookieID = 0;
    s_DefaultCookieLooked = false;
}

// Draws the base passes of the chosen objects into a pooled texture, in the order of the index
// list, and returns that texture unreleased. Null means that nothing was drawn. The function
// leaves its own target and view matrix set, so the caller must rebind what it needs next.
Object* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const dynamic_array<int32_t>& indices,
    ShaderPassState& state)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || context.queue == nullptr)
        return nullptr;
    const DeferredRenderTarget size = CameraTargetSize(*device);
    Object* texture = GetDeferredShadingFunctions().acquireBuiltinTexture(6, size.width, size.height, 2, 1, 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    texture->SetName("Deferred BasePassDepth");
    textures.SetFilterMode(*texture, 0);
    textures.Create(*texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(*texture, color, depth);
    BindDeferredTarget(*device, color, depth);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(7, black, 1.0f, 0);
    device->SetViewMatrix(context.worldToCamera);

    const RenderNodeQueue& queue = *context.queue;
    BatchRenderer batch(*device, queue, false, false);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &device->GetBuiltinParamValues());
    for (int32_t index : indices)
    {
        // Indices outside the object list are skipped rather than treated as an error.
        if (index < 0 || size_t(index) >= objects.size())
            continue;
        const RenderObjectData& object = objects[size_t(index)];
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        const int32_t subShaderIndex = runtime != nullptr ? runtime->GetPathSubShader(kRenderPathPrePass) : -1;
        // A missing runtime shader gives -1, so the first test succeeds and the null pointer is
        // not reached by the second.
        if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        // The fade and scale sign are per-object state that the draw relies on, so both are set
        // before RenderSingle.
        RecordLODFade(fade, node.lodFade);
        // An odd number of negative scale axes mirrors the mesh and reverses its triangle winding.
        SetOddNegativeScaleSign(device->GetBuiltinParamValues(), (node.transformType & 4) != 0);
        MaterialStateBlock* material = node.materials[object.materialIndex].state;
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader.GetPass(p);
            // A sub-shader can hold passes for other light modes, and drawing those here would put
            // unrelated output into the texture.
            if (pass->GetState().GetLightModeIndex() != kLightModePrePassBase)
                continue;
            batch.RenderSingle(state, material, object.shader, pass, p, nullptr, object.nodeIndex, object.subMeshIndex, false);
        }
    }
    return texture;
}

// Without lightmap settings the static values fall back to the computed HDR decode values. The
// dynamic values do not depend on the settings at all.
void GetLightmapDecodeValues(const LightmapSettings* settings, Vector4f& outStatic, Vector4f& outDynamic)
{
    float decode[4];
    ComputeHDRDecodeValues(0, false, decode);
    outStatic = settings != nullptr ? settings->GetFirstLightmapInfo() : Vector4f(decode[0], decode[1], decode[2], decode[3]);
    outDynamic = GetRealtimeLightmapDecodeValues();
}

// Does nothing when there is no VR device or it is inactive, so callers need not check first.
void NotifyVRCameraViewport(Camera& camera)
{
    VRDeviceInterface* vr = GetVRDevice();
    if (vr != nullptr && vr->IsActive())
        vr->NotifyCameraViewport(camera.GetNormalizedViewportRect());
}

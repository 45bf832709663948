// What cameras ask of the render textures and surfaces they render into: a texture's size, scaled
// size, VR use and scaling, releasing its surfaces; the device's dynamic-resolution support; a
// surface's size and flags, the device's back buffers, a texture's own surfaces (created first)
// and the dynamic-resolution factors. Installed by static registration beside the render textures.
#include "Runtime/Textures/CameraTargetServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Answers the camera code's questions through two tables of plain functions, one keyed by render
// texture instance id and one working on surfaces and the current device. Most id-based answers go
// through this lookup, which finds only objects already in memory and yields null for id 0, an
// unknown id or an object of another class. Callers turn that null into a neutral answer such as
// false or 0. The tables are installed during static initialisation and can be installed again
// later.
RenderTexture* FindRenderTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}

// The outputs are written only on success; after false they keep whatever the caller had in them.
bool RenderTextureSize(int32_t instanceID, bool scaled, int32_t* width, int32_t* height)
{
    const RenderTexture* texture = FindRenderTexture(instanceID);
    if (texture == nullptr)
        return false;
    *width = scaled ? texture->GetScaledWidth() : texture->GetWidth();
    *height = scaled ? texture->GetScaledHeight() : texture->GetHeight();
    return true;
}

int32_t RenderTextureVRUsage(int32_t instanceID)
{
    const RenderTexture* texture = FindRenderTexture(instanceID);
    return texture != nullptr ? texture->GetVRUsage() : 0;
}

bool RenderTextureScales(int32_t instanceID)
{
    const RenderTexture* texture = FindRenderTexture(instanceID);
    return texture != nullptr && (texture->GetDesc().flags & kRTFlagDynamicallyScalable) != 0;
}

bool DeviceSupportsDynamicResolution() { return GetGraphicsCaps().supportsDynamicResolution; }

void ReleaseRenderTextureSurfaces(int32_t instanceID)
{
    // A texture that is not in memory is left alone and is not loaded just to be released.
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        texture->Release();
}

// A texture without a resolved colour surface binds its multisampled one.
bool RenderTextureBindsMultisampled(int32_t instanceID, bool* hdrFormat)
{
    // The format answer is written even when no texture is found, and is then false.
    const RenderTexture* texture = FindRenderTexture(instanceID);
    *hdrFormat = texture != nullptr && IsHDRRenderTextureFormat(texture->GetColorFormat());
    return texture != nullptr && (texture->GetDesc().flags & kRTFlagNoResolvedColorSurface) != 0;
}

// Unlike FindRenderTexture, this may load the target when it is not in memory. The type check
// still applies, so an id that resolves to another class gives null.
RenderTexture* ResolveRenderTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}

// The entries are matched by position, so their order has to follow the member order of
// CameraTargetQueries.
const CameraTargetQueries kCameraTargetQueries = {RenderTextureSize, RenderTextureVRUsage, RenderTextureScales,
    DeviceSupportsDynamicResolution, ReleaseRenderTextureSurfaces, RenderTextureBindsMultisampled, ResolveRenderTexture};

// The registered device takes precedence and the backend device is the fallback. The result can
// still be null, which is why each caller checks it.
GfxDevice* CurrentDevice()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device : GetBackendGfxDevice();
}

// The surface must not be null, since it is read without a check.
bool DescribeSurface(const RenderSurfaceBase* surface, CameraSurfaceInfo* out)
{
    *out = CameraSurfaceInfo{surface->width, surface->height, surface->backBuffer != 0, (surface->flags & kSurfaceDynamicallyScalable) != 0};
    return true;
}

RenderSurfaceBase* BackBufferColor()
{
    GfxDevice* device = CurrentDevice();
    return device != nullptr ? device->GetBackBufferColorSurface().object : nullptr;
}

RenderSurfaceBase* BackBufferDepth()
{
    GfxDevice* device = CurrentDevice();
    return device != nullptr ? device->GetBackBufferDepthSurface().object : nullptr;
}

bool CreateTextureSurfaces(int32_t instanceID, RenderSurfaceBase** color, RenderSurfaceBase** depth)
{
    RenderTexture* texture = FindRenderTexture(instanceID);
    if (texture == nullptr)
        return false;
    // Creation comes before the surface getters, so that they are asked only once the texture has
    // had the chance to make its surfaces. Its result is not examined: true means that the texture
    // was found.
    texture->Create();
    *color = texture->GetColorSurface();
    *depth = texture->GetDepthSurface();
    return true;
}

void ScaleFactors(float* width, float* height)
{
    const ScalableBufferManager& manager = GetScalableBufferManager();
    *width = manager.GetWidthScaleFactor();
    *height = manager.GetHeightScaleFactor();
}

bool SupportsHDRTargets()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The default HDR format is first resolved to a concrete one. The range test must precede the
    // table lookup: a result of -1, for example, gives false instead of indexing before the array.
    const int32_t format = ResolveDefaultRenderTextureFormat(kRTFormatDefaultHDR);
    return format >= 0 && format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
}

// Depth to the device's range, and upside down where textures start at the top.
void AdjustProjectionForDevice(Matrix4x4f& projection)
{
    // The flip argument is true exactly when the device does not use OpenGL texture coordinates.
    // Without a device the matrix stays as it was.
    if (GfxDevice* device = CurrentDevice())
        device->AdjustProjectionMatrixForDevice(projection, false, !GetGraphicsCaps().usesOpenGLTextureCoords);
}

void BindTargets(int32_t colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, const int32_t* owners)
{
    // Slots start as null, so with two colour targets only the first two are looked up and the
    // rest stay null. An owner id that matches no render texture also gives null. The owners array
    // needs an entry for each colour target, up to the buffer limit.
    RenderTexture* ownerTextures[kCameraMaxTargetBuffers] = {};
    for (int32_t i = 0; i < colorCount && i < kCameraMaxTargetBuffers; ++i)
        ownerTextures[i] = FindRenderTexture(owners[i]);
    SetRenderTargetSurfaces(colorCount, colors, depth, ownerTextures, 0, -1, 0, 0);
}

void SetDeviceViewport(const RectInt& rect)
{
    if (GfxDevice* device = CurrentDevice())
        device->SetViewport(rect);
}

const CameraSurfaceQueries kCameraSurfaceQueries = {DescribeSurface, BackBufferColor, BackBufferDepth, CreateTextureSurfaces, ScaleFactors,
    SupportsHDRTargets, AdjustProjectionForDevice, BindTargets, SetDeviceViewport};

// The comma expression runs the installation for its side effect and then yields true; the
// variable exists only to trigger it during static initialisation. The tables hold just function
// addresses.
const bool s_CameraSurfaceServicesInstalled = (InstallCameraTargetServices(), true);
}

void InstallCameraTargetServices()
{
    // The tables have static storage, so the addresses handed over stay valid for the whole run.
    SetCameraTargetQueries(&kCameraTargetQueries);
    SetCameraSurfaceQueries(&kCameraSurfaceQueries);
}

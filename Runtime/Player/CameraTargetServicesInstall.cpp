// What cameras ask of their targets: render textures by instance id (size, scaled size, VR use,
// dynamic scaling, releasing their surfaces), the displays' rendering sizes and the device's
// dynamic-resolution support.
// Installed by static registration beside the other camera services.
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Answers the cameras' questions about render textures, displays and dynamic resolution through
// one table of functions. Cameras name a render texture by instance id, and each texture query
// starts with this lookup, which gives null for id 0, for an id with no object and for an object
// of another type. The type test has to come before the static cast, which checks nothing itself.
// Each caller turns null into its own neutral answer: false, 0 or no action.
RenderTexture* FindRenderTexture(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordRenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}

// On false, width and height are left as they were, so the caller must test the result before
// using them.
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

bool DisplaySize(int32_t display, int32_t* width, int32_t* height)
{
    const DisplayRecord* record = GetDisplayRecord(display);
    if (record == nullptr)
        return false;
    *width = record->renderingWidth;
    *height = record->renderingHeight;
    return true;
}

bool DeviceSupportsDynamicResolution() { return GetGraphicsCaps().supportsDynamicResolution; }

void ReleaseRenderTextureSurfaces(int32_t instanceID)
{
    if (RenderTexture* texture = FindRenderTexture(instanceID))
        texture->Release();
}

// The functions are matched by position to the members of CameraTargetQueries, so a change of
// order there must be repeated here.
const CameraTargetQueries kCameraTargetQueries = {RenderTextureSize, RenderTextureVRUsage, RenderTextureScales, DisplaySize,
    DeviceSupportsDynamicResolution, ReleaseRenderTextureSurfaces};

// The table's address is handed over, which is why it is a namespace-scope constant and not a
// local. The comma expression makes the call run during static initialisation.
const bool s_CameraTargetServicesInstalled = (SetCameraTargetQueries(&kCameraTargetQueries), true);
}

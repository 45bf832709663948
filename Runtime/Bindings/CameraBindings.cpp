// KavriEngine.Camera. Every call raises the null-object exception first when the managed camera
// (or CopyFrom's other camera) has no native one; nothing else raises.
#include "Runtime/Bindings/CameraBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/GraphicsBlitBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Turns a managed camera into its native object, or raises. Three cases end in the raise: a null
// reference, a wrapper whose native object is gone, and a wrapper whose native object is not a
// Camera. Callers use the reference without any check of their own, so each binding that takes a
// camera should go through here.
Camera& CameraOrRaise(MonoObject* managed)
{
    // The null test comes first so that the wrapper lookup is reached only with a real managed
    // object.
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    // The cast below relies on this raise not returning to the caller: past this point object is
    // taken to be a live Camera.
    if (object == nullptr || !object->Is<Camera>())
        RaiseNullObjectException(managed);
    return *static_cast<Camera*>(object);
}
}

void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    // The result goes back through the reference parameter, and it is written only once the camera
    // has been resolved, so a call that raises leaves the caller's value as it was. The seven
    // conversions that follow work the same way.
    value = CameraOrRaise(self).WorldToScreenPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    value = CameraOrRaise(self).WorldToViewportPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    value = CameraOrRaise(self).ScreenToWorldPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    value = CameraOrRaise(self).ViewportToWorldPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    value = CameraOrRaise(self).ScreenToViewportPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportToScreenPoint(MonoObject* self, const Vector3f& position, Vector3f& value)
{
    value = CameraOrRaise(self).ViewportToScreenPoint(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector2f& position, Ray& value)
{
    // The ray conversions take a two-component position, unlike the point conversions, which take
    // and return three components.
    value = CameraOrRaise(self).ScreenPointToRay(position);
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector2f& position, Ray& value)
{
    value = CameraOrRaise(self).ViewportPointToRay(position);
}

// The four size getters read one side of the same integer rectangle. The argument is the only
// difference between the plain pair (false) and the scaled pair (true), so width and height within
// a pair come from the same computation.
int32_t Camera_Get_Custom_PropPixelWidth(MonoObject* self) { return CameraOrRaise(self).GetPixelRectInt(false).width; }
int32_t Camera_Get_Custom_PropPixelHeight(MonoObject* self) { return CameraOrRaise(self).GetPixelRectInt(false).height; }
int32_t Camera_Get_Custom_PropScaledPixelWidth(MonoObject* self) { return CameraOrRaise(self).GetPixelRectInt(true).width; }
int32_t Camera_Get_Custom_PropScaledPixelHeight(MonoObject* self) { return CameraOrRaise(self).GetPixelRectInt(true).height; }

// This is the floating-point rectangle, computed with the same false argument as pixelWidth and
// pixelHeight. It comes from a different camera method than their integer rectangle, so a change
// to one does not by itself carry over to the other.
void Camera_CUSTOM_INTERNAL_get_pixelRect(MonoObject* self, Rectf& value) { value = CameraOrRaise(self).ComputePixelRect(false); }
void Camera_CUSTOM_INTERNAL_set_pixelRect(MonoObject* self, const Rectf& value) { CameraOrRaise(self).SetPixelRect(value); }
// The normalized viewport rectangle is a separate pair from the pixel rectangle above: each setter
// hands its value to the camera in its own units, with no conversion here.
void Camera_CUSTOM_INTERNAL_get_rect(MonoObject* self, Rectf& value) { value = CameraOrRaise(self).GetNormalizedViewportRect(); }
void Camera_CUSTOM_INTERNAL_set_rect(MonoObject* self, const Rectf& value) { CameraOrRaise(self).SetNormalizedViewportRect(value); }

float Camera_Get_Custom_PropAspect(MonoObject* self) { return CameraOrRaise(self).GetAspect(); }
void Camera_Set_Custom_PropAspect(MonoObject* self, float value) { CameraOrRaise(self).SetAspect(value); }
void Camera_CUSTOM_ResetAspect(MonoObject* self) { CameraOrRaise(self).ResetAspect(); }

int32_t Camera_Get_Custom_PropTargetDisplay(MonoObject* self) { return CameraOrRaise(self).GetTargetDisplay(); }
void Camera_Set_Custom_PropTargetDisplay(MonoObject* self, int32_t value) { CameraOrRaise(self).SetTargetDisplay(value); }
// The mode crosses the managed boundary as a signed integer while the camera's setter takes an
// unsigned one, so both directions cast and leave the bits alone.
int32_t Camera_Get_Custom_PropDepthTextureMode(MonoObject* self) { return int32_t(CameraOrRaise(self).GetDepthTextureMode()); }
void Camera_Set_Custom_PropDepthTextureMode(MonoObject* self, int32_t value) { CameraOrRaise(self).SetDepthTextureMode(uint32_t(value)); }

void Camera_CUSTOM_INTERNAL_get_cullingMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetCullingMatrix(); }
void Camera_CUSTOM_INTERNAL_set_cullingMatrix(MonoObject* self, const Matrix4x4f& value) { CameraOrRaise(self).SetCullingMatrix(value); }
void Camera_CUSTOM_ResetCullingMatrix(MonoObject* self) { CameraOrRaise(self).ResetCullingMatrix(); }

float Camera_Get_Custom_PropFieldOfView(MonoObject* self) { return CameraOrRaise(self).GetFieldOfView(); }
void Camera_Set_Custom_PropFieldOfView(MonoObject* self, float value) { CameraOrRaise(self).SetFieldOfView(value); }
float Camera_Get_Custom_PropNearClipPlane(MonoObject* self) { return CameraOrRaise(self).GetNearClipPlane(); }
void Camera_Set_Custom_PropNearClipPlane(MonoObject* self, float value) { CameraOrRaise(self).SetNearClipPlane(value); }
float Camera_Get_Custom_PropFarClipPlane(MonoObject* self) { return CameraOrRaise(self).GetFarClipPlane(); }
void Camera_Set_Custom_PropFarClipPlane(MonoObject* self, float value) { CameraOrRaise(self).SetFarClipPlane(value); }
float Camera_Get_Custom_PropOrthographicSize(MonoObject* self) { return CameraOrRaise(self).GetOrthographicSize(); }
void Camera_Set_Custom_PropOrthographicSize(MonoObject* self, float value) { CameraOrRaise(self).SetOrthographicSize(value); }
bool Camera_Get_Custom_PropOrthographic(MonoObject* self) { return CameraOrRaise(self).GetOrthographic(); }
void Camera_Set_Custom_PropOrthographic(MonoObject* self, bool value) { CameraOrRaise(self).SetOrthographic(value); }
float Camera_Get_Custom_PropDepth(MonoObject* self) { return CameraOrRaise(self).GetDepth(); }
void Camera_Set_Custom_PropDepth(MonoObject* self, float value) { CameraOrRaise(self).SetDepth(value); }
// Masks are signed on the script side and unsigned in the camera. A script value of -1 reaches
// SetCullingMask as 0xFFFFFFFF, with all 32 bits set, and the getter's cast turns that pattern
// back into -1. The event mask and clear flags are passed the same way.
int32_t Camera_Get_Custom_PropCullingMask(MonoObject* self) { return int32_t(CameraOrRaise(self).GetCullingMask()); }
void Camera_Set_Custom_PropCullingMask(MonoObject* self, int32_t value) { CameraOrRaise(self).SetCullingMask(uint32_t(value)); }
int32_t Camera_Get_Custom_PropEventMask(MonoObject* self) { return int32_t(CameraOrRaise(self).GetEventMask()); }
void Camera_Set_Custom_PropEventMask(MonoObject* self, int32_t value) { CameraOrRaise(self).SetEventMask(uint32_t(value)); }
int32_t Camera_Get_Custom_PropClearFlags(MonoObject* self) { return int32_t(CameraOrRaise(self).GetClearFlags()); }
void Camera_Set_Custom_PropClearFlags(MonoObject* self, int32_t value) { CameraOrRaise(self).SetClearFlags(uint32_t(value)); }
void Camera_CUSTOM_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf& value) { value = CameraOrRaise(self).GetBackgroundColor(); }
void Camera_CUSTOM_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf& value) { CameraOrRaise(self).SetBackgroundColor(value); }
bool Camera_Get_Custom_PropAllowHDR(MonoObject* self) { return CameraOrRaise(self).GetHDR(); }
void Camera_Set_Custom_PropAllowHDR(MonoObject* self, bool value) { CameraOrRaise(self).SetHDR(value); }
bool Camera_Get_Custom_PropAllowMSAA(MonoObject* self) { return CameraOrRaise(self).GetAllowMSAA(); }
void Camera_Set_Custom_PropAllowMSAA(MonoObject* self, bool value) { CameraOrRaise(self).SetAllowMSAA(value); }
MonoObject* Camera_Get_Custom_PropTargetTexture(MonoObject* self)
{
    // The texture is tested before wrapping, so a camera without a target gives scripts a plain
    // null rather than a wrapper around nothing.
    RenderTexture* texture = CameraOrRaise(self).GetTargetTexture();
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}
void Camera_Set_Custom_PropTargetTexture(MonoObject* self, MonoObject* texture)
{
    // The camera is given an instance ID, not a pointer. The type record tells the lookup which
    // class the managed object must be.
    CameraOrRaise(self).SetTargetTexture(InstanceIDOfManaged(texture, kTypeRecordRenderTexture));
}
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetWorldToCameraMatrix(); }
void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f& value) { CameraOrRaise(self).SetWorldToCameraMatrix(value); }
void Camera_CUSTOM_ResetWorldToCameraMatrix(MonoObject* self) { CameraOrRaise(self).ResetWorldToCameraMatrix(); }
// This matrix has a getter only; scripts change the view through worldToCameraMatrix, which has
// the setter and the reset.
void Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetCameraToWorldMatrix(); }
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f& value) { value = CameraOrRaise(self).GetProjectionMatrix(); }
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f& value) { CameraOrRaise(self).SetProjectionMatrix(value); }
void Camera_CUSTOM_ResetProjectionMatrix(MonoObject* self) { CameraOrRaise(self).ResetProjectionMatrix(); }
void Camera_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f& value) { value = CameraOrRaise(self).GetVelocity(); }
void Camera_CUSTOM_SetReplacementShader(MonoObject* self, MonoObject* shader, ScriptingStringPtr replacementTag)
{
    // The camera is resolved in its own statement so that a null one raises before the shader is
    // looked up or the tag string is converted.
    Camera& camera = CameraOrRaise(self);
    // The converted tag is a temporary that lives until the end of this statement. The character
    // pointer is therefore good only during the call, and the camera must not hold on to it
    // afterwards.
    camera.SetReplacementShader(InstanceIDOfManaged(shader, kTypeRecordShader), ManagedStringToString(replacementTag).c_str());
}
void Camera_CUSTOM_ResetReplacementShader(MonoObject* self) { CameraOrRaise(self).ResetReplacementShader(); }
MonoObject* Camera_Get_Custom_PropMain()
{
    // The property is static, so there is no self to check and nothing here raises. The search
    // returns a Behaviour, which is enough for making the wrapper.
    Behaviour* camera = FindMainCamera();
    return camera != nullptr ? GetOrCreateScriptingWrapper(camera) : nullptr;
}

MonoObject* Camera_Get_Custom_PropCurrent()
{
    // Asks for the registry only if it already exists, so reading the property does not bring one
    // into being. Without a registry there is no current camera and scripts get null.
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    return camera != nullptr ? GetOrCreateScriptingWrapper(camera) : nullptr;
}

namespace
{
// Both of the registry's lists: the screen cameras, then the texture cameras.
uint32_t ListedCameraCount()
{
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    return registry != nullptr ? uint32_t(registry->GetScreenCameras().size() + registry->GetTextureCameras().size()) : 0u;
}

// Writes one wrapper for each listed ID, starting at element 0. It does no length check: the array
// must hold pointer-sized references and have at least ListedCameraCount() elements, which both
// callers arrange beforehand.
void FillListedCameras(void* array)
{
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    if (registry == nullptr)
        return;
    uint32_t index = 0;
    // The order of this pair sets the order scripts see. With two screen cameras and one texture
    // camera, the screen cameras take elements 0 and 1 and the texture camera takes element 2.
    for (const dynamic_array<int32_t>* list : {&registry->GetScreenCameras(), &registry->GetTextureCameras()})
        for (int32_t instanceID : *list)
        {
            // The lists hold instance IDs, not pointers, so each has to be resolved and may come
            // back null. Such an entry still uses up its element; skipping it would leave the
            // filled part shorter than the count given to scripts.
            Object* object = FindOrLoadObject(instanceID);
            MonoObject* wrapper = object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
            // The index runs on across both lists and is not reset between them; otherwise the
            // texture cameras would overwrite the screen cameras.
            void* element = GetManagedArrayElementAddress(array, index++, int(sizeof(void*)));
            // A reference stored into a managed array from native code has to go through the
            // collector's write barrier. With a plain pointer write, a generational collector
            // could miss the reference and free or move the wrapper behind it.
            g_MonoFunctions.mono_gc_wbarrier_generic_store(element, wrapper);
        }
}
}

int32_t Camera_Get_Custom_PropAllCamerasCount() { return int32_t(ListedCameraCount()); }

// Builds a new array on each call, sized by ListedCameraCount and filled by FillListedCameras.
// With no cameras listed it asks for an array of length 0 instead of returning null.
MonoArray* Camera_Get_Custom_PropAllCameras()
{
    // Null here means the managed Camera class is not available, and without an element class no
    // array can be made.
    MonoClass* cameraClass = GetCoreScriptingClasses().camera;
    if (cameraClass == nullptr)
        return nullptr;
    // The length is read here and the lists are walked again in the fill, so the lists must not
    // grow between the two steps.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(cameraClass), int(sizeof(void*)), ListedCameraCount());
    if (array != nullptr)
        FillListedCameras(array);
    return static_cast<MonoArray*>(array);
}

// Fills an array the script owns, which avoids the new array that allCameras makes. The array may
// be longer than needed: with 3 cameras and 5 elements, elements 0 to 2 are written, 3 and 4 keep
// what they held, and 3 is returned.
int32_t Camera_CUSTOM_GetAllCameras(MonoArray* cameras)
{
    // Has to precede the length read below, which needs a real array.
    RaiseNullReferenceIfNull(cameras);
    const uint32_t count = ListedCameraCount();
    // The check comes before any write, so an array that is too short, such as 2 elements for 3
    // cameras, is left unchanged when the exception is raised. An exact fit passes.
    if (GetManagedArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
    FillListedCameras(cameras);
    return int32_t(count);
}

void Camera_CUSTOM_CopyFrom(MonoObject* self, MonoObject* other)
{
    // The destination is resolved before the source, so if both are null the exception is raised
    // for self. Nothing is copied unless both resolve.
    Camera& camera = CameraOrRaise(self);
    camera.CopyFrom(CameraOrRaise(other));
}

void Camera_CUSTOM_SetTargetBuffersImpl(MonoObject* self, const CameraRenderBuffer& color, const CameraRenderBuffer& depth)
{
    // A single colour buffer is passed as an array of one, so this call and the MRT variant below
    // share one camera method.
    CameraOrRaise(self).SetTargetBuffersFromScript(1, &color, depth);
}

// Passes the elements of the script's array to the camera in place, without copying them. An array
// of three buffers gives a count of 3 and the address of element 0, from which the camera can read
// the rest in sequence.
void Camera_CUSTOM_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* color, const CameraRenderBuffer& depth)
{
    Camera& camera = CameraOrRaise(self);
    // A null array has no buffers: the camera refuses the count before reading any.
    const int32_t count = color != nullptr ? int32_t(GetManagedArrayLength(color)) : 0;
    // Element 0 exists only when the count is above zero, so an empty array is treated like a null
    // one and gives a null pointer. The element size must equal that of the managed struct, or
    // every buffer after the first would be read from the wrong place.
    const CameraRenderBuffer* buffers =
        count > 0 ? static_cast<const CameraRenderBuffer*>(GetManagedArrayElementAddress(color, 0, int(sizeof(CameraRenderBuffer)))) : nullptr;
    camera.SetTargetBuffersFromScript(count, buffers, depth);
}

MonoArray* Camera_CUSTOM_GetCameraBufferWarnings(MonoObject* self)
{
    // The camera is checked before the string class, so a null camera raises even when the result
    // would have been null anyway.
    Camera& camera = CameraOrRaise(self);
    ScriptingClass* stringClass = GetCommonManagedClasses().stringClass;
    if (stringClass == nullptr)
        return nullptr;
    // Holds only pointers to the warning texts, in temporary memory; the texts are turned into
    // managed strings below, and this function does not free them.
    dynamic_array<const char*> warnings(kMemTempAlloc);
    camera.GetCameraBufferWarnings(warnings);
    // A camera with nothing to warn about gives an array of length 0, so a null result means that
    // the string class or the array could not be had.
    void* array = NewManagedArray(stringClass, int(sizeof(void*)), uint32_t(warnings.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < warnings.size(); ++i)
    {
        void* element = GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)));
        // Each text becomes a new managed string, and its reference is stored through the write
        // barrier for the same reason as in FillListedCameras.
        g_MonoFunctions.mono_gc_wbarrier_generic_store(element, reinterpret_cast<MonoObject*>(NewManagedString(warnings[i])));
    }
    return static_cast<MonoArray*>(array);
}

void Camera_CUSTOM_Render(MonoObject* self)
{
    // A null shader and an empty tag mean no replacement is passed by this call. The three render
    // entry points share this camera method and differ only in the flags and in these two
    // arguments.
    CameraOrRaise(self).StandaloneRenderDefault(kRenderFlagApplyViewport, nullptr, EngineString());
}

void Camera_CUSTOM_RenderDontRestore(MonoObject* self)
{
    // Adds the flag that leaves out the state save to the viewport flag that Render uses; the
    // other arguments are the same.
    CameraOrRaise(self).StandaloneRenderDefault(kRenderFlagApplyViewport | kRenderFlagNoStateSave, nullptr, EngineString());
}

void Camera_CUSTOM_RenderWithShader(MonoObject* self, MonoObject* shader, ScriptingStringPtr replacementTag)
{
    Camera& camera = CameraOrRaise(self);
    // Unlike the camera, the shader is allowed to be missing: a null reference, a dead wrapper or
    // an object of another type does not raise.
    Object* object = shader != nullptr ? GetNativeObjectOfWrapper(shader) : nullptr;
    // When no shader is found the render still goes ahead with a null replacement, which leaves
    // the tag as the only difference from Render.
    Shader* replacement = object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
    camera.StandaloneRenderDefault(kRenderFlagApplyViewport, replacement, ManagedStringToString(replacementTag));
}

namespace
{
// Shared body of the two cubemap entry points. The two failures are handled differently: a missing
// camera raises, while a missing target logs an error and returns false, so scripts have to look
// at the result.
bool RenderToCubemapFromScript(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    Camera& camera = CameraOrRaise(self);
    Object* object = target != nullptr ? GetNativeObjectOfWrapper(target) : nullptr;
    // Accepts any Texture, which is what lets one body serve both entry points. Whether the
    // texture can really take cube faces is not decided here but left to RenderToCubemap.
    if (object == nullptr || !object->Is<Texture>())
    {
        ErrorString(kCubemapNullMessage);
        return false;
    }
    // The face mask is a bit set, so the cast to unsigned keeps the script's bits: -1 arrives as
    // 0xFFFFFFFF.
    return camera.RenderToCubemap(static_cast<Texture*>(object), uint32_t(faceMask), nullptr, nullptr, 1);
}
}

bool Camera_CUSTOM_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, cubemap, faceMask);
}

// Same path as the texture variant; the two exist because each is bound under its own managed name
// in the table below.
bool Camera_CUSTOM_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, cubemap, faceMask);
}

void Camera_CUSTOM_SetupCurrent(MonoObject* camera)
{
    // The camera arrives as the only argument and gets the same null check as a self. The setup is
    // applied to the default pass context.
    CameraOrRaise(camera).SetupCurrent(GetDefaultPassContext());
}

namespace
{
// The single list from which both binding arrays are made. Each row pairs a managed method name
// with its native function, so adding or removing a binding means editing one row here. Names must
// match the managed declarations exactly. The INTERNAL_ rows are the ones that pass vectors, rays,
// rectangles, matrices and colours by reference.
#define KAVRI_CAMERA_BINDINGS(X)                                              \
    X("INTERNAL_CALL_WorldToScreenPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint)     \
    X("INTERNAL_CALL_WorldToViewportPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint) \
    X("INTERNAL_CALL_ScreenToWorldPoint", Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint)     \
    X("INTERNAL_CALL_ViewportToWorldPoint", Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint) \
    X("INTERNAL_CALL_ScreenToViewportPoint", Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint) \
    X("INTERNAL_CALL_ViewportToScreenPoint", Camera_CUSTOM_INTERNAL_CALL_ViewportToScreenPoint) \
    X("INTERNAL_CALL_ScreenPointToRay", Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay)         \
    X("INTERNAL_CALL_ViewportPointToRay", Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay)     \
    X("get_pixelWidth", Camera_Get_Custom_PropPixelWidth)                                     \
    X("get_pixelHeight", Camera_Get_Custom_PropPixelHeight)                                   \
    X("get_scaledPixelWidth", Camera_Get_Custom_PropScaledPixelWidth)                         \
    X("get_scaledPixelHeight", Camera_Get_Custom_PropScaledPixelHeight)                       \
    X("INTERNAL_get_pixelRect", Camera_CUSTOM_INTERNAL_get_pixelRect)                         \
    X("INTERNAL_set_pixelRect", Camera_CUSTOM_INTERNAL_set_pixelRect)                         \
    X("INTERNAL_get_rect", Camera_CUSTOM_INTERNAL_get_rect)                                   \
    X("INTERNAL_set_rect", Camera_CUSTOM_INTERNAL_set_rect)                                   \
    X("get_aspect", Camera_Get_Custom_PropAspect)                                             \
    X("set_aspect", Camera_Set_Custom_PropAspect)                                             \
    X("ResetAspect", Camera_CUSTOM_ResetAspect)                                               \
    X("get_targetDisplay", Camera_Get_Custom_PropTargetDisplay)                               \
    X("set_targetDisplay", Camera_Set_Custom_PropTargetDisplay)                               \
    X("get_depthTextureMode", Camera_Get_Custom_PropDepthTextureMode)                         \
    X("set_depthTextureMode", Camera_Set_Custom_PropDepthTextureMode)                         \
    X("INTERNAL_get_cullingMatrix", Camera_CUSTOM_INTERNAL_get_cullingMatrix)                 \
    X("INTERNAL_set_cullingMatrix", Camera_CUSTOM_INTERNAL_set_cullingMatrix)                 \
    X("ResetCullingMatrix", Camera_CUSTOM_ResetCullingMatrix)                                 \
    X("CopyFrom", Camera_CUSTOM_CopyFrom)                                                     \
    X("GetCameraBufferWarnings", Camera_CUSTOM_GetCameraBufferWarnings)                       \
    X("SetTargetBuffersImpl", Camera_CUSTOM_SetTargetBuffersImpl)                             \
    X("SetTargetBuffersMRTImpl", Camera_CUSTOM_SetTargetBuffersMRTImpl)                       \
    X("Render", Camera_CUSTOM_Render)                                                         \
    X("RenderDontRestore", Camera_CUSTOM_RenderDontRestore)                                   \
    X("RenderWithShader", Camera_CUSTOM_RenderWithShader)                                     \
    X("Internal_RenderToCubemapTexture", Camera_CUSTOM_Internal_RenderToCubemapTexture)       \
    X("Internal_RenderToCubemapRT", Camera_CUSTOM_Internal_RenderToCubemapRT)                 \
    X("SetupCurrent", Camera_CUSTOM_SetupCurrent)                                             \
    X("get_fieldOfView", Camera_Get_Custom_PropFieldOfView)                                   \
    X("set_fieldOfView", Camera_Set_Custom_PropFieldOfView)                                   \
    X("get_nearClipPlane", Camera_Get_Custom_PropNearClipPlane)                               \
    X("set_nearClipPlane", Camera_Set_Custom_PropNearClipPlane)                               \
    X("get_farClipPlane", Camera_Get_Custom_PropFarClipPlane)                                 \
    X("set_farClipPlane", Camera_Set_Custom_PropFarClipPlane)                                 \
    X("get_orthographicSize", Camera_Get_Custom_PropOrthographicSize)                         \
    X("set_orthographicSize", Camera_Set_Custom_PropOrthographicSize)                         \
    X("get_orthographic", Camera_Get_Custom_PropOrthographic)                                 \
    X("set_orthographic", Camera_Set_Custom_PropOrthographic)                                 \
    X("get_depth", Camera_Get_Custom_PropDepth)                                               \
    X("set_depth", Camera_Set_Custom_PropDepth)                                               \
    X("get_cullingMask", Camera_Get_Custom_PropCullingMask)                                   \
    X("set_cullingMask", Camera_Set_Custom_PropCullingMask)                                   \
    X("get_eventMask", Camera_Get_Custom_PropEventMask)                                       \
    X("set_eventMask", Camera_Set_Custom_PropEventMask)                                       \
    X("get_clearFlags", Camera_Get_Custom_PropClearFlags)                                     \
    X("set_clearFlags", Camera_Set_Custom_PropClearFlags)                                     \
    X("INTERNAL_get_backgroundColor", Camera_CUSTOM_INTERNAL_get_backgroundColor)             \
    X("INTERNAL_set_backgroundColor", Camera_CUSTOM_INTERNAL_set_backgroundColor)             \
    X("get_allowHDR", Camera_Get_Custom_PropAllowHDR)                                         \
    X("set_allowHDR", Camera_Set_Custom_PropAllowHDR)                                         \
    X("get_allowMSAA", Camera_Get_Custom_PropAllowMSAA)                                       \
    X("set_allowMSAA", Camera_Set_Custom_PropAllowMSAA)                                       \
    X("get_targetTexture", Camera_Get_Custom_PropTargetTexture)                               \
    X("set_targetTexture", Camera_Set_Custom_PropTargetTexture)                               \
    X("INTERNAL_get_worldToCameraMatrix", Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix)     \
    X("INTERNAL_set_worldToCameraMatrix", Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix)     \
    X("ResetWorldToCameraMatrix", Camera_CUSTOM_ResetWorldToCameraMatrix)                     \
    X("INTERNAL_get_cameraToWorldMatrix", Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix)     \
    X("INTERNAL_get_projectionMatrix", Camera_CUSTOM_INTERNAL_get_projectionMatrix)           \
    X("INTERNAL_set_projectionMatrix", Camera_CUSTOM_INTERNAL_set_projectionMatrix)           \
    X("ResetProjectionMatrix", Camera_CUSTOM_ResetProjectionMatrix)                           \
    X("INTERNAL_get_velocity", Camera_CUSTOM_INTERNAL_get_velocity)                           \
    X("SetReplacementShader", Camera_CUSTOM_SetReplacementShader)                             \
    X("ResetReplacementShader", Camera_CUSTOM_ResetReplacementShader)                         \
    X("get_main", Camera_Get_Custom_PropMain)                                                 \
    X("get_current", Camera_Get_Custom_PropCurrent)                                           \
    X("get_allCamerasCount", Camera_Get_Custom_PropAllCamerasCount)                           \
    X("get_allCameras", Camera_Get_Custom_PropAllCameras)                                     \
    X("GetAllCameras", Camera_CUSTOM_GetAllCameras)

// Adjacent string literals are joined at compile time, so the row "get_main" becomes
// "KavriEngine.Camera::get_main".
#define KAVRI_CAMERA_NAME(name, function) "KavriEngine.Camera::" name,
// The cast drops the function's signature, so the compiler cannot notice a parameter or return
// type that disagrees with the managed declaration; that match has to be kept by hand.
#define KAVRI_CAMERA_FUNCTION(name, function) reinterpret_cast<const void*>(&function),
// The names end with a null entry, which the function array does not have. Both arrays expand the
// same list, so the name at an index belongs to the function at that index.
const char* const kCameraNames[] = {KAVRI_CAMERA_BINDINGS(KAVRI_CAMERA_NAME) nullptr};
const void* const kCameraFunctions[] = {KAVRI_CAMERA_BINDINGS(KAVRI_CAMERA_FUNCTION)};
#undef KAVRI_CAMERA_NAME
#undef KAVRI_CAMERA_FUNCTION
#undef KAVRI_CAMERA_BINDINGS
// Checks that the names are exactly one longer than the functions, the extra one being the null
// terminator. For two rows that would be 3 names and 2 functions.
static_assert(sizeof(kCameraNames) / sizeof(kCameraNames[0]) == sizeof(kCameraFunctions) / sizeof(kCameraFunctions[0]) + 1);

// Runs during static initialization and hands over the address of the registrar without calling
// it. The comma expression throws away the call's result and yields true, which gives the call a
// variable to initialize.
const bool s_CameraBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsCamera, RegisterCameraBindings), true);
}

// Registers the Camera table when the core call group is run, and refers to the flag above so that
// it counts as used.
void RegisterCameraBindings()
{
    (void)s_CameraBindingsInstalled;
    // No length is passed along with the two arrays, so the null at the end of the names is what
    // marks where the table stops.
    RegisterBindingTable(kCameraNames, kCameraFunctions);
    // The graphics blit bindings have no group of their own in this file; they are registered
    // together with the Camera group, so dropping this call would take them out of it.
    RegisterGraphicsBlitBindings();
}

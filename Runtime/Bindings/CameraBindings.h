// The internal calls of KavriEngine.Camera: the conversions between world, screen and viewport
// space and their rays, the pixel rect and viewport, the aspect, the target display, the culling
// matrix and CopyFrom; the projection and clip settings, depth, masks, clear flags and colour,
// HDR and MSAA, the target texture, the view and projection matrices, the velocity, the
// replacement shader, the main and current cameras and the list of cameras. Each raises the null-object exception when the camera has no native object.
#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>


// The registrar of the core table's Camera group (installed by static registration).
void RegisterCameraBindings();

float Camera_Get_Custom_PropFieldOfView(MonoObject* self);
void Camera_Set_Custom_PropFieldOfView(MonoObject* self, float value);
float Camera_Get_Custom_PropNearClipPlane(MonoObject* self);
void Camera_Set_Custom_PropNearClipPlane(MonoObject* self, float value);
float Camera_Get_Custom_PropFarClipPlane(MonoObject* self);
void Camera_Set_Custom_PropFarClipPlane(MonoObject* self, float value);
float Camera_Get_Custom_PropOrthographicSize(MonoObject* self);
void Camera_Set_Custom_PropOrthographicSize(MonoObject* self, float value);
bool Camera_Get_Custom_PropOrthographic(MonoObject* self);
void Camera_Set_Custom_PropOrthographic(MonoObject* self, bool value);
float Camera_Get_Custom_PropDepth(MonoObject* self);
void Camera_Set_Custom_PropDepth(MonoObject* self, float value);
int32_t Camera_Get_Custom_PropCullingMask(MonoObject* self);
void Camera_Set_Custom_PropCullingMask(MonoObject* self, int32_t value);
int32_t Camera_Get_Custom_PropEventMask(MonoObject* self);
void Camera_Set_Custom_PropEventMask(MonoObject* self, int32_t value);
int32_t Camera_Get_Custom_PropClearFlags(MonoObject* self);
void Camera_Set_Custom_PropClearFlags(MonoObject* self, int32_t value);
void Camera_CUSTOM_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf& value);
void Camera_CUSTOM_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf& value);
bool Camera_Get_Custom_PropAllowHDR(MonoObject* self);
void Camera_Set_Custom_PropAllowHDR(MonoObject* self, bool value);
bool Camera_Get_Custom_PropAllowMSAA(MonoObject* self);
void Camera_Set_Custom_PropAllowMSAA(MonoObject* self, bool value);
// A stored texture that is no render texture reads as null; setting anything else clears it.
MonoObject* Camera_Get_Custom_PropTargetTexture(MonoObject* self);
void Camera_Set_Custom_PropTargetTexture(MonoObject* self, MonoObject* texture);
void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f& value);
void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f& value);
void Camera_CUSTOM_ResetWorldToCameraMatrix(MonoObject* self);
void Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix(MonoObject* self, Matrix4x4f& value);
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f& value);
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f& value);
void Camera_CUSTOM_ResetProjectionMatrix(MonoObject* self);
void Camera_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f& value);
// A shader argument that is no shader stores none.
void Camera_CUSTOM_SetReplacementShader(MonoObject* self, MonoObject* shader, ScriptingStringPtr replacementTag);
void Camera_CUSTOM_ResetReplacementShader(MonoObject* self);
// The enabled camera of the first active game object tagged "MainCamera", or null.
MonoObject* Camera_Get_Custom_PropMain();
// The camera being rendered, or null.
MonoObject* Camera_Get_Custom_PropCurrent();
// The cameras rendered each frame: the screen cameras, then those with a target texture; an id
// that no longer resolves gives a null element.
int32_t Camera_Get_Custom_PropAllCamerasCount();
MonoArray* Camera_Get_Custom_PropAllCameras();
// Fills the caller's array (null and too short raise) and returns the count.
int32_t Camera_CUSTOM_GetAllCameras(MonoArray* cameras);

void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_ViewportToScreenPoint(MonoObject* self, const Vector3f& position, Vector3f& value);
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector2f& position, Ray& value);
void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector2f& position, Ray& value);

int32_t Camera_Get_Custom_PropPixelWidth(MonoObject* self);
int32_t Camera_Get_Custom_PropPixelHeight(MonoObject* self);
int32_t Camera_Get_Custom_PropScaledPixelWidth(MonoObject* self);
int32_t Camera_Get_Custom_PropScaledPixelHeight(MonoObject* self);
void Camera_CUSTOM_INTERNAL_get_pixelRect(MonoObject* self, Rectf& value);
void Camera_CUSTOM_INTERNAL_set_pixelRect(MonoObject* self, const Rectf& value);
void Camera_CUSTOM_INTERNAL_get_rect(MonoObject* self, Rectf& value);
void Camera_CUSTOM_INTERNAL_set_rect(MonoObject* self, const Rectf& value);
float Camera_Get_Custom_PropAspect(MonoObject* self);
void Camera_Set_Custom_PropAspect(MonoObject* self, float value);
void Camera_CUSTOM_ResetAspect(MonoObject* self);
int32_t Camera_Get_Custom_PropTargetDisplay(MonoObject* self);
void Camera_Set_Custom_PropTargetDisplay(MonoObject* self, int32_t value);
int32_t Camera_Get_Custom_PropDepthTextureMode(MonoObject* self);
void Camera_Set_Custom_PropDepthTextureMode(MonoObject* self, int32_t value);
void Camera_CUSTOM_INTERNAL_get_cullingMatrix(MonoObject* self, Matrix4x4f& value);
void Camera_CUSTOM_INTERNAL_set_cullingMatrix(MonoObject* self, const Matrix4x4f& value);
void Camera_CUSTOM_ResetCullingMatrix(MonoObject* self);
void Camera_CUSTOM_CopyFrom(MonoObject* self, MonoObject* other);
// A script's RenderBuffer values have the layout of CameraRenderBuffer (texture id, surface).
void Camera_CUSTOM_SetTargetBuffersImpl(MonoObject* self, const CameraRenderBuffer& color, const CameraRenderBuffer& depth);
void Camera_CUSTOM_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* color, const CameraRenderBuffer& depth);
// The warnings about buffers the camera will not get, as a new string array.
MonoArray* Camera_CUSTOM_GetCameraBufferWarnings(MonoObject* self);
// Camera.Render, RenderDontRestore (the graphics state left as the render left it) and
// RenderWithShader (no script messages, no flares, halos or GUI layer); Camera.SetupCurrent.
void Camera_CUSTOM_Render(MonoObject* self);
void Camera_CUSTOM_RenderDontRestore(MonoObject* self);
void Camera_CUSTOM_RenderWithShader(MonoObject* self, MonoObject* shader, ScriptingStringPtr replacementTag);
// Camera.RenderToCubemap with a Cubemap or a cube render texture; a null target is the error
// "Cubemap must not be null" and false.
bool Camera_CUSTOM_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* cubemap, int32_t faceMask);
bool Camera_CUSTOM_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* cubemap, int32_t faceMask);
void Camera_CUSTOM_SetupCurrent(MonoObject* camera);

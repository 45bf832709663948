// Rendering a camera into the faces of a cubemap (Camera::RenderToCubemap, declared in Camera.h):
// the per-face view and the errors a refused target reports.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

inline constexpr uint32_t kCubemapAllFaces = 63;

inline constexpr const char* kCubemapTargetInvalidMessage = "A valid Cubemap texture or render texture must be provided";
inline constexpr const char* kCubemapNotReadableMessage = "Unable to render to cubemap, make sure it's marked as'Readable'";
inline constexpr const char* kCubemapFormatMessage =
    "Unsupported texture format to render to cubemap - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf";
inline constexpr const char* kCubemapRenderTextureNotCubeMessage = "Render texture must be a cubemap";
inline constexpr const char* kCubemapNullMessage = "Cubemap must not be null";
inline constexpr const char* kCubemapTemporaryMessage = "Error while rendering to cubemap - failed to get temporary render texture";

// The world-to-camera matrix of face 0..5 (+X, -X, +Y, -Y, +Z, -Z) seen from position: the face's
// basis rows times the translation by -position.
Matrix4x4f GetCubemapFaceWorldToCamera(int32_t face, const Vector3f& position);

// The immediate-mode layer scripts draw with (the GL class): primitive modes, matrix loads and
// stacks, clears, state invalidation and the device projection, each acting on the given device at
// once. The bindings pass the calling thread's device.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

class GfxDevice;

// The script modes 1 lines, 2 line strip, 4 triangles, 5 triangle strip and 7 quads as the
// device primitive they draw; -1 for any other mode.
int32_t GLModeToPrimitive(int32_t mode);
// Starts an immediate primitive in that mode with the channels of the pass a script applied last
// (-1: every channel); false (nothing started) for an invalid mode, which the caller reports as
// "Invalid mode for GL.Begin: %i".
bool GLBegin(GfxDevice& device, int32_t mode, int32_t channels = -1);

// Save and restore of the view, world and projection matrices on the three process-wide stacks;
// a refused pop still re-applies the tops.
void GLPushMatrix(GfxDevice& device);
void GLPopMatrix(GfxDevice& device);
// The view becomes identity; world and projection are kept.
void GLLoadIdentity(GfxDevice& device);
// Projection ortho(0, 1, 0, 1, -1, 100), view identity: (0, 0)-(1, 1) covers the target.
void GLLoadOrtho(GfxDevice& device);
// Projection ortho over the current camera's pixel rectangle, view identity; nothing while no
// camera renders.
void GLLoadPixelMatrix(GfxDevice& device);
void GLLoadPixelMatrix(GfxDevice& device, float left, float right, float bottom, float top);
// The current camera's pixel rectangle; false without one.
bool GetCurrentCameraPixelRect(Rectf& out);
// Sets the projection, then the view-projection product from the current view.
void GLLoadProjectionMatrix(GfxDevice& device, const Matrix4x4f& projection);
// The device forgets its cached state; the three matrices survive it.
void GLInvalidateState(GfxDevice& device);
// A copy of the matrix as the backend device wants it (clip-space depth and vertical flip); the
// flip applies only when rendering into a texture on a device that does not keep clip-space depth.
Matrix4x4f GLGetGPUProjectionMatrix(const Matrix4x4f& projection, bool renderIntoTexture);
// Clears colour (1) and depth with stencil (6) of the active target, stencil value 0.
void GLClear(bool clearDepth, bool clearColor, const float color[4], float depth);
// The rectangle in whole pixels: the lower left corner rounded, the upper right corner + 0.5
// truncated toward zero.
void GLViewport(GfxDevice& device, const Rectf& rect);

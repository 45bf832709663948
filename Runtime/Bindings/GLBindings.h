// The internal calls of KavriEngine.GL: immediate vertices between Begin and End, the matrix
// stacks and loads, device switches, clears, the viewport and plugin events, all on the calling
// thread's device at once (a thread without a device does nothing). Begin raises an argument
// exception for a mode it does not draw.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// The registrar of the core table's Screen group, which carries the GL and GeometryUtility classes'
// calls (installed by static registration).
void RegisterGLBindings();

void GL_Vertex3(float x, float y, float z);
void GL_TexCoord3(float x, float y, float z);
void GL_MultiTexCoord3(int32_t unit, float x, float y, float z);
void GL_ImmediateColor(float r, float g, float b, float a);
bool GL_get_wireframe();
void GL_set_wireframe(bool wireframe);
bool GL_get_sRGBWrite();
void GL_set_sRGBWrite(bool enable);
bool GL_get_invertCulling();
void GL_set_invertCulling(bool invert);
void GL_Flush();
void GL_RenderTargetBarrier();
void GL_GetWorldViewMatrix_Injected(Matrix4x4f* out);
void GL_SetViewMatrix_Injected(const Matrix4x4f* matrix);
// The given matrix replaces the world matrix.
void GL_MultMatrix_Injected(const Matrix4x4f* matrix);
void GL_LoadProjectionMatrix_Injected(const Matrix4x4f* matrix);
void GL_LoadIdentity();
void GL_GLIssuePluginEvent(void* callback, int32_t eventID);
// The event goes to every loaded native plug-in's render event, on the device's thread.
void GL_IssuePluginEvent(int32_t eventID);
void GL_Begin(int32_t mode);
void GL_End();
void GL_PushMatrix();
void GL_PopMatrix();
void GL_InvalidateState();
void GL_LoadOrtho();
void GL_LoadPixelMatrix();
void GL_GLLoadPixelMatrixScript(float left, float right, float bottom, float top);
void GL_GetGPUProjectionMatrix_Injected(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out);
void GL_GLClear_Injected(bool clearDepth, bool clearColor, const float* color, float depth);
// The camera's skybox over its skybox projection, depth and stencil cleared first when asked;
// nothing for a null camera or one without a skybox material.
void GL_ClearWithSkybox(bool clearDepth, MonoObject* camera);
void GL_Viewport_Injected(const Rectf* rect);

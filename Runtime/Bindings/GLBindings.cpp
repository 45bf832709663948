// KavriEngine.GL over the calling thread's device. Begin checks its mode before it touches the
// device, so its argument exception is raised with nothing owned.
#include "Runtime/Bindings/GLBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/GeometryUtilityBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ScriptGL.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/Materials/Material.h"

// Forwards script GL calls to the graphics device of the calling thread. Calls that use the device
// look it up each time and test it for null: setters and drawing calls then do nothing, while
// getters still return a fixed value. Simple calls go straight to a device method, and those with
// more to do, such as the matrix stack, go through the GL helper functions. A single macro list at
// the end produces both the names and the function pointers for registration.
void GL_Vertex3(float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateVertex(x, y, z);
}

void GL_TexCoord3(float x, float y, float z)
{
    // Goes to the device's call for all texture coordinates, where MultiTexCoord3 names a single
    // unit.
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoordAll(x, y, z);
}

void GL_MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateTexCoord(unit, x, y, z);
}

void GL_ImmediateColor(float r, float g, float b, float a)
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateColor(r, g, b, a);
}

bool GL_get_wireframe()
{
    GfxDevice* device = GetGfxDevice();
    // Without a device the answer is false, the same as for a device with wireframe off. The sRGB
    // write and inverted culling getters follow the same rule.
    return device != nullptr && device->GetWireframe();
}

void GL_set_wireframe(bool wireframe)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWireframe(wireframe);
}

bool GL_get_sRGBWrite()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetSRGBWrite();
}

void GL_set_sRGBWrite(bool enable)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetSRGBWrite(enable);
}

bool GL_get_invertCulling()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetInvertCulling();
}

void GL_set_invertCulling(bool invert)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetInvertCulling(invert);
}

void GL_Flush()
{
    if (GfxDevice* device = GetGfxDevice())
        device->Flush();
}

void GL_RenderTargetBarrier()
{
    if (GfxDevice* device = GetGfxDevice())
        device->RenderTargetBarrier();
}

void GL_GetWorldViewMatrix_Injected(Matrix4x4f* out)
{
    // The result is written even without a device, so the caller reads an identity matrix and not
    // uninitialised memory.
    GfxDevice* device = GetGfxDevice();
    *out = device != nullptr ? device->GetWorldViewMatrix() : Matrix4x4f::identity;
}

void GL_SetViewMatrix_Injected(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(*matrix);
}

void GL_MultMatrix_Injected(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetWorldMatrix(*matrix);
}

void GL_LoadProjectionMatrix_Injected(const Matrix4x4f* matrix)
{
    if (GfxDevice* device = GetGfxDevice())
        GLLoadProjectionMatrix(*device, *matrix);
}

void GL_LoadIdentity()
{
    if (GfxDevice* device = GetGfxDevice())
        GLLoadIdentity(*device);
}

void GL_GLIssuePluginEvent(void* callback, int32_t eventID)
{
    GfxDevice* device = GetGfxDevice();
    // The callback arrives as an untyped pointer and must really have the GfxPluginEventCallback
    // signature, since the cast cannot check it. A null one is dropped here, before the device
    // gets it.
    if (device != nullptr && callback != nullptr)
        device->IssuePluginEvent(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}

void GL_IssuePluginEvent(int32_t eventID)
{
    // Runs where device commands run, bracketed like any plug-in call, and reaches every loaded
    // plug-in's render event.
    if (GfxDevice* device = GetGfxDevice())
        device->IssuePluginEvent(&SendPluginRenderEvent, eventID);
}

void GL_Begin(int32_t mode)
{
    // A negative result marks a mode that cannot be drawn. As the test comes before the device
    // lookup, a bad mode raises on a thread without a device too.
    if (GLModeToPrimitive(mode) < 0)
        RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
    // The channels are read from the last script pass at this moment, so a pass set after Begin
    // does not change what was handed over here.
    if (GfxDevice* device = GetGfxDevice())
        GLBegin(*device, mode, GetLastScriptPass().channels);
}

void GL_End()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ImmediateEnd();
}

void GL_PushMatrix()
{
    if (GfxDevice* device = GetGfxDevice())
        GLPushMatrix(*device);
}

void GL_PopMatrix()
{
    if (GfxDevice* device = GetGfxDevice())
        GLPopMatrix(*device);
}

void GL_InvalidateState()
{
    if (GfxDevice* device = GetGfxDevice())
        GLInvalidateState(*device);
}

void GL_LoadOrtho()
{
    if (GfxDevice* device = GetGfxDevice())
        GLLoadOrtho(*device);
}

void GL_LoadPixelMatrix()
{
    if (GfxDevice* device = GetGfxDevice())
        GLLoadPixelMatrix(*device);
}

void GL_GLLoadPixelMatrixScript(float left, float right, float bottom, float top)
{
    // The bounds come from the script here, while GL_LoadPixelMatrix leaves them to the helper.
    if (GfxDevice* device = GetGfxDevice())
        GLLoadPixelMatrix(*device, left, right, bottom, top);
}

// No device is looked up here, and out is written on every path. Both pointers are dereferenced
// without a test.
void GL_GetGPUProjectionMatrix_Injected(const Matrix4x4f* projection, bool renderIntoTexture, Matrix4x4f* out)
{
    *out = GLGetGPUProjectionMatrix(*projection, renderIntoTexture);
}

void GL_GLClear_Injected(bool clearDepth, bool clearColor, const float* color, float depth)
{
    // GLClear takes no device argument, so this test is what keeps a thread without a device from
    // reaching it.
    if (GetGfxDevice() != nullptr)
        GLClear(clearDepth, clearColor, color, depth);
}

void GL_Viewport_Injected(const Rectf* rect)
{
    if (GfxDevice* device = GetGfxDevice())
        GLViewport(*device, *rect);
}

void GL_ClearWithSkybox(bool clearDepth, MonoObject* camera)
{
    // A null or destroyed camera draws nothing, as a camera without a skybox does.
    Object* object = camera != nullptr ? GetNativeObjectOfWrapper(camera) : nullptr;
    // The type is tested before the cast, so an object that is not a camera is passed as null,
    // just like a missing one.
    ClearWithSkybox(clearDepth, object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr);
}

namespace
{
// Both arrays are built from this one list, so the name and function of a call cannot get out of
// step. An entry has to match the managed method name and the part of the native name after GL_:
// X(Flush) yields "KavriEngine.GL::Flush" and &GL_Flush.
#define KAVRI_GL_CALLS(X) \
    X(Vertex3) \
    X(TexCoord3) \
    X(MultiTexCoord3) \
    X(ImmediateColor) \
    X(get_wireframe) \
    X(set_wireframe) \
    X(get_sRGBWrite) \
    X(set_sRGBWrite) \
    X(get_invertCulling) \
    X(set_invertCulling) \
    X(Flush) \
    X(RenderTargetBarrier) \
    X(GetWorldViewMatrix_Injected) \
    X(SetViewMatrix_Injected) \
    X(MultMatrix_Injected) \
    X(LoadProjectionMatrix_Injected) \
    X(LoadIdentity) \
    X(GLIssuePluginEvent) \
    X(IssuePluginEvent) \
    X(Begin) \
    X(End) \
    X(PushMatrix) \
    X(PopMatrix) \
    X(InvalidateState) \
    X(LoadOrtho) \
    X(LoadPixelMatrix) \
    X(GLLoadPixelMatrixScript) \
    X(GetGPUProjectionMatrix_Injected) \
    X(GLClear_Injected) \
    X(ClearWithSkybox) \
    X(Viewport_Injected)

// #call makes a string literal that the compiler joins to the prefix; the trailing comma separates
// the array entries.
#define KAVRI_GL_CALL_NAME(call) "KavriEngine.GL::" #call,
// ## pastes the entry onto GL_, so an entry without a matching function fails to compile.
#define KAVRI_GL_CALL_FUNCTION(call) reinterpret_cast<const void*>(&GL_##call),
// The old name of the culling switch shares its setter.
const char* const kGLNames[] = {KAVRI_GL_CALLS(KAVRI_GL_CALL_NAME) "KavriEngine.GL::SetRevertBackfacing", nullptr};
// SetRevertBackfacing has no GL_ function of its own, so it cannot be in the macro list. Its
// setter must stay last here, as its name comes last in kGLNames.
const void* const kGLFunctions[] = {KAVRI_GL_CALLS(KAVRI_GL_CALL_FUNCTION) reinterpret_cast<const void*>(&GL_set_invertCulling)};
#undef KAVRI_GL_CALL_NAME
#undef KAVRI_GL_CALL_FUNCTION
#undef KAVRI_GL_CALLS
// 31 listed calls and the extra setter make 32 functions, against 33 names with the closing null.
static_assert(sizeof(kGLNames) / sizeof(kGLNames[0]) == sizeof(kGLFunctions) / sizeof(kGLFunctions[0]) + 1);

// Runs during static initialisation and hands over the registrar's address; the bool exists only
// to carry the call.
const bool s_GLBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsScreen, RegisterGLBindings), true);
}

void RegisterGLBindings()
{
    (void)s_GLBindingsInstalled;
    RegisterBindingTable(kGLNames, kGLFunctions);
    // GeometryUtility's calls share this group, so its registrar is run from here.
    RegisterGeometryUtilityBindings();
}

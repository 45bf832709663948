// The OpenGL device's context bookkeeping.
#include "Runtime/GfxDevice/opengles/GLContextsGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Threads/MainThread.h"

namespace
{
int32_t s_DeviceLevel = 0;

bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    if (!HasMasterContextRecord())
    {
        const GLContextPlatformProvider& platform = GetGLContextPlatformProvider();
        if (platform.createMasterContext != nullptr)
            platform.createMasterContext(GetRequestedGraphicsContextLevel());
    }
    return GetMasterContextRecordIfAny();
}

bool HasMasterGraphicsContext() { return HasMasterContextRecord(); }
void SetMasterGraphicsContext(GraphicsContextHandle handle) { SetMasterContextRecord(handle); }
void SetMasterGraphicsContextLevel(int32_t level) { SetContextLevel(level); }
int32_t GetMasterGraphicsContextLevel() { return GetContextLevel(); }

int32_t GetRequestedGraphicsContextLevel()
{
    const int32_t forced = GetGfxDeviceRequests().requestedGLLevel;
    return forced != 0 ? forced : s_DeviceLevel;
}

void SetDeviceGraphicsContextLevel(int32_t level) { s_DeviceLevel = level; }
GraphicsContextHandle GetCurrentGraphicsContext() { return GetCurrentContextRecord(); }
void SetCurrentGraphicsContext(GraphicsContextHandle handle) { SetCurrentContextRecord(handle); }

bool MakeGraphicsContextCurrent(GraphicsContextHandle handle)
{
    return ActivateContextRecord(handle, false);
}

bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipNotification)
{
    const bool onMain = CurrentThreadIsMainThread();
    // The registry's words are the main thread's to read here; the render thread never takes the
    // device from itself.
    GfxDevice* device = onMain && HasGfxDevice() ? GetGfxDevice() : nullptr;
    if (onMain && device != nullptr)
        device->AcquireDeviceOnCurrentThread();
    const bool ok = MakeGraphicsContextCurrent(handle);
    if (onMain && device != nullptr)
        device->ReleaseDeviceFromCurrentThread();
    if (!skipNotification && (onMain ? device != nullptr : GetBackendGfxDevice() != nullptr))
    {
        GfxDevice* target = onMain ? GetGfxDevice() : GetBackendGfxDevice();
        if (target != nullptr && IsOpenGLRenderer(target->GetRenderer()))
            target->SetActiveContext(handle);
    }
    return ok;
}

bool ActivateCurrentGraphicsContext()
{
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    return current != nullptr && ActivateGraphicsContext(current, false);
}

bool ActivateMasterGraphicsContext()
{
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
    {
        ErrorString("!ctx.IsValid()");
        return false;
    }
    return ActivateGraphicsContext(master, false);
}

void ReleaseGraphicsContextFromCurrentThread()
{
    const GLContextPlatformProvider& platform = GetGLContextPlatformProvider();
    GraphicsContextHandle current = GetCurrentGraphicsContext();
    if (platform.makeCurrent != nullptr)
        platform.makeCurrent(current != nullptr ? current->window : nullptr, nullptr);
}

void PresentGraphicsContext(GraphicsContextHandle handle)
{
    ScopedBackendDeviceHold guard;
    if (handle == nullptr)
        return;
    PresentContextRecord(handle);
    // The pool is the device's: with no device there is nothing to age.
    if (BufferManagerGLES* manager = GetBufferManagerGLESIfAny())
        manager->NewFrame();
}

void DestroyMasterGraphicsContext()
{
    if (!HasMasterContextRecord())
        return;
    ScopedBackendDeviceHold guard;
    DestroyMasterContextRecord(GetGLContextPlatformProvider().deleteContext);
}

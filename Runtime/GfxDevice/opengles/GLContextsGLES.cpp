// The OpenGL device's context bookkeeping.
#include "Runtime/GfxDevice/opengles/GLContextsGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/MainThread.h"

namespace
{
// Ties the master and current context records to the graphics device, so that switching,
// presenting and destroying contexts keep the two in step. Activation runs through
// ActivateGraphicsContext, which borrows the device around the switch and then tells an OpenGL
// device which context it now has. Destruction moves the current record to the master before a
// record is freed. Further displays build on the same functions, each output holding its own
// window and context record. The level stored here is the fallback used when a context is created
// and device selection forces none.
int32_t s_DeviceLevel = 0;

bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}
}

GraphicsContextHandle GetMasterGraphicsContext()
{
    // The provider's return value is not used. The handle is read back from the record afterwards,
    // so a successful callback must have stored the master there by the time it returns.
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
    // Zero means that nothing is forced: with a forced level of 0 and a stored level of 3 the
    // result is 3, while a forced 2 wins over the stored 3.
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
    // The device is held for the switch alone and given back before the notification below, which
    // calls into the device again.
    if (onMain && device != nullptr)
        device->AcquireDeviceOnCurrentThread();
    const bool ok = MakeGraphicsContextCurrent(handle);
    if (onMain && device != nullptr)
        device->ReleaseDeviceFromCurrentThread();
    // The main thread notifies the device it talks to, another thread the backend device. With
    // neither present the switch still happens, just unannounced.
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
    // This may create the master, so null here means that creation failed as well.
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
    // The null context is what unbinds; the window comes from the current record, which this
    // function itself does not clear.
    if (platform.makeCurrent != nullptr)
        platform.makeCurrent(current != nullptr ? current->window : nullptr, nullptr);
}

void PresentGraphicsContext(GraphicsContextHandle handle)
{
    ScopedBackendDeviceHold guard;
    if (handle == nullptr)
        return;
    // The swap comes before the pool's frame step, so buffers age once per presented handle.
    // DisplayOutputGL::Present swaps through the record directly and so does not age them.
    PresentContextRecord(handle);
    // The pool is the device's: with no device there is nothing to age.
    if (BufferManagerGLES* manager = GetBufferManagerGLESIfAny())
        manager->NewFrame();
}

void DestroyMasterGraphicsContext()
{
    // Asks for the record rather than the master itself, because GetMasterGraphicsContext would
    // create a context only to have it destroyed.
    if (!HasMasterContextRecord())
        return;
    ScopedBackendDeviceHold guard;
    DestroyMasterContextRecord(GetGLContextPlatformProvider().deleteContext);
}

void DestroyGraphicsContext(GraphicsContextHandle& handle)
{
    // The lookup creates the master when there is none, even for a null handle.
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (handle != nullptr && handle == master)
    {
        // The master stays usable and recorded: only DestroyMasterGraphicsContext destroys it.
        ErrorString("GetMasterGraphicsContext() == contextHandle");
        return;
    }
    if (handle == nullptr)
        return;
    ScopedBackendDeviceHold guard;
    // The current record must leave this handle before it is freed, or it would point at released
    // memory. Only the record moves; no context is made current on the platform here.
    if (handle == GetCurrentGraphicsContext())
        SetCurrentGraphicsContext(GetMasterGraphicsContext());
    const GLContextPlatformProvider& platform = GetGLContextPlatformProvider();
    if (platform.deleteContext != nullptr && handle->context != nullptr)
        platform.deleteContext(handle->context);
    handle->window = nullptr;
    handle->context = nullptr;
    // Records passed in must have been allocated under kMemGfxDevice. Only the caller's variable
    // becomes null; other copies of the pointer are dangling from here on.
    KAVRI_FREE(kMemGfxDevice, handle);
    handle = nullptr;
}

void RevertToMasterGraphicsContext()
{
    // DestroyGraphicsContext takes its own hold while this one is still in place, so the hold has
    // to nest.
    ScopedBackendDeviceHold guard;
    GraphicsContextHandle old = GetCurrentGraphicsContext();
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (old != master)
    {
        if (old != nullptr)
        {
            // Rendering is finished while the old context is still current, since that context is
            // about to be destroyed.
            GfxDevice* backend = GetBackendGfxDevice();
            if (HasGfxDevice() && backend != nullptr && IsOpenGLRenderer(backend->GetRenderer()))
                backend->FinishRendering();
            // Switching first means that the old context is no longer the active one when it is
            // deleted.
            if (master != nullptr)
                ActivateGraphicsContext(master, false);
            DestroyGraphicsContext(old);
        }
        SetCurrentGraphicsContext(master);
    }
}

void CaptureCurrentGraphicsContext(GLContextRecord& record, void* mainWindow)
{
    record.window = mainWindow;
    record.context = GetCurrentGLContextFromPlatform();
}

// Only the pointer is kept, so the table must outlive its use. While it is null, an output without
// a window cannot be activated.
static const DisplayWindowPlatform* s_DisplayWindowPlatform = nullptr;

void SetDisplayWindowPlatform(const DisplayWindowPlatform* platform) { s_DisplayWindowPlatform = platform; }
const DisplayWindowPlatform* GetDisplayWindowPlatform() { return s_DisplayWindowPlatform; }

// Forgets the handles without destroying anything, so a context still held has to go through
// ReleaseContext first.
void DisplayOutputGL::Reset()
{
    displayIndex = 0;
    width = 0;
    height = 0;
    context = nullptr;
    window = nullptr;
}

bool DisplayOutputGL::Activate(int32_t index)
{
    // A repeated call creates nothing and ignores the index it is given.
    if (window != nullptr)
        return true;
    const DisplayWindowPlatform* platform = s_DisplayWindowPlatform;
    bool available = false, primary = false;
    int32_t w = 0, h = 0;
    // Availability and the primary flag are fetched but not tested, so refusing such displays is
    // up to the caller.
    if (platform == nullptr || platform->getDisplay == nullptr || !platform->getDisplay(index, w, h, available, primary))
        return false;
    // Stored before the window is requested, so the index and size remain even when the window is
    // refused.
    displayIndex = index;
    width = w;
    height = h;
    window = platform->createWindow != nullptr ? platform->createWindow(index, w, h, index != 0) : nullptr;
    if (window == nullptr)
        return false;
    context = platform->createContext != nullptr ? platform->createContext(GetRequestedGraphicsContextLevel(), window) : nullptr;
    return context != nullptr;
}

bool DisplayOutputGL::Present()
{
    if (window == nullptr || context == nullptr)
        return false;
    const bool activated = ActivateGraphicsContext(context, false);
    // The result reports the activation, not the swap.
    PresentContextRecord(context);
    return activated;
}

void DisplayOutputGL::ReleaseContext()
{
    // The member is passed by reference and becomes null, so a second call does nothing and
    // Present returns false afterwards.
    if (window != nullptr && context != nullptr)
        DestroyGraphicsContext(context);
}

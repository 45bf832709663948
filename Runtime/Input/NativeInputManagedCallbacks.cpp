/*
 * Connects the native input system to its managed class: it looks up three managed methods once
 * the input assembly is loaded and installs native receivers that forward device discoveries and
 * event hand-overs to them. s_Callbacks holds the looked-up methods and is null while there are
 * none. The update and send functions repeat the lookup attempt on each call, and assembly reload
 * callbacks drop the methods before they go stale and fetch them again.
 */
#include "Runtime/Input/NativeInputManagedCallbacks.h"

#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ScriptingString.h"

namespace
{
struct NativeInputManagedCallbacks
{
    MonoMethod* notifyDeviceDiscovered;
    MonoMethod* notifyEvents;
    MonoMethod* notifyUpdate;
};

// Not null means that the lookup has run, not that every method was found; each one is checked
// before it is called.
NativeInputManagedCallbacks* s_Callbacks = nullptr;
bool s_ReloadCallbacksRegistered = false;

// The value handed by reference to "NotifyDeviceDiscovered": {device id, descriptor}.
struct ManagedDeviceDiscovery
{
    // The managed side receives the address of this struct, so the order and types of the fields
    // must match its own declaration.
    int32_t deviceId;
    ScriptingStringPtr descriptor;
};

void CallDeviceDiscovered(int32_t deviceId, const char* descriptor, size_t length)
{
    if (s_Callbacks == nullptr || s_Callbacks->notifyDeviceDiscovered == nullptr)
        return;
    ManagedDeviceDiscovery discovery = {deviceId, NewManagedStringFromBuffer(descriptor, length)};
    ManagedCall call = ManagedCall::Prepare(s_Callbacks->notifyDeviceDiscovered);
    call.AddStructPointer(&discovery);
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
}

void CallNotifyEvents(int32_t eventCount, const void* events)
{
    if (s_Callbacks == nullptr || s_Callbacks->notifyEvents == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(s_Callbacks->notifyEvents);
    call.AddInt(eventCount);
    // Managed code gets the address of the native buffer itself, not a copy, and null when the
    // count is 0.
    call.AddIntPtr(const_cast<void*>(events));
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
}

bool IsInputAssemblyLoaded()
{
    ScriptingImageTable table;
    if (!GetScriptingImageTable(table))
        return false;
    // Index 0 is a valid position, so only a negative result means that the assembly is absent.
    return GetAssemblyIndexFromName(table, EngineString(kNativeInputAssembly)) >= 0;
}

void LookUpAfterAssemblyLoad()
{
    EnsureNativeInputManagedCallbacks();
}
}

void EnsureNativeInputManagedCallbacks()
{
    // Registered even before the assembly is known to be loaded, so that a later load triggers the
    // lookup. The flag outlives a release, which keeps the pair from being registered again at
    // each reload.
    if (!s_ReloadCallbacksRegistered)
    {
        RegisterAssemblyReloadCallbacks(LookUpAfterAssemblyLoad, ReleaseNativeInputManagedCallbacks);
        s_ReloadCallbacksRegistered = true;
    }
    // While the assembly is absent s_Callbacks stays null, so the next call tries again.
    if (s_Callbacks != nullptr || !IsInputAssemblyLoaded())
        return;
    s_Callbacks = static_cast<NativeInputManagedCallbacks*>(KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(NativeInputManagedCallbacks), 16));
    if (s_Callbacks == nullptr)
        return;
    // The block comes uninitialised, so each of the three fields has to be assigned here, with
    // null for a method that is not found.
    s_Callbacks->notifyDeviceDiscovered = FindManagedMethodOrLogError(kNativeInputAssembly, kNativeInputNamespace, kNativeInputClass, "NotifyDeviceDiscovered");
    s_Callbacks->notifyEvents = FindManagedMethodOrLogError(kNativeInputAssembly, kNativeInputNamespace, kNativeInputClass, "NotifyEvents");
    s_Callbacks->notifyUpdate = FindManagedMethodOrLogError(kNativeInputAssembly, kNativeInputNamespace, kNativeInputClass, "NotifyUpdate");
    SetDeviceDiscoveredReceiver(s_Callbacks->notifyDeviceDiscovered != nullptr ? CallDeviceDiscovered : nullptr);
    // With no "NotifyEvents" the receiver is null, and the queue then drops events instead of
    // growing for a reader that does not exist.
    SetInputEventReceiverProvider(s_Callbacks->notifyEvents != nullptr ? CallNotifyEvents : nullptr);
}

void ReleaseNativeInputManagedCallbacks()
{
    if (s_Callbacks == nullptr)
        return;
    // The receivers go first, so that neither the registry nor the queue still calls into methods
    // that are being given up; events queued from here to the next lookup are dropped.
    SetDeviceDiscoveredReceiver(nullptr);
    SetInputEventReceiverProvider(nullptr);
    KAVRI_FREE(kMemScriptManager, s_Callbacks);
    // Null lets EnsureNativeInputManagedCallbacks look the methods up afresh after the reload.
    s_Callbacks = nullptr;
}

bool HasNativeInputManagedCallbacks()
{
    return s_Callbacks != nullptr;
}

void NotifyNativeInputUpdate(int32_t updateType)
{
    EnsureNativeInputManagedCallbacks();
    if (s_Callbacks == nullptr || s_Callbacks->notifyUpdate == nullptr)
        return;
    ManagedCall call = ManagedCall::Prepare(s_Callbacks->notifyUpdate);
    call.AddInt(updateType);
    MonoObject* exception = nullptr;
    call.InvokeVoid(&exception);
}

void SendNativeInputEventsToManaged()
{
    EnsureNativeInputManagedCallbacks();
    // Without "NotifyEvents" no receiver is installed and neither the ring nor the buffer is touched.
    SendNativeInputEvents();
}

/*
 * Connects the script-side input system to the native event queue, the device registry and the
 * player loop. A static registrar hands over the module's callbacks, which register the internal
 * calls and install or remove five frame hooks. The hooks tell the managed side which update is
 * running, and three of them also send it the queued events. The script calls mostly forward to
 * the queue and the registry, and scripts can also trigger a send or an update themselves. The
 * polling frequency is kept here as a plain value.
 */
#include "Runtime/Bindings/NativeInputBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Input/NativeInputDeviceRegistry.h"
#include "Runtime/Input/NativeInputEventQueue.h"
#include "Runtime/Input/NativeInputManagedCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// The update types the managed side receives.
enum NativeInputUpdateType : int32_t
{
    // These numbers cross to the managed side as plain integers, so both sides must agree on them
    // and they cannot be renumbered here alone. They do not follow frame order: a frame with two
    // fixed steps notifies 2, then 1, 0, 1, 0, then 3, 4 and 5.
    kNativeInputUpdateEndOfFixed = 0,
    kNativeInputUpdateFixed = 1,
    kNativeInputUpdateBeforeFixed = 2,
    kNativeInputUpdateDynamic = 3,
    kNativeInputUpdateBeforeRender = 4,
    kNativeInputUpdateAfterBeforeRender = 5,
};

float s_PollingFrequency = 30.0f;

// Notifies without sending events; what is queued waits for the next hook that sends, normally the
// start of a fixed step or the point before the scripts' Update.
void BeforeFixedStepsHook()
{
    NotifyNativeInputUpdate(kNativeInputUpdateBeforeFixed);
}

void FixedStepStartHook()
{
    // Events go first, so the managed side already has them when it is told to run the fixed
    // update. Each fixed step sends again, which picks up events queued since the step before.
    SendNativeInputEventsToManaged();
    NotifyNativeInputUpdate(kNativeInputUpdateFixed);
}

void FixedStepEndHook()
{
    NotifyNativeInputUpdate(kNativeInputUpdateEndOfFixed);
}

void BeforeScriptsHook()
{
    // Same order as at the start of a fixed step: events, then the notification. In a frame
    // without fixed steps this is the first send.
    SendNativeInputEventsToManaged();
    NotifyNativeInputUpdate(kNativeInputUpdateDynamic);
}

void AfterLateUpdateHook()
{
    // Here the order differs: the managed side is notified before the events are sent and once
    // more after them, so the send lies between the two update types.
    NotifyNativeInputUpdate(kNativeInputUpdateBeforeRender);
    SendNativeInputEventsToManaged();
    NotifyNativeInputUpdate(kNativeInputUpdateAfterBeforeRender);
}

const char* const kNativeInputNames[] = {
    "KavriEngineInternal.Input.NativeInputSystem::get_zeroEventTime",
    "KavriEngineInternal.Input.NativeInputSystem::set_hasDeviceDiscoveredCallback",
    "KavriEngineInternal.Input.NativeInputSystem::SendInput",
    "KavriEngineInternal.Input.NativeInputSystem::SendOutput",
    "KavriEngineInternal.Input.NativeInputSystem::GetControlConfiguration",
    "KavriEngineInternal.Input.NativeInputSystem::SetPollingFrequencyInternal",
    "KavriEngineInternal.Input.NativeInputSystem::SendEvents",
    "KavriEngineInternal.Input.NativeInputSystem::Update",
    "KavriEngineInternal.Input.NativeInputSystem::ReportNewInputDevice",
    "KavriEngineInternal.Input.NativeInputSystem::ReportInputDeviceDisconnect",
    "KavriEngineInternal.Input.NativeInputSystem::ReportInputDeviceReconnect",
    nullptr,
};
const void* const kNativeInputFunctions[] = {
    reinterpret_cast<const void*>(&NativeInputSystem_get_zeroEventTime),
    reinterpret_cast<const void*>(&NativeInputSystem_set_hasDeviceDiscoveredCallback),
    reinterpret_cast<const void*>(&NativeInputSystem_SendInput),
    reinterpret_cast<const void*>(&NativeInputSystem_SendOutput),
    reinterpret_cast<const void*>(&NativeInputSystem_GetControlConfiguration),
    reinterpret_cast<const void*>(&NativeInputSystem_SetPollingFrequencyInternal),
    reinterpret_cast<const void*>(&NativeInputSystem_SendEvents),
    reinterpret_cast<const void*>(&NativeInputSystem_Update),
    reinterpret_cast<const void*>(&NativeInputSystem_ReportNewInputDevice),
    reinterpret_cast<const void*>(&NativeInputSystem_ReportInputDeviceDisconnect),
    reinterpret_cast<const void*>(&NativeInputSystem_ReportInputDeviceReconnect),
};
// Eleven functions against twelve name entries with the closing null. Only the counts are
// compared; the matching order must be kept by hand.
static_assert(sizeof(kNativeInputNames) / sizeof(kNativeInputNames[0]) == sizeof(kNativeInputFunctions) / sizeof(kNativeInputFunctions[0]) + 1);

void RegisterNativeInputModule()
{
    // The order of the arguments matters: register the calls, install the hooks, remove the hooks.
    RegisterModuleCallbacks(RegisterNativeInputBindings, InstallNativeInputPlayerLoopHooks, RemoveNativeInputPlayerLoopHooks);
}

StaticModuleRegistrar s_NativeInputModule(kStaticModuleInput, RegisterNativeInputModule);
}

double NativeInputSystem_get_zeroEventTime()
{
    // Without a time manager the zero time is 0.0, so a script can ask for it at any moment.
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetRealtimeZero() : 0.0;
}

void NativeInputSystem_set_hasDeviceDiscoveredCallback(bool value)
{
    SetHasDeviceDiscoveredCallback(value);
}

void NativeInputSystem_SendInput(void* event)
{
    QueueInputEventChecked(event);
}

int32_t NativeInputSystem_SendOutput(int32_t deviceId, int32_t code, int32_t size, void* data)
{
    // The last two arguments change places: scripts pass the size before the data, the registry
    // takes the data first.
    return SendOutputById(deviceId, code, data, size);
}

ScriptingStringPtr NativeInputSystem_GetControlConfiguration(int32_t deviceId, int32_t control)
{
    EngineString text;
    // A failed lookup gives the script a null string, not an empty one, so the two cases stay
    // distinct.
    if (!GetControlConfigurationById(deviceId, control, text))
        return nullptr;
    // Made while the text still lives.
    return NewManagedStringFromEngineString(text);
}

void NativeInputSystem_SetPollingFrequencyInternal(float hertz)
{
    // Only stores the value. The hooks in this module do not read it, so it has no influence on
    // when events are sent.
    s_PollingFrequency = hertz;
}

void NativeInputSystem_SendEvents()
{
    SendNativeInputEventsToManaged();
}

void NativeInputSystem_Update(int32_t updateType)
{
    // The integer is forwarded as the script gave it, through the same function the hooks use.
    NotifyNativeInputUpdate(updateType);
}

int32_t NativeInputSystem_ReportNewInputDevice(ScriptingStringPtr descriptor)
{
    // A null descriptor is reported as an empty string, so the conversion is never called with
    // null.
    const EngineString text = descriptor != nullptr ? ManagedStringToString(descriptor) : EngineString();
    return ReportNewInputDevice(EngineString(text), nullptr);
}

void NativeInputSystem_ReportInputDeviceDisconnect(int32_t deviceId)
{
    // Scripts have no way to give the second argument; disconnect and reconnect both pass a fixed
    // -1.0.
    ReportInputDeviceDisconnect(deviceId, -1.0);
}

void NativeInputSystem_ReportInputDeviceReconnect(int32_t deviceId)
{
    ReportInputDeviceReconnect(deviceId, -1.0);
}

float GetNativeInputPollingFrequency()
{
    return s_PollingFrequency;
}

void RegisterNativeInputBindings()
{
    RegisterBindingTable(kNativeInputNames, kNativeInputFunctions);
}

void InstallNativeInputPlayerLoopHooks()
{
    PlayerLoopSlot(kPlayerLoopNativeInputBeforeUpdate) = BeforeFixedStepsHook;
    PlayerLoopSlot(kPlayerLoopNativeInputFixed) = FixedStepStartHook;
    PlayerLoopSlot(kPlayerLoopNativeInputAfterFixed) = FixedStepEndHook;
    PlayerLoopSlot(kPlayerLoopNativeInputBeforeScripts) = BeforeScriptsHook;
    // The fifth hook lives in a named field, not in an indexed slot like the other four.
    GetPlayerLoopSlots().lateUpdateInputHook = AfterLateUpdateHook;
}

void RemoveNativeInputPlayerLoopHooks()
{
    // Must clear exactly what the install function sets. A hook added there and forgotten here
    // would still be called by the loop after the module has been removed. The slots become null;
    // earlier contents are not restored.
    PlayerLoopSlot(kPlayerLoopNativeInputBeforeUpdate) = nullptr;
    PlayerLoopSlot(kPlayerLoopNativeInputFixed) = nullptr;
    PlayerLoopSlot(kPlayerLoopNativeInputAfterFixed) = nullptr;
    PlayerLoopSlot(kPlayerLoopNativeInputBeforeScripts) = nullptr;
    GetPlayerLoopSlots().lateUpdateInputHook = nullptr;
}

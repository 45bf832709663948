// KavriEngine.Time: getters of the time manager's fields. Nothing raises.
#include "Runtime/Bindings/TimeBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/ModuleStartup.h"

// A missing time manager is an expected case, answered with 0 instead of an exception.
int32_t Time_get_frameCount()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float Time_get_time()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    // Scripts receive single precision, so long running times lose fine steps.
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

namespace
{
// Entry i names function i of kTimeFunctions, so both tables must keep the same order.
const char* const kTimeNames[] = {
    "KavriEngine.Time::get_frameCount",
    "KavriEngine.Time::get_time",
    nullptr,
};
const void* const kTimeFunctions[] = {
    reinterpret_cast<const void*>(&Time_get_frameCount),
    reinterpret_cast<const void*>(&Time_get_time),
};
// Two functions need three names, the last being the null terminator. Only the counts are
// compared, not the order.
static_assert(sizeof(kTimeNames) / sizeof(kTimeNames[0]) == sizeof(kTimeFunctions) / sizeof(kTimeFunctions[0]) + 1);

const bool s_TimeBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsTime, RegisterTimeBindings), true);
}

void RegisterTimeBindings()
{
    (void)s_TimeBindingsInstalled;
    RegisterBindingTable(kTimeNames, kTimeFunctions);
}

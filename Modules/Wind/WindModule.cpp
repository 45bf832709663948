// The wind module's place in the static module list: the wind zone class named for the module and
// the zone's internal calls at every start of the scripting domain; nothing at engine start or
// cleanup (the wind list lives with the runtime's initialisation).
#include "Modules/Wind/WindBindings.h"
#include "Modules/Wind/WindZone.h"

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
WindZone* ZoneOrRaise(MonoObject* self)
{
    // A null wrapper skips the lookup and ends in the same exception as a wrapper without a native
    // object.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test must come before the static_cast below, which checks nothing itself. Raising
    // does not come back here, so the return is reached only with a wind zone.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordWindZone))
        RaiseNullObjectException(self);
    return static_cast<WindZone*>(object);
}

// Each accessor resolves its zone through ZoneOrRaise before touching a field, so a bad wrapper
// raises and changes nothing. The setters pass the script's value on unchanged.
int32_t WindZone_get_mode(MonoObject* self) { return ZoneOrRaise(self)->GetMode(); }
void WindZone_set_mode(MonoObject* self, int32_t value) { ZoneOrRaise(self)->SetMode(value); }
float WindZone_get_radius(MonoObject* self) { return ZoneOrRaise(self)->GetRadius(); }
void WindZone_set_radius(MonoObject* self, float value) { ZoneOrRaise(self)->SetRadius(value); }
float WindZone_get_windMain(MonoObject* self) { return ZoneOrRaise(self)->GetWindMain(); }
void WindZone_set_windMain(MonoObject* self, float value) { ZoneOrRaise(self)->SetWindMain(value); }
float WindZone_get_windTurbulence(MonoObject* self) { return ZoneOrRaise(self)->GetWindTurbulence(); }
void WindZone_set_windTurbulence(MonoObject* self, float value) { ZoneOrRaise(self)->SetWindTurbulence(value); }
float WindZone_get_windPulseMagnitude(MonoObject* self) { return ZoneOrRaise(self)->GetWindPulseMagnitude(); }
void WindZone_set_windPulseMagnitude(MonoObject* self, float value) { ZoneOrRaise(self)->SetWindPulseMagnitude(value); }
float WindZone_get_windPulseFrequency(MonoObject* self) { return ZoneOrRaise(self)->GetWindPulseFrequency(); }
void WindZone_set_windPulseFrequency(MonoObject* self, float value) { ZoneOrRaise(self)->SetWindPulseFrequency(value); }

// Paired by position with kWindCallFunctions: entry i here names function i there. A new call
// needs its line at the same place in both tables, ahead of the closing null.
const char* const kWindCallNames[] = {
    "KavriEngine.WindZone::get_mode",
    "KavriEngine.WindZone::set_mode",
    "KavriEngine.WindZone::get_radius",
    "KavriEngine.WindZone::set_radius",
    "KavriEngine.WindZone::get_windMain",
    "KavriEngine.WindZone::set_windMain",
    "KavriEngine.WindZone::get_windTurbulence",
    "KavriEngine.WindZone::set_windTurbulence",
    "KavriEngine.WindZone::get_windPulseMagnitude",
    "KavriEngine.WindZone::set_windPulseMagnitude",
    "KavriEngine.WindZone::get_windPulseFrequency",
    "KavriEngine.WindZone::set_windPulseFrequency",
    nullptr,
};
// The casts drop the function types, so the compiler cannot compare a signature with its managed
// declaration; the parameter and return types above have to be kept in step by hand.
const void* const kWindCallFunctions[] = {
    reinterpret_cast<const void*>(&WindZone_get_mode),
    reinterpret_cast<const void*>(&WindZone_set_mode),
    reinterpret_cast<const void*>(&WindZone_get_radius),
    reinterpret_cast<const void*>(&WindZone_set_radius),
    reinterpret_cast<const void*>(&WindZone_get_windMain),
    reinterpret_cast<const void*>(&WindZone_set_windMain),
    reinterpret_cast<const void*>(&WindZone_get_windTurbulence),
    reinterpret_cast<const void*>(&WindZone_set_windTurbulence),
    reinterpret_cast<const void*>(&WindZone_get_windPulseMagnitude),
    reinterpret_cast<const void*>(&WindZone_set_windPulseMagnitude),
    reinterpret_cast<const void*>(&WindZone_get_windPulseFrequency),
    reinterpret_cast<const void*>(&WindZone_set_windPulseFrequency),
    nullptr,
};
// Both tables hold pointers of one size, so equal byte sizes mean equal entry counts. This catches
// an entry missing from one table, but not two entries in a different order.
static_assert(sizeof(kWindCallNames) == sizeof(kWindCallFunctions), "one function per name");

// Empty, but still handed to RegisterModuleCallbacks, which is given a function for each of its
// three places.
void InitializeWindModule() {}
void CleanupWindModule() {}

// The length of this array is passed as a literal 1 in RegisterWindModule; a second type needs
// that count raised too.
TypeRecord* const kWindTypes[] = {&kTypeRecordWindZone};

void RegisterWindModule()
{
    SetModuleOfTypes("Wind", kWindTypes, 1);
    // Only the first callback does any work: it registers the internal calls.
    RegisterModuleCallbacks(RegisterWindBindings, InitializeWindModule, CleanupWindModule);
}

// The constructor of this static object hands RegisterWindModule over during static
// initialisation, so no other code in this file has to call it.
StaticModuleRegistrar s_WindModule(kStaticModuleWind, RegisterWindModule);
} // namespace

// Outside the unnamed namespace because WindBindings.h declares it. No count is passed, so the
// null at the end of each table is what marks where it stops.
void RegisterWindBindings()
{
    RegisterInternalCallTable(kWindCallNames, kWindCallFunctions);
}

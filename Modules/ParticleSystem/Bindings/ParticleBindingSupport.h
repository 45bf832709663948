// What every particle system binding shares: the group record each file's call table is, the
// system a component or module struct is bound to with the two ways of failing, the steps of a
// module setter (wait, clamp, invalidate), the managed classes the bindings make arrays of, and
// managed arrays and lists addressed within the lengths read from them.
//
// Raising leaves the frame without destructors: nothing with one lives where a binding raises.
#pragma once

#include "Modules/ParticleSystem/Bindings/ParticleScriptingValues.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/RenderLoops/Common/NativePluginInterfaces.h"

#include <cstdint>

// Mono-compiled code promises no 16-byte stack on i386; the entries realign it before SSE code.
#define KAVRI_PARTICLE_BINDING KAVRI_PLUGIN_CALLABLE

// One managed class's internal calls: full names and functions in step, both closed by null.
struct ParticleBindingGroup
{
    const char* className;
    const char* const* names;
    const void* const* functions;
};
uint32_t CountParticleBindings(const ParticleBindingGroup& group);

// The bound native system of the reference in slot; a null or unbound one raises the
// null-reference exception with an empty message.
ParticleSystem* GetModuleParticleSystem(MonoObject* const* slot);
// The module structs' owner check: the same test raising "Do not create your own module
// instances, get them from a ParticleSystem instance".
ParticleSystem* GetModuleOwnerOrRaise(MonoObject* const* slot);
// The quiet getters' lookup: null instead of raising.
ParticleSystem* GetModuleOwnerOrNull(MonoObject* const* slot);
extern const char kModuleInstanceMessage[];

// What a module setter does around its write.
enum ParticleSetterSteps : uint32_t
{
    kSetterNoSteps = 0,
    kSetterWaits = 1,       // the system's pending update and geometry jobs finished first
    kSetterInvalidates = 2, // the system no longer culled as predictable afterwards
    kSetterStandard = kSetterWaits | kSetterInvalidates,
};
inline void WaitBeforeModuleWrite(ParticleSystem& system) { ParticleSystem::WaitForPendingUpdate(system, true); }
void InvalidateAfterModuleWrite(ParticleSystem& system);

// The limits of a curve setting's "scalar" and "minScalar"; none by default.
struct CurveLimits
{
    float lo;
    float hi;
};
extern const CurveLimits kCurveUnlimited;

// The common rows of the module tables: field(system) is the native field's reference.
template<class T, class Field>
T GetModuleValueQuietly(MonoObject* const* slot, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrNull(slot);
    return system != nullptr ? T(field(*system)) : T();
}
template<class Field, class T>
void SetModuleValue(MonoObject* const* slot, Field field, T value, uint32_t steps = kSetterStandard)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    if (steps & kSetterWaits)
        WaitBeforeModuleWrite(*system);
    field(*system) = value;
    if (steps & kSetterInvalidates)
        InvalidateAfterModuleWrite(*system);
}
// Getter of a whole curve: the owner check, then the conversion.
template<class Field>
void GetModuleCurve(MonoObject* const* slot, ManagedMinMaxCurve* out, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    MinMaxCurveToManaged(*out, field(*system));
}
// Setter of a whole curve: waits (once, or twice when the sequence asks for the second wait
// before the clamp), converts, clamps and rebuilds.
template<class Field>
void SetModuleCurve(MonoObject* const* slot, const ManagedMinMaxCurve* in, Field field, CurveLimits limits, uint32_t steps = kSetterStandard,
    int waits = 1)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    if (steps & kSetterWaits)
        WaitBeforeModuleWrite(*system);
    MinMaxCurve& curve = field(*system);
    MinMaxCurveFromManaged(*in, curve);
    if ((steps & kSetterWaits) && waits > 1)
        WaitBeforeModuleWrite(*system);
    ClampCurveScalars(curve, limits.lo, limits.hi);
    if (steps & kSetterInvalidates)
        InvalidateAfterModuleWrite(*system);
}
// Multiplier getter: "scalar" whatever the mode, quietly.
template<class Field>
float GetModuleCurveMultiplier(MonoObject* const* slot, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrNull(slot);
    return system != nullptr ? field(*system).scalar : 0.0f;
}
// Multiplier setter: "scalar" written and rebuilt, then clamped and rebuilt again.
template<class Field>
void SetModuleCurveMultiplier(MonoObject* const* slot, float value, Field field, CurveLimits limits, uint32_t steps = kSetterStandard,
    int waits = 1)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    if (steps & kSetterWaits)
        WaitBeforeModuleWrite(*system);
    MinMaxCurve& curve = field(*system);
    SetCurveScalarAndRebuild(curve, value);
    if ((steps & kSetterWaits) && waits > 1)
        WaitBeforeModuleWrite(*system);
    ClampCurveScalars(curve, limits.lo, limits.hi);
    if (steps & kSetterInvalidates)
        InvalidateAfterModuleWrite(*system);
}
template<class Field>
void GetModuleGradient(MonoObject* const* slot, ManagedMinMaxGradient* out, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    MinMaxGradientToManaged(*out, field(*system));
}
template<class Field>
void SetModuleGradient(MonoObject* const* slot, const ManagedMinMaxGradient* in, Field field, uint32_t steps = kSetterStandard)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    if (steps & kSetterWaits)
        WaitBeforeModuleWrite(*system);
    MinMaxGradientFromManaged(*in, field(*system));
    if (steps & kSetterInvalidates)
        InvalidateAfterModuleWrite(*system);
}

// The managed classes the bindings make arrays of, looked up in the module's assembly on first
// use; rebuilt after every assembly load and dropped before every unload. A class not found
// stays null.
struct ParticleSystemManagedTypes
{
    MonoClass* particleCollisionEvent;
    MonoClass* particle;
    MonoClass* particleSystemVertexStream;

    static void Rebuild();
    static void Release();
};
const ParticleSystemManagedTypes& GetParticleSystemManagedTypes();
extern const char kParticleSystemModuleAssembly[];

// Element 0 of a managed array and the count cut to its length; null with 0 for a null or empty
// array.
void* GetManagedArrayElements(void* array, int elementSize, uint32_t& outLength);
// Element 0 of a list's item array and its size cut to the array's length; null with 0 for a null
// or empty list.
void* GetManagedListElements(void* list, int elementSize, uint32_t& outCount);
// A list readied for count elements of the class: a new item array only when the old one is
// shorter, the size count, the version moved on. False with the list untouched when it could not
// be readied; outElements is element 0 (null for count 0).
bool ResizeManagedList(void* list, MonoClass* elementClass, int elementSize, uint32_t count, void*& outElements);

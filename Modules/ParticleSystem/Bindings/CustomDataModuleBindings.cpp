// The internal calls of "KavriEngine.ParticleSystem/CustomDataModule": two streams of a mode, a
// component count, a colour and four curves. The stream (and component) indices are tested before
// the system, and a missing system raises the empty null-reference exception; the stream setters
// wait but leave the culling alone.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/CustomDataModule.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Gives scripts a setter and getter pair for the switch and for each setting of a custom data
// stream. The stream calls go through a chain: the index is tested, the system is resolved,
// setters then wait, and the field is reached through the reference returned here. The switch
// takes another path, handing its accessor to the shared value helpers. Two tables at the end pair
// call names with function addresses by position.
CustomDataModule& CustomData(ParticleSystem& s) { return s.GetModules().customData; }
uint8_t& Enabled(ParticleSystem& s) { return CustomData(s).enabled; }

// With two streams the valid indices are 0 and 1, so stream 2 raises "stream (2) is out of bounds
// (0-1)". Callers index the arrays straight afterwards and rely on the raise not returning.
void CheckStream(int32_t stream)
{
    if (stream < 0 || stream >= kCustomDataStreams)
        RaiseIndexOutOfRangeException("stream (%d) is out of bounds (0-%d)", stream, kCustomDataStreams - 1);
}
void CheckComponent(int32_t component)
{
    if (component < 0 || component >= kCustomDataComponents)
        RaiseIndexOutOfRangeException("component (%d) is out of bounds (0-%d)", component, kCustomDataComponents - 1);
}
// The index is tested first, so a call with both a bad stream and a missing system reports the
// stream.
ParticleSystem& StreamOwner(MonoObject* const* slot, int32_t stream)
{
    CheckStream(stream);
    return *GetModuleParticleSystem(slot);
}
// Setters take this way in, getters the one above, which doesn't wait.
ParticleSystem& WaitedStreamOwner(MonoObject* const* slot, int32_t stream)
{
    ParticleSystem& system = StreamOwner(slot, stream);
    WaitBeforeModuleWrite(system);
    return system;
}

// Any non-zero byte is stored as 1: a value of 255 becomes 1.
KAVRI_PARTICLE_BINDING void CustomDataModule_SetEnabled(MonoObject* system, uint8_t value) { SetModuleValue(&system, Enabled, uint8_t(value != 0 ? 1 : 0)); }
KAVRI_PARTICLE_BINDING bool CustomDataModule_GetEnabled(MonoObject* system) { return GetModuleValueQuietly<uint8_t>(&system, Enabled) != 0; }

KAVRI_PARTICLE_BINDING void CustomDataModule_SetMode(MonoObject* system, int32_t stream, int32_t mode)
{
    // Out-of-range modes are clamped, not refused: 5 becomes 2 and -1 becomes 0.
    CustomData(WaitedStreamOwner(&system, stream)).mode[stream] = ClampSetting(mode, 0, 2);
}
KAVRI_PARTICLE_BINDING int32_t CustomDataModule_GetMode(MonoObject* system, int32_t stream) { return CustomData(StreamOwner(&system, stream)).mode[stream]; }

KAVRI_PARTICLE_BINDING void CustomDataModule_SetVectorComponentCount(MonoObject* system, int32_t stream, int32_t count)
{
    // At least one component remains: a count of 0 becomes 1, and 9 becomes 4.
    CustomData(WaitedStreamOwner(&system, stream)).vectorComponentCount[stream] = ClampSetting(count, 1, kCustomDataComponents);
}
KAVRI_PARTICLE_BINDING int32_t CustomDataModule_GetVectorComponentCount(MonoObject* system, int32_t stream)
{
    return CustomData(StreamOwner(&system, stream)).vectorComponentCount[stream];
}

KAVRI_PARTICLE_BINDING void CustomDataModule_SetColor(MonoObject* system, int32_t stream, const ManagedMinMaxGradient* gradient)
{
    // Arguments are evaluated before the call, so the checks and the wait are done before the
    // conversion writes to the stream's colour.
    MinMaxGradientFromManaged(*gradient, CustomData(WaitedStreamOwner(&system, stream)).color[stream]);
}
KAVRI_PARTICLE_BINDING void CustomDataModule_GetColor(MonoObject* system, int32_t stream, ManagedMinMaxGradient* gradient)
{
    MinMaxGradientToManaged(*gradient, CustomData(StreamOwner(&system, stream)).color[stream]);
}

KAVRI_PARTICLE_BINDING void CustomDataModule_SetVector(MonoObject* system, int32_t stream, int32_t component, const ManagedMinMaxCurve* curve)
{
    // The checks are spelled out because the component has to be tested between the stream and the
    // system; WaitedStreamOwner would resolve the system too early.
    CheckStream(stream);
    CheckComponent(component);
    ParticleSystem& owner = *GetModuleParticleSystem(&system);
    WaitBeforeModuleWrite(owner);
    MinMaxCurveFromManaged(*curve, CustomData(owner).vector[stream][component]);
}
KAVRI_PARTICLE_BINDING void CustomDataModule_GetVector(MonoObject* system, int32_t stream, int32_t component, ManagedMinMaxCurve* curve)
{
    CheckStream(stream);
    CheckComponent(component);
    MinMaxCurveToManaged(*curve, CustomData(*GetModuleParticleSystem(&system)).vector[stream][component]);
}

// PAIR is defined twice, first to spell the two names and then to take the two addresses, so both
// tables can be written with the same list.
#define PAIR(Name) "KavriEngine.ParticleSystem/CustomDataModule::Set" #Name, "KavriEngine.ParticleSystem/CustomDataModule::Get" #Name
const char* const kNames[] = {PAIR(Enabled), PAIR(Mode), PAIR(VectorComponentCount), PAIR(Color), PAIR(Vector), nullptr};
#undef PAIR
#define PAIR(Name) reinterpret_cast<const void*>(&CustomDataModule_Set##Name), reinterpret_cast<const void*>(&CustomDataModule_Get##Name)
// Entry n here belongs to name n above, so both lists must keep the same order; the null ends
// each.
const void* const kFunctions[] = {PAIR(Enabled), PAIR(Mode), PAIR(VectorComponentCount), PAIR(Color), PAIR(Vector), nullptr};
#undef PAIR
// Both arrays hold pointers, so equal sizes mean equal counts: five pairs and a null make 11
// entries each. The order isn't compared.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// A const object at namespace scope is local to its source file by default; extern lets the
// registration elsewhere link to it.
extern const ParticleBindingGroup kParticleBindingsCustomDataModule = {"ParticleSystem/CustomDataModule", kNames, kFunctions};

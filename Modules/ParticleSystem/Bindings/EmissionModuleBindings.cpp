// The internal calls of "KavriEngine.ParticleSystem/EmissionModule": the rates and the eight
// burst slots. The burst pair raises nothing without a live system; a set outside the slots sets
// nothing and a get with no slot in use reads a zero burst.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"

namespace
{
// Exposes the emission switch, the two rate curves and the bursts to scripts. The small accessors
// below return references to fields and are passed as functions to the shared helpers, which
// resolve the system and do the reading or writing. The burst pair resolves the system itself,
// since it must return quietly when there is none. Both rates share these limits, which keep them
// from going below 0. The closing tables match names to functions by position.
const CurveLimits kRateLimits = {0.0f, kCurveUnlimited.hi};

EmissionModule& Emission(ParticleSystem& s) { return s.GetModules().emission; }
uint8_t& Enabled(ParticleSystem& s) { return Emission(s).enabled; }
MinMaxCurve& RateOverTime(ParticleSystem& s) { return Emission(s).rateOverTime; }
MinMaxCurve& RateOverDistance(ParticleSystem& s) { return Emission(s).rateOverDistance; }
int32_t& BurstCount(ParticleSystem& s) { return Emission(s).m_BurstCount; }

// One row makes four functions: a curve setter and getter, and a multiplier setter and getter.
// Field is the accessor function, not a member, and both setters apply the rate limits.
#define EMISSION_CURVE_ROW(Name, Field) \
    KAVRI_PARTICLE_BINDING void EmissionModule_Set##Name(MonoObject* system, const ManagedMinMaxCurve* value) \
    { \
        SetModuleCurve(&system, value, Field, kRateLimits); \
    } \
    KAVRI_PARTICLE_BINDING void EmissionModule_Get##Name(MonoObject* system, ManagedMinMaxCurve* value) { GetModuleCurve(&system, value, Field); } \
    KAVRI_PARTICLE_BINDING void EmissionModule_Set##Name##Multiplier(MonoObject* system, float value) \
    { \
        SetModuleCurveMultiplier(&system, value, Field, kRateLimits); \
    } \
    KAVRI_PARTICLE_BINDING float EmissionModule_Get##Name##Multiplier(MonoObject* system) { return GetModuleCurveMultiplier(&system, Field); }

KAVRI_PARTICLE_BINDING void EmissionModule_SetEnabled(MonoObject* system, uint8_t value) { SetModuleValue(&system, Enabled, uint8_t(value != 0 ? 1 : 0)); }
KAVRI_PARTICLE_BINDING bool EmissionModule_GetEnabled(MonoObject* system) { return GetModuleValueQuietly<uint8_t>(&system, Enabled) != 0; }
EMISSION_CURVE_ROW(RateOverTime, RateOverTime)
EMISSION_CURVE_ROW(RateOverDistance, RateOverDistance)
KAVRI_PARTICLE_BINDING void EmissionModule_SetBurstCount(MonoObject* system, int32_t value)
{
    // A count of 12 is stored as 8 and -1 as 0.
    SetModuleValue(&system, BurstCount, ClampSetting(value, 0, EmissionModule::kMaxBursts));
}
KAVRI_PARTICLE_BINDING int32_t EmissionModule_GetBurstCount(MonoObject* system) { return GetModuleValueQuietly<int32_t>(&system, BurstCount); }

// The index is tested against the slots, not the burst count, and the count stays as it was. With
// a count of 2, slot 5 can be filled, but GetBurst(5) gives slot 1 until the count is raised to 6
// or more.
KAVRI_PARTICLE_BINDING void EmissionModule_INTERNAL_CALL_SetBurst(MonoObject* system, int32_t index, const ManagedBurst* burst)
{
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    // The slot array has eight entries: any other index names none.
    if (owner == nullptr || index < 0 || index >= EmissionModule::kMaxBursts)
        return;
    // Reached after the early return, so a refused call neither waits nor invalidates anything.
    WaitBeforeModuleWrite(*owner);
    BurstFromManaged(*burst, Emission(*owner).m_Bursts[index]);
    InvalidateAfterModuleWrite(*owner);
}

KAVRI_PARTICLE_BINDING void EmissionModule_INTERNAL_CALL_GetBurst(MonoObject* system, int32_t index, ManagedBurst* burst)
{
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    // The stored count is clamped again because it serves as an array bound below; a missing
    // system counts as no bursts in use.
    const int32_t used = owner != nullptr ? ClampSetting(Emission(*owner).m_BurstCount, 0, EmissionModule::kMaxBursts) : 0;
    // Past the used slots the last used one; with none in use, or a negative index, a zero burst.
    if (used == 0 || index < 0)
    {
        *burst = ManagedBurst{0.0f, ManagedMinMaxCurve{0, 0.0f, nullptr, nullptr, 0.0f, 0.0f}, 0, 0.0f};
        // Returning here also keeps used - 1 from becoming -1 below.
        return;
    }
    // With three bursts in use, index 1 reads slot 1 and index 6 reads slot 2, the last used.
    BurstToManaged(*burst, Emission(*owner).m_Bursts[index < used ? index : used - 1]);
}

#define PAIR(Name) "KavriEngine.ParticleSystem/EmissionModule::Set" #Name, "KavriEngine.ParticleSystem/EmissionModule::Get" #Name
// The two burst names are written out because PAIR puts Set or Get first, while theirs begin with
// INTERNAL_CALL.
const char* const kNames[] = {
    PAIR(Enabled), PAIR(RateOverTime), PAIR(RateOverTimeMultiplier), PAIR(RateOverDistance), PAIR(RateOverDistanceMultiplier),
    PAIR(BurstCount), "KavriEngine.ParticleSystem/EmissionModule::INTERNAL_CALL_SetBurst",
    "KavriEngine.ParticleSystem/EmissionModule::INTERNAL_CALL_GetBurst", nullptr,
};
#undef PAIR
#define PAIR(Name) reinterpret_cast<const void*>(&EmissionModule_Set##Name), reinterpret_cast<const void*>(&EmissionModule_Get##Name)
// This must follow the order of the names, the burst setter before the burst getter, or a script
// call would land in the wrong function.
const void* const kFunctions[] = {
    PAIR(Enabled), PAIR(RateOverTime), PAIR(RateOverTimeMultiplier), PAIR(RateOverDistance), PAIR(RateOverDistanceMultiplier),
    PAIR(BurstCount), reinterpret_cast<const void*>(&EmissionModule_INTERNAL_CALL_SetBurst),
    reinterpret_cast<const void*>(&EmissionModule_INTERNAL_CALL_GetBurst), nullptr,
};
#undef PAIR
// Six pairs, two burst calls and the null make 15 entries in each table; an entry added to one
// alone stops the build.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// The extern gives this const object external linkage, so the group can be reached from outside
// this source file.
extern const ParticleBindingGroup kParticleBindingsEmissionModule = {"ParticleSystem/EmissionModule", kNames, kFunctions};

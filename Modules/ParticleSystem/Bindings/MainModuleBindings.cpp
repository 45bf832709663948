// The internal calls of "KavriEngine.ParticleSystem/MainModule": the start values, gravity and
// particle limit of the initial module, and the system's main settings. The main settings'
// setters do not wait for a running update (their stores are relaxed atomics a job may read),
// except the start delay's (a curve); every setter invalidates the system's culling.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/InitialModule.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Gives managed code access to one particle system's start values and main settings. Each call
// resolves its managed object to the native system; without one a setter raises, while the getters
// of plain values answer with zero. Small accessor functions name a field, and the row macros turn
// each into calls over the shared setter steps, which wait for a running update. Main settings
// mostly go through StoreMain and LoadMain instead. The two tables near the end pair names with
// functions by position, and the group record exposes both.
const CurveLimits kLifetimeLimits = {0.0001f, kCurveUnlimited.hi};
const CurveLimits kSpeedLimits = {-100000.0f, 100000.0f};
const CurveLimits kSizeLimits = {0.0f, 100000.0f};
// The infinite upper end leaves the delay bounded from below only: -2 is held at 0, while 500
// stays 500.
const CurveLimits kDelayLimits = {0.0f, kCurveUnlimited.hi};

InitialModule& Initial(ParticleSystem& s) { return s.GetModules().initial; }
ParticleSystemMainState& Main(ParticleSystem& s) { return s.GetMainState(); }

// One accessor serves both the getters and the setters of a field, so it returns a mutable
// reference. The start delay lives in the main state; the curves after it live in the initial
// module.
MinMaxCurve& StartDelay(ParticleSystem& s) { return Main(s).startDelay; }
MinMaxCurve& StartLifetime(ParticleSystem& s) { return Initial(s).startLifetime; }
MinMaxCurve& StartSpeed(ParticleSystem& s) { return Initial(s).startSpeed; }
// The unsuffixed size field is the X axis; Y and Z have fields of their own.
MinMaxCurve& StartSizeX(ParticleSystem& s) { return Initial(s).startSize; }
MinMaxCurve& StartSizeY(ParticleSystem& s) { return Initial(s).startSizeY; }
MinMaxCurve& StartSizeZ(ParticleSystem& s) { return Initial(s).startSizeZ; }
MinMaxCurve& StartRotationX(ParticleSystem& s) { return Initial(s).startRotationX; }
MinMaxCurve& StartRotationY(ParticleSystem& s) { return Initial(s).startRotationY; }
// Here the unsuffixed field is the Z axis, unlike the size, where it is X. Mixing them up would
// turn particles about the wrong axis.
MinMaxCurve& StartRotationZ(ParticleSystem& s) { return Initial(s).startRotation; }
MinMaxCurve& GravityModifier(ParticleSystem& s) { return Initial(s).gravityModifier; }
MinMaxGradient& StartColor(ParticleSystem& s) { return Initial(s).startColor; }
// Stored as a byte where the two flags below are bools, so MAIN_FLAG_ROW, which reads and writes a
// bool, does not fit it.
uint8_t& Enabled(ParticleSystem& s) { return Initial(s).enabled; }
bool& Size3D(ParticleSystem& s) { return Initial(s).size3D; }
bool& Rotation3D(ParticleSystem& s) { return Initial(s).rotation3D; }

// A main setting stored without the wait; the culling invalidated all the same.
template<class T>
void StoreMain(MonoObject* const* slot, T ParticleSystemMainState::*field, T value)
{
    // The system is dereferenced next without a null check, so this relies on the raising call not
    // returning when there is no system.
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    StoreMainSetting(Main(*system).*field, value);
    // Marks the system once the new value is in place; without it, culling data worked out from
    // the old setting would stay in use.
    InvalidateAfterModuleWrite(*system);
}
template<class T>
T LoadMain(MonoObject* const* slot, T ParticleSystemMainState::*field)
{
    // Without a system the result is T(), so false for a flag and 0 for a number, and no exception
    // is raised.
    ParticleSystem* system = GetModuleOwnerOrNull(slot);
    return system != nullptr ? LoadMainSetting(Main(*system).*field) : T();
}

// One row makes four functions: StartSpeed gives SetStartSpeed, GetStartSpeed,
// SetStartSpeedMultiplier and GetStartSpeedMultiplier. Both setters get the same field and limits,
// so a speed multiplier of 200000 ends at 100000. The slot handed on is the address of the
// function's own parameter, valid until the call returns.
#define MAIN_CURVE_ROW(Name, Field, Limits, Steps) \
    KAVRI_PARTICLE_BINDING void MainModule_Set##Name(MonoObject* system, const ManagedMinMaxCurve* value) \
    { \
        SetModuleCurve(&system, value, Field, Limits, Steps); \
    } \
    KAVRI_PARTICLE_BINDING void MainModule_Get##Name(MonoObject* system, ManagedMinMaxCurve* value) { GetModuleCurve(&system, value, Field); } \
    KAVRI_PARTICLE_BINDING void MainModule_Set##Name##Multiplier(MonoObject* system, float value) \
    { \
        SetModuleCurveMultiplier(&system, value, Field, Limits, Steps); \
    } \
    KAVRI_PARTICLE_BINDING float MainModule_Get##Name##Multiplier(MonoObject* system) { return GetModuleCurveMultiplier(&system, Field); }

// For bool fields of the initial module. The setter takes the waiting path, and the comparison
// turns a nonzero byte such as 2 into true.
#define MAIN_FLAG_ROW(Name, Field) \
    KAVRI_PARTICLE_BINDING void MainModule_Set##Name(MonoObject* system, uint8_t value) { SetModuleValue(&system, Field, value != 0); } \
    KAVRI_PARTICLE_BINDING bool MainModule_Get##Name(MonoObject* system) { return GetModuleValueQuietly<bool>(&system, Field); }

// T is deduced from both the member pointer and the value, and the two must agree. Since value !=
// 0 is a bool, a row compiles just for bool members.
#define MAIN_SETTING_FLAG_ROW(Name, member) \
    KAVRI_PARTICLE_BINDING void MainModule_Set##Name(MonoObject* system, uint8_t value) \
    { \
        StoreMain(&system, &ParticleSystemMainState::member, value != 0); \
    } \
    KAVRI_PARTICLE_BINDING bool MainModule_Get##Name(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::member); }

// Normalizes the byte before storing it, so 255 is kept as 1 and the field holds 0 or 1 after this
// call.
KAVRI_PARTICLE_BINDING void MainModule_SetEnabled(MonoObject* system, uint8_t value) { SetModuleValue(&system, Enabled, uint8_t(value != 0 ? 1 : 0)); }
KAVRI_PARTICLE_BINDING bool MainModule_GetEnabled(MonoObject* system) { return GetModuleValueQuietly<uint8_t>(&system, Enabled) != 0; }

KAVRI_PARTICLE_BINDING void MainModule_SetDuration(MonoObject* system, float value)
{
    // The value is clamped before the store, not after it, because a job may read the setting at
    // any moment and must not see an out-of-range duration.
    StoreMain(&system, &ParticleSystemMainState::lengthInSec,
        ClampSetting(value, ParticleSystemMainState::kMinLengthInSec, ParticleSystemMainState::kMaxLengthInSec));
}
KAVRI_PARTICLE_BINDING float MainModule_GetDuration(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::lengthInSec); }

MAIN_SETTING_FLAG_ROW(Loop, looping)
MAIN_SETTING_FLAG_ROW(Prewarm, prewarm)
// A curve cannot be stored as one atomic value (its keys may move to a new array), and the first
// update step evaluates it on a job: the start delay's setters wait like the module setters do.
MAIN_CURVE_ROW(StartDelay, StartDelay, kDelayLimits, kSetterStandard)
MAIN_CURVE_ROW(StartLifetime, StartLifetime, kLifetimeLimits, kSetterStandard)
MAIN_CURVE_ROW(StartSpeed, StartSpeed, kSpeedLimits, kSetterStandard)
MAIN_FLAG_ROW(StartSize3D, Size3D)
MAIN_CURVE_ROW(StartSizeX, StartSizeX, kSizeLimits, kSetterStandard)
MAIN_CURVE_ROW(StartSizeY, StartSizeY, kSizeLimits, kSetterStandard)
MAIN_CURVE_ROW(StartSizeZ, StartSizeZ, kSizeLimits, kSetterStandard)
MAIN_FLAG_ROW(StartRotation3D, Rotation3D)
MAIN_CURVE_ROW(StartRotationX, StartRotationX, kCurveUnlimited, kSetterStandard)
MAIN_CURVE_ROW(StartRotationY, StartRotationY, kCurveUnlimited, kSetterStandard)
MAIN_CURVE_ROW(StartRotationZ, StartRotationZ, kCurveUnlimited, kSetterStandard)

KAVRI_PARTICLE_BINDING void MainModule_SetRandomizeRotationDirection(MonoObject* system, float value)
{
    // The field belongs to the initial module, so this setter waits, unlike the main settings. A
    // value of 1.5 is stored as 1 and -0.5 as 0.
    SetModuleValue(&system, [](ParticleSystem& s) -> float& { return Initial(s).randomizeRotationDirection; }, ClampSetting(value, 0.0f, 1.0f));
}
KAVRI_PARTICLE_BINDING float MainModule_GetRandomizeRotationDirection(MonoObject* system)
{
    return GetModuleValueQuietly<float>(&system, [](ParticleSystem& s) -> float& { return Initial(s).randomizeRotationDirection; });
}

// A gradient has no numeric limits to pass, so there is no clamp here.
KAVRI_PARTICLE_BINDING void MainModule_SetStartColor(MonoObject* system, const ManagedMinMaxGradient* value) { SetModuleGradient(&system, value, StartColor); }
KAVRI_PARTICLE_BINDING void MainModule_GetStartColor(MonoObject* system, ManagedMinMaxGradient* value) { GetModuleGradient(&system, value, StartColor); }

MAIN_CURVE_ROW(GravityModifier, GravityModifier, kSpeedLimits, kSetterStandard)

KAVRI_PARTICLE_BINDING void MainModule_SetSimulationSpace(MonoObject* system, int32_t value)
{
    // Out-of-range numbers from managed code are pulled to the nearest end instead of being
    // rejected: 7 is stored as 2 and -1 as 0.
    StoreMain(&system, &ParticleSystemMainState::moveWithTransform, ClampSetting(value, 0, 2));
}
KAVRI_PARTICLE_BINDING int32_t MainModule_GetSimulationSpace(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::moveWithTransform); }

KAVRI_PARTICLE_BINDING void MainModule_SetCustomSimulationSpace(MonoObject* system, MonoObject* transform)
{
    ParticleSystem* owner = GetModuleOwnerOrRaise(&system);
    // A null argument, or a wrapper that yields no native object, ends up as instance id 0, which
    // the getter turns back into null. Just the id is stored, so this setting does not keep the
    // transform alive.
    Object* native = transform != nullptr ? GetNativeObjectOfWrapper(transform) : nullptr;
    StoreMainSetting(Main(*owner).moveWithCustomTransform, PPtr<Transform>(native != nullptr ? native->GetInstanceID() : 0));
    InvalidateAfterModuleWrite(*owner);
}
KAVRI_PARTICLE_BINDING MonoObject* MainModule_GetCustomSimulationSpace(MonoObject* system)
{
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    if (owner == nullptr)
        return nullptr;
    // The id is read once into a local, so the zero test and the lookup work on the same value
    // even if the setting is stored again meanwhile.
    const int32_t id = LoadMainSetting(Main(*owner).moveWithCustomTransform).GetInstanceID();
    Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

KAVRI_PARTICLE_BINDING void MainModule_SetSimulationSpeed(MonoObject* system, float value)
{
    // A negative speed becomes 0, so time cannot be made to run backwards through this call.
    StoreMain(&system, &ParticleSystemMainState::simulationSpeed, ClampSetting(value, 0.0f, ParticleSystemMainState::kMaxSimulationSpeed));
}
KAVRI_PARTICLE_BINDING float MainModule_GetSimulationSpeed(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::simulationSpeed); }

MAIN_SETTING_FLAG_ROW(UseUnscaledTime, useUnscaledTime)

KAVRI_PARTICLE_BINDING void MainModule_SetScalingMode(MonoObject* system, int32_t value)
{
    StoreMain(&system, &ParticleSystemMainState::scalingMode, ClampSetting(value, 0, 2));
}
KAVRI_PARTICLE_BINDING int32_t MainModule_GetScalingMode(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::scalingMode); }

// The whole family of systems connected through parents with a system; the culling of this one.
KAVRI_PARTICLE_BINDING void MainModule_SetPlayOnAwake(MonoObject* system, uint8_t value)
{
    ParticleSystem* owner = GetModuleOwnerOrRaise(&system);
    // Goes through the system's own method instead of a plain field store because the change
    // reaches related systems too. The getter reads this system's flag alone.
    owner->SetPlayOnAwake(value != 0);
    InvalidateAfterModuleWrite(*owner);
}
KAVRI_PARTICLE_BINDING bool MainModule_GetPlayOnAwake(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::playOnAwake); }

KAVRI_PARTICLE_BINDING void MainModule_SetMaxParticles(MonoObject* system, int32_t value)
{
    ParticleSystem* owner = GetModuleOwnerOrRaise(&system);
    // The limit sits in the initial module but is stored like a main setting, without the wait the
    // other initial fields get. StoreMain cannot be used, as it takes members of the main state. A
    // negative limit such as -5 becomes 0.
    StoreMainSetting(Initial(*owner).maxNumParticles, value > 0 ? value : 0);
    InvalidateAfterModuleWrite(*owner);
}
KAVRI_PARTICLE_BINDING int32_t MainModule_GetMaxParticles(MonoObject* system)
{
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    // Must load the limit the same way the setter stores it, since a job may be running; 0 stands
    // in when there is no system.
    return owner != nullptr ? LoadMainSetting(Initial(*owner).maxNumParticles) : 0;
}

MAIN_SETTING_FLAG_ROW(UseRigidbodyForVelocity, useRigidbodyForVelocity)

KAVRI_PARTICLE_BINDING void MainModule_SetStopAction(MonoObject* system, int32_t value)
{
    StoreMain(&system, &ParticleSystemMainState::stopAction, ClampSetting(value, 0, ParticleSystemMainState::kMaxStopAction));
}
KAVRI_PARTICLE_BINDING int32_t MainModule_GetStopAction(MonoObject* system) { return LoadMain(&system, &ParticleSystemMainState::stopAction); }

#define PAIR(Name) "KavriEngine.ParticleSystem/MainModule::Set" #Name, "KavriEngine.ParticleSystem/MainModule::Get" #Name
// Four names in the order Set, Get, SetMultiplier, GetMultiplier, the same sequence the address
// version of this macro gives below.
#define CURVE_PAIRS(Name) PAIR(Name), PAIR(Name##Multiplier)
// The index is the link to kFunctions: entry i here names the function at entry i there. The
// closing null is what CountParticleBindings stops at, so no entry before it may be null.
const char* const kNames[] = {
    PAIR(Enabled), PAIR(Duration), PAIR(Loop), PAIR(Prewarm), CURVE_PAIRS(StartDelay), CURVE_PAIRS(StartLifetime),
    CURVE_PAIRS(StartSpeed), PAIR(StartSize3D), CURVE_PAIRS(StartSizeX), CURVE_PAIRS(StartSizeY), CURVE_PAIRS(StartSizeZ),
    PAIR(StartRotation3D), CURVE_PAIRS(StartRotationX), CURVE_PAIRS(StartRotationY), CURVE_PAIRS(StartRotationZ),
    PAIR(RandomizeRotationDirection), PAIR(StartColor), CURVE_PAIRS(GravityModifier), PAIR(SimulationSpace),
    PAIR(CustomSimulationSpace), PAIR(SimulationSpeed), PAIR(UseUnscaledTime), PAIR(ScalingMode), PAIR(PlayOnAwake),
    PAIR(MaxParticles), PAIR(UseRigidbodyForVelocity), PAIR(StopAction), nullptr,
};
#undef PAIR
#undef CURVE_PAIRS

// The same macro names are defined again to give addresses, so the list below can repeat the text
// of the name list exactly. A new setting must be added at the same place in both.
#define PAIR(Name) reinterpret_cast<const void*>(&MainModule_Set##Name), reinterpret_cast<const void*>(&MainModule_Get##Name)
#define CURVE_PAIRS(Name) PAIR(Name), PAIR(Name##Multiplier)
// Ten curve settings give 40 entries and seventeen plain ones 34, so 74 functions precede the
// null.
const void* const kFunctions[] = {
    PAIR(Enabled), PAIR(Duration), PAIR(Loop), PAIR(Prewarm), CURVE_PAIRS(StartDelay), CURVE_PAIRS(StartLifetime),
    CURVE_PAIRS(StartSpeed), PAIR(StartSize3D), CURVE_PAIRS(StartSizeX), CURVE_PAIRS(StartSizeY), CURVE_PAIRS(StartSizeZ),
    PAIR(StartRotation3D), CURVE_PAIRS(StartRotationX), CURVE_PAIRS(StartRotationY), CURVE_PAIRS(StartRotationZ),
    PAIR(RandomizeRotationDirection), PAIR(StartColor), CURVE_PAIRS(GravityModifier), PAIR(SimulationSpace),
    PAIR(CustomSimulationSpace), PAIR(SimulationSpeed), PAIR(UseUnscaledTime), PAIR(ScalingMode), PAIR(PlayOnAwake),
    PAIR(MaxParticles), PAIR(UseRigidbodyForVelocity), PAIR(StopAction), nullptr,
};
#undef PAIR
#undef CURVE_PAIRS
// Catches an entry missing from one list, as names and addresses are pointers of equal size. It
// cannot catch two entries in a different order, which would bind names to the wrong functions.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// A const object at namespace scope is private to its file in C++; extern makes this record
// linkable from others.
extern const ParticleBindingGroup kParticleBindingsMainModule = {"ParticleSystem/MainModule", kNames, kFunctions};

// The kinds of module-struct internal calls that recur across the modules, each written once over
// the setter steps of ParticleBindingSupport.h: a struct's calls are a list of
// ROW(kind, Class, Member, field, low, high) rows, expanded into the functions
// (KAVRI_MODULE_CALL_FUNCTIONS) and, in the same order, into the name and function tables
// (KAVRI_MODULE_CALL_NAMES, KAVRI_MODULE_CALL_ENTRIES). `field` is the native field below
// ParticleSystemModules; a pair is registered setter first.
//   BOOL        SetM / GetM: quiet getter; setter owner check, wait, store value != 0, invalidate
//   INT, FLOAT  SetM / GetM: as BOOL, the value held into [low, high]
//   CURVE       SetM / GetM: the owner check both ways; the setter converts between two waits,
//               then holds "scalar" and "minScalar" into [low, high] around the rebuild
//   MULTIPLIER  SetM / GetM: "scalar", quietly read; the setter writes and rebuilds it, waits
//               again, then clamps as CURVE does
//   GRADIENT    SetM / GetM: the owner check both ways; the setter waits once
//   VECTOR3     INTERNAL_CALL_SetM / INTERNAL_CALL_GetM: the record copied, then each component
//               held into [low, high]; zeros without a system
//   RANGE       as VECTOR3 with two components held at or above 0
//   OBJECT      SetM / GetM: the stored instance id as its wrapper (null without a system); with
//               `low` true a changed id drops the shape module's cached mesh
//   CUSTOM      one call, the hand-written function Class_Member
#pragma once

#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>

// The index error of the sub-emitter and sprite lists, with the index and the count minus one.
inline constexpr char kModuleListIndexMessage[] = "index (%d) is out of bounds (0-%d)";

namespace ModuleStructCalls
{
// The managed wrapper of a stored instance id (loaded when not in memory): null for 0 or an object
// that cannot be found.
inline MonoObject* WrapperOfInstanceID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

template<int Count, class Field>
void GetComponents(MonoObject* const* slot, float* out, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrNull(slot);
    const float* stored = system != nullptr ? &field(*system).x : nullptr;
    for (int i = 0; i < Count; ++i)
        out[i] = stored != nullptr ? stored[i] : 0.0f;
}

template<int Count, class Field>
void SetComponents(MonoObject* const* slot, const float* value, Field field, float low, float high)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    WaitBeforeModuleWrite(*system);
    float* stored = &field(*system).x;
    for (int i = 0; i < Count; ++i)
        stored[i] = value[i];
    for (int i = 0; i < Count; ++i)
        stored[i] = ClampSetting(stored[i], low, high);
    InvalidateAfterModuleWrite(*system);
}

template<class Field>
MonoObject* GetReference(MonoObject* const* slot, Field field)
{
    ParticleSystem* system = GetModuleOwnerOrNull(slot);
    return system != nullptr ? WrapperOfInstanceID(field(*system).GetInstanceID()) : nullptr;
}

// The id is taken before the wait; only a change drops the cached mesh, the id is stored anyway.
template<class Field>
void SetReference(MonoObject* const* slot, MonoObject* value, Field field, bool dropsShapeMesh)
{
    ParticleSystem* system = GetModuleOwnerOrRaise(slot);
    const int32_t instanceID = GetInstanceIDOfManagedObject(value);
    WaitBeforeModuleWrite(*system);
    auto& stored = field(*system);
    if (dropsShapeMesh && stored.GetInstanceID() != instanceID)
        system->GetModules().shape.ForgetMesh();
    stored.SetInstanceID(instanceID);
    InvalidateAfterModuleWrite(*system);
}
} // namespace ModuleStructCalls

#define KAVRI_MODULE_FIELD(field) [](ParticleSystem& s) -> auto& { return s.GetModules().field; }
#define KAVRI_MODULE_CALL_NAME(Class, name) "KavriEngine.ParticleSystem/" #Class "::" name

// ---- Functions of each kind.
#define KAVRI_MODULE_CALL_FUNCTIONS(kind, Class, Member, field, low, high) KAVRI_MODULE_CALL_DEFINE_##kind(Class, Member, field, low, high)
#define KAVRI_MODULE_CALL_NAMES(kind, Class, Member, field, low, high) KAVRI_MODULE_CALL_NAMES_##kind(Class, Member)
#define KAVRI_MODULE_CALL_ENTRIES(kind, Class, Member, field, low, high) KAVRI_MODULE_CALL_ENTRIES_##kind(Class, Member)

#define KAVRI_MODULE_CALL_DEFINE_BOOL(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, uint8_t value) \
    { \
        SetModuleValue(&system, KAVRI_MODULE_FIELD(field), value != 0); \
    } \
    KAVRI_PARTICLE_BINDING bool Class##_Get##Member(MonoObject* system) { return GetModuleValueQuietly<bool>(&system, KAVRI_MODULE_FIELD(field)); }

#define KAVRI_MODULE_CALL_DEFINE_VALUE(Type, Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, Type value) \
    { \
        SetModuleValue(&system, KAVRI_MODULE_FIELD(field), ClampSetting(value, Type(low), Type(high))); \
    } \
    KAVRI_PARTICLE_BINDING Type Class##_Get##Member(MonoObject* system) { return GetModuleValueQuietly<Type>(&system, KAVRI_MODULE_FIELD(field)); }
#define KAVRI_MODULE_CALL_DEFINE_INT(Class, Member, field, low, high) KAVRI_MODULE_CALL_DEFINE_VALUE(int32_t, Class, Member, field, low, high)
#define KAVRI_MODULE_CALL_DEFINE_FLOAT(Class, Member, field, low, high) KAVRI_MODULE_CALL_DEFINE_VALUE(float, Class, Member, field, low, high)

#define KAVRI_MODULE_CALL_DEFINE_CURVE(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, const ManagedMinMaxCurve* value) \
    { \
        SetModuleCurve(&system, value, KAVRI_MODULE_FIELD(field), CurveLimits{low, high}, kSetterStandard, 2); \
    } \
    KAVRI_PARTICLE_BINDING void Class##_Get##Member(MonoObject* system, ManagedMinMaxCurve* out) \
    { \
        GetModuleCurve(&system, out, KAVRI_MODULE_FIELD(field)); \
    }

#define KAVRI_MODULE_CALL_DEFINE_MULTIPLIER(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, float value) \
    { \
        SetModuleCurveMultiplier(&system, value, KAVRI_MODULE_FIELD(field), CurveLimits{low, high}, kSetterStandard, 2); \
    } \
    KAVRI_PARTICLE_BINDING float Class##_Get##Member(MonoObject* system) { return GetModuleCurveMultiplier(&system, KAVRI_MODULE_FIELD(field)); }

#define KAVRI_MODULE_CALL_DEFINE_GRADIENT(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, const ManagedMinMaxGradient* value) \
    { \
        SetModuleGradient(&system, value, KAVRI_MODULE_FIELD(field)); \
    } \
    KAVRI_PARTICLE_BINDING void Class##_Get##Member(MonoObject* system, ManagedMinMaxGradient* out) \
    { \
        GetModuleGradient(&system, out, KAVRI_MODULE_FIELD(field)); \
    }

#define KAVRI_MODULE_CALL_DEFINE_VECTOR3(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_INTERNAL_CALL_Set##Member(MonoObject* system, const float* value) \
    { \
        ModuleStructCalls::SetComponents<3>(&system, value, KAVRI_MODULE_FIELD(field), low, high); \
    } \
    KAVRI_PARTICLE_BINDING void Class##_INTERNAL_CALL_Get##Member(MonoObject* system, float* out) \
    { \
        ModuleStructCalls::GetComponents<3>(&system, out, KAVRI_MODULE_FIELD(field)); \
    }
#define KAVRI_MODULE_CALL_DEFINE_RANGE(Class, Member, field, low, high) \
    KAVRI_PARTICLE_BINDING void Class##_INTERNAL_CALL_Set##Member(MonoObject* system, const float* value) \
    { \
        ModuleStructCalls::SetComponents<2>(&system, value, KAVRI_MODULE_FIELD(field), 0.0f, kCurveUnlimited.hi); \
    } \
    KAVRI_PARTICLE_BINDING void Class##_INTERNAL_CALL_Get##Member(MonoObject* system, float* out) \
    { \
        ModuleStructCalls::GetComponents<2>(&system, out, KAVRI_MODULE_FIELD(field)); \
    }

#define KAVRI_MODULE_CALL_DEFINE_OBJECT(Class, Member, field, dropsShapeMesh, high) \
    KAVRI_PARTICLE_BINDING void Class##_Set##Member(MonoObject* system, MonoObject* value) \
    { \
        ModuleStructCalls::SetReference(&system, value, KAVRI_MODULE_FIELD(field), dropsShapeMesh); \
    } \
    KAVRI_PARTICLE_BINDING MonoObject* Class##_Get##Member(MonoObject* system) \
    { \
        return ModuleStructCalls::GetReference(&system, KAVRI_MODULE_FIELD(field)); \
    }

#define KAVRI_MODULE_CALL_DEFINE_CUSTOM(Class, Member, field, low, high)

// ---- Names and functions of each kind, in the calls' order.
#define KAVRI_MODULE_CALL_NAMES_PAIR(Class, Member) KAVRI_MODULE_CALL_NAME(Class, "Set" #Member), KAVRI_MODULE_CALL_NAME(Class, "Get" #Member),
#define KAVRI_MODULE_CALL_NAMES_BOOL KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_INT KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_FLOAT KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_CURVE KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_MULTIPLIER KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_GRADIENT KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_OBJECT KAVRI_MODULE_CALL_NAMES_PAIR
#define KAVRI_MODULE_CALL_NAMES_VECTOR3(Class, Member) \
    KAVRI_MODULE_CALL_NAME(Class, "INTERNAL_CALL_Set" #Member), KAVRI_MODULE_CALL_NAME(Class, "INTERNAL_CALL_Get" #Member),
#define KAVRI_MODULE_CALL_NAMES_RANGE KAVRI_MODULE_CALL_NAMES_VECTOR3
#define KAVRI_MODULE_CALL_NAMES_CUSTOM(Class, Member) KAVRI_MODULE_CALL_NAME(Class, #Member),

#define KAVRI_MODULE_CALL_ENTRIES_PAIR(Class, Member) \
    reinterpret_cast<const void*>(&Class##_Set##Member), reinterpret_cast<const void*>(&Class##_Get##Member),
#define KAVRI_MODULE_CALL_ENTRIES_BOOL KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_INT KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_FLOAT KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_CURVE KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_MULTIPLIER KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_GRADIENT KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_OBJECT KAVRI_MODULE_CALL_ENTRIES_PAIR
#define KAVRI_MODULE_CALL_ENTRIES_VECTOR3(Class, Member) \
    reinterpret_cast<const void*>(&Class##_INTERNAL_CALL_Set##Member), reinterpret_cast<const void*>(&Class##_INTERNAL_CALL_Get##Member),
#define KAVRI_MODULE_CALL_ENTRIES_RANGE KAVRI_MODULE_CALL_ENTRIES_VECTOR3
#define KAVRI_MODULE_CALL_ENTRIES_CUSTOM(Class, Member) reinterpret_cast<const void*>(&Class##_##Member),

// The group record of one struct's list: its names and functions closed by null.
#define KAVRI_MODULE_CALL_GROUP(Class, LIST) \
    namespace \
    { \
    const char* const k##Class##Names[] = {LIST(KAVRI_MODULE_CALL_NAMES) nullptr}; \
    const void* const k##Class##Functions[] = {LIST(KAVRI_MODULE_CALL_ENTRIES) nullptr}; \
    static_assert(sizeof(k##Class##Names) == sizeof(k##Class##Functions), "one function per name"); \
    } \
    extern const ParticleBindingGroup kParticleBindings##Class = {"ParticleSystem/" #Class, k##Class##Names, k##Class##Functions};

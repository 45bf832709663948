// The managed Animator's internal calls. Every call converts its arguments before it checks
// `this` (a null or destroyed Animator raises NullReferenceException with an empty message);
// parameter failures never raise: the failure texts are built for nobody and a failed read gives
// 0, 0.0 or false.
#include "Modules/Animation/scripting/AnimatorBindings.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/scripting/AnimationModuleRegistration.h"
#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

namespace
{
// The Animator's parameter status of a curve-driven parameter.
constexpr int32_t kParameterControlledByCurve = 16;

Animator* Self(MonoObject* self)
{
    return NativeOrRaise<Animator>(self);
}

int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    return HashManagedStringCRC32(name);
}

bool Animator_get_isInitialized(MonoObject* self)
{
    return Self(self)->IsInitialized();
}

float Animator_get_speed(MonoObject* self)
{
    return Self(self)->GetSpeed();
}

void Animator_set_speed(MonoObject* self, float speed)
{
    Self(self)->SetSpeed(speed);
}

void Animator_SetFloatString(MonoObject* self, ScriptingStringPtr name, float value)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->SetFloat(id, value);
}

void Animator_SetFloatID(MonoObject* self, int32_t id, float value)
{
    Self(self)->SetFloat(id, value);
}

float Animator_GetFloatString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    float value = 0.0f;
    Self(self)->GetFloat(id, value);
    return value;
}

float Animator_GetFloatID(MonoObject* self, int32_t id)
{
    float value = 0.0f;
    Self(self)->GetFloat(id, value);
    return value;
}

void Animator_SetBoolString(MonoObject* self, ScriptingStringPtr name, bool value)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->SetBool(id, value);
}

void Animator_SetBoolID(MonoObject* self, int32_t id, bool value)
{
    Self(self)->SetBool(id, value);
}

bool Animator_GetBoolString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    bool value = false;
    Self(self)->GetBool(id, value);
    return value;
}

bool Animator_GetBoolID(MonoObject* self, int32_t id)
{
    bool value = false;
    Self(self)->GetBool(id, value);
    return value;
}

void Animator_SetIntegerString(MonoObject* self, ScriptingStringPtr name, int32_t value)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->SetInteger(id, value);
}

void Animator_SetIntegerID(MonoObject* self, int32_t id, int32_t value)
{
    Self(self)->SetInteger(id, value);
}

int32_t Animator_GetIntegerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    int32_t value = 0;
    Self(self)->GetInteger(id, value);
    return value;
}

int32_t Animator_GetIntegerID(MonoObject* self, int32_t id)
{
    int32_t value = 0;
    Self(self)->GetInteger(id, value);
    return value;
}

void Animator_SetTriggerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->SetTrigger(id);
}

void Animator_SetTriggerID(MonoObject* self, int32_t id)
{
    Self(self)->SetTrigger(id);
}

void Animator_ResetTriggerString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->ResetTrigger(id);
}

void Animator_ResetTriggerID(MonoObject* self, int32_t id)
{
    Self(self)->ResetTrigger(id);
}

// Status 16 is true; 1 (done) and every failure are false.
bool ControlledByCurve(int32_t status)
{
    return status == kParameterControlledByCurve;
}

bool Animator_IsParameterControlledByCurveString(MonoObject* self, ScriptingStringPtr name)
{
    const int32_t id = HashManagedStringCRC32(name);
    return ControlledByCurve(Self(self)->IsParameterControlledByCurve(id));
}

bool Animator_IsParameterControlledByCurveID(MonoObject* self, int32_t id)
{
    return ControlledByCurve(Self(self)->IsParameterControlledByCurve(id));
}

void Animator_SetFloatStringDamp(MonoObject* self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    const int32_t id = HashManagedStringCRC32(name);
    Self(self)->SetFloatDamp(id, value, dampTime, deltaTime);
}

void Animator_SetFloatIDDamp(MonoObject* self, int32_t id, float value, float dampTime, float deltaTime)
{
    Self(self)->SetFloatDamp(id, value, dampTime, deltaTime);
}

void Animator_Update(MonoObject* self, float deltaTime)
{
    Self(self)->Update(deltaTime);
}

template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}
}

const char* const kAnimatorBindingNames[] = {
    "KavriEngine.Animator::get_isInitialized",
    "KavriEngine.Animator::get_speed",
    "KavriEngine.Animator::set_speed",
    "KavriEngine.Animator::StringToHash",
    "KavriEngine.Animator::SetFloatString",
    "KavriEngine.Animator::SetFloatID",
    "KavriEngine.Animator::GetFloatString",
    "KavriEngine.Animator::GetFloatID",
    "KavriEngine.Animator::SetBoolString",
    "KavriEngine.Animator::SetBoolID",
    "KavriEngine.Animator::GetBoolString",
    "KavriEngine.Animator::GetBoolID",
    "KavriEngine.Animator::SetIntegerString",
    "KavriEngine.Animator::SetIntegerID",
    "KavriEngine.Animator::GetIntegerString",
    "KavriEngine.Animator::GetIntegerID",
    "KavriEngine.Animator::SetTriggerString",
    "KavriEngine.Animator::SetTriggerID",
    "KavriEngine.Animator::ResetTriggerString",
    "KavriEngine.Animator::ResetTriggerID",
    "KavriEngine.Animator::IsParameterControlledByCurveString",
    "KavriEngine.Animator::IsParameterControlledByCurveID",
    "KavriEngine.Animator::SetFloatStringDamp",
    "KavriEngine.Animator::SetFloatIDDamp",
    "KavriEngine.Animator::Update",
    nullptr,
};

const void* const kAnimatorBindingFunctions[] = {
    Call(Animator_get_isInitialized),
    Call(Animator_get_speed),
    Call(Animator_set_speed),
    Call(Animator_StringToHash),
    Call(Animator_SetFloatString),
    Call(Animator_SetFloatID),
    Call(Animator_GetFloatString),
    Call(Animator_GetFloatID),
    Call(Animator_SetBoolString),
    Call(Animator_SetBoolID),
    Call(Animator_GetBoolString),
    Call(Animator_GetBoolID),
    Call(Animator_SetIntegerString),
    Call(Animator_SetIntegerID),
    Call(Animator_GetIntegerString),
    Call(Animator_GetIntegerID),
    Call(Animator_SetTriggerString),
    Call(Animator_SetTriggerID),
    Call(Animator_ResetTriggerString),
    Call(Animator_ResetTriggerID),
    Call(Animator_IsParameterControlledByCurveString),
    Call(Animator_IsParameterControlledByCurveID),
    Call(Animator_SetFloatStringDamp),
    Call(Animator_SetFloatIDDamp),
    Call(Animator_Update),
};
static_assert(sizeof(kAnimatorBindingFunctions) / sizeof(void*) + 1 == sizeof(kAnimatorBindingNames) / sizeof(char*), "one function per name");

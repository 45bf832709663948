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

bool Animator_get_applyRootMotion(MonoObject* self)
{
    return Self(self)->GetApplyRootMotion();
}

void Animator_set_applyRootMotion(MonoObject* self, bool apply)
{
    Self(self)->SetApplyRootMotion(apply);
}

bool Animator_get_linearVelocityBlending(MonoObject* self)
{
    return Self(self)->GetLinearVelocityBlending();
}

void Animator_set_linearVelocityBlending(MonoObject* self, bool blend)
{
    Self(self)->SetLinearVelocityBlending(blend);
}

int32_t Animator_get_updateMode(MonoObject* self)
{
    return Self(self)->GetUpdateMode();
}

void Animator_set_updateMode(MonoObject* self, int32_t mode)
{
    Self(self)->SetUpdateMode(mode);
}

bool Animator_get_hasTransformHierarchy(MonoObject* self)
{
    return Self(self)->GetHasTransformHierarchy();
}

bool Animator_get_allowConstantClipSamplingOptimization(MonoObject* self)
{
    return Self(self)->GetAllowConstantClipSamplingOptimization();
}

void Animator_set_allowConstantClipSamplingOptimization(MonoObject* self, bool allow)
{
    Self(self)->SetAllowConstantClipSamplingOptimization(allow);
}

float Animator_get_speed(MonoObject* self)
{
    return Self(self)->GetSpeed();
}

void Animator_set_speed(MonoObject* self, float speed)
{
    Self(self)->SetSpeed(speed);
}

void Animator_CrossFadeInFixedTime(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float timeOffset, float transitionTime)
{
    Self(self)->CrossFadeInFixedTime(stateHash, duration, layer, timeOffset, transitionTime);
}

void Animator_CrossFade(MonoObject* self, int32_t stateHash, float duration, int32_t layer, float timeOffset, float transitionTime)
{
    Self(self)->CrossFade(stateHash, duration, layer, timeOffset, transitionTime);
}

// Play is a cross-fade of no duration.
void Animator_PlayInFixedTime(MonoObject* self, int32_t stateHash, int32_t layer, float time)
{
    Self(self)->CrossFadeInFixedTime(stateHash, 0.0f, layer, time, 0.0f);
}

void Animator_Play(MonoObject* self, int32_t stateHash, int32_t layer, float time)
{
    Self(self)->CrossFade(stateHash, 0.0f, layer, time, 0.0f);
}

int32_t Animator_get_cullingMode(MonoObject* self)
{
    return Self(self)->GetCullingMode();
}

void Animator_set_cullingMode(MonoObject* self, int32_t mode)
{
    Self(self)->SetCullingMode(mode);
}

bool Animator_HasState(MonoObject* self, int32_t layer, int32_t stateHash)
{
    return Self(self)->HasState(layer, stateHash);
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

void Animator_Rebind(MonoObject* self)
{
    Self(self)->Rebind();
}

bool Animator_get_logWarnings(MonoObject* self)
{
    return Self(self)->GetLogWarnings();
}

void Animator_set_logWarnings(MonoObject* self, bool log)
{
    Self(self)->SetLogWarnings(log);
}

bool Animator_get_fireEvents(MonoObject* self)
{
    return Self(self)->GetFireEvents();
}

void Animator_set_fireEvents(MonoObject* self, bool fire)
{
    Self(self)->SetFireEvents(fire);
}

template<class F>
const void* Call(F* function)
{
    return reinterpret_cast<const void*>(function);
}
}

const char* const kAnimatorBindingNames[] = {
    "KavriEngine.Animator::get_isInitialized",
    "KavriEngine.Animator::get_applyRootMotion",
    "KavriEngine.Animator::set_applyRootMotion",
    "KavriEngine.Animator::get_linearVelocityBlending",
    "KavriEngine.Animator::set_linearVelocityBlending",
    "KavriEngine.Animator::get_updateMode",
    "KavriEngine.Animator::set_updateMode",
    "KavriEngine.Animator::get_hasTransformHierarchy",
    "KavriEngine.Animator::get_allowConstantClipSamplingOptimization",
    "KavriEngine.Animator::set_allowConstantClipSamplingOptimization",
    "KavriEngine.Animator::get_speed",
    "KavriEngine.Animator::set_speed",
    "KavriEngine.Animator::CrossFadeInFixedTime",
    "KavriEngine.Animator::CrossFade",
    "KavriEngine.Animator::PlayInFixedTime",
    "KavriEngine.Animator::Play",
    "KavriEngine.Animator::get_cullingMode",
    "KavriEngine.Animator::set_cullingMode",
    "KavriEngine.Animator::HasState",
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
    "KavriEngine.Animator::Rebind",
    "KavriEngine.Animator::get_logWarnings",
    "KavriEngine.Animator::set_logWarnings",
    "KavriEngine.Animator::get_fireEvents",
    "KavriEngine.Animator::set_fireEvents",
    nullptr,
};

const void* const kAnimatorBindingFunctions[] = {
    Call(Animator_get_isInitialized),
    Call(Animator_get_applyRootMotion),
    Call(Animator_set_applyRootMotion),
    Call(Animator_get_linearVelocityBlending),
    Call(Animator_set_linearVelocityBlending),
    Call(Animator_get_updateMode),
    Call(Animator_set_updateMode),
    Call(Animator_get_hasTransformHierarchy),
    Call(Animator_get_allowConstantClipSamplingOptimization),
    Call(Animator_set_allowConstantClipSamplingOptimization),
    Call(Animator_get_speed),
    Call(Animator_set_speed),
    Call(Animator_CrossFadeInFixedTime),
    Call(Animator_CrossFade),
    Call(Animator_PlayInFixedTime),
    Call(Animator_Play),
    Call(Animator_get_cullingMode),
    Call(Animator_set_cullingMode),
    Call(Animator_HasState),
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
    Call(Animator_Rebind),
    Call(Animator_get_logWarnings),
    Call(Animator_set_logWarnings),
    Call(Animator_get_fireEvents),
    Call(Animator_set_fireEvents),
};
static_assert(sizeof(kAnimatorBindingFunctions) / sizeof(void*) + 1 == sizeof(kAnimatorBindingNames) / sizeof(char*), "one function per name");

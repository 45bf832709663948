// KavriEngine.Joint and SpringJoint: self first, then the joint's own getters and setters (the
// connected body crosses as an instance id, resolved on demand).
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"

namespace
{
Joint& AnyJoint(MonoObject* self) { return *NativeOrRaise<Joint>(self); }
SpringJoint& Spring(MonoObject* self) { return *NativeOrRaise<SpringJoint>(self); }
HingeJoint& Hinge(MonoObject* self) { return *NativeOrRaise<HingeJoint>(self); }
CharacterJoint& Ragdoll(MonoObject* self) { return *NativeOrRaise<CharacterJoint>(self); }
static_assert(sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8, "soft limit records are 3 and 2 words");
// The records cross to scripts word for word.
static_assert(sizeof(JointSpring) == 12 && sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20, "joint records are 3, 3 and 5 words");
}

MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    Object* body = ResolveInstanceIDForScripts(AnyJoint(self).GetConnectedBody());
    return body != nullptr && body->Is<Rigidbody>() ? GetOrCreateScriptingWrapper(body) : nullptr;
}
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    Joint& joint = AnyJoint(self);
    joint.SetConnectedBody(InstanceIDOfManaged(body, *Rigidbody::GetTypeRecord()));
}
void Joint_INTERNAL_get_axis(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetAxis(); }
void Joint_INTERNAL_set_axis(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetAxis(*value); }
void Joint_INTERNAL_get_anchor(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetAnchor(); }
void Joint_INTERNAL_set_anchor(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetAnchor(*value); }
void Joint_INTERNAL_get_connectedAnchor(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetConnectedAnchor(); }
void Joint_INTERNAL_set_connectedAnchor(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetConnectedAnchor(*value); }
bool Joint_get_autoConfigureConnectedAnchor(MonoObject* self) { return AnyJoint(self).GetAutoConfigureConnectedAnchor(); }
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, int32_t value) { AnyJoint(self).SetAutoConfigureConnectedAnchor(value != 0); }
float Joint_get_breakForce(MonoObject* self) { return AnyJoint(self).GetBreakForce(); }
void Joint_set_breakForce(MonoObject* self, float value) { AnyJoint(self).SetBreakForce(value); }
float Joint_get_breakTorque(MonoObject* self) { return AnyJoint(self).GetBreakTorque(); }
void Joint_set_breakTorque(MonoObject* self, float value) { AnyJoint(self).SetBreakTorque(value); }
bool Joint_get_enableCollision(MonoObject* self) { return AnyJoint(self).GetEnableCollision(); }
void Joint_set_enableCollision(MonoObject* self, int32_t value) { AnyJoint(self).SetEnableCollision(value != 0); }
bool Joint_get_enablePreprocessing(MonoObject* self) { return AnyJoint(self).GetEnablePreprocessing(); }
void Joint_set_enablePreprocessing(MonoObject* self, int32_t value) { AnyJoint(self).SetEnablePreprocessing(value != 0); }
float Joint_get_massScale(MonoObject* self) { return AnyJoint(self).GetMassScale(); }
void Joint_set_massScale(MonoObject* self, float value) { AnyJoint(self).SetMassScale(value); }
float Joint_get_connectedMassScale(MonoObject* self) { return AnyJoint(self).GetConnectedMassScale(); }
void Joint_set_connectedMassScale(MonoObject* self, float value) { AnyJoint(self).SetConnectedMassScale(value); }
void Joint_INTERNAL_get_currentForce(MonoObject* self, Vector3f* value)
{
    Vector3f angular;
    AnyJoint(self).GetCurrentForces(*value, angular);
}
void Joint_INTERNAL_get_currentTorque(MonoObject* self, Vector3f* value)
{
    Vector3f linear;
    AnyJoint(self).GetCurrentForces(linear, *value);
}

float SpringJoint_get_spring(MonoObject* self) { return Spring(self).GetSpring(); }
void SpringJoint_set_spring(MonoObject* self, float value) { Spring(self).SetSpring(value); }
float SpringJoint_get_damper(MonoObject* self) { return Spring(self).GetDamper(); }
void SpringJoint_set_damper(MonoObject* self, float value) { Spring(self).SetDamper(value); }
float SpringJoint_get_minDistance(MonoObject* self) { return Spring(self).GetMinDistance(); }
void SpringJoint_set_minDistance(MonoObject* self, float value) { Spring(self).SetMinDistance(value); }
float SpringJoint_get_maxDistance(MonoObject* self) { return Spring(self).GetMaxDistance(); }
void SpringJoint_set_maxDistance(MonoObject* self, float value) { Spring(self).SetMaxDistance(value); }
float SpringJoint_get_tolerance(MonoObject* self) { return Spring(self).GetTolerance(); }
void SpringJoint_set_tolerance(MonoObject* self, float value) { Spring(self).SetTolerance(value); }

void HingeJoint_INTERNAL_get_motor(MonoObject* self, JointMotor* value) { *value = Hinge(self).GetMotor(); }
void HingeJoint_INTERNAL_set_motor(MonoObject* self, const JointMotor* value) { Hinge(self).SetMotor(*value); }
void HingeJoint_INTERNAL_get_limits(MonoObject* self, JointLimits* value) { *value = Hinge(self).GetLimits(); }
void HingeJoint_INTERNAL_set_limits(MonoObject* self, const JointLimits* value) { Hinge(self).SetLimits(*value); }
void HingeJoint_INTERNAL_get_spring(MonoObject* self, JointSpring* value) { *value = Hinge(self).GetSpring(); }
void HingeJoint_INTERNAL_set_spring(MonoObject* self, const JointSpring* value) { Hinge(self).SetSpring(*value); }
bool HingeJoint_get_useMotor(MonoObject* self) { return Hinge(self).GetUseMotor(); }
void HingeJoint_set_useMotor(MonoObject* self, int32_t value) { Hinge(self).SetUseMotor(value != 0); }
bool HingeJoint_get_useLimits(MonoObject* self) { return Hinge(self).GetUseLimits(); }
void HingeJoint_set_useLimits(MonoObject* self, int32_t value) { Hinge(self).SetUseLimits(value != 0); }
bool HingeJoint_get_useSpring(MonoObject* self) { return Hinge(self).GetUseSpring(); }
void HingeJoint_set_useSpring(MonoObject* self, int32_t value) { Hinge(self).SetUseSpring(value != 0); }
float HingeJoint_get_velocity(MonoObject* self) { return Hinge(self).GetVelocity(); }
float HingeJoint_get_angle(MonoObject* self) { return Hinge(self).GetAngle(); }

void CharacterJoint_INTERNAL_get_swingAxis(MonoObject* self, Vector3f* value) { *value = Ragdoll(self).GetSwingAxis(); }
void CharacterJoint_INTERNAL_set_swingAxis(MonoObject* self, const Vector3f* value) { Ragdoll(self).SetSwingAxis(*value); }
void CharacterJoint_INTERNAL_get_twistLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Ragdoll(self).GetTwistLimitSpring(); }
void CharacterJoint_INTERNAL_set_twistLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Ragdoll(self).SetTwistLimitSpring(*value); }
void CharacterJoint_INTERNAL_get_swingLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Ragdoll(self).GetSwingLimitSpring(); }
void CharacterJoint_INTERNAL_set_swingLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Ragdoll(self).SetSwingLimitSpring(*value); }
void CharacterJoint_INTERNAL_get_lowTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetLowTwistLimit(); }
void CharacterJoint_INTERNAL_set_lowTwistLimit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetLowTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_highTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetHighTwistLimit(); }
void CharacterJoint_INTERNAL_set_highTwistLimit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetHighTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_swing1Limit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetSwing1Limit(); }
void CharacterJoint_INTERNAL_set_swing1Limit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetSwing1Limit(*value); }
void CharacterJoint_INTERNAL_get_swing2Limit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetSwing2Limit(); }
void CharacterJoint_INTERNAL_set_swing2Limit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetSwing2Limit(*value); }
bool CharacterJoint_get_enableProjection(MonoObject* self) { return Ragdoll(self).GetEnableProjection(); }
void CharacterJoint_set_enableProjection(MonoObject* self, int32_t value) { Ragdoll(self).SetEnableProjection(value != 0); }
float CharacterJoint_get_projectionDistance(MonoObject* self) { return Ragdoll(self).GetProjectionDistance(); }
void CharacterJoint_set_projectionDistance(MonoObject* self, float value) { Ragdoll(self).SetProjectionDistance(value); }
float CharacterJoint_get_projectionAngle(MonoObject* self) { return Ragdoll(self).GetProjectionAngle(); }
void CharacterJoint_set_projectionAngle(MonoObject* self, float value) { Ragdoll(self).SetProjectionAngle(value); }

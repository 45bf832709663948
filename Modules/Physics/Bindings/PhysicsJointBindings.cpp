// KavriEngine.Joint and the joint kinds: self first, then the joint's own getters and setters (the
// connected body crosses as an instance id, resolved on demand).
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"

namespace
{
// Script-side access to joints: each function receives the managed wrapper as self, turns it into
// a native reference through one of the small helpers, and forwards to the native joint. The
// helpers dereference what NativeOrRaise returns at once, so they count on it leaving by a raise
// rather than handing back null. Scalars cross by value, records and vectors through a pointer
// supplied by the caller, and script booleans arrive as int32_t. No state is kept here between
// calls; it lives in the native joint.
Joint& AnyJoint(MonoObject* self) { return *NativeOrRaise<Joint>(self); }
SpringJoint& Spring(MonoObject* self) { return *NativeOrRaise<SpringJoint>(self); }
HingeJoint& Hinge(MonoObject* self) { return *NativeOrRaise<HingeJoint>(self); }
// Despite its name this yields the CharacterJoint behind self, and the CharacterJoint bindings
// below all go through it.
CharacterJoint& Ragdoll(MonoObject* self) { return *NativeOrRaise<CharacterJoint>(self); }
// With four-byte words, 3 words make 12 bytes and 2 words make 8. The getters assign a whole
// record through the caller's pointer, so a native record that grew would write past the script's
// storage. The asserts turn such a change into a build error.
static_assert(sizeof(SoftJointLimit) == 12 && sizeof(SoftJointLimitSpring) == 8, "soft limit records are 3 and 2 words");
// The records cross to scripts word for word.
static_assert(sizeof(JointSpring) == 12 && sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20, "joint records are 3, 3 and 5 words");
}

// The joint holds the connected body as an id, so each read resolves it again through
// ResolveInstanceIDForScripts, which may load the object when it is not in memory. Scripts get
// null for id 0, for an id that resolves to nothing, and for one that resolves to something other
// than a Rigidbody.
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    Object* body = ResolveInstanceIDForScripts(AnyJoint(self).GetConnectedBody());
    // The null test has to come before Is, which is called through the pointer. The type test is
    // needed because an id can belong to any kind of Object, while the script property promises a
    // Rigidbody.
    return body != nullptr && body->Is<Rigidbody>() ? GetOrCreateScriptingWrapper(body) : nullptr;
}
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // Self is resolved before the body is looked at, so a bad joint raises first and nothing is
    // stored.
    Joint& joint = AnyJoint(self);
    // The Rigidbody type record tells the conversion which type is expected. The joint is handed
    // an id, not a pointer, which is what lets the getter resolve it later on demand.
    joint.SetConnectedBody(InstanceIDOfManaged(body, *Rigidbody::GetTypeRecord()));
}
// The vector is returned through value, which must point to writable storage. The native read
// finishes before the assignment, so if AnyJoint raises, the caller's vector keeps its old
// contents.
void Joint_INTERNAL_get_axis(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetAxis(); }
// The vector is passed on exactly as received; it is not normalised at this level.
void Joint_INTERNAL_set_axis(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetAxis(*value); }
void Joint_INTERNAL_get_anchor(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetAnchor(); }
void Joint_INTERNAL_set_anchor(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetAnchor(*value); }
void Joint_INTERNAL_get_connectedAnchor(MonoObject* self, Vector3f* value) { *value = AnyJoint(self).GetConnectedAnchor(); }
// Setting the connected anchor does not clear autoConfigureConnectedAnchor in this layer; the two
// are forwarded as independent properties.
void Joint_INTERNAL_set_connectedAnchor(MonoObject* self, const Vector3f* value) { AnyJoint(self).SetConnectedAnchor(*value); }
bool Joint_get_autoConfigureConnectedAnchor(MonoObject* self) { return AnyJoint(self).GetAutoConfigureConnectedAnchor(); }
// Script booleans come in as a full 32-bit integer and are reduced with a test against zero, so 1,
// 2 and -1 all mean true. Even 256 counts as true, although its low byte is 0. The other boolean
// setters follow the same pattern.
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, int32_t value) { AnyJoint(self).SetAutoConfigureConnectedAnchor(value != 0); }
float Joint_get_breakForce(MonoObject* self) { return AnyJoint(self).GetBreakForce(); }
// No range check is made here: zero, negative and infinite values reach the native setter
// unchanged, so any limit on them has to be enforced there.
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
// GetCurrentForces delivers force and torque together, the linear part first. This getter lets it
// write the force straight into the caller's vector and drops the torque.
void Joint_INTERNAL_get_currentForce(MonoObject* self, Vector3f* value)
{
    // Exists just to receive the half that is not wanted, since the native call fills both
    // outputs.
    Vector3f angular;
    AnyJoint(self).GetCurrentForces(*value, angular);
}
// Mirror image of the force getter: the torque goes to the caller and the force is dropped. Both
// arguments are Vector3f, so swapping them would still compile and would silently return the wrong
// quantity. A script that reads both properties makes the native call twice.
void Joint_INTERNAL_get_currentTorque(MonoObject* self, Vector3f* value)
{
    Vector3f linear;
    AnyJoint(self).GetCurrentForces(linear, *value);
}

float SpringJoint_get_spring(MonoObject* self) { return Spring(self).GetSpring(); }
// Like the other spring setters, this passes the float on as it is and leaves any clamping to
// SpringJoint.
void SpringJoint_set_spring(MonoObject* self, float value) { Spring(self).SetSpring(value); }
float SpringJoint_get_damper(MonoObject* self) { return Spring(self).GetDamper(); }
void SpringJoint_set_damper(MonoObject* self, float value) { Spring(self).SetDamper(value); }
float SpringJoint_get_minDistance(MonoObject* self) { return Spring(self).GetMinDistance(); }
// The minimum and maximum distance are forwarded separately and are not compared here, so a script
// may pass through a state such as minimum 5 with maximum 2 while it is changing both.
void SpringJoint_set_minDistance(MonoObject* self, float value) { Spring(self).SetMinDistance(value); }
float SpringJoint_get_maxDistance(MonoObject* self) { return Spring(self).GetMaxDistance(); }
void SpringJoint_set_maxDistance(MonoObject* self, float value) { Spring(self).SetMaxDistance(value); }
float SpringJoint_get_tolerance(MonoObject* self) { return Spring(self).GetTolerance(); }
void SpringJoint_set_tolerance(MonoObject* self, float value) { Spring(self).SetTolerance(value); }

// The whole 12-byte motor record is copied out. Scripts therefore edit a copy, and a change takes
// effect when the record is handed back through the setter.
void HingeJoint_INTERNAL_get_motor(MonoObject* self, JointMotor* value) { *value = Hinge(self).GetMotor(); }
// Replaces the complete record. To change one word, a caller has to read the motor, edit it and
// write it back, or the other two words are overwritten with whatever the new record holds.
void HingeJoint_INTERNAL_set_motor(MonoObject* self, const JointMotor* value) { Hinge(self).SetMotor(*value); }
void HingeJoint_INTERNAL_get_limits(MonoObject* self, JointLimits* value) { *value = Hinge(self).GetLimits(); }
// The limits are the largest of the hinge records, 5 words or 20 bytes, and they too are replaced
// as a unit.
void HingeJoint_INTERNAL_set_limits(MonoObject* self, const JointLimits* value) { Hinge(self).SetLimits(*value); }
void HingeJoint_INTERNAL_get_spring(MonoObject* self, JointSpring* value) { *value = Hinge(self).GetSpring(); }
void HingeJoint_INTERNAL_set_spring(MonoObject* self, const JointSpring* value) { Hinge(self).SetSpring(*value); }
bool HingeJoint_get_useMotor(MonoObject* self) { return Hinge(self).GetUseMotor(); }
// The use flags are separate from the records they belong to: storing a motor, limits or spring
// does not set the matching flag in this layer, and clearing a flag here does not touch the
// record.
void HingeJoint_set_useMotor(MonoObject* self, int32_t value) { Hinge(self).SetUseMotor(value != 0); }
bool HingeJoint_get_useLimits(MonoObject* self) { return Hinge(self).GetUseLimits(); }
void HingeJoint_set_useLimits(MonoObject* self, int32_t value) { Hinge(self).SetUseLimits(value != 0); }
bool HingeJoint_get_useSpring(MonoObject* self) { return Hinge(self).GetUseSpring(); }
void HingeJoint_set_useSpring(MonoObject* self, int32_t value) { Hinge(self).SetUseSpring(value != 0); }
// Velocity and angle are offered for reading only in these bindings, unlike the motor, limits and
// spring above.
float HingeJoint_get_velocity(MonoObject* self) { return Hinge(self).GetVelocity(); }
float HingeJoint_get_angle(MonoObject* self) { return Hinge(self).GetAngle(); }

void CharacterJoint_INTERNAL_get_swingAxis(MonoObject* self, Vector3f* value) { *value = Ragdoll(self).GetSwingAxis(); }
void CharacterJoint_INTERNAL_set_swingAxis(MonoObject* self, const Vector3f* value) { Ragdoll(self).SetSwingAxis(*value); }
// The limit springs are the 2-word records checked by the assert at the top, so 8 bytes are
// written through value.
void CharacterJoint_INTERNAL_get_twistLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Ragdoll(self).GetTwistLimitSpring(); }
void CharacterJoint_INTERNAL_set_twistLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Ragdoll(self).SetTwistLimitSpring(*value); }
void CharacterJoint_INTERNAL_get_swingLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Ragdoll(self).GetSwingLimitSpring(); }
void CharacterJoint_INTERNAL_set_swingLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Ragdoll(self).SetSwingLimitSpring(*value); }
// Low twist, high twist, swing 1 and swing 2 share the 3-word SoftJointLimit type. Pairing a
// binding with the wrong native accessor would therefore compile, so the names on both sides have
// to be kept matched by hand.
void CharacterJoint_INTERNAL_get_lowTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetLowTwistLimit(); }
// The low and high twist limits are set in separate calls, and nothing here checks that the low
// one stays below the high one.
void CharacterJoint_INTERNAL_set_lowTwistLimit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetLowTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_highTwistLimit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetHighTwistLimit(); }
void CharacterJoint_INTERNAL_set_highTwistLimit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetHighTwistLimit(*value); }
void CharacterJoint_INTERNAL_get_swing1Limit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetSwing1Limit(); }
void CharacterJoint_INTERNAL_set_swing1Limit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetSwing1Limit(*value); }
void CharacterJoint_INTERNAL_get_swing2Limit(MonoObject* self, SoftJointLimit* value) { *value = Ragdoll(self).GetSwing2Limit(); }
void CharacterJoint_INTERNAL_set_swing2Limit(MonoObject* self, const SoftJointLimit* value) { Ragdoll(self).SetSwing2Limit(*value); }
bool CharacterJoint_get_enableProjection(MonoObject* self) { return Ragdoll(self).GetEnableProjection(); }
void CharacterJoint_set_enableProjection(MonoObject* self, int32_t value) { Ragdoll(self).SetEnableProjection(value != 0); }
// The projection distance and angle can be read and written whether or not enableProjection is
// set; the flag is not consulted here.
float CharacterJoint_get_projectionDistance(MonoObject* self) { return Ragdoll(self).GetProjectionDistance(); }
void CharacterJoint_set_projectionDistance(MonoObject* self, float value) { Ragdoll(self).SetProjectionDistance(value); }
float CharacterJoint_get_projectionAngle(MonoObject* self) { return Ragdoll(self).GetProjectionAngle(); }
void CharacterJoint_set_projectionAngle(MonoObject* self, float value) { Ragdoll(self).SetProjectionAngle(value); }

// --- ConfigurableJoint ---

namespace
{
// The unnamed namespace gives this helper internal linkage, so its short name cannot clash with a
// function in another bindings source. As with the helpers above, the result is dereferenced at
// once, so the lookup must raise on failure.
ConfigurableJoint& Configurable(MonoObject* self) { return *NativeOrRaise<ConfigurableJoint>(self); }
}

// Motion modes cross as plain integers, one per axis, so scripts and engine have to agree on the
// numbering.
int32_t ConfigurableJoint_get_xMotion(MonoObject* self) { return Configurable(self).GetXMotion(); }
// The integer is not checked against the known modes here; a script that casts an arbitrary number
// to the enum has it delivered to the native setter as is.
void ConfigurableJoint_set_xMotion(MonoObject* self, int32_t value) { Configurable(self).SetXMotion(value); }
int32_t ConfigurableJoint_get_yMotion(MonoObject* self) { return Configurable(self).GetYMotion(); }
void ConfigurableJoint_set_yMotion(MonoObject* self, int32_t value) { Configurable(self).SetYMotion(value); }
int32_t ConfigurableJoint_get_zMotion(MonoObject* self) { return Configurable(self).GetZMotion(); }
void ConfigurableJoint_set_zMotion(MonoObject* self, int32_t value) { Configurable(self).SetZMotion(value); }
int32_t ConfigurableJoint_get_angularXMotion(MonoObject* self) { return Configurable(self).GetAngularXMotion(); }
void ConfigurableJoint_set_angularXMotion(MonoObject* self, int32_t value) { Configurable(self).SetAngularXMotion(value); }
int32_t ConfigurableJoint_get_angularYMotion(MonoObject* self) { return Configurable(self).GetAngularYMotion(); }
void ConfigurableJoint_set_angularYMotion(MonoObject* self, int32_t value) { Configurable(self).SetAngularYMotion(value); }
int32_t ConfigurableJoint_get_angularZMotion(MonoObject* self) { return Configurable(self).GetAngularZMotion(); }
void ConfigurableJoint_set_angularZMotion(MonoObject* self, int32_t value) { Configurable(self).SetAngularZMotion(value); }
// A linear limit and its spring are two records with separate accessors, 12 and 8 bytes long.
// Writing one leaves the other alone at this level.
void ConfigurableJoint_INTERNAL_get_linearLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Configurable(self).GetLinearLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_linearLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Configurable(self).SetLinearLimitSpring(*value); }
void ConfigurableJoint_INTERNAL_get_linearLimit(MonoObject* self, SoftJointLimit* value) { *value = Configurable(self).GetLinearLimit(); }
void ConfigurableJoint_INTERNAL_set_linearLimit(MonoObject* self, const SoftJointLimit* value) { Configurable(self).SetLinearLimit(*value); }
void ConfigurableJoint_INTERNAL_get_angularXLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Configurable(self).GetAngularXLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_angularXLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Configurable(self).SetAngularXLimitSpring(*value); }
// The X axis has a low and a high limit, whereas Y and Z below have one record each. Code that
// handles the three axes alike has to allow for that difference.
void ConfigurableJoint_INTERNAL_get_lowAngularXLimit(MonoObject* self, SoftJointLimit* value) { *value = Configurable(self).GetLowAngularXLimit(); }
void ConfigurableJoint_INTERNAL_set_lowAngularXLimit(MonoObject* self, const SoftJointLimit* value) { Configurable(self).SetLowAngularXLimit(*value); }
void ConfigurableJoint_INTERNAL_get_highAngularXLimit(MonoObject* self, SoftJointLimit* value) { *value = Configurable(self).GetHighAngularXLimit(); }
void ConfigurableJoint_INTERNAL_set_highAngularXLimit(MonoObject* self, const SoftJointLimit* value) { Configurable(self).SetHighAngularXLimit(*value); }
// One spring record serves both Y and Z, although their limits are separate. A script cannot give
// the two axes different limit springs through these bindings.
void ConfigurableJoint_INTERNAL_get_angularYZLimitSpring(MonoObject* self, SoftJointLimitSpring* value) { *value = Configurable(self).GetAngularYZLimitSpring(); }
void ConfigurableJoint_INTERNAL_set_angularYZLimitSpring(MonoObject* self, const SoftJointLimitSpring* value) { Configurable(self).SetAngularYZLimitSpring(*value); }
void ConfigurableJoint_INTERNAL_get_angularYLimit(MonoObject* self, SoftJointLimit* value) { *value = Configurable(self).GetAngularYLimit(); }
void ConfigurableJoint_INTERNAL_set_angularYLimit(MonoObject* self, const SoftJointLimit* value) { Configurable(self).SetAngularYLimit(*value); }
void ConfigurableJoint_INTERNAL_get_angularZLimit(MonoObject* self, SoftJointLimit* value) { *value = Configurable(self).GetAngularZLimit(); }
void ConfigurableJoint_INTERNAL_set_angularZLimit(MonoObject* self, const SoftJointLimit* value) { Configurable(self).SetAngularZLimit(*value); }
// Drives are copied as whole JointDrive records, so, as with the hinge motor, changing one member
// means reading, editing and writing back the full record.
void ConfigurableJoint_INTERNAL_get_xDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetXDrive(); }
void ConfigurableJoint_INTERNAL_set_xDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetXDrive(*value); }
void ConfigurableJoint_INTERNAL_get_yDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetYDrive(); }
void ConfigurableJoint_INTERNAL_set_yDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetYDrive(*value); }
void ConfigurableJoint_INTERNAL_get_zDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetZDrive(); }
void ConfigurableJoint_INTERNAL_set_zDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetZDrive(*value); }
void ConfigurableJoint_INTERNAL_get_angularXDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetAngularXDrive(); }
void ConfigurableJoint_INTERNAL_set_angularXDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetAngularXDrive(*value); }
// Y and Z share one angular drive; the X axis has its own.
void ConfigurableJoint_INTERNAL_get_angularYZDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetAngularYZDrive(); }
void ConfigurableJoint_INTERNAL_set_angularYZDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetAngularYZDrive(*value); }
void ConfigurableJoint_INTERNAL_get_slerpDrive(MonoObject* self, JointDrive* value) { *value = Configurable(self).GetSlerpDrive(); }
// The slerp drive is stored without looking at rotationDriveMode, as are the angular X and YZ
// drives. Scripts may therefore set the mode and the drives in either order as far as this layer
// goes.
void ConfigurableJoint_INTERNAL_set_slerpDrive(MonoObject* self, const JointDrive* value) { Configurable(self).SetSlerpDrive(*value); }
int32_t ConfigurableJoint_get_rotationDriveMode(MonoObject* self) { return Configurable(self).GetRotationDriveMode(); }
void ConfigurableJoint_set_rotationDriveMode(MonoObject* self, int32_t value) { Configurable(self).SetRotationDriveMode(value); }
int32_t ConfigurableJoint_get_projectionMode(MonoObject* self) { return Configurable(self).GetProjectionMode(); }
void ConfigurableJoint_set_projectionMode(MonoObject* self, int32_t value) { Configurable(self).SetProjectionMode(value); }
float ConfigurableJoint_get_projectionDistance(MonoObject* self) { return Configurable(self).GetProjectionDistance(); }
void ConfigurableJoint_set_projectionDistance(MonoObject* self, float value) { Configurable(self).SetProjectionDistance(value); }
float ConfigurableJoint_get_projectionAngle(MonoObject* self) { return Configurable(self).GetProjectionAngle(); }
void ConfigurableJoint_set_projectionAngle(MonoObject* self, float value) { Configurable(self).SetProjectionAngle(value); }
void ConfigurableJoint_INTERNAL_get_targetPosition(MonoObject* self, Vector3f* value) { *value = Configurable(self).GetTargetPosition(); }
void ConfigurableJoint_INTERNAL_set_targetPosition(MonoObject* self, const Vector3f* value) { Configurable(self).SetTargetPosition(*value); }
void ConfigurableJoint_INTERNAL_get_targetRotation(MonoObject* self, Quaternionf* value) { *value = Configurable(self).GetTargetRotation(); }
// The quaternion is forwarded as received. It is not normalised here, so a script's unnormalised
// value reaches SetTargetRotation.
void ConfigurableJoint_INTERNAL_set_targetRotation(MonoObject* self, const Quaternionf* value) { Configurable(self).SetTargetRotation(*value); }
void ConfigurableJoint_INTERNAL_get_targetVelocity(MonoObject* self, Vector3f* value) { *value = Configurable(self).GetTargetVelocity(); }
void ConfigurableJoint_INTERNAL_set_targetVelocity(MonoObject* self, const Vector3f* value) { Configurable(self).SetTargetVelocity(*value); }
void ConfigurableJoint_INTERNAL_get_targetAngularVelocity(MonoObject* self, Vector3f* value) { *value = Configurable(self).GetTargetAngularVelocity(); }
void ConfigurableJoint_INTERNAL_set_targetAngularVelocity(MonoObject* self, const Vector3f* value) { Configurable(self).SetTargetAngularVelocity(*value); }
// The secondary axis belongs to ConfigurableJoint, while the primary axis is bound once on Joint
// and reached through AnyJoint.
void ConfigurableJoint_INTERNAL_get_secondaryAxis(MonoObject* self, Vector3f* value) { *value = Configurable(self).GetSecondaryAxis(); }
void ConfigurableJoint_INTERNAL_set_secondaryAxis(MonoObject* self, const Vector3f* value) { Configurable(self).SetSecondaryAxis(*value); }
bool ConfigurableJoint_get_configuredInWorldSpace(MonoObject* self) { return Configurable(self).GetConfiguredInWorldSpace(); }
void ConfigurableJoint_set_configuredInWorldSpace(MonoObject* self, int32_t value) { Configurable(self).SetConfiguredInWorldSpace(value != 0); }
bool ConfigurableJoint_get_swapBodies(MonoObject* self) { return Configurable(self).GetSwapBodies(); }
void ConfigurableJoint_set_swapBodies(MonoObject* self, int32_t value) { Configurable(self).SetSwapBodies(value != 0); }

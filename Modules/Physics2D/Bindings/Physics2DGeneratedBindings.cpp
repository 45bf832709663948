// The member calls of the 2D physics classes: the step and settings statics of Physics2D and the
// properties of the joints and effectors. A gone native object raises, as for every member call.
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"

#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/ConstantForce2D.h"
#include "Modules/Physics2D/Effectors/EffectorForceSupport.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
    // Connects script properties and methods of the 2D joints and effectors to their native
    // objects. A member call receives the managed wrapper, turns it into a typed native reference
    // through Self, and then reads a field, calls a method or stores a bounded value. Self raises
    // for a null wrapper, a wrapper without a native object and an object of another type, so the
    // one-line calls carry no checks of their own. The functions become reachable through the
    // kGeneratedCalls table, which RegisterPhysics2DGeneratedInternalCalls walks once per row; a
    // function left out of the table cannot be called by scripts.
    template<class T>
    T& Self(MonoObject* managed)
    {
        // A null wrapper skips the lookup and ends in the same raise as a wrapper whose native
        // object is gone, so both cases look alike to the script.
        Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        // The type test has to come before the static_cast, which checks nothing at run time. The
        // base-class calls below, such as Self<Joint2D> on a hinge joint, rely on Is<T> accepting
        // derived types as well as T itself.
        if (object == nullptr || !object->Is<T>())
            RaiseNullObjectException(managed);
        // Relies on the raise above not coming back: object may be null or of another type there,
        // and this line would then form a reference from it.
        return *static_cast<T*>(object);
    }

    // Returns false both when there is no manager and when the manager itself reports false, so a
    // script cannot tell the two apart by the result.
    bool Simulate(float step)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager != nullptr && manager->Simulate(step);
    }

    // Without a manager there is nothing to sync and the call quietly does nothing; as a static
    // call it has no wrapper on which to raise.
    void SyncTransforms()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->SyncTransforms();
    }

    // Answers true when the settings object does not exist, so true is the default a script sees
    // before the settings are there. Only an existing settings object with the flag off gives
    // false.
    bool GetQueriesHitTriggers()
    {
        Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        return settings == nullptr || settings->m_QueriesHitTriggers;
    }

    // Joint2D
    MonoObject* Joint2D_get_attachedRigidbody(MonoObject* self) { return GetOrCreateScriptingWrapper(Self<Joint2D>(self).GetAttachedRigidbody()); }
    // The native body is turned into its script wrapper on the way out, the reverse of what the
    // setter below does with its argument.
    MonoObject* Joint2D_get_connectedBody(MonoObject* self) { return GetOrCreateScriptingWrapper(Self<Joint2D>(self).GetConnectedRigidbody()); }
    // Hands the joint an instance id rather than a pointer. A null body, a body whose native
    // object is gone and an object that is not a Rigidbody2D all become id 0 instead of raising,
    // so assigning null from a script is a normal way to clear the connection.
    void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
    {
        // Resolved before the body is looked at, so a dead joint raises whatever was passed as the
        // body.
        Joint2D& joint = Self<Joint2D>(self);
        Object* native = body != nullptr ? GetNativeObjectOfWrapper(body) : nullptr;
        // The null test guards both Is and GetInstanceID; the order of the two conditions matters
        // because the second one dereferences native.
        joint.SetConnectedBody(native != nullptr && native->Is<Rigidbody2D>() ? native->GetInstanceID() : 0);
    }
    bool Joint2D_get_enableCollision(MonoObject* self) { return Self<Joint2D>(self).GetEnableCollision(); }
    // Goes through the setter instead of writing a field, so that anything Joint2D does besides
    // storing the flag still happens. Most property setters below follow the same rule; the ones
    // that write a field directly are the exceptions to look out for.
    void Joint2D_set_enableCollision(MonoObject* self, bool value) { Self<Joint2D>(self).SetEnableCollision(value); }
    float Joint2D_get_breakForce(MonoObject* self) { return Self<Joint2D>(self).GetBreakForce(); }
    void Joint2D_set_breakForce(MonoObject* self, float value) { Self<Joint2D>(self).SetBreakForce(value); }
    float Joint2D_get_breakTorque(MonoObject* self) { return Self<Joint2D>(self).GetBreakTorque(); }
    void Joint2D_set_breakTorque(MonoObject* self, float value) { Self<Joint2D>(self).SetBreakTorque(value); }
    // A struct result is written through a pointer instead of being returned, and the table lists
    // such a call with the _Injected suffix. The assignment comes last, so out stays untouched
    // when Self raises. No time step is passed here: the property uses the fixed-step variant of
    // the joint's method.
    void Joint2D_get_reactionForce(MonoObject* self, Vector2f* out) { *out = Self<Joint2D>(self).GetFixedStepReactionForce(); }
    // Uses the fixed-step variant like the force property above, so the two properties describe
    // the same step length and can be compared with each other.
    float Joint2D_get_reactionTorque(MonoObject* self) { return Self<Joint2D>(self).GetFixedStepReactionTorque(); }
    // The method form lets the script choose the time step, while the property of nearly the same
    // name does not. In the table they differ as GetReactionForce_Injected and
    // get_reactionForce_Injected, so take care not to swap them.
    void Joint2D_GetReactionForce(MonoObject* self, float timeStep, Vector2f* out) { *out = Self<Joint2D>(self).GetReactionForce(timeStep); }
    // Calls GetReactionTorqueValue, not a method named like the script call; the plain float can
    // be returned directly, so no out pointer and no suffix are needed.
    float Joint2D_GetReactionTorque(MonoObject* self, float timeStep) { return Self<Joint2D>(self).GetReactionTorqueValue(timeStep); }

    // AnchoredJoint2D
    void AnchoredJoint2D_get_anchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self).GetAnchor(); }
    // Struct arguments come in by pointer and are dereferenced at once, so the caller has to pass
    // the address of a real Vector2f. This holds for each setter below that takes a const pointer
    // to a struct.
    void AnchoredJoint2D_set_anchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self).SetAnchor(*value); }
    // Asks the joint through a method instead of reading a field, so the answer is whatever
    // AnchoredJoint2D works out at the time of the call.
    void AnchoredJoint2D_get_connectedAnchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self).GetConnectedAnchor(); }
    // Does not turn off the automatic configuration here; the flag is a separate property, and any
    // link between the two would have to be in the joint's own methods.
    void AnchoredJoint2D_set_connectedAnchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self).SetConnectedAnchor(*value); }
    bool AnchoredJoint2D_get_autoConfigureConnectedAnchor(MonoObject* self) { return Self<AnchoredJoint2D>(self).GetAutoConfigureConnectedAnchor(); }
    // The flag goes through the joint's setter rather than into a field, which leaves it to the
    // joint to decide what to do with the connected anchor when the flag changes.
    void AnchoredJoint2D_set_autoConfigureConnectedAnchor(MonoObject* self, bool value)
    {
        Self<AnchoredJoint2D>(self).SetAutoConfigureConnectedAnchor(value);
    }

    // HingeJoint2D
    bool HingeJoint2D_get_useMotor(MonoObject* self) { return Self<HingeJoint2D>(self).GetUseMotor(); }
    // Setting the flag and setting the motor values are separate calls. A script that wants a
    // running motor uses both, and this one carries no speed or torque of its own.
    void HingeJoint2D_set_useMotor(MonoObject* self, bool value) { Self<HingeJoint2D>(self).SetUseMotor(value); }
    bool HingeJoint2D_get_useLimits(MonoObject* self) { return Self<HingeJoint2D>(self).GetUseLimits(); }
    void HingeJoint2D_set_useLimits(MonoObject* self, bool value) { Self<HingeJoint2D>(self).SetUseLimits(value); }
    // Copies the whole struct out. A script that changes its copy changes nothing on the joint
    // until it passes the struct back through the motor setter.
    void HingeJoint2D_get_motor(MonoObject* self, JointMotor2D* out) { *out = Self<HingeJoint2D>(self).GetMotor(); }
    // Replaces all motor values in one call. To change one value a script reads the struct, edits
    // it and writes it back, and the values it left alone go back as they were read.
    void HingeJoint2D_set_motor(MonoObject* self, const JointMotor2D* value) { Self<HingeJoint2D>(self).SetMotor(*value); }
    void HingeJoint2D_get_limits(MonoObject* self, JointAngleLimits2D* out) { *out = Self<HingeJoint2D>(self).GetLimits(); }
    // Both ends of the range arrive together in one struct, so the joint never has to hold a new
    // lower limit beside an old upper one between two calls.
    void HingeJoint2D_set_limits(MonoObject* self, const JointAngleLimits2D* value) { Self<HingeJoint2D>(self).SetLimits(*value); }
    // The state crosses as a plain 32-bit integer, so its numeric values are part of the contract
    // with the script side and cannot be renumbered here alone.
    int32_t HingeJoint2D_get_limitState(MonoObject* self) { return Self<HingeJoint2D>(self).GetLimitState(); }
    // Has a getter only: neither this angle nor the joint angle, speed and limit state near it
    // have a setter in the table, as they are results and not settings.
    float HingeJoint2D_get_referenceAngle(MonoObject* self) { return Self<HingeJoint2D>(self).GetReferenceAngle(); }
    float HingeJoint2D_get_jointAngle(MonoObject* self) { return Self<HingeJoint2D>(self).GetJointAngle(); }
    float HingeJoint2D_get_jointSpeed(MonoObject* self) { return Self<HingeJoint2D>(self).GetJointSpeed(); }
    // Depends on a time step given by the caller, which is why it is a method and not a property.
    // The step is passed on unchecked, so a step of 0 reaches the joint's method as it is.
    float HingeJoint2D_GetMotorTorque(MonoObject* self, float timeStep) { return Self<HingeJoint2D>(self).GetMotorTorque(timeStep); }

    // SliderJoint2D
    bool Slider_get_autoConfigureAngle(MonoObject* self) { return Self<SliderJoint2D>(self).m_AutoConfigureAngle; }
    // Writes the field directly, unlike the angle, motor and limit setters of this joint. No
    // SliderJoint2D method runs, so changing the flag does not by itself recompute m_Angle; code
    // that needs a reaction to the change has to add a setter on the class.
    void Slider_set_autoConfigureAngle(MonoObject* self, bool value) { Self<SliderJoint2D>(self).m_AutoConfigureAngle = value; }
    // Reads the stored setting, not a measured value; the measured position along the slider comes
    // from GetJointTranslation below.
    float Slider_get_angle(MonoObject* self) { return Self<SliderJoint2D>(self).m_Angle; }
    // Takes the class's setter where the flag above does not, so the two assignments are not
    // alike: this one can act on the joint, the flag only leaves a value behind.
    void Slider_set_angle(MonoObject* self, float value) { Self<SliderJoint2D>(self).SetAngle(value); }
    bool Slider_get_useMotor(MonoObject* self) { return Self<SliderJoint2D>(self).m_UseMotor; }
    void Slider_set_useMotor(MonoObject* self, bool value) { Self<SliderJoint2D>(self).SetUseMotor(value); }
    bool Slider_get_useLimits(MonoObject* self) { return Self<SliderJoint2D>(self).m_UseLimits; }
    void Slider_set_useLimits(MonoObject* self, bool value) { Self<SliderJoint2D>(self).SetUseLimits(value); }
    // The slider's settings are read from public fields, while the hinge offers getters for the
    // same kind of value. Both give the script a copy, so the difference matters only when a field
    // is renamed or made private.
    void Slider_get_motor(MonoObject* self, JointMotor2D* out) { *out = Self<SliderJoint2D>(self).m_Motor; }
    void Slider_set_motor(MonoObject* self, const JointMotor2D* value) { Self<SliderJoint2D>(self).SetMotor(*value); }
    void Slider_get_limits(MonoObject* self, JointTranslationLimits2D* out) { *out = Self<SliderJoint2D>(self).m_TranslationLimits; }
    // Uses JointTranslationLimits2D where the hinge uses JointAngleLimits2D. The two limit setters
    // share a script name on different classes, and since the table erases signatures, the
    // compiler would not notice if their rows were exchanged.
    void Slider_set_limits(MonoObject* self, const JointTranslationLimits2D* value) { Self<SliderJoint2D>(self).SetLimits(*value); }
    int32_t Slider_get_limitState(MonoObject* self) { return Self<SliderJoint2D>(self).GetLimitState(); }
    float Slider_get_referenceAngle(MonoObject* self) { return Self<SliderJoint2D>(self).GetReferenceAngle(); }
    // Forwarded to a method, as the translation follows from where the bodies are and is not a
    // stored setting; there is no matching setter.
    float Slider_get_jointTranslation(MonoObject* self) { return Self<SliderJoint2D>(self).GetJointTranslation(); }
    // The name jointSpeed is also bound for the hinge and the wheel, but each binding calls
    // GetJointSpeed of its own class, so a change to one does not reach the others.
    float Slider_get_jointSpeed(MonoObject* self) { return Self<SliderJoint2D>(self).GetJointSpeed(); }
    // Named for force where the hinge and wheel calls are named for torque, because a slider motor
    // pushes along an axis instead of turning a body. The time step comes from the caller here
    // too.
    float Slider_GetMotorForce(MonoObject* self, float timeStep) { return Self<SliderJoint2D>(self).GetMotorForce(timeStep); }

    // WheelJoint2D
    void Wheel_get_suspension(MonoObject* self, JointSuspension2D* out) { *out = Self<WheelJoint2D>(self).m_Suspension; }
    // Hands over the complete suspension struct, so the joint sees all its values change at once
    // and not one after the other.
    void Wheel_set_suspension(MonoObject* self, const JointSuspension2D* value) { Self<WheelJoint2D>(self).SetSuspension(*value); }
    bool Wheel_get_useMotor(MonoObject* self) { return Self<WheelJoint2D>(self).m_UseMotor; }
    // Like the hinge and the slider, the wheel keeps its motor switch apart from its motor values;
    // turning the switch off here leaves m_Motor unaltered by this call.
    void Wheel_set_useMotor(MonoObject* self, bool value) { Self<WheelJoint2D>(self).SetUseMotor(value); }
    void Wheel_get_motor(MonoObject* self, JointMotor2D* out) { *out = Self<WheelJoint2D>(self).m_Motor; }
    // Takes the same JointMotor2D type as the hinge and slider setters. Changing the layout of
    // that struct therefore affects three joints and the matching script struct.
    void Wheel_set_motor(MonoObject* self, const JointMotor2D* value) { Self<WheelJoint2D>(self).SetMotor(*value); }
    float Wheel_get_jointTranslation(MonoObject* self) { return Self<WheelJoint2D>(self).GetJointTranslation(); }
    // The wheel has two speeds, and this one goes to GetJointLinearSpeed. On the slider the linear
    // speed is called plain jointSpeed, so the names do not carry over from one joint to the
    // other.
    float Wheel_get_jointLinearSpeed(MonoObject* self) { return Self<WheelJoint2D>(self).GetJointLinearSpeed(); }
    // The second of the wheel's speeds, kept apart from the linear one above; exchanging the two
    // calls would still compile, since both return a float.
    float Wheel_get_jointSpeed(MonoObject* self) { return Self<WheelJoint2D>(self).GetJointSpeed(); }
    float Wheel_get_jointAngle(MonoObject* self) { return Self<WheelJoint2D>(self).GetJointAngle(); }
    // Same shape as the hinge call of this name, but resolved through WheelJoint2D, so a hinge
    // wrapper passed here raises instead of giving a number.
    float Wheel_GetMotorTorque(MonoObject* self, float timeStep) { return Self<WheelJoint2D>(self).GetMotorTorque(timeStep); }

    // DistanceJoint2D and SpringJoint2D
    bool Distance_get_autoConfigureDistance(MonoObject* self) { return Self<DistanceJoint2D>(self).m_AutoConfigureDistance; }
    // Goes through a setter, unlike the slider's automatic angle flag, which is a direct store;
    // the two flags look alike to scripts but take different paths.
    void Distance_set_autoConfigureDistance(MonoObject* self, bool value) { Self<DistanceJoint2D>(self).SetAutoConfigureDistance(value); }
    float Distance_get_distance(MonoObject* self) { return Self<DistanceJoint2D>(self).m_Distance; }
    // Any bounding of the distance is left to DistanceJoint2D; this call passes the script's value
    // on as it came.
    void Distance_set_distance(MonoObject* self, float value) { Self<DistanceJoint2D>(self).SetDistance(value); }
    bool Distance_get_maxDistanceOnly(MonoObject* self) { return Self<DistanceJoint2D>(self).m_MaxDistanceOnly; }
    // Decides together with the distance how the joint behaves, yet the two are set by separate
    // calls, so the joint has to accept them in either order.
    void Distance_set_maxDistanceOnly(MonoObject* self, bool value) { Self<DistanceJoint2D>(self).SetMaxDistanceOnly(value); }
    bool Spring_get_autoConfigureDistance(MonoObject* self) { return Self<SpringJoint2D>(self).m_AutoConfigureDistance; }
    // Spring in these names stands for SpringJoint2D. The distance joint above has properties of
    // the same names with its own functions, and Self would raise if a row in the table pointed at
    // the wrong one of the two.
    void Spring_set_autoConfigureDistance(MonoObject* self, bool value) { Self<SpringJoint2D>(self).SetAutoConfigureDistance(value); }
    float Spring_get_distance(MonoObject* self) { return Self<SpringJoint2D>(self).m_Distance; }
    void Spring_set_distance(MonoObject* self, float value) { Self<SpringJoint2D>(self).SetDistance(value); }
    float Spring_get_dampingRatio(MonoObject* self) { return Self<SpringJoint2D>(self).m_DampingRatio; }
    // The ratio and the frequency are two independent calls, and each goes through its own setter,
    // so a script that changes both makes the joint handle two updates.
    void Spring_set_dampingRatio(MonoObject* self, float value) { Self<SpringJoint2D>(self).SetDampingRatio(value); }
    float Spring_get_frequency(MonoObject* self) { return Self<SpringJoint2D>(self).m_Frequency; }
    // The value is not checked here, so zero and negative frequencies reach SetFrequency as the
    // script gave them.
    void Spring_set_frequency(MonoObject* self, float value) { Self<SpringJoint2D>(self).SetFrequency(value); }

    // FixedJoint2D and FrictionJoint2D
    float Fixed_get_dampingRatio(MonoObject* self) { return Self<FixedJoint2D>(self).m_DampingRatio; }
    // Same property name as on the spring and target joints, but each class has its own field and
    // setter; there is no common base call for damping that could serve them together.
    void Fixed_set_dampingRatio(MonoObject* self, float value) { Self<FixedJoint2D>(self).SetDampingRatio(value); }
    float Fixed_get_frequency(MonoObject* self) { return Self<FixedJoint2D>(self).m_Frequency; }
    void Fixed_set_frequency(MonoObject* self, float value) { Self<FixedJoint2D>(self).SetFrequency(value); }
    // Computed by a method and without a setter, while the damping and frequency beside it are
    // stored fields that can be written.
    float Fixed_get_referenceAngle(MonoObject* self) { return Self<FixedJoint2D>(self).GetReferenceAngle(); }
    float Friction_get_maxForce(MonoObject* self) { return Self<FrictionJoint2D>(self).m_MaxForce; }
    // Force and torque limits are set one at a time, and each call leaves the other limit as it
    // was.
    void Friction_set_maxForce(MonoObject* self, float value) { Self<FrictionJoint2D>(self).SetMaxForce(value); }
    float Friction_get_maxTorque(MonoObject* self) { return Self<FrictionJoint2D>(self).m_MaxTorque; }
    // The friction and relative joints both have this property, with a field of the same name on
    // each class, so a change of its meaning has to be made in both.
    void Friction_set_maxTorque(MonoObject* self, float value) { Self<FrictionJoint2D>(self).SetMaxTorque(value); }

    // RelativeJoint2D
    float Relative_get_maxForce(MonoObject* self) { return Self<RelativeJoint2D>(self).m_MaxForce; }
    void Relative_set_maxForce(MonoObject* self, float value) { Self<RelativeJoint2D>(self).SetMaxForce(value); }
    float Relative_get_maxTorque(MonoObject* self) { return Self<RelativeJoint2D>(self).m_MaxTorque; }
    // Passes through unbounded at this level; a range for the torque, if one is wanted, belongs in
    // SetMaxTorque, where callers in native code would meet it too.
    void Relative_set_maxTorque(MonoObject* self, float value) { Self<RelativeJoint2D>(self).SetMaxTorque(value); }
    float Relative_get_correctionScale(MonoObject* self) { return Self<RelativeJoint2D>(self).m_CorrectionScale; }
    // A script sets this scale beside the force and torque limits, but nothing here ties the three
    // together, so they can be assigned in any order.
    void Relative_set_correctionScale(MonoObject* self, float value) { Self<RelativeJoint2D>(self).SetCorrectionScale(value); }
    bool Relative_get_autoConfigureOffset(MonoObject* self) { return Self<RelativeJoint2D>(self).m_AutoConfigureOffset; }
    // The flag matters to the two offsets below, whose getters call methods and do not read
    // fields, so what they return need not be the last value a script stored.
    void Relative_set_autoConfigureOffset(MonoObject* self, bool value) { Self<RelativeJoint2D>(self).SetAutoConfigureOffset(value); }
    // Read through GetLinearOffset instead of a field, unlike the limits above; replacing it with
    // a direct field read could change what scripts see.
    void Relative_get_linearOffset(MonoObject* self, Vector2f* out) { *out = Self<RelativeJoint2D>(self).GetLinearOffset(); }
    void Relative_set_linearOffset(MonoObject* self, const Vector2f* value) { Self<RelativeJoint2D>(self).SetLinearOffset(*value); }
    float Relative_get_angularOffset(MonoObject* self) { return Self<RelativeJoint2D>(self).GetAngularOffset(); }
    // The angular part travels as a plain float and the linear part as a struct by pointer, which
    // is why only the linear rows in the table have the suffix.
    void Relative_set_angularOffset(MonoObject* self, float value) { Self<RelativeJoint2D>(self).SetAngularOffset(value); }
    // Can be read but not written: the table has no setter for the relative joint's target. The
    // target joint below has a property of the same name that can be set.
    void Relative_get_target(MonoObject* self, Vector2f* out) { *out = Self<RelativeJoint2D>(self).GetTarget(); }

    // TargetJoint2D
    void Target_get_anchor(MonoObject* self, Vector2f* out) { *out = Self<TargetJoint2D>(self).m_Anchor; }
    // The target joint resolves its own anchor property through TargetJoint2D and does not use the
    // AnchoredJoint2D calls, so changes to those do not reach it.
    void Target_set_anchor(MonoObject* self, const Vector2f* value) { Self<TargetJoint2D>(self).SetAnchor(*value); }
    void Target_get_target(MonoObject* self, Vector2f* out) { *out = Self<TargetJoint2D>(self).m_Target; }
    // Meant for repeated use, for instance each frame to drag a body after a moving point. Each
    // call goes through SetTarget with the complete position, so no partial update of x or y is
    // possible.
    void Target_set_target(MonoObject* self, const Vector2f* value) { Self<TargetJoint2D>(self).SetTarget(*value); }
    bool Target_get_autoConfigureTarget(MonoObject* self) { return Self<TargetJoint2D>(self).m_AutoConfigureTarget; }
    // Kept apart from the target itself: this call carries only the flag, and whatever follows for
    // the target is up to the joint's setter.
    void Target_set_autoConfigureTarget(MonoObject* self, bool value) { Self<TargetJoint2D>(self).SetAutoConfigureTarget(value); }
    float Target_get_maxForce(MonoObject* self) { return Self<TargetJoint2D>(self).m_MaxForce; }
    // Bounding is left to SetMaxForce, as with the other joints; the effectors further down
    // differ, since several of their bounds stand in the binding itself.
    void Target_set_maxForce(MonoObject* self, float value) { Self<TargetJoint2D>(self).SetMaxForce(value); }
    float Target_get_dampingRatio(MonoObject* self) { return Self<TargetJoint2D>(self).m_DampingRatio; }
    void Target_set_dampingRatio(MonoObject* self, float value) { Self<TargetJoint2D>(self).SetDampingRatio(value); }
    float Target_get_frequency(MonoObject* self) { return Self<TargetJoint2D>(self).m_Frequency; }
    // Completes the same damping and frequency pair as on the spring and fixed joints, here with
    // TargetJoint2D as the type that Self insists on.
    void Target_set_frequency(MonoObject* self, float value) { Self<TargetJoint2D>(self).SetFrequency(value); }

    // Effector2D and PlatformEffector2D
    bool Effector2D_get_useColliderMask(MonoObject* self) { return Self<Effector2D>(self).GetUseColliderMask(); }
    // Resolved through the base class, so one function serves the area, buoyancy, platform, point
    // and surface effectors instead of one copy for each of them.
    void Effector2D_set_useColliderMask(MonoObject* self, bool value) { Self<Effector2D>(self).SetUseColliderMask(value); }
    // The mask crosses as a signed 32-bit integer, so a mask with all 32 bits set appears as -1.
    // Compare it bit by bit and not by size, since a set top bit makes the number negative.
    int32_t Effector2D_get_colliderMask(MonoObject* self) { return Self<Effector2D>(self).GetColliderMask(); }
    // Storing a mask does not switch its use on; useColliderMask is a separate property, and this
    // call leaves it to the script to set both.
    void Effector2D_set_colliderMask(MonoObject* self, int32_t value) { Self<Effector2D>(self).SetColliderMask(value); }
    // Asks the effector a question about itself and offers no setter, like the two calls after it;
    // scripts can read these answers but not change them.
    bool Effector2D_get_requiresCollider(MonoObject* self) { return Self<Effector2D>(self).RequiresCollider(); }
    bool Effector2D_get_designedForTrigger(MonoObject* self) { return Self<Effector2D>(self).DesignedForTrigger(); }
    // Not simply the opposite of the trigger question above: each has its own method, so an
    // effector may answer yes to both.
    bool Effector2D_get_designedForNonTrigger(MonoObject* self) { return Self<Effector2D>(self).DesignedForNonTrigger(); }
    bool Platform_get_useOneWay(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseOneWay; }
    // Every platform setter goes through the class, with no direct stores among them, so
    // PlatformEffector2D can respond to each change.
    void Platform_set_useOneWay(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseOneWay(value); }
    bool Platform_get_useOneWayGrouping(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseOneWayGrouping; }
    // A flag separate from useOneWay. It can be set while one-way behaviour is off, and the order
    // of the two assignments is not restricted here.
    void Platform_set_useOneWayGrouping(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseOneWayGrouping(value); }
    bool Platform_get_useSideFriction(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseSideFriction; }
    void Platform_set_useSideFriction(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseSideFriction(value); }
    bool Platform_get_useSideBounce(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseSideBounce; }
    void Platform_set_useSideBounce(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseSideBounce(value); }
    float Platform_get_surfaceArc(MonoObject* self) { return Self<PlatformEffector2D>(self).m_SurfaceArc; }
    // The angle is passed on as given, without a bound in this binding, in contrast to the
    // buoyancy flow angle below, which is limited before it is stored.
    void Platform_set_surfaceArc(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetSurfaceArc(value); }
    float Platform_get_sideArc(MonoObject* self) { return Self<PlatformEffector2D>(self).m_SideArc; }
    void Platform_set_sideArc(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetSideArc(value); }
    float Platform_get_rotationalOffset(MonoObject* self) { return Self<PlatformEffector2D>(self).m_RotationalOffset; }
    // Turns nothing by itself at this level; the offset is kept separate from the surface and side
    // arcs, so changing it leaves both arc values alone.
    void Platform_set_rotationalOffset(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetRotationalOffset(value); }

    // AreaEffector2D
    bool Area_get_useGlobalAngle(MonoObject* self) { return Self<AreaEffector2D>(self).m_UseGlobalAngle; }
    // Settles how the force angle is to be read, so changing this flag can change the direction of
    // the force even though m_ForceAngle keeps its number.
    void Area_set_useGlobalAngle(MonoObject* self, bool value) { Self<AreaEffector2D>(self).SetUseGlobalAngle(value); }
    float Area_get_forceAngle(MonoObject* self) { return Self<AreaEffector2D>(self).m_ForceAngle; }
    void Area_set_forceAngle(MonoObject* self, float value) { Self<AreaEffector2D>(self).SetForceAngle(value); }
    float Area_get_forceMagnitude(MonoObject* self) { return Self<AreaEffector2D>(self).m_ForceMagnitude; }
    // Area effectors leave bounds to their class methods, while point effectors state them in the
    // binding. When a limit changes for both kinds, there are two places to edit.
    void Area_set_forceMagnitude(MonoObject* self, float value) { Self<AreaEffector2D>(self).SetForceMagnitude(value); }
    float Area_get_forceVariation(MonoObject* self) { return Self<AreaEffector2D>(self).m_ForceVariation; }
    // Has its own setter next to the magnitude, so a script can change the spread without
    // restating the base force.
    void Area_set_forceVariation(MonoObject* self, float value) { Self<AreaEffector2D>(self).SetForceVariation(value); }
    float Area_get_drag(MonoObject* self) { return Self<AreaEffector2D>(self).m_Drag; }
    void Area_set_drag(MonoObject* self, float value) { Self<AreaEffector2D>(self).SetDrag(value); }
    float Area_get_angularDrag(MonoObject* self) { return Self<AreaEffector2D>(self).m_AngularDrag; }
    void Area_set_angularDrag(MonoObject* self, float value) { Self<AreaEffector2D>(self).SetAngularDrag(value); }
    int32_t Area_get_forceTarget(MonoObject* self) { return Self<AreaEffector2D>(self).m_ForceTarget; }
    // Stores the integer as it comes, without a range check and without a class setter, unlike the
    // other properties of this effector. A number that matches no known target is kept, so code
    // that reads m_ForceTarget has to cope with it.
    void Area_set_forceTarget(MonoObject* self, int32_t value) { Self<AreaEffector2D>(self).m_ForceTarget = value; }

    // PointEffector2D: its setters are plain stores after the stored clamps.
    float Point_get_forceMagnitude(MonoObject* self) { return Self<PointEffector2D>(self).m_ForceMagnitude; }
    // Bounded on both sides with the sign kept: 2000000 is stored as 1000000 and -2000000 as
    // -1000000. The script reads the bounded number back, not the one it assigned.
    void Point_set_forceMagnitude(MonoObject* self, float value) { Self<PointEffector2D>(self).m_ForceMagnitude = ClampEffectorValue(value, -1e6f, 1e6f); }
    float Point_get_forceVariation(MonoObject* self) { return Self<PointEffector2D>(self).m_ForceVariation; }
    // Negative variation is allowed, with the same limits as the magnitude. The two are bounded
    // separately, so their sum can reach 2000000 although neither exceeds 1000000.
    void Point_set_forceVariation(MonoObject* self, float value) { Self<PointEffector2D>(self).m_ForceVariation = ClampEffectorValue(value, -1e6f, 1e6f); }
    float Point_get_distanceScale(MonoObject* self) { return Self<PointEffector2D>(self).m_DistanceScale; }
    // The lower bound is 0.0001 and not 0, so the scale stays positive: assigning 0 or -5 stores
    // 0.0001. Lowering the bound to 0 would let a zero scale reach any code that divides by it.
    void Point_set_distanceScale(MonoObject* self, float value) { Self<PointEffector2D>(self).m_DistanceScale = ClampEffectorValue(value, 0.0001f, 1e6f); }
    float Point_get_drag(MonoObject* self) { return Self<PointEffector2D>(self).m_Drag; }
    // Starts at 0 where the force limits start at -1000000: an assigned -1 is stored as 0, since
    // negative drag would speed bodies up instead of slowing them.
    void Point_set_drag(MonoObject* self, float value) { Self<PointEffector2D>(self).m_Drag = ClampEffectorValue(value, 0.0f, 1e6f); }
    float Point_get_angularDrag(MonoObject* self) { return Self<PointEffector2D>(self).m_AngularDrag; }
    // Repeats the limits of the linear drag above; keep the pair alike when one of them changes.
    void Point_set_angularDrag(MonoObject* self, float value) { Self<PointEffector2D>(self).m_AngularDrag = ClampEffectorValue(value, 0.0f, 1e6f); }
    int32_t Point_get_forceSource(MonoObject* self) { return Self<PointEffector2D>(self).m_ForceSource; }
    // The source, target and mode choices are integers stored without a bound, while every float
    // of this effector is limited first. Their numeric values are shared with the script enums and
    // have to stay in step with them.
    void Point_set_forceSource(MonoObject* self, int32_t value) { Self<PointEffector2D>(self).m_ForceSource = value; }
    int32_t Point_get_forceTarget(MonoObject* self) { return Self<PointEffector2D>(self).m_ForceTarget; }
    void Point_set_forceTarget(MonoObject* self, int32_t value) { Self<PointEffector2D>(self).m_ForceTarget = value; }
    int32_t Point_get_forceMode(MonoObject* self) { return Self<PointEffector2D>(self).m_ForceMode; }
    // Takes effect when the effector next reads the field, as nothing is notified here; forces
    // already applied are not changed by the assignment.
    void Point_set_forceMode(MonoObject* self, int32_t value) { Self<PointEffector2D>(self).m_ForceMode = value; }

    // SurfaceEffector2D
    float Surface_get_speed(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_Speed; }
    // Speed may be of either sign as far as this call is concerned; what range is accepted is
    // decided in SetSpeed.
    void Surface_set_speed(MonoObject* self, float value) { Self<SurfaceEffector2D>(self).SetSpeed(value); }
    float Surface_get_speedVariation(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_SpeedVariation; }
    void Surface_set_speedVariation(MonoObject* self, float value) { Self<SurfaceEffector2D>(self).SetSpeedVariation(value); }
    float Surface_get_forceScale(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_ForceScale; }
    // Passes through a class setter, so a limit on the scale has to be looked for in
    // SurfaceEffector2D and not in this binding.
    void Surface_set_forceScale(MonoObject* self, float value) { Self<SurfaceEffector2D>(self).SetForceScale(value); }
    bool Surface_get_useContactForce(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_UseContactForce; }
    // The one surface setter that writes its field directly. The friction and bounce flags below
    // call methods, so do not turn those into plain stores to make the group look uniform: their
    // methods would no longer run.
    void Surface_set_useContactForce(MonoObject* self, bool value) { Self<SurfaceEffector2D>(self).m_UseContactForce = value; }
    bool Surface_get_useFriction(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_UseFriction; }
    // Uses the class setter, in contrast to the contact-force flag just above, which leaves no
    // chance for the effector to react.
    void Surface_set_useFriction(MonoObject* self, bool value) { Self<SurfaceEffector2D>(self).SetUseFriction(value); }
    bool Surface_get_useBounce(MonoObject* self) { return Self<SurfaceEffector2D>(self).m_UseBounce; }
    void Surface_set_useBounce(MonoObject* self, bool value) { Self<SurfaceEffector2D>(self).SetUseBounce(value); }

    // BuoyancyEffector2D
    float Buoyancy_get_surfaceLevel(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_SurfaceLevel; }
    // Limited in both directions, because a surface may lie below the origin as well as above it:
    // -50 is stored as it is, -3000000 becomes -1000000.
    void Buoyancy_set_surfaceLevel(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_SurfaceLevel = ClampEffectorValue(value, -1e6f, 1e6f); }
    float Buoyancy_get_density(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_Density; }
    // The only buoyancy property that goes through a class setter; the others are bounded here and
    // stored directly. A new limit for the density therefore belongs in SetDensity.
    void Buoyancy_set_density(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).SetDensity(value); }
    float Buoyancy_get_linearDrag(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_LinearDrag; }
    // Negative drag becomes 0, as for the point effector, and the upper limit is the same 1000000.
    // The numbers are written out in each binding, so a change has to be repeated by hand.
    void Buoyancy_set_linearDrag(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_LinearDrag = ClampEffectorValue(value, 0.0f, 1e6f); }
    float Buoyancy_get_angularDrag(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_AngularDrag; }
    void Buoyancy_set_angularDrag(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_AngularDrag = ClampEffectorValue(value, 0.0f, 1e6f); }
    float Buoyancy_get_flowAngle(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_FlowAngle; }
    // The angle is cut off, not wrapped: 360 and 400 both become 359.9999, and -400 becomes
    // -359.9999. A script that keeps adding to the angle therefore sticks at the limit instead of
    // starting again from 0, and has to wrap the value itself.
    void Buoyancy_set_flowAngle(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_FlowAngle = ClampEffectorValue(value, -359.9999f, 359.9999f); }
    float Buoyancy_get_flowMagnitude(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_FlowMagnitude; }
    // Allows negative values, so a flow can be reversed by its sign without touching the angle.
    void Buoyancy_set_flowMagnitude(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_FlowMagnitude = ClampEffectorValue(value, -1e6f, 1e6f); }
    float Buoyancy_get_flowVariation(MonoObject* self) { return Self<BuoyancyEffector2D>(self).m_FlowVariation; }
    // Same limits as the flow magnitude, applied to each alone, so magnitude and variation
    // together may go beyond 1000000.
    void Buoyancy_set_flowVariation(MonoObject* self, float value) { Self<BuoyancyEffector2D>(self).m_FlowVariation = ClampEffectorValue(value, -1e6f, 1e6f); }

    // ConstantForce2D: plain stores, applied at the next fixed step.
    void ConstantForce_get_force(MonoObject* self, Vector2f* out) { *out = Self<ConstantForce2D>(self).m_Force; }
    // No limit is applied here, whereas the effector forces above are cut to 1000000; a very large
    // force is stored in full.
    void ConstantForce_set_force(MonoObject* self, const Vector2f* value) { Self<ConstantForce2D>(self).m_Force = *value; }
    void ConstantForce_get_relativeForce(MonoObject* self, Vector2f* out) { *out = Self<ConstantForce2D>(self).m_RelativeForce; }
    // Kept in a field of its own beside m_Force, so setting one does not replace the other, and a
    // script that switches from one to the other has to zero the first.
    void ConstantForce_set_relativeForce(MonoObject* self, const Vector2f* value) { Self<ConstantForce2D>(self).m_RelativeForce = *value; }
    float ConstantForce_get_torque(MonoObject* self) { return Self<ConstantForce2D>(self).m_Torque; }
    // The sign is kept and no range is applied, so a negative torque is stored as given. It is
    // independent of the two force vectors and stays until it is assigned again.
    void ConstantForce_set_torque(MonoObject* self, float value) { Self<ConstantForce2D>(self).m_Torque = value; }

    // One row of the registration table: the full script name and the address of its function with
    // the type erased. Nothing ties the two together but the row itself, so a wrong pairing
    // compiles.
    struct GeneratedCall
    {
        // Points at a string literal, which lives as long as the program, so a row owns nothing
        // and needs no cleanup.
        const char* name;
        // The parameter list is lost in this type. The managed caller's declaration has to match
        // the function exactly, and the compiler cannot check it.
        const void* function;
    };

// Adjacent string literals are joined at compile time, so "Physics2D::Simulate" becomes
// "KavriEngine.Physics2D::Simulate". The name argument therefore has to be a literal and not a
// variable. The macro is undefined after the table to keep it from leaking into later code.
#define KAVRI_2D_CALL(name, function) {"KavriEngine." name, reinterpret_cast<const void*>(&function)}
    // Calls that pass a struct by pointer carry the _Injected suffix, such as get_anchor_Injected,
    // and calls with plain numbers, flags or objects do not. When a property changes between the
    // two forms, its row name has to change with its signature, or the script side will not find
    // it.
    const GeneratedCall kGeneratedCalls[] = {
        KAVRI_2D_CALL("Physics2D::Simulate", Simulate),
        KAVRI_2D_CALL("Physics2D::SyncTransforms", SyncTransforms),
        KAVRI_2D_CALL("Physics2D::get_queriesHitTriggers", GetQueriesHitTriggers),
        KAVRI_2D_CALL("Joint2D::get_attachedRigidbody", Joint2D_get_attachedRigidbody),
        KAVRI_2D_CALL("Joint2D::get_connectedBody", Joint2D_get_connectedBody),
        KAVRI_2D_CALL("Joint2D::set_connectedBody", Joint2D_set_connectedBody),
        KAVRI_2D_CALL("Joint2D::get_enableCollision", Joint2D_get_enableCollision),
        KAVRI_2D_CALL("Joint2D::set_enableCollision", Joint2D_set_enableCollision),
        KAVRI_2D_CALL("Joint2D::get_breakForce", Joint2D_get_breakForce),
        KAVRI_2D_CALL("Joint2D::set_breakForce", Joint2D_set_breakForce),
        KAVRI_2D_CALL("Joint2D::get_breakTorque", Joint2D_get_breakTorque),
        KAVRI_2D_CALL("Joint2D::set_breakTorque", Joint2D_set_breakTorque),
        KAVRI_2D_CALL("Joint2D::get_reactionForce_Injected", Joint2D_get_reactionForce),
        KAVRI_2D_CALL("Joint2D::get_reactionTorque", Joint2D_get_reactionTorque),
        KAVRI_2D_CALL("Joint2D::GetReactionForce_Injected", Joint2D_GetReactionForce),
        KAVRI_2D_CALL("Joint2D::GetReactionTorque", Joint2D_GetReactionTorque),
        KAVRI_2D_CALL("AnchoredJoint2D::get_anchor_Injected", AnchoredJoint2D_get_anchor),
        KAVRI_2D_CALL("AnchoredJoint2D::set_anchor_Injected", AnchoredJoint2D_set_anchor),
        KAVRI_2D_CALL("AnchoredJoint2D::get_connectedAnchor_Injected", AnchoredJoint2D_get_connectedAnchor),
        KAVRI_2D_CALL("AnchoredJoint2D::set_connectedAnchor_Injected", AnchoredJoint2D_set_connectedAnchor),
        KAVRI_2D_CALL("AnchoredJoint2D::get_autoConfigureConnectedAnchor", AnchoredJoint2D_get_autoConfigureConnectedAnchor),
        KAVRI_2D_CALL("AnchoredJoint2D::set_autoConfigureConnectedAnchor", AnchoredJoint2D_set_autoConfigureConnectedAnchor),
        KAVRI_2D_CALL("HingeJoint2D::get_useMotor", HingeJoint2D_get_useMotor),
        KAVRI_2D_CALL("HingeJoint2D::set_useMotor", HingeJoint2D_set_useMotor),
        KAVRI_2D_CALL("HingeJoint2D::get_useLimits", HingeJoint2D_get_useLimits),
        KAVRI_2D_CALL("HingeJoint2D::set_useLimits", HingeJoint2D_set_useLimits),
        KAVRI_2D_CALL("HingeJoint2D::get_motor_Injected", HingeJoint2D_get_motor),
        KAVRI_2D_CALL("HingeJoint2D::set_motor_Injected", HingeJoint2D_set_motor),
        KAVRI_2D_CALL("HingeJoint2D::get_limits_Injected", HingeJoint2D_get_limits),
        KAVRI_2D_CALL("HingeJoint2D::set_limits_Injected", HingeJoint2D_set_limits),
        KAVRI_2D_CALL("HingeJoint2D::get_limitState", HingeJoint2D_get_limitState),
        KAVRI_2D_CALL("HingeJoint2D::get_referenceAngle", HingeJoint2D_get_referenceAngle),
        KAVRI_2D_CALL("HingeJoint2D::get_jointAngle", HingeJoint2D_get_jointAngle),
        KAVRI_2D_CALL("HingeJoint2D::get_jointSpeed", HingeJoint2D_get_jointSpeed),
        KAVRI_2D_CALL("HingeJoint2D::GetMotorTorque", HingeJoint2D_GetMotorTorque),
        KAVRI_2D_CALL("SliderJoint2D::get_autoConfigureAngle", Slider_get_autoConfigureAngle),
        KAVRI_2D_CALL("SliderJoint2D::set_autoConfigureAngle", Slider_set_autoConfigureAngle),
        KAVRI_2D_CALL("SliderJoint2D::get_angle", Slider_get_angle),
        KAVRI_2D_CALL("SliderJoint2D::set_angle", Slider_set_angle),
        KAVRI_2D_CALL("SliderJoint2D::get_useMotor", Slider_get_useMotor),
        KAVRI_2D_CALL("SliderJoint2D::set_useMotor", Slider_set_useMotor),
        KAVRI_2D_CALL("SliderJoint2D::get_useLimits", Slider_get_useLimits),
        KAVRI_2D_CALL("SliderJoint2D::set_useLimits", Slider_set_useLimits),
        KAVRI_2D_CALL("SliderJoint2D::get_motor_Injected", Slider_get_motor),
        KAVRI_2D_CALL("SliderJoint2D::set_motor_Injected", Slider_set_motor),
        KAVRI_2D_CALL("SliderJoint2D::get_limits_Injected", Slider_get_limits),
        KAVRI_2D_CALL("SliderJoint2D::set_limits_Injected", Slider_set_limits),
        KAVRI_2D_CALL("SliderJoint2D::get_limitState", Slider_get_limitState),
        KAVRI_2D_CALL("SliderJoint2D::get_referenceAngle", Slider_get_referenceAngle),
        KAVRI_2D_CALL("SliderJoint2D::get_jointTranslation", Slider_get_jointTranslation),
        KAVRI_2D_CALL("SliderJoint2D::get_jointSpeed", Slider_get_jointSpeed),
        KAVRI_2D_CALL("SliderJoint2D::GetMotorForce", Slider_GetMotorForce),
        KAVRI_2D_CALL("WheelJoint2D::get_suspension_Injected", Wheel_get_suspension),
        KAVRI_2D_CALL("WheelJoint2D::set_suspension_Injected", Wheel_set_suspension),
        KAVRI_2D_CALL("WheelJoint2D::get_useMotor", Wheel_get_useMotor),
        KAVRI_2D_CALL("WheelJoint2D::set_useMotor", Wheel_set_useMotor),
        KAVRI_2D_CALL("WheelJoint2D::get_motor_Injected", Wheel_get_motor),
        KAVRI_2D_CALL("WheelJoint2D::set_motor_Injected", Wheel_set_motor),
        KAVRI_2D_CALL("WheelJoint2D::get_jointTranslation", Wheel_get_jointTranslation),
        KAVRI_2D_CALL("WheelJoint2D::get_jointLinearSpeed", Wheel_get_jointLinearSpeed),
        KAVRI_2D_CALL("WheelJoint2D::get_jointSpeed", Wheel_get_jointSpeed),
        KAVRI_2D_CALL("WheelJoint2D::get_jointAngle", Wheel_get_jointAngle),
        KAVRI_2D_CALL("WheelJoint2D::GetMotorTorque", Wheel_GetMotorTorque),
        KAVRI_2D_CALL("DistanceJoint2D::get_autoConfigureDistance", Distance_get_autoConfigureDistance),
        KAVRI_2D_CALL("DistanceJoint2D::set_autoConfigureDistance", Distance_set_autoConfigureDistance),
        KAVRI_2D_CALL("DistanceJoint2D::get_distance", Distance_get_distance),
        KAVRI_2D_CALL("DistanceJoint2D::set_distance", Distance_set_distance),
        KAVRI_2D_CALL("DistanceJoint2D::get_maxDistanceOnly", Distance_get_maxDistanceOnly),
        KAVRI_2D_CALL("DistanceJoint2D::set_maxDistanceOnly", Distance_set_maxDistanceOnly),
        KAVRI_2D_CALL("SpringJoint2D::get_autoConfigureDistance", Spring_get_autoConfigureDistance),
        KAVRI_2D_CALL("SpringJoint2D::set_autoConfigureDistance", Spring_set_autoConfigureDistance),
        KAVRI_2D_CALL("SpringJoint2D::get_distance", Spring_get_distance),
        KAVRI_2D_CALL("SpringJoint2D::set_distance", Spring_set_distance),
        KAVRI_2D_CALL("SpringJoint2D::get_dampingRatio", Spring_get_dampingRatio),
        KAVRI_2D_CALL("SpringJoint2D::set_dampingRatio", Spring_set_dampingRatio),
        KAVRI_2D_CALL("SpringJoint2D::get_frequency", Spring_get_frequency),
        KAVRI_2D_CALL("SpringJoint2D::set_frequency", Spring_set_frequency),
        KAVRI_2D_CALL("FixedJoint2D::get_dampingRatio", Fixed_get_dampingRatio),
        KAVRI_2D_CALL("FixedJoint2D::set_dampingRatio", Fixed_set_dampingRatio),
        KAVRI_2D_CALL("FixedJoint2D::get_frequency", Fixed_get_frequency),
        KAVRI_2D_CALL("FixedJoint2D::set_frequency", Fixed_set_frequency),
        KAVRI_2D_CALL("FixedJoint2D::get_referenceAngle", Fixed_get_referenceAngle),
        KAVRI_2D_CALL("FrictionJoint2D::get_maxForce", Friction_get_maxForce),
        KAVRI_2D_CALL("FrictionJoint2D::set_maxForce", Friction_set_maxForce),
        KAVRI_2D_CALL("FrictionJoint2D::get_maxTorque", Friction_get_maxTorque),
        KAVRI_2D_CALL("FrictionJoint2D::set_maxTorque", Friction_set_maxTorque),
        KAVRI_2D_CALL("RelativeJoint2D::get_maxForce", Relative_get_maxForce),
        KAVRI_2D_CALL("RelativeJoint2D::set_maxForce", Relative_set_maxForce),
        KAVRI_2D_CALL("RelativeJoint2D::get_maxTorque", Relative_get_maxTorque),
        KAVRI_2D_CALL("RelativeJoint2D::set_maxTorque", Relative_set_maxTorque),
        KAVRI_2D_CALL("RelativeJoint2D::get_correctionScale", Relative_get_correctionScale),
        KAVRI_2D_CALL("RelativeJoint2D::set_correctionScale", Relative_set_correctionScale),
        KAVRI_2D_CALL("RelativeJoint2D::get_autoConfigureOffset", Relative_get_autoConfigureOffset),
        KAVRI_2D_CALL("RelativeJoint2D::set_autoConfigureOffset", Relative_set_autoConfigureOffset),
        KAVRI_2D_CALL("RelativeJoint2D::get_linearOffset_Injected", Relative_get_linearOffset),
        KAVRI_2D_CALL("RelativeJoint2D::set_linearOffset_Injected", Relative_set_linearOffset),
        KAVRI_2D_CALL("RelativeJoint2D::get_angularOffset", Relative_get_angularOffset),
        KAVRI_2D_CALL("RelativeJoint2D::set_angularOffset", Relative_set_angularOffset),
        KAVRI_2D_CALL("RelativeJoint2D::get_target_Injected", Relative_get_target),
        KAVRI_2D_CALL("TargetJoint2D::get_anchor_Injected", Target_get_anchor),
        KAVRI_2D_CALL("TargetJoint2D::set_anchor_Injected", Target_set_anchor),
        KAVRI_2D_CALL("TargetJoint2D::get_target_Injected", Target_get_target),
        KAVRI_2D_CALL("TargetJoint2D::set_target_Injected", Target_set_target),
        KAVRI_2D_CALL("TargetJoint2D::get_autoConfigureTarget", Target_get_autoConfigureTarget),
        KAVRI_2D_CALL("TargetJoint2D::set_autoConfigureTarget", Target_set_autoConfigureTarget),
        KAVRI_2D_CALL("TargetJoint2D::get_maxForce", Target_get_maxForce),
        KAVRI_2D_CALL("TargetJoint2D::set_maxForce", Target_set_maxForce),
        KAVRI_2D_CALL("TargetJoint2D::get_dampingRatio", Target_get_dampingRatio),
        KAVRI_2D_CALL("TargetJoint2D::set_dampingRatio", Target_set_dampingRatio),
        KAVRI_2D_CALL("TargetJoint2D::get_frequency", Target_get_frequency),
        KAVRI_2D_CALL("TargetJoint2D::set_frequency", Target_set_frequency),
        KAVRI_2D_CALL("Effector2D::get_useColliderMask", Effector2D_get_useColliderMask),
        KAVRI_2D_CALL("Effector2D::set_useColliderMask", Effector2D_set_useColliderMask),
        KAVRI_2D_CALL("Effector2D::get_colliderMask", Effector2D_get_colliderMask),
        KAVRI_2D_CALL("Effector2D::set_colliderMask", Effector2D_set_colliderMask),
        KAVRI_2D_CALL("Effector2D::get_requiresCollider", Effector2D_get_requiresCollider),
        KAVRI_2D_CALL("Effector2D::get_designedForTrigger", Effector2D_get_designedForTrigger),
        KAVRI_2D_CALL("Effector2D::get_designedForNonTrigger", Effector2D_get_designedForNonTrigger),
        KAVRI_2D_CALL("PlatformEffector2D::get_useOneWay", Platform_get_useOneWay),
        KAVRI_2D_CALL("PlatformEffector2D::set_useOneWay", Platform_set_useOneWay),
        KAVRI_2D_CALL("PlatformEffector2D::get_useOneWayGrouping", Platform_get_useOneWayGrouping),
        KAVRI_2D_CALL("PlatformEffector2D::set_useOneWayGrouping", Platform_set_useOneWayGrouping),
        KAVRI_2D_CALL("PlatformEffector2D::get_useSideFriction", Platform_get_useSideFriction),
        KAVRI_2D_CALL("PlatformEffector2D::set_useSideFriction", Platform_set_useSideFriction),
        KAVRI_2D_CALL("PlatformEffector2D::get_useSideBounce", Platform_get_useSideBounce),
        KAVRI_2D_CALL("PlatformEffector2D::set_useSideBounce", Platform_set_useSideBounce),
        KAVRI_2D_CALL("PlatformEffector2D::get_surfaceArc", Platform_get_surfaceArc),
        KAVRI_2D_CALL("PlatformEffector2D::set_surfaceArc", Platform_set_surfaceArc),
        KAVRI_2D_CALL("PlatformEffector2D::get_sideArc", Platform_get_sideArc),
        KAVRI_2D_CALL("PlatformEffector2D::set_sideArc", Platform_set_sideArc),
        KAVRI_2D_CALL("PlatformEffector2D::get_rotationalOffset", Platform_get_rotationalOffset),
        KAVRI_2D_CALL("PlatformEffector2D::set_rotationalOffset", Platform_set_rotationalOffset),
        KAVRI_2D_CALL("AreaEffector2D::get_useGlobalAngle", Area_get_useGlobalAngle),
        KAVRI_2D_CALL("AreaEffector2D::set_useGlobalAngle", Area_set_useGlobalAngle),
        KAVRI_2D_CALL("AreaEffector2D::get_forceAngle", Area_get_forceAngle),
        KAVRI_2D_CALL("AreaEffector2D::set_forceAngle", Area_set_forceAngle),
        KAVRI_2D_CALL("AreaEffector2D::get_forceMagnitude", Area_get_forceMagnitude),
        KAVRI_2D_CALL("AreaEffector2D::set_forceMagnitude", Area_set_forceMagnitude),
        KAVRI_2D_CALL("AreaEffector2D::get_forceVariation", Area_get_forceVariation),
        KAVRI_2D_CALL("AreaEffector2D::set_forceVariation", Area_set_forceVariation),
        KAVRI_2D_CALL("AreaEffector2D::get_drag", Area_get_drag),
        KAVRI_2D_CALL("AreaEffector2D::set_drag", Area_set_drag),
        KAVRI_2D_CALL("AreaEffector2D::get_angularDrag", Area_get_angularDrag),
        KAVRI_2D_CALL("AreaEffector2D::set_angularDrag", Area_set_angularDrag),
        KAVRI_2D_CALL("AreaEffector2D::get_forceTarget", Area_get_forceTarget),
        KAVRI_2D_CALL("AreaEffector2D::set_forceTarget", Area_set_forceTarget),
        KAVRI_2D_CALL("PointEffector2D::get_forceMagnitude", Point_get_forceMagnitude),
        KAVRI_2D_CALL("PointEffector2D::set_forceMagnitude", Point_set_forceMagnitude),
        KAVRI_2D_CALL("PointEffector2D::get_forceVariation", Point_get_forceVariation),
        KAVRI_2D_CALL("PointEffector2D::set_forceVariation", Point_set_forceVariation),
        KAVRI_2D_CALL("PointEffector2D::get_distanceScale", Point_get_distanceScale),
        KAVRI_2D_CALL("PointEffector2D::set_distanceScale", Point_set_distanceScale),
        KAVRI_2D_CALL("PointEffector2D::get_drag", Point_get_drag),
        KAVRI_2D_CALL("PointEffector2D::set_drag", Point_set_drag),
        KAVRI_2D_CALL("PointEffector2D::get_angularDrag", Point_get_angularDrag),
        KAVRI_2D_CALL("PointEffector2D::set_angularDrag", Point_set_angularDrag),
        KAVRI_2D_CALL("PointEffector2D::get_forceSource", Point_get_forceSource),
        KAVRI_2D_CALL("PointEffector2D::set_forceSource", Point_set_forceSource),
        KAVRI_2D_CALL("PointEffector2D::get_forceTarget", Point_get_forceTarget),
        KAVRI_2D_CALL("PointEffector2D::set_forceTarget", Point_set_forceTarget),
        KAVRI_2D_CALL("PointEffector2D::get_forceMode", Point_get_forceMode),
        KAVRI_2D_CALL("PointEffector2D::set_forceMode", Point_set_forceMode),
        KAVRI_2D_CALL("SurfaceEffector2D::get_speed", Surface_get_speed),
        KAVRI_2D_CALL("SurfaceEffector2D::set_speed", Surface_set_speed),
        KAVRI_2D_CALL("SurfaceEffector2D::get_speedVariation", Surface_get_speedVariation),
        KAVRI_2D_CALL("SurfaceEffector2D::set_speedVariation", Surface_set_speedVariation),
        KAVRI_2D_CALL("SurfaceEffector2D::get_forceScale", Surface_get_forceScale),
        KAVRI_2D_CALL("SurfaceEffector2D::set_forceScale", Surface_set_forceScale),
        KAVRI_2D_CALL("SurfaceEffector2D::get_useContactForce", Surface_get_useContactForce),
        KAVRI_2D_CALL("SurfaceEffector2D::set_useContactForce", Surface_set_useContactForce),
        KAVRI_2D_CALL("SurfaceEffector2D::get_useFriction", Surface_get_useFriction),
        KAVRI_2D_CALL("SurfaceEffector2D::set_useFriction", Surface_set_useFriction),
        KAVRI_2D_CALL("SurfaceEffector2D::get_useBounce", Surface_get_useBounce),
        KAVRI_2D_CALL("SurfaceEffector2D::set_useBounce", Surface_set_useBounce),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_surfaceLevel", Buoyancy_get_surfaceLevel),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_surfaceLevel", Buoyancy_set_surfaceLevel),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_density", Buoyancy_get_density),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_density", Buoyancy_set_density),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_linearDrag", Buoyancy_get_linearDrag),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_linearDrag", Buoyancy_set_linearDrag),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_angularDrag", Buoyancy_get_angularDrag),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_angularDrag", Buoyancy_set_angularDrag),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_flowAngle", Buoyancy_get_flowAngle),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_flowAngle", Buoyancy_set_flowAngle),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_flowMagnitude", Buoyancy_get_flowMagnitude),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_flowMagnitude", Buoyancy_set_flowMagnitude),
        KAVRI_2D_CALL("BuoyancyEffector2D::get_flowVariation", Buoyancy_get_flowVariation),
        KAVRI_2D_CALL("BuoyancyEffector2D::set_flowVariation", Buoyancy_set_flowVariation),
        KAVRI_2D_CALL("ConstantForce2D::get_force_Injected", ConstantForce_get_force),
        KAVRI_2D_CALL("ConstantForce2D::set_force_Injected", ConstantForce_set_force),
        KAVRI_2D_CALL("ConstantForce2D::get_relativeForce_Injected", ConstantForce_get_relativeForce),
        KAVRI_2D_CALL("ConstantForce2D::set_relativeForce_Injected", ConstantForce_set_relativeForce),
        KAVRI_2D_CALL("ConstantForce2D::get_torque", ConstantForce_get_torque),
        KAVRI_2D_CALL("ConstantForce2D::set_torque", ConstantForce_set_torque),
    };
#undef KAVRI_2D_CALL
}

// Makes the whole table known to the scripting runtime in one go and keeps no state of its own. It
// has to run before a script makes its first call to one of these names.
void RegisterPhysics2DGeneratedInternalCalls()
{
    // The loop takes its length from the array, so a new row needs no count and no closing null
    // entry. Rows are registered in the order in which they are written.
    for (const GeneratedCall& call : kGeneratedCalls)
        RegisterInternalCall(call.name, call.function);
}

// The member calls of the 2D physics classes: the step and settings statics of Physics2D and the
// properties of the joints and effectors. A gone native object raises, as for every member call.
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"

#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

namespace
{
    template<class T>
    T& Self(MonoObject* managed)
    {
        Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
        if (object == nullptr || !object->Is<T>())
            RaiseNullObjectException(managed);
        return *static_cast<T*>(object);
    }

    bool Simulate(float step)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager != nullptr && manager->Simulate(step);
    }

    void SyncTransforms()
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->SyncTransforms();
    }

    bool GetQueriesHitTriggers()
    {
        Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        return settings == nullptr || settings->m_QueriesHitTriggers;
    }

    // Joint2D
    MonoObject* Joint2D_get_attachedRigidbody(MonoObject* self) { return GetOrCreateScriptingWrapper(Self<Joint2D>(self).GetAttachedRigidbody()); }
    MonoObject* Joint2D_get_connectedBody(MonoObject* self) { return GetOrCreateScriptingWrapper(Self<Joint2D>(self).GetConnectedRigidbody()); }
    void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
    {
        Joint2D& joint = Self<Joint2D>(self);
        Object* native = body != nullptr ? GetNativeObjectOfWrapper(body) : nullptr;
        joint.SetConnectedBody(native != nullptr && native->Is<Rigidbody2D>() ? native->GetInstanceID() : 0);
    }
    bool Joint2D_get_enableCollision(MonoObject* self) { return Self<Joint2D>(self).GetEnableCollision(); }
    void Joint2D_set_enableCollision(MonoObject* self, bool value) { Self<Joint2D>(self).SetEnableCollision(value); }
    float Joint2D_get_breakForce(MonoObject* self) { return Self<Joint2D>(self).GetBreakForce(); }
    void Joint2D_set_breakForce(MonoObject* self, float value) { Self<Joint2D>(self).SetBreakForce(value); }
    float Joint2D_get_breakTorque(MonoObject* self) { return Self<Joint2D>(self).GetBreakTorque(); }
    void Joint2D_set_breakTorque(MonoObject* self, float value) { Self<Joint2D>(self).SetBreakTorque(value); }
    void Joint2D_get_reactionForce(MonoObject* self, Vector2f* out) { *out = Self<Joint2D>(self).GetFixedStepReactionForce(); }
    float Joint2D_get_reactionTorque(MonoObject* self) { return Self<Joint2D>(self).GetFixedStepReactionTorque(); }
    void Joint2D_GetReactionForce(MonoObject* self, float timeStep, Vector2f* out) { *out = Self<Joint2D>(self).GetReactionForce(timeStep); }
    float Joint2D_GetReactionTorque(MonoObject* self, float timeStep) { return Self<Joint2D>(self).GetReactionTorqueValue(timeStep); }

    // AnchoredJoint2D
    void AnchoredJoint2D_get_anchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self).GetAnchor(); }
    void AnchoredJoint2D_set_anchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self).SetAnchor(*value); }
    void AnchoredJoint2D_get_connectedAnchor(MonoObject* self, Vector2f* out) { *out = Self<AnchoredJoint2D>(self).GetConnectedAnchor(); }
    void AnchoredJoint2D_set_connectedAnchor(MonoObject* self, const Vector2f* value) { Self<AnchoredJoint2D>(self).SetConnectedAnchor(*value); }
    bool AnchoredJoint2D_get_autoConfigureConnectedAnchor(MonoObject* self) { return Self<AnchoredJoint2D>(self).GetAutoConfigureConnectedAnchor(); }
    void AnchoredJoint2D_set_autoConfigureConnectedAnchor(MonoObject* self, bool value)
    {
        Self<AnchoredJoint2D>(self).SetAutoConfigureConnectedAnchor(value);
    }

    // HingeJoint2D
    bool HingeJoint2D_get_useMotor(MonoObject* self) { return Self<HingeJoint2D>(self).GetUseMotor(); }
    void HingeJoint2D_set_useMotor(MonoObject* self, bool value) { Self<HingeJoint2D>(self).SetUseMotor(value); }
    bool HingeJoint2D_get_useLimits(MonoObject* self) { return Self<HingeJoint2D>(self).GetUseLimits(); }
    void HingeJoint2D_set_useLimits(MonoObject* self, bool value) { Self<HingeJoint2D>(self).SetUseLimits(value); }
    void HingeJoint2D_get_motor(MonoObject* self, JointMotor2D* out) { *out = Self<HingeJoint2D>(self).GetMotor(); }
    void HingeJoint2D_set_motor(MonoObject* self, const JointMotor2D* value) { Self<HingeJoint2D>(self).SetMotor(*value); }
    void HingeJoint2D_get_limits(MonoObject* self, JointAngleLimits2D* out) { *out = Self<HingeJoint2D>(self).GetLimits(); }
    void HingeJoint2D_set_limits(MonoObject* self, const JointAngleLimits2D* value) { Self<HingeJoint2D>(self).SetLimits(*value); }
    int32_t HingeJoint2D_get_limitState(MonoObject* self) { return Self<HingeJoint2D>(self).GetLimitState(); }
    float HingeJoint2D_get_referenceAngle(MonoObject* self) { return Self<HingeJoint2D>(self).GetReferenceAngle(); }
    float HingeJoint2D_get_jointAngle(MonoObject* self) { return Self<HingeJoint2D>(self).GetJointAngle(); }
    float HingeJoint2D_get_jointSpeed(MonoObject* self) { return Self<HingeJoint2D>(self).GetJointSpeed(); }
    float HingeJoint2D_GetMotorTorque(MonoObject* self, float timeStep) { return Self<HingeJoint2D>(self).GetMotorTorque(timeStep); }

    // Effector2D and PlatformEffector2D
    bool Effector2D_get_useColliderMask(MonoObject* self) { return Self<Effector2D>(self).GetUseColliderMask(); }
    void Effector2D_set_useColliderMask(MonoObject* self, bool value) { Self<Effector2D>(self).SetUseColliderMask(value); }
    int32_t Effector2D_get_colliderMask(MonoObject* self) { return Self<Effector2D>(self).GetColliderMask(); }
    void Effector2D_set_colliderMask(MonoObject* self, int32_t value) { Self<Effector2D>(self).SetColliderMask(value); }
    bool Effector2D_get_requiresCollider(MonoObject* self) { return Self<Effector2D>(self).RequiresCollider(); }
    bool Effector2D_get_designedForTrigger(MonoObject* self) { return Self<Effector2D>(self).DesignedForTrigger(); }
    bool Effector2D_get_designedForNonTrigger(MonoObject* self) { return Self<Effector2D>(self).DesignedForNonTrigger(); }
    bool Platform_get_useOneWay(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseOneWay; }
    void Platform_set_useOneWay(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseOneWay(value); }
    bool Platform_get_useOneWayGrouping(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseOneWayGrouping; }
    void Platform_set_useOneWayGrouping(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseOneWayGrouping(value); }
    bool Platform_get_useSideFriction(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseSideFriction; }
    void Platform_set_useSideFriction(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseSideFriction(value); }
    bool Platform_get_useSideBounce(MonoObject* self) { return Self<PlatformEffector2D>(self).m_UseSideBounce; }
    void Platform_set_useSideBounce(MonoObject* self, bool value) { Self<PlatformEffector2D>(self).SetUseSideBounce(value); }
    float Platform_get_surfaceArc(MonoObject* self) { return Self<PlatformEffector2D>(self).m_SurfaceArc; }
    void Platform_set_surfaceArc(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetSurfaceArc(value); }
    float Platform_get_sideArc(MonoObject* self) { return Self<PlatformEffector2D>(self).m_SideArc; }
    void Platform_set_sideArc(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetSideArc(value); }
    float Platform_get_rotationalOffset(MonoObject* self) { return Self<PlatformEffector2D>(self).m_RotationalOffset; }
    void Platform_set_rotationalOffset(MonoObject* self, float value) { Self<PlatformEffector2D>(self).SetRotationalOffset(value); }

    struct GeneratedCall
    {
        const char* name;
        const void* function;
    };

#define KAVRI_2D_CALL(name, function) {"KavriEngine." name, reinterpret_cast<const void*>(&function)}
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
    };
#undef KAVRI_2D_CALL
}

void RegisterPhysics2DGeneratedInternalCalls()
{
    for (const GeneratedCall& call : kGeneratedCalls)
        RegisterInternalCall(call.name, call.function);
}

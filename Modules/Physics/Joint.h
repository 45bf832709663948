// Joint: the abstract component that ties its game object's Rigidbody to a connected Rigidbody
// (or the world) through one kit joint: anchors and axes kept as the joint's two local frames,
// break force and torque, collision between the bodies, preprocessing and mass scales. The
// derived classes choose the kit joint and add their settings.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <cstdint>

class Rigidbody;
class Transform;

inline constexpr const char kJointConnectsToItselfMessage[] = "A joint can't connect the body to itself.";
// One step below the largest float: the clamps' upper end.
inline constexpr float kJointLargestClamp = 3.4028233e38f;
inline constexpr float kJointLargestFloat = 3.4028235e38f;

// Which parts of the local frames an update recomputes.
enum JointFrameChange : int
{
    kJointFrameRotations = 1,
    kJointFramePositions = 2,
    kJointFrameBoth = 3,
};

// The first group of stored joint fields: all of them, without the axis, or the connected body only.
enum JointGroupForm
{
    kJointGroupFull,
    kJointGroupWithoutAxis,
    kJointGroupConnectedBodyOnly,
};

// Degrees as the kit wants them: (a / 360) * 2 * pi, in single precision, in that order.
inline float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.1415927f;
}

// The contact distance of a limit: 1e-5 when it bounces, else the candidate and at least 0.2.
inline float JointLimitContactDistance(float bounciness, float configured, float candidate)
{
    if (bounciness > 0.0f)
        return 1e-5f;
    if (configured > 0.0f)
        return candidate > 0.2f ? candidate : 0.2f;
    return 0.2f;
}

inline float JointClamp(float value, float low, float high)
{
    // A NaN becomes the low end.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

class Joint : public Component
{
public:
    typedef Component Super;
    explicit Joint(MemLabel label);
    ~Joint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int deactivationMode) override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // The joint's world anchor and its two world directions (x and y of the joint frame).
    virtual void GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal);
    // Creates or re-applies the kit joint.
    virtual void CreatePhysXJoint() = 0;
    // The same in every kind: the frames follow a change while the joint acts.
    virtual void ApplyFrameChange(int kind);

    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnablePreprocessing(bool value);
    void SetMassScale(float scale);
    void SetConnectedMassScale(float scale);
    void SetConnectedBody(int32_t instanceID);
    // The kit joint's force and torque of the last step; zero without one.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    static void WakeJointActors(PxJoint& joint);
    void ReleasePhysXJoint();
    void UpdateLocalFrames(int kind);
    void FinishPhysXJoint(bool swapBodies);

    int32_t GetConnectedBody() const { return m_ConnectedBody.GetInstanceID(); }
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    float GetMassScale() const { return m_MassScale; }
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    PxJoint* GetPhysXJoint() const { return m_Joint; }
    // A kit joint that exists and has not broken.
    bool HasWorkingJoint() const;

    // The base frame: the axis (or x) and the anchor's perpendicular, orthonormalised.
    static void BaseJointFrame(const Vector3f& anchor, const Vector3f& axisIn, Vector3f& axis, Vector3f& normal);
    // The rotation whose columns are a, n and a x n.
    static Quaternionf FrameRotation(const Vector3f& a, const Vector3f& n);

protected:
    // The joint's game object's Rigidbody, or null.
    Rigidbody* GetOwnRigidbody() const;
    // The Rigidbody the connected body names, or null.
    Rigidbody* ResolveConnectedBody() const;
    bool IsGameObjectActive() const;
    // The own body's actor and the connected body's (null for the world) for a new kit joint.
    PxRigidActor* OwnActor() const;
    PxRigidActor* ConnectedActor() const;
    // The connected anchor in the world, rewriting the stored one while it is auto-configured.
    Vector3f WorldConnectedAnchor(const Vector3f& worldAnchor);

    template<class TransferFunction>
    void TransferJointGroup1(TransferFunction& transfer, JointGroupForm form);
    template<class TransferFunction>
    void TransferJointGroup2(TransferFunction& transfer);

    PxJoint* m_Joint;
    bool m_RecomputeFrames;
    PPtr<Rigidbody> m_ConnectedBody;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_AutoConfigureConnectedAnchor;
    Vector3f m_ConnectedAnchor;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision;
    bool m_EnablePreprocessing;
    float m_MassScale;
    float m_ConnectedMassScale;
};

template<class TransferFunction>
void Joint::TransferJointGroup1(TransferFunction& transfer, JointGroupForm form)
{
    const auto kept = KeepStoredValues(transfer, m_ConnectedBody, m_Anchor, m_Axis, m_AutoConfigureConnectedAnchor, m_ConnectedAnchor);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    if (form != kJointGroupConnectedBodyOnly)
    {
        transfer.Transfer(m_Anchor, "m_Anchor", kPhysicsVectorFieldFlags);
        if (form == kJointGroupFull)
            transfer.Transfer(m_Axis, "m_Axis", kPhysicsVectorFieldFlags);
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kPhysicsVectorFieldFlags | kPhysicsHiddenFieldFlags);
    }
    kept.RestoreIfTruncated(transfer, m_ConnectedBody, m_Anchor, m_Axis, m_AutoConfigureConnectedAnchor, m_ConnectedAnchor);
}

template<class TransferFunction>
void Joint::TransferJointGroup2(TransferFunction& transfer)
{
    const auto kept = KeepStoredValues(transfer, m_BreakForce, m_BreakTorque, m_EnableCollision, m_EnablePreprocessing, m_MassScale, m_ConnectedMassScale);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale", kPhysicsHiddenFieldFlags);
    kept.RestoreIfTruncated(transfer, m_BreakForce, m_BreakTorque, m_EnableCollision, m_EnablePreprocessing, m_MassScale, m_ConnectedMassScale);
}

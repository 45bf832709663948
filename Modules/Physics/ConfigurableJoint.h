// ConfigurableJoint: the general six-axis joint: locked, limited or free motion per axis of the
// joint frame, soft limits with springs, position and velocity drives with targets, projection,
// and the world-space frame and swapped-bodies options, over a kit six-axis joint.
#pragma once

#include "Modules/Physics/Joint.h"
#include "Modules/Physics/JointRecords.h"
#include "Modules/Physics/Rigidbody.h"

// Holds the settings of a six-axis joint as plain fields and moves them between callers, stored
// data and the physics kit. A setter changes its field first and deals with the kit joint
// afterwards, so settings can be made while no kit joint exists. Motions and drives share two
// private helpers, while the other settings have setters of their own. Transfer moves the same
// fields to or from stored data and takes a separate path for the limits of version 1, whose
// springs were part of the limit records. It does no range checking itself; CheckConsistency does
// that with the static Checked functions.
enum ConfigurableJointMotion : int32_t
{
    // The numbers are those of PxD6Motion, and the mapping code casts between the two. They are
    // also the stored values, so renumbering would break both.
    kJointMotionLocked = 0,
    kJointMotionLimited = 1,
    kJointMotionFree = 2,
};

// ApplyD6Settings turns projection on for the value 1 exactly; any other number leaves it off.
enum ConfigurableJointProjection : int32_t
{
    kJointProjectionNone = 0,
    kJointProjectionPositionAndRotation = 1,
};

// The fields are the lasting record, and the kit joint is set up from them. A new setting needs a
// place in the constructor, Reset, Transfer with both of its field lists, and ApplyD6Settings,
// plus CheckConsistency if its range is bounded.
class ConfigurableJoint : public Joint
{
public:
    typedef Joint Super;
    explicit ConfigurableJoint(MemLabel label);
    ~ConfigurableJoint() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Stored form, version 2 (version 1 stores the four-field limits).
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    // Writes all three outputs. Axis and normal come out as world directions, or as configured
    // when m_ConfiguredInWorldSpace is set.
    void GetWorldJointFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    // May be called again on an existing joint; it returns without creating anything if the
    // physics object or the own rigidbody is absent.
    void CreatePhysXJoint() override;
    // Every setting into the kit joint (motions, limits, drives, targets, projection).
    void ApplyD6Settings();

    // Setters store the checked value and then re-apply the settings to a working kit joint.
    void SetXMotion(int32_t motion) { SetMotion(m_XMotion, motion); }
    void SetYMotion(int32_t motion) { SetMotion(m_YMotion, motion); }
    void SetZMotion(int32_t motion) { SetMotion(m_ZMotion, motion); }
    void SetAngularXMotion(int32_t motion) { SetMotion(m_AngularXMotion, motion); }
    void SetAngularYMotion(int32_t motion) { SetMotion(m_AngularYMotion, motion); }
    void SetAngularZMotion(int32_t motion) { SetMotion(m_AngularZMotion, motion); }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    // A negative spring, damper or force becomes 0 before it is stored.
    void SetXDrive(const JointDrive& drive) { SetDrive(m_XDrive, drive); }
    void SetYDrive(const JointDrive& drive) { SetDrive(m_YDrive, drive); }
    void SetZDrive(const JointDrive& drive) { SetDrive(m_ZDrive, drive); }
    void SetAngularXDrive(const JointDrive& drive) { SetDrive(m_AngularXDrive, drive); }
    void SetAngularYZDrive(const JointDrive& drive) { SetDrive(m_AngularYZDrive, drive); }
    void SetSlerpDrive(const JointDrive& drive) { SetDrive(m_SlerpDrive, drive); }
    // Zero selects separate twist and swing drives; any other value selects the slerp drive.
    void SetRotationDriveMode(int32_t mode);
    void SetProjectionMode(int32_t mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);
    // The four target setters change just their own part of the kit joint's drive target and wake
    // the joined bodies, instead of sending every setting again.
    void SetTargetPosition(const Vector3f& position);
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    void SetSecondaryAxis(const Vector3f& axis);
    // This setter and SetSwapBodies run CreatePhysXJoint on an active object, because the joint's
    // local poses have to be worked out again.
    void SetConfiguredInWorldSpace(bool value);
    void SetSwapBodies(bool value);

    // The getters read the stored fields and do not ask the kit. A value can therefore differ from
    // the one passed in: a swing limit set to 1 reads back as 3.
    int32_t GetXMotion() const { return m_XMotion; }
    int32_t GetYMotion() const { return m_YMotion; }
    int32_t GetZMotion() const { return m_ZMotion; }
    int32_t GetAngularXMotion() const { return m_AngularXMotion; }
    int32_t GetAngularYMotion() const { return m_AngularYMotion; }
    int32_t GetAngularZMotion() const { return m_AngularZMotion; }
    // Returns a reference to the member, so a later setter call changes what the caller sees
    // through it.
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    const JointDrive& GetXDrive() const { return m_XDrive; }
    const JointDrive& GetYDrive() const { return m_YDrive; }
    const JointDrive& GetZDrive() const { return m_ZDrive; }
    const JointDrive& GetAngularXDrive() const { return m_AngularXDrive; }
    const JointDrive& GetAngularYZDrive() const { return m_AngularYZDrive; }
    const JointDrive& GetSlerpDrive() const { return m_SlerpDrive; }
    int32_t GetRotationDriveMode() const { return m_RotationDriveMode; }
    int32_t GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }

    // The validation rules, one per kind of field.
    static SoftJointLimitSpring CheckedSpring(const SoftJointLimitSpring& spring);
    // Keeps an exact 0, which the mapping turns into a locked axis where the motion is limited.
    static SoftJointLimit CheckedLinearLimit(const SoftJointLimit& limit);
    static SoftJointLimit CheckedSwingLimit(const SoftJointLimit& limit);
    static JointDrive CheckedDrive(const JointDrive& drive);
    static Vector3f CheckedTarget(const Vector3f& value);
    // Falls back to the identity rotation as a whole, since replacing a single bad component would
    // yield an unrelated rotation.
    static Quaternionf CheckedRotation(const Quaternionf& rotation);

private:
    // The field must be one of this object's own motion members, because the reapply that follows
    // reads the members.
    void SetMotion(int32_t& field, int32_t motion);
    void SetDrive(JointDrive& field, const JointDrive& drive);
    void ReapplyIfWorking();
    template<class TransferFunction>
    void TransferLimits(TransferFunction& transfer);

    // Kept as given, neither normalised nor made perpendicular to the main axis;
    // GetWorldJointFrame does both on a copy.
    Vector3f m_SecondaryAxis;
    // Plain 32-bit integers holding ConfigurableJointMotion values, the form in which they are
    // stored.
    int32_t m_XMotion, m_YMotion, m_ZMotion;
    int32_t m_AngularXMotion, m_AngularYMotion, m_AngularZMotion;
    // One spring and one limit serve the X, Y and Z axes together; the motions decide which axes
    // they act on.
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    // Degrees from -177 to 177, with low no greater than high. Equal values lock a limited twist
    // axis.
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    // Shared by both swing axes, because the kit takes them as one cone.
    SoftJointLimitSpring m_AngularYZLimitSpring;
    // Degrees, either 0 or from 3 to 177.
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    Vector3f m_TargetPosition;
    Vector3f m_TargetVelocity;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    // Components in the order x, y, z, w; the default is the identity.
    Quaternionf m_TargetRotation;
    Vector3f m_TargetAngularVelocity;
    int32_t m_RotationDriveMode;
    JointDrive m_AngularXDrive, m_AngularYZDrive, m_SlerpDrive;
    int32_t m_ProjectionMode;
    // Tolerances handed to the kit for projection: a distance, and an angle in degrees from 0 to
    // 180.
    float m_ProjectionDistance;
    float m_ProjectionAngle;
    // Concerns the axes; the anchor is still transformed by the object's transform.
    bool m_ConfiguredInWorldSpace;
    bool m_SwapBodies;
};

template<class TransferFunction>
void ConfigurableJoint::TransferLimits(TransferFunction& transfer)
{
    // Decided at compile time: a transfer type without IsStoredVersion gets no code for the old
    // format, which it could not compile.
    if constexpr (requires { transfer.IsStoredVersion(1); })
    {
        if (transfer.IsStoredVersion(1))
        {
            // The old records carried their springs; the springs of a pair become one.
            SoftJointLimitVersion1 linear = SoftJointLimitVersion1::From(m_LinearLimit, m_LinearLimitSpring);
            // Low and high both start from the one current twist spring, so a field the transfer
            // leaves untouched keeps its present value.
            SoftJointLimitVersion1 low = SoftJointLimitVersion1::From(m_LowAngularXLimit, m_AngularXLimitSpring);
            SoftJointLimitVersion1 high = SoftJointLimitVersion1::From(m_HighAngularXLimit, m_AngularXLimitSpring);
            SoftJointLimitVersion1 y = SoftJointLimitVersion1::From(m_AngularYLimit, m_AngularYZLimitSpring);
            SoftJointLimitVersion1 z = SoftJointLimitVersion1::From(m_AngularZLimit, m_AngularYZLimitSpring);
            // The names are those of the current limits but the records have a different shape,
            // which is why the version has to be tested first.
            transfer.Transfer(linear, "m_LinearLimit");
            transfer.Transfer(low, "m_LowAngularXLimit");
            transfer.Transfer(high, "m_HighAngularXLimit");
            transfer.Transfer(y, "m_AngularYLimit");
            transfer.Transfer(z, "m_AngularZLimit");
            // The linear limit had a single record, so its spring is taken over directly with
            // nothing to combine.
            m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
            m_LinearLimit = linear.Limit();
            // Two old records, each with its own spring, now have to share one field. The same is
            // done below for the Y and Z swing limits.
            m_AngularXLimitSpring = CombineOldSprings(low, high);
            m_LowAngularXLimit = low.Limit();
            m_HighAngularXLimit = high.Limit();
            m_AngularYZLimitSpring = CombineOldSprings(y, z);
            m_AngularYLimit = y.Limit();
            m_AngularZLimit = z.Limit();
            // Leaves before the version 2 fields, which old data does not contain in that form.
            return;
        }
    }
    // The names and their order are part of the stored form, so keep both when editing.
    transfer.Transfer(m_LinearLimitSpring, "m_LinearLimitSpring");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_AngularXLimitSpring, "m_AngularXLimitSpring");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYZLimitSpring, "m_AngularYZLimitSpring");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Comes before TransferLimits, which asks for the stored version.
    transfer.SetVersion(2);
    TransferJointGroup1(transfer, kJointGroupFull);
    // Takes a copy of the fields transferred below, up to Align. The list must match the one given
    // to RestoreIfTruncated in members and order, otherwise a value would go back to the wrong
    // field.
    const auto kept = KeepStoredValues(transfer, m_SecondaryAxis, m_XMotion, m_YMotion, m_ZMotion, m_AngularXMotion, m_AngularYMotion, m_AngularZMotion,
        m_LinearLimitSpring, m_LinearLimit, m_AngularXLimitSpring, m_LowAngularXLimit, m_HighAngularXLimit, m_AngularYZLimitSpring, m_AngularYLimit,
        m_AngularZLimit, m_TargetPosition, m_TargetVelocity, m_XDrive, m_YDrive, m_ZDrive, m_TargetRotation, m_TargetAngularVelocity,
        m_RotationDriveMode, m_AngularXDrive, m_AngularYZDrive, m_SlerpDrive, m_ProjectionMode, m_ProjectionDistance, m_ProjectionAngle,
        m_ConfiguredInWorldSpace, m_SwapBodies);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_XMotion, "m_XMotion", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_YMotion, "m_YMotion", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_ZMotion, "m_ZMotion", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion", kPhysicsHiddenFieldFlags);
    // Sits between the motions and the targets because that is the place of the limits in the
    // stored order, in both versions.
    TransferLimits(transfer);
    transfer.Transfer(m_TargetPosition, "m_TargetPosition", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity", kPhysicsVectorFieldFlags);
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode", kPhysicsHiddenFieldFlags);
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two flags before this are single bytes, so the position is aligned before the fields
    // that follow.
    transfer.Align();
    kept.RestoreIfTruncated(transfer, m_SecondaryAxis, m_XMotion, m_YMotion, m_ZMotion, m_AngularXMotion, m_AngularYMotion, m_AngularZMotion,
        m_LinearLimitSpring, m_LinearLimit, m_AngularXLimitSpring, m_LowAngularXLimit, m_HighAngularXLimit, m_AngularYZLimitSpring, m_AngularYLimit,
        m_AngularZLimit, m_TargetPosition, m_TargetVelocity, m_XDrive, m_YDrive, m_ZDrive, m_TargetRotation, m_TargetAngularVelocity,
        m_RotationDriveMode, m_AngularXDrive, m_AngularYZDrive, m_SlerpDrive, m_ProjectionMode, m_ProjectionDistance, m_ProjectionAngle,
        m_ConfiguredInWorldSpace, m_SwapBodies);
    // The second group of base joint fields is stored after this class's own fields and is not
    // covered by the copy above.
    TransferJointGroup2(transfer);
}

// A recording stand-in for the kit's joints, for tests of what the joint components ask of them:
// every call with its values, in order; getters answer what was set. Installed for a test's
// length by RecordingJointKit.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"

#include <string>
#include <vector>

// Replaces the joint creation functions so that code creating joints receives objects that
// simulate nothing and write their calls to one shared list. RecordingJointKit must exist before
// the joints are created: its factories build a recording joint, fill in its actors and frames and
// hand it out. From then on most setters append a name with float values and many also store the
// value for the matching getter. Tests read the list through the kit's static functions. The list
// belongs to the program and not to a joint, so a call stays readable after its joint is released.
struct RecordedJointCall
{
    std::string name;
    std::vector<float> values;
};

// The static inside an inline function is one list for all source files that include this header.
// Adding a call can move the elements, so a reference to one must not be kept across further joint
// calls.
inline std::vector<RecordedJointCall>& RecordedJointCalls()
{
    static std::vector<RecordedJointCall> calls;
    return calls;
}

// Values are floats whatever the argument was, so callers convert enums and flags, and a bool
// becomes 1 or 0. A call without values leaves an empty vector, which must not be indexed.
inline void RecordJointCall(const char* name, std::initializer_list<float> values = {})
{
    RecordedJointCalls().push_back(RecordedJointCall{name, std::vector<float>(values)});
}

// Belongs to a recording joint and points at that joint's flags and actors, so a change made
// through either object is seen by both. The two pointers are null until the joint's constructor
// sets them, and the getters follow them unchecked.
class RecordingConstraint final : public PxConstraint
{
public:
    void getForce(PxVec3& linear, PxVec3& angular) const override
    {
        linear = force;
        angular = torque;
    }
    void setMinResponseThreshold(PxReal threshold) override
    {
        RecordJointCall("setMinResponseThreshold", {threshold});
        minResponse = threshold;
    }
    PxReal getMinResponseThreshold() const override { return minResponse; }
    PxConstraintFlags getFlags() const override { return *flags; }
    // Changes the joint's flags without recording a call, unlike the joint's own
    // setConstraintFlag. The cast makes the complement a plain integer mask: clearing 4 from 5
    // leaves 1.
    void setFlag(PxConstraintFlag::Enum flag, bool value) override { *flags = value ? (*flags | flag) : (*flags & ~PxU32(flag)); }
    void getActors(PxRigidActor*& a0, PxRigidActor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    // Nothing here computes these; a test writes them to choose what getForce reports.
    PxVec3 force, torque;
    PxReal minResponse = 0;
    PxConstraintFlags* flags = nullptr;
    PxRigidActor** actors = nullptr;
};

// Holds what the joint kinds have in common. Interface is the kit class being replaced and
// kConcreteType is what getConcreteType answers, so code that branches on the type takes the same
// path as with a real joint. Derived classes add the calls of their own kind.
template<class Interface, PxU32 kConcreteType>
class RecordingJointOf : public Interface
{
public:
    // The constraint is given addresses inside this very object. A copied joint would therefore
    // have a constraint that still points at the source, so joints are handled by pointer.
    RecordingJointOf()
    {
        constraint.flags = &flags;
        constraint.actors = actors;
    }
    // The joint frees itself, so the caller's pointer and any constraint pointer taken from it are
    // invalid afterwards. The actors are not owned and stay.
    void release() override
    {
        RecordJointCall("release");
        delete this;
    }
    PxU32 getConcreteType() const override { return kConcreteType; }
    // The actors are pointers and do not fit the float values, so the record has the name only;
    // getActors tells which ones were set.
    void setActors(PxRigidActor* a0, PxRigidActor* a1) override
    {
        RecordJointCall("setActors");
        actors[0] = a0;
        actors[1] = a1;
    }
    void getActors(PxRigidActor*& a0, PxRigidActor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& p) override
    {
        // Eight values: the actor index, the position, then the quaternion with w last. The x
        // position is therefore at index 1 and w at index 7.
        RecordJointCall("setLocalPose", {float(actor), p.p.x, p.p.y, p.p.z, p.q.x, p.q.y, p.q.z, p.q.w});
        poses[actor == PxJointActorIndex::eACTOR1 ? 1 : 0] = p;
    }
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const override { return poses[actor == PxJointActorIndex::eACTOR1 ? 1 : 0]; }
    // Uses the two local frames only and ignores where the actors are. With unrotated frames at x
    // = 1 and x = 3 the result is at x = 2.
    PxTransform getRelativeTransform() const override { return poses[0].getInverse() * poses[1]; }
    PxVec3 getRelativeLinearVelocity() const override { return PxVec3(); }
    PxVec3 getRelativeAngularVelocity() const override { return PxVec3(); }
    // The limits are stored but never compared with the constraint's force, so a recording joint
    // does not break by itself.
    void setBreakForce(PxReal force, PxReal torque) override
    {
        RecordJointCall("setBreakForce", {force, torque});
        breakForce = force;
        breakTorque = torque;
    }
    void getBreakForce(PxReal& force, PxReal& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    // Replaces the whole set, whereas setConstraintFlag changes one flag and is recorded under its
    // own name with the flag and 1 or 0. A test must look for the name that the tested code uses.
    void setConstraintFlags(PxConstraintFlags f) override
    {
        RecordJointCall("setConstraintFlags", {float(f)});
        flags = f;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override
    {
        RecordJointCall("setConstraintFlag", {float(flag), value ? 1.0f : 0.0f});
        flags = value ? (flags | flag) : (flags & ~PxU32(flag));
    }
    PxConstraintFlags getConstraintFlags() const override { return flags; }
    // The four scales are recorded but not stored: their getters answer 1 whatever was set, so
    // tests check the recorded call.
    void setInvMassScale0(PxReal s) override { RecordJointCall("setInvMassScale0", {s}); }
    PxReal getInvMassScale0() const override { return 1; }
    void setInvInertiaScale0(PxReal s) override { RecordJointCall("setInvInertiaScale0", {s}); }
    PxReal getInvInertiaScale0() const override { return 1; }
    void setInvMassScale1(PxReal s) override { RecordJointCall("setInvMassScale1", {s}); }
    PxReal getInvMassScale1() const override { return 1; }
    void setInvInertiaScale1(PxReal s) override { RecordJointCall("setInvInertiaScale1", {s}); }
    PxReal getInvInertiaScale1() const override { return 1; }
    // The cast lets a const getter hand out the member for writing, as the interface returns a
    // non-const pointer. It is valid until release.
    PxConstraint* getConstraint() const override { return const_cast<RecordingConstraint*>(&constraint); }
    PxScene* getScene() const override { return nullptr; }

    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxTransform poses[2];
    PxReal breakForce = 0, breakTorque = 0;
    PxConstraintFlags flags = 0;
    RecordingConstraint constraint;
};

// The values in head come first, followed by the five shared parameters. Stiffness is thus at
// index 3 after a head of one value and at index 4 after a head of two. The list's length is known
// only at run time, so the record is added directly and not through RecordJointCall, which takes
// an initializer list.
inline void RecordLimit(const char* name, std::initializer_list<float> head, const PxJointLimitParameters& p)
{
    std::vector<float> values(head);
    values.insert(values.end(), {p.restitution, p.bounceThreshold, p.stiffness, p.damping, p.contactDistance});
    RecordedJointCalls().push_back(RecordedJointCall{name, values});
}

// Stores motions, limits and drives so that they can be read back, while the twist and swing
// angles are always 0 because nothing moves.
class RecordingD6Joint final : public RecordingJointOf<PxD6Joint, PxJointConcreteType::eD6>
{
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) override
    {
        RecordJointCall("setMotion", {float(axis), float(type)});
        // The axis is used as an index without a check, so it must be one of the six axes.
        motions[axis] = type;
    }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const override { return motions[axis]; }
    PxReal getTwist() const override { return 0; }
    PxReal getSwingYAngle() const override { return 0; }
    PxReal getSwingZAngle() const override { return 0; }
    void setLinearLimit(const PxJointLinearLimit& limit) override
    {
        RecordLimit("setLinearLimit", {limit.value}, limit);
        linear = limit;
    }
    PxJointLinearLimit getLinearLimit() const override { return linear; }
    // Values: lower, upper, then the limit parameters.
    void setTwistLimit(const PxJointAngularLimitPair& limit) override
    {
        RecordLimit("setTwistLimit", {limit.lower, limit.upper}, limit);
        twist = limit;
    }
    PxJointAngularLimitPair getTwistLimit() const override { return twist; }
    // Values: y angle, z angle, then the limit parameters.
    void setSwingLimit(const PxJointLimitCone& limit) override
    {
        RecordLimit("setSwingLimit", {limit.yAngle, limit.zAngle}, limit);
        cone = limit;
    }
    PxJointLimitCone getSwingLimit() const override { return cone; }
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) override
    {
        // Five values: the drive index, stiffness, damping, force limit and the flags as a number.
        RecordJointCall("setDrive", {float(index), drive.stiffness, drive.damping, drive.forceLimit, float(drive.flags)});
        drives[index] = drive;
    }
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const override { return drives[index]; }
    void setDrivePosition(const PxTransform& pose) override
    {
        // Seven values: the target position, then the quaternion with w last.
        RecordJointCall("setDrivePosition", {pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w});
        drivePose = pose;
    }
    PxTransform getDrivePosition() const override { return drivePose; }
    void setDriveVelocity(const PxVec3& l, const PxVec3& a) override
    {
        // Six values: the linear velocity first, so the angular part starts at index 3.
        RecordJointCall("setDriveVelocity", {l.x, l.y, l.z, a.x, a.y, a.z});
        driveLinear = l;
        driveAngular = a;
    }
    void getDriveVelocity(PxVec3& l, PxVec3& a) const override
    {
        l = driveLinear;
        a = driveAngular;
    }
    // Recorded for this kind of joint only; the getters of both tolerances answer 0 and do not
    // reflect what was set.
    void setProjectionLinearTolerance(PxReal t) override { RecordJointCall("setProjectionLinearTolerance", {t}); }
    PxReal getProjectionLinearTolerance() const override { return 0; }
    void setProjectionAngularTolerance(PxReal t) override { RecordJointCall("setProjectionAngularTolerance", {t}); }
    PxReal getProjectionAngularTolerance() const override { return 0; }

    // All axes start locked, as on a new D6 joint in PhysX, so an axis that the tested code never
    // sets reads as locked.
    PxD6Motion::Enum motions[6] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit linear;
    PxJointAngularLimitPair twist;
    PxJointLimitCone cone;
    PxD6JointDrive drives[6];
    PxTransform drivePose;
    PxVec3 driveLinear, driveAngular;
};

// The limit and the flags can be read back. Drive velocity and force limit are recorded only, and
// the angle and velocity are always 0.
class RecordingRevoluteJoint final : public RecordingJointOf<PxRevoluteJoint, PxJointConcreteType::eREVOLUTE>
{
public:
    PxReal getAngle() const override { return 0; }
    PxReal getVelocity() const override { return 0; }
    // Values: lower, upper, then the limit parameters.
    void setLimit(const PxJointAngularLimitPair& l) override
    {
        RecordLimit("setLimit", {l.lower, l.upper}, l);
        limit = l;
    }
    PxJointAngularLimitPair getLimit() const override { return limit; }
    void setDriveVelocity(PxReal v) override { RecordJointCall("setDriveVelocity", {v}); }
    PxReal getDriveVelocity() const override { return 0; }
    void setDriveForceLimit(PxReal f) override { RecordJointCall("setDriveForceLimit", {f}); }
    PxReal getDriveForceLimit() const override { return 0; }
    void setRevoluteJointFlags(PxRevoluteJointFlags f) override
    {
        RecordJointCall("setRevoluteJointFlags", {float(f)});
        revoluteFlags = f;
    }
    // Recorded under a different name from the setter of the whole set, with the flag and 1 or 0,
    // so a search for one name does not find the other.
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) override
    {
        RecordJointCall("setRevoluteJointFlag", {float(flag), value ? 1.0f : 0.0f});
        revoluteFlags = value ? (revoluteFlags | flag) : (revoluteFlags & ~PxU32(flag));
    }
    PxRevoluteJointFlags getRevoluteJointFlags() const override { return revoluteFlags; }
    // Left out of the list on purpose of its empty body: a test that compares all names will see
    // no projection calls from this joint.
    void setProjectionLinearTolerance(PxReal) override {}
    PxReal getProjectionLinearTolerance() const override { return 0; }
    void setProjectionAngularTolerance(PxReal) override {}
    PxReal getProjectionAngularTolerance() const override { return 0; }

    PxJointAngularLimitPair limit;
    PxRevoluteJointFlags revoluteFlags = 0;
};

// Adds no records of its own, so the list shows just its creation and the calls shared by all
// recording joints.
class RecordingFixedJoint final : public RecordingJointOf<PxFixedJoint, PxJointConcreteType::eFIXED>
{
public:
    void setProjectionLinearTolerance(PxReal) override {}
    PxReal getProjectionLinearTolerance() const override { return 0; }
    void setProjectionAngularTolerance(PxReal) override {}
    PxReal getProjectionAngularTolerance() const override { return 0; }
};

// Remembers the distances and flags. Tolerance, stiffness and damping are recorded but read back
// as 0.
class RecordingDistanceJoint final : public RecordingJointOf<PxDistanceJoint, PxJointConcreteType::eDISTANCE>
{
public:
    PxReal getDistance() const override { return 0; }
    void setMinDistance(PxReal d) override
    {
        RecordJointCall("setMinDistance", {d});
        minimum = d;
    }
    PxReal getMinDistance() const override { return minimum; }
    void setMaxDistance(PxReal d) override
    {
        RecordJointCall("setMaxDistance", {d});
        maximum = d;
    }
    PxReal getMaxDistance() const override { return maximum; }
    void setTolerance(PxReal t) override { RecordJointCall("setTolerance", {t}); }
    PxReal getTolerance() const override { return 0; }
    void setStiffness(PxReal s) override { RecordJointCall("setStiffness", {s}); }
    PxReal getStiffness() const override { return 0; }
    void setDamping(PxReal d) override { RecordJointCall("setDamping", {d}); }
    PxReal getDamping() const override { return 0; }
    void setDistanceJointFlags(PxDistanceJointFlags f) override
    {
        RecordJointCall("setDistanceJointFlags", {float(f)});
        distanceFlags = f;
    }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value) override
    {
        // Goes through the setter of the whole set, so the record is named setDistanceJointFlags
        // and holds the combined result: with 2 already set, turning on 4 records 6.
        setDistanceJointFlags(value ? (distanceFlags | flag) : (distanceFlags & ~PxU32(flag)));
    }
    PxDistanceJointFlags getDistanceJointFlags() const override { return distanceFlags; }

    PxReal minimum = 0, maximum = 0;
    PxDistanceJointFlags distanceFlags = 0;
};

// The recording joints stand in for the kit's for the kit object's life.
class RecordingJointKit
{
public:
    // Empties the list first, so calls left by an earlier test are not counted. The table is
    // static and outlives this object.
    RecordingJointKit()
    {
        RecordedJointCalls().clear();
        SetPxJointCreateFunctionsForTests(&kFunctions);
    }
    // Passes null and not the table that was there before, so two of these objects must not
    // overlap: the first to end would uninstall the functions for both. The list is left as it is,
    // and joints already handed out remain recording joints.
    ~RecordingJointKit() { SetPxJointCreateFunctionsForTests(nullptr); }
    // The calls of one name, in order.
    static std::vector<RecordedJointCall> Calls(const std::string& name)
    {
        std::vector<RecordedJointCall> found;
        for (const RecordedJointCall& call : RecordedJointCalls())
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    // Gives the order of calls across all joints together; a record does not say which joint it
    // came from.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const RecordedJointCall& call : RecordedJointCalls())
            names.push_back(call.name);
        return names;
    }
    // Drops the records only. Joints keep their stored values, so a test can clear after its setup
    // and look at the later calls alone.
    static void Clear() { RecordedJointCalls().clear(); }

private:
    // Records the creation by name, without the frames. Actors and frames are written to the
    // fields directly, so the list shows no setActors or setLocalPose that the tested code did not
    // call; the starting frames are read with getLocalPose. The caller ends the joint with
    // release.
    template<class Joint>
    static Joint* Make(const char* what, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
    {
        RecordJointCall(what);
        Joint* joint = new Joint();
        joint->actors[0] = a0;
        joint->actors[1] = a1;
        joint->poses[0] = f0;
        joint->poses[1] = f1;
        return joint;
    }
    static PxD6Joint* D6(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
    {
        return Make<RecordingD6Joint>("createD6", a0, f0, a1, f1);
    }
    static PxRevoluteJoint* Revolute(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
    {
        return Make<RecordingRevoluteJoint>("createRevolute", a0, f0, a1, f1);
    }
    static PxFixedJoint* Fixed(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
    {
        return Make<RecordingFixedJoint>("createFixed", a0, f0, a1, f1);
    }
    static PxDistanceJoint* Distance(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
    {
        return Make<RecordingDistanceJoint>("createDistance", a0, f0, a1, f1);
    }
    // The entries are matched to the table's members by position, so their order must follow its
    // declaration. Being inline, the table can be defined in this header and still exist once.
    static inline const PxJointCreateFunctions kFunctions = {D6, Revolute, Fixed, Distance};
};

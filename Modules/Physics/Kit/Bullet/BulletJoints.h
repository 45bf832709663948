// The kit's joints as the solver back end keeps them: the state every kind shares (actors, local
// frames, break limits, flags, scales, the force of the last step), the solver constraint each
// kind makes between the two bodies' centres of mass, and the scene's part (in the world while
// both sides allow it, broken after a step, projected back within tolerance). Solver classes
// appear only as forward declarations.
#pragma once

#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"
#include "Modules/Physics/Kit/PxKitJoints.h"

class btTypedConstraint;
class btRigidBody;
class btTransform;
struct btJointFeedback;

inline constexpr PxReal kKitLargestForce = 3.4028235e38f;

// Which degrees of freedom projection restores.
struct KitProjectionAxes
{
    // Bits 0-2: the locked linear axes of frame 0.
    PxU32 lockedLinear;
    enum Angular : PxU32 { kNone = 0, kSwing = 1, kAll = 2 };
    Angular angular;
};

class KitJoint;

// The joint's constraint as the kit presents it.
class KitConstraint final : public PxConstraint
{
public:
    explicit KitConstraint(KitJoint& joint) : m_Joint(joint) {}
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    void setMinResponseThreshold(PxReal threshold) override;
    PxReal getMinResponseThreshold() const override;
    PxConstraintFlags getFlags() const override;
    void setFlag(PxConstraintFlag::Enum flag, bool value) override;
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override;

private:
    KitJoint& m_Joint;
};

class KitJoint
{
public:
    KitJoint(KitPhysics& physics, PxJoint& joint);
    virtual ~KitJoint();
    KitJoint(const KitJoint&) = delete;
    KitJoint& operator=(const KitJoint&) = delete;

    // The kind's solver constraint between the bodies at their solver frames; null when it
    // cannot be made.
    virtual btTypedConstraint* MakeSolverConstraint(btRigidBody& bodyA, btRigidBody& bodyB, const btTransform& frameA, const btTransform& frameB) = 0;
    // The kind's settings into its solver constraint.
    virtual void ApplySettings() {}
    // Before a step, on the main thread: what needs the step's length.
    virtual void PrepareStep(PxReal) {}
    virtual KitProjectionAxes ProjectionAxes() const { return KitProjectionAxes{0, KitProjectionAxes::kNone}; }
    virtual PxReal ProjectionLinearTolerance() const { return kKitLargestForce; }
    virtual PxReal ProjectionAngularTolerance() const { return kKitLargestForce; }

    // The shared part of the joint interface.
    void SetActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void SetLocalPose(PxU32 index, const PxTransform& pose);
    PxTransform RelativeTransform() const;
    PxVec3 RelativeLinearVelocity() const;
    PxVec3 RelativeAngularVelocity() const;
    void SetFlags(PxConstraintFlags flags);
    bool IsBroken() const { return (m_Flags & PxConstraintFlag::eBROKEN) != 0; }
    PxScene* Scene() const;
    // The joint frames in the world from the actors' current poses.
    PxTransform WorldFrame(PxU32 index) const;
    PxVec3 AngularVelocity(PxU32 index) const;
    PxVec3 LinearVelocity(PxU32 index) const;
    void Release();

    // The back end's part.
    // Out of the world and made again, when both sides allow it (actors added, removed, moved
    // between scenes, a centre of mass changed).
    void Rebuild();
    // Out of the world; the solver constraint goes.
    void Detach();
    // An actor of the joint is released: its side becomes the world.
    void OnActorReleased(KitActorCore& core);
    // Before the step, on the main thread: the feedback cleared, the kind's preparation.
    void BeginStep(PxReal stepLength);
    // After the step, on the step's thread: the force applied, the break check, projection.
    // True when the joint broke in this step.
    bool AfterStep(PxReal stepLength);
    // Whether this joint keeps its two actors from colliding with each other.
    bool KeepsApart(const KitActorCore& a, const KitActorCore& b) const;
    btTypedConstraint* Solver() const { return m_Solver; }
    KitActorCore* Core(PxU32 index) const;
    // A dynamic, non-kinematic body on that side.
    bool IsMovingBody(PxU32 index) const;

    KitPhysics& m_Physics;
    PxJoint& m_Joint;
    KitConstraint m_Constraint;
    PxRigidActor* m_Actors[2] = {nullptr, nullptr};
    PxTransform m_LocalPoses[2];
    PxReal m_BreakForce = kKitLargestForce;
    PxReal m_BreakTorque = kKitLargestForce;
    PxConstraintFlags m_Flags = 0;
    PxReal m_InvMassScale[2] = {1, 1};
    PxReal m_InvInertiaScale[2] = {1, 1};
    PxReal m_MinResponseThreshold = 0;
    PxVec3 m_Force;
    PxVec3 m_Torque;

private:
    void Link(PxRigidActor* actor);
    void Unlink(PxRigidActor* actor);
    void TouchPairs();
    void Project();

    btTypedConstraint* m_Solver = nullptr;
    btJointFeedback* m_Feedback = nullptr;
    KitScene* m_Scene = nullptr;
};

// The joint interface of one kind, forwarding the shared calls to the kit's joint state.
template<class Interface, class Derived>
class KitJointOf : public Interface, public KitJoint
{
public:
    explicit KitJointOf(KitPhysics& physics) : KitJoint(physics, *this) {}
    void release() override
    {
        Release();
        KitDelete(static_cast<Derived*>(this));
    }
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1) override { SetActors(actor0, actor1); }
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const override
    {
        actor0 = m_Actors[0];
        actor1 = m_Actors[1];
    }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) override { SetLocalPose(PxU32(actor), localPose); }
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const override { return m_LocalPoses[actor == PxJointActorIndex::eACTOR1 ? 1 : 0]; }
    PxTransform getRelativeTransform() const override { return RelativeTransform(); }
    PxVec3 getRelativeLinearVelocity() const override { return RelativeLinearVelocity(); }
    PxVec3 getRelativeAngularVelocity() const override { return RelativeAngularVelocity(); }
    void setBreakForce(PxReal force, PxReal torque) override
    {
        m_BreakForce = force;
        m_BreakTorque = torque;
    }
    void getBreakForce(PxReal& force, PxReal& torque) const override
    {
        force = m_BreakForce;
        torque = m_BreakTorque;
    }
    void setConstraintFlags(PxConstraintFlags flags) override { SetFlags(flags); }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override { SetFlags(value ? (m_Flags | flag) : (m_Flags & ~PxConstraintFlags(flag))); }
    PxConstraintFlags getConstraintFlags() const override { return m_Flags; }
    void setInvMassScale0(PxReal scale) override { m_InvMassScale[0] = scale; }
    PxReal getInvMassScale0() const override { return m_InvMassScale[0]; }
    void setInvInertiaScale0(PxReal scale) override { m_InvInertiaScale[0] = scale; }
    PxReal getInvInertiaScale0() const override { return m_InvInertiaScale[0]; }
    void setInvMassScale1(PxReal scale) override { m_InvMassScale[1] = scale; }
    PxReal getInvMassScale1() const override { return m_InvMassScale[1]; }
    void setInvInertiaScale1(PxReal scale) override { m_InvInertiaScale[1] = scale; }
    PxReal getInvInertiaScale1() const override { return m_InvInertiaScale[1]; }
    PxConstraint* getConstraint() const override { return const_cast<KitConstraint*>(&m_Constraint); }
    PxScene* getScene() const override { return Scene(); }
};

// Whether a joint between the two actors keeps them from colliding.
bool JointsKeepApart(const KitActorCore& a, const KitActorCore& b);

// Made by the joint kinds' file; the creation entry points call them.
PxD6Joint* MakeKitD6Joint(KitPhysics& physics);
PxRevoluteJoint* MakeKitRevoluteJoint(KitPhysics& physics);
PxFixedJoint* MakeKitFixedJoint(KitPhysics& physics);
PxDistanceJoint* MakeKitDistanceJoint(KitPhysics& physics);
KitJoint* KitJointOfInterface(PxJoint* joint);

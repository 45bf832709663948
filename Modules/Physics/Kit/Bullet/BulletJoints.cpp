// The state every kit joint shares over the solver: its actors and frames, when its constraint
// is in a world (both sides' bodies in one scene), the force the solver applied (force = impulse
// / step length, from the constraint's feedback), the break check after every step, projection
// of a body that drifted past the tolerances, the pairs a joint keeps apart, and the creation
// entry points.
#include "Modules/Physics/Kit/Bullet/BulletJoints.h"
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>

namespace
{
// Ties each kit joint to a solver constraint that exists only while the joint can act. Changing
// actors or local frames ends in Rebuild, which drops the old constraint and makes a new one when
// the joint is unbroken, a side is dynamic and its actors share a scene. Around a simulation step,
// BeginStep clears the feedback and AfterStep turns it into force and torque, then breaks the
// joint or lets Project pull a body back. Actors list their joints, so Link and Unlink must follow
// m_Actors. Creation goes through a replaceable function table.
bool IsDynamicCore(const KitActorCore* core)
{
    return core != nullptr && core->isDynamic;
}

// The frame of a side in its solver body's frame: a body's centre of mass, the world otherwise
// (a static actor's frame carried into the world where it stands).
btTransform SolverFrame(PxRigidActor* actor, const PxTransform& local)
{
    KitActorCore* core = GetActorCore(actor);
    if (core == nullptr)
        return ToSolver(local);
    // The solver body stands at pose * centre of mass, so the inverse cancels that offset. With
    // the centre at (0,1,0) and the joint at (0,3,0), both unrotated, the solver frame is (0,2,0).
    if (core->isDynamic)
        return ToSolver(static_cast<KitRigidDynamic&>(core->owner).m_CMassLocalPose.getInverse() * local);
    return ToSolver(core->globalPose * local);
}

btRigidBody& SolverBody(PxRigidActor* actor)
{
    KitActorCore* core = GetActorCore(actor);
    if (IsDynamicCore(core))
        return *static_cast<KitRigidDynamic&>(core->owner).Body();
    // A static actor and the world both become Bullet's shared fixed body, which knows nothing of
    // the actor's pose. That is why SolverFrame bakes the pose of a static actor into the frame.
    return btTypedConstraint::getFixedBody();
}

// Rotation by angle about unit axis.
PxQuat AxisRotation(const PxVec3& axis, PxReal angle)
{
    const PxReal s = std::sin(angle * 0.5f);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// Angle (0..pi) and axis of a rotation.
PxReal RotationAngle(const PxQuat& q, PxVec3& axis)
{
    // q and -q are the same rotation; taking the one with w >= 0 gives the shorter turn. A turn of
    // 350 degrees has a negative w and comes out as 10 degrees about the opposite axis.
    PxQuat r = q.w < 0 ? PxQuat(-q.x, -q.y, -q.z, -q.w) : q;
    const PxVec3 v(r.x, r.y, r.z);
    const PxReal s = v.magnitude();
    // Written as a negation so that NaN also lands here; otherwise a near-zero length would be
    // divided by below.
    if (!(s > 1e-9f))
    {
        axis = PxVec3(1, 0, 0);
        return 0;
    }
    axis = v * (1.0f / s);
    return 2.0f * std::atan2(s, r.w);
}

// Moves a body so that its joint frame goes from `from` to `to`.
void MoveBodyFrame(KitRigidDynamic& body, const PxTransform& from, const PxTransform& to)
{
    // The motion is taken in world space and applied on the left, so the whole body follows its
    // frame. If the frame goes from x=5 to x=4, an unrotated body at x=3 ends at x=2.
    const PxTransform delta = to * from.getInverse();
    const PxTransform pose = delta * body.getGlobalPose();
    btRigidBody* solver = body.Body();
    const btTransform transform = ToSolver(pose * body.m_CMassLocalPose);
    solver->setCenterOfMassTransform(transform);
    // Bullet keeps a separate transform for interpolation; left alone, it could still show the
    // pose before the move.
    solver->setInterpolationWorldTransform(transform);
    body.m_Core.globalPose = pose;
}

// Null selects the built-in table. The pointer is borrowed, so the table must outlive its use
// here.
const PxJointCreateFunctions* s_JointCreation = nullptr;

template<class Joint>
Joint* SetUp(Joint* joint, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    if (joint == nullptr)
        return nullptr;
    // Frames go in before actors: with no actors yet, the Rebuild behind each setLocalPose stops
    // early, and setActors builds the constraint once with the final frames.
    joint->setLocalPose(PxJointActorIndex::eACTOR0, localFrame0);
    joint->setLocalPose(PxJointActorIndex::eACTOR1, localFrame1);
    joint->setActors(actor0, actor1);
    return joint;
}

PxD6Joint* RealCreateD6(PxPhysics& physics, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    // The cast is unchecked, here and in the three functions below, so the physics object must be
    // a KitPhysics.
    return SetUp(MakeKitD6Joint(static_cast<KitPhysics&>(physics)), a0, f0, a1, f1);
}
PxRevoluteJoint* RealCreateRevolute(PxPhysics& physics, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return SetUp(MakeKitRevoluteJoint(static_cast<KitPhysics&>(physics)), a0, f0, a1, f1);
}
PxFixedJoint* RealCreateFixed(PxPhysics& physics, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return SetUp(MakeKitFixedJoint(static_cast<KitPhysics&>(physics)), a0, f0, a1, f1);
}
PxDistanceJoint* RealCreateDistance(PxPhysics& physics, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
{
    return SetUp(MakeKitDistanceJoint(static_cast<KitPhysics&>(physics)), a0, f0, a1, f1);
}

const PxJointCreateFunctions kRealJointCreation = {RealCreateD6, RealCreateRevolute, RealCreateFixed, RealCreateDistance};

const PxJointCreateFunctions& JointCreation()
{
    return s_JointCreation != nullptr ? *s_JointCreation : kRealJointCreation;
}
}

// ---------------------------------------------------------------------------------------------
// The constraint view

void KitConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    // These are the values cached by the last AfterStep that got past its guards; a broken joint
    // goes on reporting the load that broke it.
    linear = m_Joint.m_Force;
    angular = m_Joint.m_Torque;
}

void KitConstraint::setMinResponseThreshold(PxReal threshold)
{
    m_Joint.m_MinResponseThreshold = threshold;
}

PxReal KitConstraint::getMinResponseThreshold() const
{
    return m_Joint.m_MinResponseThreshold;
}

PxConstraintFlags KitConstraint::getFlags() const
{
    return m_Joint.m_Flags;
}

void KitConstraint::setFlag(PxConstraintFlag::Enum flag, bool value)
{
    // Going through SetFlags keeps the broken bit and refreshes the pair filter, so clearing
    // eBROKEN here has no effect.
    m_Joint.SetFlags(value ? (m_Joint.m_Flags | flag) : (m_Joint.m_Flags & ~PxConstraintFlags(flag)));
}

void KitConstraint::getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
{
    actor0 = m_Joint.m_Actors[0];
    actor1 = m_Joint.m_Actors[1];
}

// ---------------------------------------------------------------------------------------------
// The shared state

KitJoint::KitJoint(KitPhysics& physics, PxJoint& joint) : m_Physics(physics), m_Joint(joint), m_Constraint(*this)
{
    // Bullet's allocator is used because the destructor returns the block with btAlignedFree. If
    // it yields null the joint still constrains its bodies, but AfterStep then reports no force
    // and neither breaks nor projects.
    m_Feedback = static_cast<btJointFeedback*>(btAlignedAlloc(sizeof(btJointFeedback), 16));
    if (m_Feedback != nullptr)
        new (m_Feedback) btJointFeedback();
    m_Physics.TrackJoint(this);
}

KitJoint::~KitJoint()
{
    // The solver constraint points at m_Feedback, so it has to go first. Actors are not unlinked
    // here; Release must have run before.
    Detach();
    if (m_Feedback != nullptr)
    {
        m_Feedback->~btJointFeedback();
        btAlignedFree(m_Feedback);
    }
}

void KitJoint::Release()
{
    Detach();
    Unlink(m_Actors[0]);
    Unlink(m_Actors[1]);
    // Has to come before the actors are cleared, since TouchPairs finds the cores through
    // m_Actors.
    TouchPairs();
    m_Actors[0] = m_Actors[1] = nullptr;
    m_Physics.ForgetJoint(this);
}

KitActorCore* KitJoint::Core(PxU32 index) const
{
    return GetActorCore(m_Actors[index]);
}

bool KitJoint::IsMovingBody(PxU32 index) const
{
    KitActorCore* core = Core(index);
    return IsDynamicCore(core) && !static_cast<KitRigidDynamic&>(core->owner).IsKinematic();
}

void KitJoint::Link(PxRigidActor* actor)
{
    if (KitActorCore* core = GetActorCore(actor))
        if (!core->joints.contains(this))
            core->joints.push_back(this);
}

void KitJoint::Unlink(PxRigidActor* actor)
{
    if (KitActorCore* core = GetActorCore(actor))
        core->joints.eraseValue(this);
}

// A change of whom the joint keeps apart sends both actors' pairs through the filter again.
void KitJoint::TouchPairs()
{
    for (PxU32 i = 0; i < 2; ++i)
        if (KitActorCore* core = Core(i))
            ++core->filterGeneration;
}

void KitJoint::SetActors(PxRigidActor* actor0, PxRigidActor* actor1)
{
    // Two null actors pass this test and leave the joint idle. On the error path the previous
    // actors stay attached.
    if (actor0 != nullptr && actor0 == actor1)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setActors: a joint cannot join an actor to itself");
        return;
    }
    // Called once for the old actors and again below for the new ones, because both groups may now
    // collide differently. Unlinking comes before linking, or an actor that swaps sides would lose
    // its fresh entry.
    TouchPairs();
    Unlink(m_Actors[0]);
    Unlink(m_Actors[1]);
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    Link(actor0);
    Link(actor1);
    TouchPairs();
    Rebuild();
}

void KitJoint::SetLocalPose(PxU32 index, const PxTransform& pose)
{
    // Any index above 0 means side 1. The frames are fixed into the constraint when it is made,
    // hence the rebuild.
    m_LocalPoses[index > 0 ? 1 : 0] = PxTransform(pose.p, pose.q.getNormalized());
    Rebuild();
}

void KitJoint::SetFlags(PxConstraintFlags flags)
{
    const PxConstraintFlags changed = flags ^ m_Flags;
    // Broken stays broken.
    m_Flags = flags | (m_Flags & PxConstraintFlag::eBROKEN);
    // Only these two bits decide KeepsApart, so other changes need no new filtering. Trying to
    // clear eBROKEN counts as a change and merely costs an extra pass.
    if ((changed & (PxConstraintFlag::eCOLLISION_ENABLED | PxConstraintFlag::eBROKEN)) != 0)
        TouchPairs();
}

PxScene* KitJoint::Scene() const
{
    for (PxU32 i = 0; i < 2; ++i)
        if (KitActorCore* core = Core(i))
            if (core->scene != nullptr)
                return core->scene;
    return nullptr;
}

PxTransform KitJoint::WorldFrame(PxU32 index) const
{
    // Without an actor the local pose is itself a world pose.
    if (m_Actors[index] == nullptr)
        return m_LocalPoses[index];
    return m_Actors[index]->getGlobalPose() * m_LocalPoses[index];
}

PxVec3 KitJoint::AngularVelocity(PxU32 index) const
{
    KitActorCore* core = Core(index);
    return IsDynamicCore(core) ? static_cast<KitRigidDynamic&>(core->owner).getAngularVelocity() : PxVec3(0, 0, 0);
}

PxVec3 KitJoint::LinearVelocity(PxU32 index) const
{
    KitActorCore* core = Core(index);
    if (!IsDynamicCore(core))
        return PxVec3(0, 0, 0);
    const KitRigidDynamic& body = static_cast<KitRigidDynamic&>(core->owner);
    const PxVec3 centre = body.getGlobalPose().transform(body.m_CMassLocalPose.p);
    // The body's velocity is that of its centre of mass; the cross product adds the spin at the
    // anchor. Turning at 2 rad/s about z, an anchor 3 units out along x gains (0,6,0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(WorldFrame(index).p - centre);
}

PxTransform KitJoint::RelativeTransform() const
{
    // Frame 1 seen from frame 0: unrotated frames at x=2 and x=5 give (3,0,0).
    return WorldFrame(0).getInverse() * WorldFrame(1);
}

PxVec3 KitJoint::RelativeLinearVelocity() const
{
    return WorldFrame(0).q.rotateInv(LinearVelocity(1) - LinearVelocity(0));
}

PxVec3 KitJoint::RelativeAngularVelocity() const
{
    return WorldFrame(0).q.rotateInv(AngularVelocity(1) - AngularVelocity(0));
}

void KitJoint::Detach()
{
    if (m_Solver == nullptr)
        return;
    // The world holds a pointer to the constraint, so it must leave the world before it is
    // destroyed.
    if (m_Scene != nullptr)
        m_Scene->RemoveJoint(*this);
    m_Scene = nullptr;
    m_Solver->~btTypedConstraint();
    // Means that MakeSolverConstraint has to take its memory from btAlignedAlloc.
    btAlignedFree(m_Solver);
    m_Solver = nullptr;
}

void KitJoint::Rebuild()
{
    // Detaching first means that every early return below leaves the joint cleanly out of the
    // world.
    Detach();
    // A broken joint acts no more.
    if (IsBroken())
        return;
    KitActorCore* cores[2] = {Core(0), Core(1)};
    const bool dynamic[2] = {IsDynamicCore(cores[0]), IsDynamicCore(cores[1])};
    if (!dynamic[0] && !dynamic[1])
        return;
    KitScene* scene = nullptr;
    for (PxU32 i = 0; i < 2; ++i)
    {
        if (!dynamic[i])
            continue;
        // A dynamic side outside any scene, or two dynamic sides in different scenes, leaves the
        // joint waiting for a later Rebuild.
        if (cores[i]->scene == nullptr || (scene != nullptr && scene != cores[i]->scene))
            return;
        scene = cores[i]->scene;
    }
    // A static side must be in the same scene too.
    for (PxU32 i = 0; i < 2; ++i)
        if (cores[i] != nullptr && !dynamic[i] && cores[i]->scene != scene)
            return;
    m_Solver = MakeSolverConstraint(SolverBody(m_Actors[0]), SolverBody(m_Actors[1]), SolverFrame(m_Actors[0], m_LocalPoses[0]),
        SolverFrame(m_Actors[1], m_LocalPoses[1]));
    if (m_Solver == nullptr)
        return;
    if (m_Feedback != nullptr)
    {
        m_Solver->setJointFeedback(m_Feedback);
        m_Solver->enableFeedback(true);
    }
    // Settings go in before the constraint joins the world, so its first step already uses them.
    ApplySettings();
    m_Scene = scene;
    scene->AddJoint(*this);
}

void KitJoint::OnActorReleased(KitActorCore& core)
{
    // The released actor must still be in m_Actors here for its pairs to be touched.
    TouchPairs();
    Detach();
    // This shrinks the actor's own joint list, so a caller must not be walking that list with a
    // plain range loop.
    core.joints.eraseValue(this);
    for (PxRigidActor*& actor : m_Actors)
        if (actor == &core.owner)
            actor = nullptr;
    // The joint may come back to life against the world if the other side is dynamic.
    Rebuild();
}

bool KitJoint::KeepsApart(const KitActorCore& a, const KitActorCore& b) const
{
    if ((m_Flags & (PxConstraintFlag::eCOLLISION_ENABLED | PxConstraintFlag::eBROKEN)) != 0)
        return false;
    // A world side has a null core and matches neither actor, so such a joint keeps no pair apart.
    const KitActorCore* c0 = Core(0);
    const KitActorCore* c1 = Core(1);
    return (c0 == &a && c1 == &b) || (c0 == &b && c1 == &a);
}

void KitJoint::BeginStep(PxReal stepLength)
{
    // Bullet writes no feedback for a constraint it skips, as in a sleeping island; without the
    // reset AfterStep would read an older step's force.
    if (m_Feedback != nullptr)
    {
        m_Feedback->m_appliedForceBodyA.setZero();
        m_Feedback->m_appliedTorqueBodyA.setZero();
        m_Feedback->m_appliedForceBodyB.setZero();
        m_Feedback->m_appliedTorqueBodyB.setZero();
    }
    PrepareStep(stepLength);
}

bool KitJoint::AfterStep(PxReal)
{
    if (m_Solver == nullptr || m_Feedback == nullptr || IsBroken())
        return false;
    // The force on actor 0; with the world there, the reaction of what acted on actor 1.
    const bool side0 = IsDynamicCore(Core(0));
    // When only actor 1 is dynamic the sign is turned: (0,-50,0) on actor 1 is reported as
    // (0,50,0).
    const btVector3 force = side0 ? m_Feedback->m_appliedForceBodyA : -m_Feedback->m_appliedForceBodyB;
    const btVector3 torqueAtCentre = side0 ? m_Feedback->m_appliedTorqueBodyA : -m_Feedback->m_appliedTorqueBodyB;
    const btRigidBody& body = side0 ? m_Solver->getRigidBodyA() : m_Solver->getRigidBodyB();
    // Moving the torque to the anchor removes the lever arm's share. A force (0,10,0) at an anchor
    // 2 units along x gives (0,0,20) at the centre and zero about the anchor.
    const btVector3 anchor = ToSolver(WorldFrame(side0 ? 0 : 1).p);
    // About the anchor rather than the centre of mass.
    const btVector3 torque = torqueAtCentre - (anchor - body.getCenterOfMassPosition()).cross(force);
    m_Force = FromSolver(force);
    m_Torque = FromSolver(torque);
    // Strictly greater, so a load equal to the limit holds; the default limits are the largest
    // float.
    if (m_Force.magnitude() > m_BreakForce || m_Torque.magnitude() > m_BreakTorque)
    {
        m_Flags |= PxConstraintFlag::eBROKEN;
        // The constraint is only switched off and stays in the world until Detach. The IsBroken
        // test above makes later calls return false, so a break is reported once.
        m_Solver->setEnabled(false);
        return true;
    }
    if ((m_Flags & PxConstraintFlag::ePROJECTION) != 0)
        Project();
    return false;
}

void KitJoint::Project()
{
    // The body moved is actor 1 when it may move (projection onto actor 0), else actor 0.
    PxU32 moved;
    // With both flags set and both bodies free to move, actor 1 is the one moved.
    if ((m_Flags & PxConstraintFlag::ePROJECT_TO_ACTOR0) != 0 && IsMovingBody(1))
        moved = 1;
    else if ((m_Flags & PxConstraintFlag::ePROJECT_TO_ACTOR1) != 0 && IsMovingBody(0))
        moved = 0;
    else
        return;
    const KitProjectionAxes axes = ProjectionAxes();
    const PxTransform c0 = WorldFrame(0), c1 = WorldFrame(1);
    PxTransform target0 = c0, target1 = c1;
    bool changed = false;
    // Linear: the offset along the locked axes of frame 0, back to the tolerance.
    PxVec3 offset = c0.q.rotateInv(c1.p - c0.p);
    // Offsets along free axes are legitimate motion and are dropped from the correction.
    for (int axis = 0; axis < 3; ++axis)
        if ((axes.lockedLinear & (1u << axis)) == 0)
            offset[axis] = 0;
    const PxReal linear = offset.magnitude();
    const PxReal linearTolerance = ProjectionLinearTolerance();
    if (linear > linearTolerance && linear > 0)
    {
        // Removes just the excess: an offset of 0.5 with tolerance 0.1 is scaled by 0.8, so 0.4 is
        // corrected and 0.1 remains.
        const PxVec3 correction = c0.q.rotate(offset * ((linear - linearTolerance) / linear));
        if (moved == 1)
            target1.p = c1.p - correction;
        else
            target0.p = c0.p + correction;
        changed = true;
    }
    // Angular: the whole turn, or the swing that leaves the twist about x free.
    if (axes.angular != KitProjectionAxes::kNone)
    {
        const PxQuat relative = c0.q.getConjugate() * c1.q;
        PxQuat twist(0, 0, 0, 1);
        // Keeping only x and w isolates the turn about x, so relative equals swing * twist and the
        // swing can be limited alone.
        if (axes.angular == KitProjectionAxes::kSwing)
            twist = PxQuat(relative.x, 0, 0, relative.w).getNormalized();
        const PxQuat swing = relative * twist.getConjugate();
        PxVec3 axis;
        const PxReal angle = RotationAngle(swing, axis);
        const PxReal angularTolerance = ProjectionAngularTolerance();
        if (angle > angularTolerance)
        {
            // Same axis, smaller angle: a 10 degree swing with a 2 degree tolerance becomes 2
            // degrees, and the twist is put back unchanged.
            const PxQuat kept = AxisRotation(axis, angularTolerance) * twist;
            // Both branches solve q1 = q0 * kept, one for frame 1 and the other for frame 0.
            if (moved == 1)
                target1.q = (c0.q * kept).getNormalized();
            else
                target0.q = (c1.q * kept.getConjugate()).getNormalized();
            changed = true;
        }
    }
    if (!changed)
        return;
    // IsMovingBody has already shown that this side has a dynamic core, which makes the cast
    // valid.
    KitRigidDynamic& body = static_cast<KitRigidDynamic&>(Core(moved)->owner);
    if (moved == 1)
        MoveBodyFrame(body, c1, target1);
    else
        MoveBodyFrame(body, c0, target0);
}

bool JointsKeepApart(const KitActorCore& a, const KitActorCore& b)
{
    // A joint is listed by both of its actors, so searching the shorter list is enough: with 40
    // joints against 1, one is tested.
    const KitActorCore& fewer = a.joints.size() <= b.joints.size() ? a : b;
    for (const KitJoint* joint : fewer.joints)
        if (joint->KeepsApart(a, b))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Creation

void SetPxJointCreateFunctionsForTests(const PxJointCreateFunctions* functions)
{
    // Passing null restores the built-in functions; joints already made are unaffected.
    s_JointCreation = functions;
}

PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return JointCreation().createD6(physics, actor0, localFrame0, actor1, localFrame1);
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
    const PxTransform& localFrame1)
{
    return JointCreation().createRevolute(physics, actor0, localFrame0, actor1, localFrame1);
}

PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return JointCreation().createFixed(physics, actor0, localFrame0, actor1, localFrame1);
}

PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0, PxRigidActor* actor1,
    const PxTransform& localFrame1)
{
    return JointCreation().createDistance(physics, actor0, localFrame0, actor1, localFrame1);
}

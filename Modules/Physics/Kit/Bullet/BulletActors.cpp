// The kit's shapes and actors over the solver: a static actor is a solver collision object, a
// dynamic one a solver rigid body placed at its centre of mass; the shapes become the object's
// collision shape (directly when one shape sits at that frame, else as children of a compound).
// Sleep, kinematic targets and the axis locks of zero inertia are the kit's own.
#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"
#include "Modules/Physics/Kit/Bullet/BulletJoints.h"
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>

namespace
{
// Wake time of a body that falls below its sleep threshold.
constexpr PxReal kWakeCounterResetValue = 0.4f;

btEmptyShape& EmptySolverShape()
{
    static btEmptyShape s_Empty;
    return s_Empty;
}

// The quaternion's w is left out on purpose of the test: with x, y and z near zero the rotation is
// identity for w = 1 and for w = -1 alike.
bool IsIdentity(const PxTransform& t)
{
    constexpr PxReal kTolerance = 1e-6f;
    return std::fabs(t.p.x) <= kTolerance && std::fabs(t.p.y) <= kTolerance && std::fabs(t.p.z) <= kTolerance && std::fabs(t.q.x) <= kTolerance &&
           std::fabs(t.q.y) <= kTolerance && std::fabs(t.q.z) <= kTolerance;
}

// Linear damping c of the kit shrinks velocity by exp(-c) per second; the solver's factor d by
// (1 - d) per second.
btScalar SolverDamping(PxReal damping)
{
    // Negative and NaN input both fail the comparison and become 0, which means no damping. For
    // damping 0.5 the result is 1 - exp(-0.5), about 0.39, so the body keeps about 61% of its
    // velocity after one second. The result stays within 0..1 for any input.
    const PxReal clamped = damping > 0 ? damping : 0;
    return btScalar(1.0f - std::exp(-clamped));
}

// The compound comes from btAlignedAlloc with placement new, so it needs the explicit destructor
// call and btAlignedFree instead of delete. The child shapes survive, as a btCompoundShape does
// not own them. The solver object may still point at the freed compound afterwards, so callers
// must give it another shape before the solver uses it again.
void DestroyCompound(KitActorCore& core)
{
    if (core.compound != nullptr)
    {
        core.compound->~btCompoundShape();
        btAlignedFree(core.compound);
        core.compound = nullptr;
    }
}

// Copies a window of the list and returns how many entries were written: with 5 shapes, startIndex
// 3 and room for 4, it writes 2. A startIndex past the end gives 0.
PxU32 CopyShapes(const KitArray<KitShape*>& shapes, PxShape** buffer, PxU32 bufferSize, PxU32 startIndex)
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < shapes.size() && written < bufferSize; ++i)
        buffer[written++] = shapes[i];
    return written;
}

// A shape has at most one actor, whatever its exclusive flag says. On any failure the shape is
// left unattached and still belongs to the caller, which CreateShapeOnCore relies on when it
// deletes it.
bool AttachShapeToCore(KitActorCore& core, KitShape& shape)
{
    if (shape.m_Actor != nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "attachShape: the shape is attached to an actor already");
        return false;
    }
    if (core.scene != nullptr && core.scene->IsSimulating())
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "attachShape: not allowed while the scene simulates");
        return false;
    }
    // The back pointer is set only once the list holds the shape, so a failed push leaves both
    // sides unlinked.
    if (!core.shapes.push_back(&shape))
        return false;
    shape.m_Actor = &core;
    RebuildActorCollision(core);
    return true;
}

// Does nothing when the shape sits on another actor or on none. The shape may be deleted on
// return, so callers must not touch it afterwards.
void DetachShapeFromCore(KitActorCore& core, KitShape& shape)
{
    if (shape.m_Actor != &core)
        return;
    // The scene is told while the shape is still linked to its actor and still in the list.
    if (core.scene != nullptr)
        core.scene->ReportShapeRemoved(shape, false);
    core.shapes.eraseValue(&shape);
    shape.m_Actor = nullptr;
    shape.m_ChildIndex = -1;
    // The rebuild takes the shape's solver shape out of the object and compound; it has to come
    // before the delete below, which destroys that solver shape.
    RebuildActorCollision(core);
    // An exclusive shape belongs to its actor alone and goes with the detach.
    if (shape.m_Exclusive)
        KitDelete(&shape);
}

// Shared teardown of both actor destructors. It needs the solver object alive, so they destroy
// that object afterwards. The joint loop ends only because OnActorReleased takes the joint out of
// core.joints.
void ReleaseCore(KitActorCore& core)
{
    // The joints' side of this actor becomes the world.
    while (!core.joints.empty())
        core.joints[core.joints.size() - 1]->OnActorReleased(core);
    // The actor leaves the scene before its shapes go, so the solver world no longer holds an
    // object whose shapes are being destroyed.
    if (core.scene != nullptr)
        core.scene->removeActor(core.owner, true);
    // Unlike a detach, this deletes each attached shape without looking at m_Exclusive, so
    // pointers to them end with the actor.
    for (KitShape* shape : core.shapes)
    {
        shape->m_Actor = nullptr;
        KitDelete(shape);
    }
    core.shapes.clear();
    // The object gets the empty shape because its previous one, a compound or a shape's own solver
    // shape, is destroyed in this function.
    if (core.object != nullptr)
        core.object->setCollisionShape(&EmptySolverShape());
    DestroyCompound(core);
}

PxShape* CreateShapeOnCore(KitActorCore& core, const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, PxShapeFlags flags)
{
    KitShape* shape = core.physics.MakeShape(geometry, materials, materialCount, true, flags);
    if (shape == nullptr)
        return nullptr;
    // The new shape has no other owner yet, so a refused attach must delete it here.
    if (!AttachShapeToCore(core, *shape))
    {
        KitDelete(shape);
        return nullptr;
    }
    return shape;
}

// Turns the actor pose into the solver object's pose. With the actor at (10, 0, 0) without
// rotation and the centre of mass at (0, 1, 0), the body is placed at (10, 1, 0).
// KitRigidDynamic::getGlobalPose does the reverse.
btTransform ObjectTransform(const KitActorCore& core)
{
    if (core.isDynamic)
    {
        const KitRigidDynamic& body = static_cast<const KitRigidDynamic&>(core.owner);
        return ToSolver(core.globalPose * body.m_CMassLocalPose);
    }
    return ToSolver(core.globalPose);
}
}

// Any actor that is not a rigid dynamic is cast to a rigid static, so only these two kinds may be
// passed. The core comes back writable even from a const actor.
KitActorCore* GetActorCore(const PxActor* actor)
{
    if (actor == nullptr)
        return nullptr;
    if (actor->getConcreteType() == PxConcreteType::eRIGID_DYNAMIC)
        return &const_cast<KitRigidDynamic*>(static_cast<const KitRigidDynamic*>(actor))->m_Core;
    return &const_cast<KitRigidStatic*>(static_cast<const KitRigidStatic*>(actor))->m_Core;
}

// An unattached shape has no actor frame, so its local pose is returned as it is. For a dynamic
// actor the owner's pose comes from the solver body, so the result follows the simulation.
PxTransform GetShapeWorldPose(const KitShape& shape)
{
    if (shape.m_Actor == nullptr)
        return shape.m_LocalPose;
    return shape.m_Actor->owner.getGlobalPose() * shape.m_LocalPose;
}

// Builds the object's collision shape anew from the shape list; it must run after a change to the
// list, a local pose, a solver shape, the simulation flags or the centre of mass. Mass and inertia
// are not derived from the shapes and stay as they were.
void RebuildActorCollision(KitActorCore& core)
{
    // Children sit relative to the solver object's frame: the centre of mass of a body.
    PxTransform frameInverse;
    if (core.isDynamic)
        frameInverse = static_cast<KitRigidDynamic&>(core.owner).m_CMassLocalPose.getInverse();
    PxU32 simulated = 0;
    KitShape* only = nullptr;
    for (KitShape* shape : core.shapes)
    {
        // m_ChildIndex tells where a shape ended up: -2 for not part of the solver shape, -1 for
        // being the object's shape itself, 0 and up for its child slot in the compound.
        shape->m_ChildIndex = -2;
        if (shape->IsSimulated())
        {
            ++simulated;
            only = shape;
        }
    }
    // The old compound goes first, and the object holds a stale pointer until setCollisionShape
    // below, so nothing in between may use the object's shape.
    DestroyCompound(core);
    btCollisionShape* solverShape = &EmptySolverShape();
    // A single shape can stand in directly only if it needs no offset. With the centre of mass at
    // (0, 1, 0), a shape at (0, 1, 0) qualifies, while one at the actor's origin becomes a
    // compound child at (0, -1, 0). The count test also guards the pointer, which is null when
    // nothing is simulated.
    if (simulated == 1 && IsIdentity(frameInverse * only->m_LocalPose))
    {
        only->m_ChildIndex = -1;
        solverShape = only->m_SolverShape;
    }
    else if (simulated > 0)
    {
        void* memory = btAlignedAlloc(sizeof(btCompoundShape), 16);
        // If the allocation fails, the actor falls back to the empty shape and its shapes keep the
        // index -2.
        if (memory != nullptr)
        {
            core.compound = new (memory) btCompoundShape(true, int(simulated));
            for (KitShape* shape : core.shapes)
            {
                if (!shape->IsSimulated())
                    continue;
                // Read before the add, the child count is the slot the new child will get, since
                // addChildShape appends.
                shape->m_ChildIndex = core.compound->getNumChildShapes();
                core.compound->addChildShape(ToSolver(frameInverse * shape->m_LocalPose), shape->m_SolverShape);
            }
            solverShape = core.compound;
        }
    }
    if (core.object != nullptr)
        core.object->setCollisionShape(solverShape);
    ++core.filterGeneration;
    if (core.scene != nullptr)
        core.scene->RefreshActorObject(core, true);
}

// Pushes core.globalPose to the solver, so callers store the new pose there first. Without a
// solver object it does nothing.
void PlaceActorObject(KitActorCore& core)
{
    if (core.object == nullptr)
        return;
    const btTransform transform = ObjectTransform(core);
    if (core.isDynamic)
        static_cast<btRigidBody*>(core.object)->setCenterOfMassTransform(transform);
    else
    {
        // The interpolation transform is set too, so that a moved static object does not keep its
        // old pose there.
        core.object->setWorldTransform(transform);
        core.object->setInterpolationWorldTransform(transform);
    }
    if (core.scene != nullptr)
        core.scene->RefreshActorObject(core, false);
}

// ---------------------------------------------------------------------------------------------
// Shapes

KitShape::KitShape(KitPhysics& physics, const PxGeometry& geometry, btCollisionShape* solverShape, PxShapeFlags flags, bool exclusive)
    : m_Physics(physics), m_Geometry(geometry), m_SolverShape(solverShape), m_Flags(flags), m_Exclusive(exclusive)
{
    // The user pointer leads from a solver shape back to its kit shape, so a replaced solver shape
    // needs it set again, as setGeometry does.
    m_SolverShape->setUserPointer(this);
    // Takes the mesh references that the destructor or a later setGeometry gives back; each
    // acquire needs its matching release.
    AcquireGeometryMeshes(m_Geometry);
}

KitShape::~KitShape()
{
    // The solver shape goes before the mesh references, since mesh-based solver shapes can refer
    // to the mesh data without owning it.
    DestroySolverShape(m_SolverShape);
    ReleaseGeometryMeshes(m_Geometry);
    m_Physics.ForgetShape();
}

// An attached shape is marked exclusive so that the detach also deletes it. After detachShape
// returns this object is gone, so no member may be touched before the return.
void KitShape::release()
{
    if (m_Actor != nullptr)
    {
        m_Exclusive = true;
        m_Actor->owner.detachShape(*this, true);
        return;
    }
    KitDelete(this);
}

void KitShape::setGeometry(const PxGeometry& geometry)
{
    // The replacement is made first, so invalid geometry leaves the shape exactly as it was.
    btCollisionShape* replacement = CreateSolverShape(geometry);
    if (replacement == nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: the geometry is invalid or not supported");
        return;
    }
    btCollisionShape* old = m_SolverShape;
    const PxGeometryHolder oldGeometry = m_Geometry;
    m_Geometry.storeAny(geometry);
    // The new references are taken before the old ones are released. If both geometries use the
    // same mesh, its count therefore cannot drop to zero in between.
    AcquireGeometryMeshes(m_Geometry);
    m_SolverShape = replacement;
    m_SolverShape->setUserPointer(this);
    if (m_Actor != nullptr)
        RebuildActorCollision(*m_Actor);
    // The old solver shape can be destroyed only now: until the rebuild, the actor's object or
    // compound still refers to it.
    DestroySolverShape(old);
    ReleaseGeometryMeshes(oldGeometry);
}

// Like the other typed getters below, this returns false and leaves the output untouched when the
// stored geometry is of another type.
bool KitShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eBOX)
        return false;
    geometry = m_Geometry.box();
    return true;
}

bool KitShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = m_Geometry.sphere();
    return true;
}

bool KitShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = m_Geometry.capsule();
    return true;
}

bool KitShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry = m_Geometry.triangleMesh();
    return true;
}

bool KitShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = m_Geometry.heightField();
    return true;
}

bool KitShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    geometry = m_Geometry.convexMesh();
    return true;
}

void KitShape::setLocalPose(const PxTransform& pose)
{
    m_LocalPose = pose;
    // A new pose can also switch the actor between the direct shape and a compound, so moving a
    // child in place would not be enough.
    if (m_Actor != nullptr)
        RebuildActorCollision(*m_Actor);
}

void KitShape::setSimulationFilterData(const PxFilterData& data)
{
    m_SimulationFilterData = data;
    // Filter data does not affect the collision shape, so stepping the generation is enough and no
    // rebuild is needed.
    if (m_Actor != nullptr)
        ++m_Actor->filterGeneration;
}

void KitShape::setMaterials(PxMaterial* const* materials, PxU32 count)
{
    // Only the first material is kept, even for a longer list. A zero count or null list clears
    // it, after which getMaterials returns 0.
    m_Material = count > 0 && materials != nullptr ? static_cast<KitMaterial*>(materials[0]) : nullptr;
}

PxU32 KitShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    if (m_Material == nullptr || bufferSize == 0)
        return 0;
    buffer[0] = m_Material;
    return 1;
}

void KitShape::setContactOffset(PxReal offset)
{
    // The negated comparison also rejects NaN, for which every ordered comparison is false;
    // infinity is caught by the second test. Zero is accepted.
    if (!(offset >= 0.0f) || !std::isfinite(offset))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxShape::setContactOffset: the offset must be finite and not negative");
        return;
    }
    m_ContactOffset = offset;
}

void KitShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    setFlags(value ? (m_Flags | flag) : (m_Flags & ~PxShapeFlags(flag)));
}

void KitShape::setFlags(PxShapeFlags flags)
{
    if (flags == m_Flags)
        return;
    // The XOR leaves just the bits that differ. A change of the simulation or trigger bit can
    // alter which shapes belong in the solver shape, so it needs a full rebuild; the other flags
    // only step the filter generation.
    const bool simulationChanged = ((flags ^ m_Flags) & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0;
    m_Flags = flags;
    if (m_Actor == nullptr)
        return;
    if (simulationChanged)
        RebuildActorCollision(*m_Actor);
    else
        ++m_Actor->filterGeneration;
}

PxRigidActor* KitShape::getActor() const
{
    return m_Actor != nullptr ? &m_Actor->owner : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Static actors

KitRigidStatic::KitRigidStatic(KitPhysics& physics, const PxTransform& pose) : m_Core(physics, *this, false)
{
    m_Core.globalPose = pose;
    void* memory = btAlignedAlloc(sizeof(btCollisionObject), 16);
    // If the allocation fails, the actor is left without a solver object; PlaceActorObject,
    // ReleaseCore and the destructor check for that.
    if (memory == nullptr)
        return;
    btCollisionObject* object = new (memory) btCollisionObject();
    object->setCollisionShape(&EmptySolverShape());
    object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    // The user pointer is the core, not the actor, so code that starts from a solver object must
    // cast it to KitActorCore. Dynamic bodies do the same.
    object->setUserPointer(&m_Core);
    object->setWorldTransform(ToSolver(pose));
    m_Core.object = object;
}

KitRigidStatic::~KitRigidStatic()
{
    // ReleaseCore still uses the solver object, so it runs before the object is destroyed and
    // freed.
    ReleaseCore(m_Core);
    if (m_Core.object != nullptr)
    {
        m_Core.object->~btCollisionObject();
        btAlignedFree(m_Core.object);
    }
}

// The actor is taken off the physics object's books first; the destructor then handles joints,
// scene and shapes.
void KitRigidStatic::release()
{
    m_Core.physics.ForgetActor(this);
    KitDelete(this);
}

PxScene* KitRigidStatic::getScene() const
{
    return m_Core.scene;
}

void KitRigidStatic::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_Core.actorFlags = value ? (m_Core.actorFlags | flag) : (m_Core.actorFlags & ~PxActorFlags(flag));
    ++m_Core.filterGeneration;
}

void KitRigidStatic::setGlobalPose(const PxTransform& pose, bool)
{
    m_Core.globalPose = pose;
    PlaceActorObject(m_Core);
}

PxShape* KitRigidStatic::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, PxShapeFlags flags)
{
    return CreateShapeOnCore(m_Core, geometry, materials, materialCount, flags);
}

bool KitRigidStatic::attachShape(PxShape& shape)
{
    return AttachShapeToCore(m_Core, static_cast<KitShape&>(shape));
}

void KitRigidStatic::detachShape(PxShape& shape, bool)
{
    DetachShapeFromCore(m_Core, static_cast<KitShape&>(shape));
}

PxU32 KitRigidStatic::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    return CopyShapes(m_Core.shapes, buffer, bufferSize, startIndex);
}

// ---------------------------------------------------------------------------------------------
// Dynamic actors

KitRigidDynamic::KitRigidDynamic(KitPhysics& physics, const PxTransform& pose) : m_Core(physics, *this, true)
{
    m_Core.globalPose = pose;
    void* memory = btAlignedAlloc(sizeof(btRigidBody), 16);
    if (memory == nullptr)
        return;
    // No motion state is given, so the pose lives in the body's own world transform, where
    // getGlobalPose reads it.
    btRigidBody::btRigidBodyConstructionInfo info(m_Mass, nullptr, &EmptySolverShape(), ToSolver(m_Inertia));
    info.m_startWorldTransform = ToSolver(pose);
    info.m_linearDamping = SolverDamping(m_LinearDamping);
    info.m_angularDamping = SolverDamping(m_AngularDamping);
    // The kit decides sleep itself (mass-normalised kinetic energy); the solver never does.
    info.m_linearSleepingThreshold = 0;
    info.m_angularSleepingThreshold = 0;
    btRigidBody* body = new (memory) btRigidBody(info);
    body->setUserPointer(&m_Core);
    body->setActivationState(ACTIVE_TAG);
    m_Core.object = body;
}

KitRigidDynamic::~KitRigidDynamic()
{
    ReleaseCore(m_Core);
    if (m_Core.object != nullptr)
    {
        Body()->~btRigidBody();
        btAlignedFree(m_Core.object);
    }
}

btRigidBody* KitRigidDynamic::Body() const
{
    return static_cast<btRigidBody*>(m_Core.object);
}

void KitRigidDynamic::release()
{
    m_Core.physics.ForgetActor(this);
    KitDelete(this);
}

PxScene* KitRigidDynamic::getScene() const
{
    return m_Core.scene;
}

void KitRigidDynamic::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    m_Core.actorFlags = value ? (m_Core.actorFlags | flag) : (m_Core.actorFlags & ~PxActorFlags(flag));
    ++m_Core.filterGeneration;
    if (flag == PxActorFlag::eDISABLE_GRAVITY)
    {
        btRigidBody* body = Body();
        if (value)
        {
            // The flag keeps the solver world from giving the body its gravity again, and the zero
            // gravity removes what the body already holds. Both are needed.
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            // Outside a scene there is no gravity to take, so the body gets zero.
            body->setGravity(m_Core.scene != nullptr ? ToSolver(m_Core.scene->getGravity()) : btVector3(0, 0, 0));
        }
    }
}

PxTransform KitRigidDynamic::getGlobalPose() const
{
    // The solver holds the centre-of-mass pose; multiplying by the inverse local pose leads back
    // to the actor's frame. The stored m_Core.globalPose is not consulted, as the solver moves the
    // body without it.
    return FromSolver(Body()->getWorldTransform()) * m_CMassLocalPose.getInverse();
}

void KitRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    m_Core.globalPose = pose;
    const btVector3 linear = Body()->getLinearVelocity();
    const btVector3 angular = Body()->getAngularVelocity();
    PlaceActorObject(m_Core);
    // A teleport keeps the body's velocities.
    Body()->setLinearVelocity(linear);
    Body()->setAngularVelocity(angular);
    if (autowake && m_Core.scene != nullptr)
        wakeUp();
}

PxShape* KitRigidDynamic::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, PxShapeFlags flags)
{
    return CreateShapeOnCore(m_Core, geometry, materials, materialCount, flags);
}

bool KitRigidDynamic::attachShape(PxShape& shape)
{
    return AttachShapeToCore(m_Core, static_cast<KitShape&>(shape));
}

void KitRigidDynamic::detachShape(PxShape& shape, bool wakeOnLostTouch)
{
    // The shape may be deleted by this call, so the code below uses only the actor.
    DetachShapeFromCore(m_Core, static_cast<KitShape&>(shape));
    if (wakeOnLostTouch && m_Core.scene != nullptr && !IsKinematic())
        wakeUp();
}

PxU32 KitRigidDynamic::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    return CopyShapes(m_Core.shapes, buffer, bufferSize, startIndex);
}

void KitRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    // Must be read before m_CMassLocalPose changes, because getGlobalPose uses it. The actor then
    // stays put while the solver body moves: with the actor at (10, 0, 0) and the centre going
    // from the origin to (0, 1, 0), the body goes from (10, 0, 0) to (10, 1, 0).
    const PxTransform actorPose = getGlobalPose();
    m_CMassLocalPose = PxTransform(pose.p, pose.q.getNormalized());
    m_Core.globalPose = actorPose;
    const btVector3 linear = Body()->getLinearVelocity();
    const btVector3 angular = Body()->getAngularVelocity();
    // The children are laid out relative to the centre of mass, so they are rebuilt as well as the
    // body being moved; one without the other would shift the shapes in the world.
    RebuildActorCollision(m_Core);
    PlaceActorObject(m_Core);
    Body()->setLinearVelocity(linear);
    Body()->setAngularVelocity(angular);
    // The joints' frames are kept relative to the centre of mass.
    KitArray<KitJoint*> joints;
    // Working on a copy keeps the loop below valid even if Rebuild changes m_Core.joints.
    for (KitJoint* joint : m_Core.joints)
        joints.push_back(joint);
    for (KitJoint* joint : joints)
        joint->Rebuild();
}

void KitRigidDynamic::setMass(PxReal mass)
{
    // NaN fails the comparison and is rejected too. Zero is allowed and makes ApplyMassProperties
    // treat a non-kinematic body as static.
    if (!(mass >= 0.0f) || !std::isfinite(mass))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMass: the mass must be finite and not negative");
        return;
    }
    m_Mass = mass;
    ApplyMassProperties();
}

void KitRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    if (!inertia.isFinite() || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setMassSpaceInertiaTensor: the components must be finite and not negative");
        return;
    }
    m_Inertia = inertia;
    ApplyMassProperties();
}

// Carries mass, inertia and the kinematic flag over to the solver body. It has to run after a
// change to any of them, as the solver keeps its own copies in inverse form.
void KitRigidDynamic::ApplyMassProperties()
{
    btRigidBody* body = Body();
    const bool inWorld = m_Core.scene != nullptr;
    // Both bits are cleared and set afresh at the end, which also overrides the static bit that
    // setMassProps changes by itself.
    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (IsKinematic() || m_Mass <= 0.0f)
    {
        body->setMassProps(0, btVector3(0, 0, 0));
        // Zero mass marks a solver body static; the kit's kinematic body stays in the moving lists.
        if (IsKinematic())
        {
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
            flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    else
    {
        // A zero inertia component is an infinite moment: the solver keeps that axis locked.
        body->setMassProps(m_Mass, ToSolver(m_Inertia));
        // A body that is no longer kinematic must give up the never-sleep state; m_Sleeping
        // decides whether it resumes asleep or active.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(m_Sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
    }
    body->setCollisionFlags(flags);
    // The world-space inverse inertia is derived from the local one and the rotation, so it must
    // be refreshed after setMassProps.
    body->updateInertiaTensor();
    // The solver stores gravity as a force, acceleration times mass, so it is set again for the
    // new mass.
    if ((m_Core.actorFlags & PxActorFlag::eDISABLE_GRAVITY) == 0 && inWorld)
        body->setGravity(ToSolver(m_Core.scene->getGravity()));
}

PxVec3 KitRigidDynamic::getLinearVelocity() const
{
    return FromSolver(Body()->getLinearVelocity());
}

void KitRigidDynamic::setLinearVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setLinearVelocity: velocity is not finite");
        return;
    }
    Body()->setLinearVelocity(ToSolver(velocity));
    // A zero velocity does not wake the body, so stopping a sleeping body leaves it asleep.
    if (autowake && !velocity.isZero() && m_Core.scene != nullptr && !IsKinematic())
        wakeUp();
}

PxVec3 KitRigidDynamic::getAngularVelocity() const
{
    return FromSolver(Body()->getAngularVelocity());
}

void KitRigidDynamic::setAngularVelocity(const PxVec3& velocity, bool autowake)
{
    if (!velocity.isFinite())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::setAngularVelocity: velocity is not finite");
        return;
    }
    Body()->setAngularVelocity(ToSolver(velocity));
    if (autowake && !velocity.isZero() && m_Core.scene != nullptr && !IsKinematic())
        wakeUp();
}

void KitRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (IsKinematic() || m_Core.scene == nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addForce: the body must be dynamic and in a scene");
        return;
    }
    if (!force.isFinite())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::addForce: force is not finite");
        return;
    }
    btRigidBody* body = Body();
    // Forces gather in the solver until they are cleared, while impulses and velocity changes
    // alter the velocity at once. Acceleration is scaled by mass: 3 on a body of mass 2 becomes a
    // force of 6. A velocity change ignores mass.
    switch (mode)
    {
        case PxForceMode::eFORCE: body->applyCentralForce(ToSolver(force)); break;
        case PxForceMode::eIMPULSE: body->applyCentralImpulse(ToSolver(force)); break;
        case PxForceMode::eVELOCITY_CHANGE: body->setLinearVelocity(body->getLinearVelocity() + ToSolver(force)); break;
        case PxForceMode::eACCELERATION: body->applyCentralForce(ToSolver(force * m_Mass)); break;
    }
    if (autowake)
        wakeUp();
}

void KitRigidDynamic::addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake)
{
    if (IsKinematic() || m_Core.scene == nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxRigidBody::addTorque: the body must be dynamic and in a scene");
        return;
    }
    if (!torque.isFinite())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidBody::addTorque: torque is not finite");
        return;
    }
    btRigidBody* body = Body();
    switch (mode)
    {
        case PxForceMode::eFORCE: body->applyTorque(ToSolver(torque)); break;
        case PxForceMode::eIMPULSE: body->applyTorqueImpulse(ToSolver(torque)); break;
        case PxForceMode::eVELOCITY_CHANGE: body->setAngularVelocity(body->getAngularVelocity() + ToSolver(torque)); break;
        case PxForceMode::eACCELERATION:
        {
            // The world inertia times the acceleration: R diag(I) R^T a, in the centre-of-mass frame.
            const btMatrix3x3 rotation = body->getWorldTransform().getBasis();
            // The torque is turned into the body's frame, scaled there and turned back. The
            // product with m_Inertia is per component, not a dot product: without rotation,
            // inertia (1, 2, 3) and acceleration (1, 1, 1) give torque (1, 2, 3).
            const btVector3 local = ToSolver(m_Inertia) * (rotation.transpose() * ToSolver(torque));
            body->applyTorque(rotation * local);
            break;
        }
    }
    if (autowake)
        wakeUp();
}

void KitRigidDynamic::clearForce()
{
    Body()->clearForces();
}

void KitRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const PxRigidBodyFlags flags = value ? (m_BodyFlags | flag) : (m_BodyFlags & ~PxRigidBodyFlags(flag));
    if (flags == m_BodyFlags)
        return;
    const bool kinematicChanged = ((flags ^ m_BodyFlags) & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_BodyFlags = flags;
    btRigidBody* body = Body();
    if (kinematicChanged)
    {
        // The solver sorts a body by its static and kinematic bits when it is added, so the body
        // leaves the scene, changes and is added again. The local keeps the scene at hand for the
        // return.
        KitScene* scene = m_Core.scene;
        if (scene != nullptr)
            scene->removeActor(*this, false);
        // A target set under the previous mode must not carry over to the new one.
        m_HasKinematicTarget = false;
        if (!IsKinematic())
            body->forceActivationState(ACTIVE_TAG);
        ApplyMassProperties();
        if (scene != nullptr)
            scene->addActor(*this);
        ++m_Core.filterGeneration;
    }
    if ((flags & PxRigidBodyFlag::eENABLE_CCD) != 0)
    {
        // Continuous detection for moves longer than half the body's smallest extent.
        btVector3 minimum, maximum;
        // Measured at the identity transform, the size does not depend on how the body is turned
        // at this moment.
        body->getCollisionShape()->getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 size = maximum - minimum;
        // The floor of 0.001 keeps the threshold above zero for flat or empty shapes, as a zero
        // threshold turns continuous detection off. For a smallest extent of 1 the threshold
        // becomes 0.5 and the swept radius 0.4.
        const btScalar smallest = btMax(btScalar(1e-3), btMin(size.x(), btMin(size.y(), size.z())));
        body->setCcdMotionThreshold(smallest * 0.5f);
        body->setCcdSweptSphereRadius(smallest * 0.4f);
    }
    else
    {
        body->setCcdMotionThreshold(0);
        body->setCcdSweptSphereRadius(0);
    }
}

void KitRigidDynamic::setKinematicTarget(const PxTransform& destination)
{
    if (!IsKinematic() || m_Core.scene == nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxRigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
        return;
    }
    // The target is only stored, as an actor pose; BeginStep applies it, so the last call before a
    // step wins.
    m_KinematicTarget = PxTransform(destination.p, destination.q.getNormalized());
    m_HasKinematicTarget = true;
}

bool KitRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    // False also after a step, since EndStep drops the target; the output is then left untouched.
    if (!m_HasKinematicTarget)
        return false;
    target = m_KinematicTarget;
    return true;
}

void KitRigidDynamic::setLinearDamping(PxReal damping)
{
    // The raw value is stored and converted on the way to the solver, which takes both factors in
    // one call, so the angular one is passed again unchanged.
    m_LinearDamping = damping;
    Body()->setDamping(SolverDamping(m_LinearDamping), SolverDamping(m_AngularDamping));
}

void KitRigidDynamic::setAngularDamping(PxReal damping)
{
    m_AngularDamping = damping;
    Body()->setDamping(SolverDamping(m_LinearDamping), SolverDamping(m_AngularDamping));
}

bool KitRigidDynamic::isSleeping() const
{
    // Outside a scene m_Sleeping is the answer; inside, the solver's activation state is. A
    // kinematic body set to DISABLE_DEACTIVATION therefore reports awake.
    if (m_Core.scene == nullptr)
        return m_Sleeping;
    return Body()->getActivationState() == ISLAND_SLEEPING;
}

void KitRigidDynamic::setWakeCounter(PxReal seconds)
{
    // Negative and NaN values become 0. Zero only ends the wake time and does not put the body to
    // sleep; putToSleep does that.
    m_WakeCounter = seconds > 0 ? seconds : 0;
    if (m_WakeCounter > 0)
    {
        m_Sleeping = false;
        if (m_Core.scene != nullptr && !IsKinematic())
            Body()->activate(true);
    }
}

void KitRigidDynamic::wakeUp()
{
    m_WakeCounter = kWakeCounterResetValue;
    m_Sleeping = false;
    // Kinematic bodies are left out because ApplyMassProperties manages their activation state.
    if (m_Core.scene != nullptr && !IsKinematic())
        Body()->activate(true);
}

void KitRigidDynamic::putToSleep()
{
    m_WakeCounter = 0;
    m_Sleeping = true;
    btRigidBody* body = Body();
    // Velocities and gathered forces are cleared so that the body does not resume an old motion
    // when it wakes.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    if (m_Core.scene != nullptr && !IsKinematic())
        body->forceActivationState(ISLAND_SLEEPING);
}

void KitRigidDynamic::setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations)
{
    // One count out of range rejects the pair, so neither value changes.
    if (positionIterations < 1 || positionIterations > 255 || velocityIterations < 1 || velocityIterations > 255)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxRigidDynamic::setSolverIterationCounts: counts must be within 1..255");
        return;
    }
    m_PositionIterations = positionIterations;
    m_VelocityIterations = velocityIterations;
}

void KitRigidDynamic::getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const
{
    positionIterations = m_PositionIterations;
    velocityIterations = m_VelocityIterations;
}

void KitRigidDynamic::BeginStep(PxReal)
{
    if (!IsKinematic())
        return;
    // The interpolation transform takes the old pose before the world transform takes the target.
    // A target 0.1 units away in a step of 0.02 s gives a velocity of 5 units per second; without
    // a target both poses match and the velocity is zero.
    btRigidBody* body = Body();
    // The solver derives the kinematic body's velocity from its last pose to its new one.
    body->setInterpolationWorldTransform(body->getWorldTransform());
    if (m_HasKinematicTarget)
        body->setWorldTransform(ToSolver(m_KinematicTarget * m_CMassLocalPose));
}

void KitRigidDynamic::EndStep()
{
    // A target lasts for one step; to keep moving, the body needs a new one before the next.
    m_HasKinematicTarget = false;
    btRigidBody* body = Body();
    const btVector3 angular = body->getAngularVelocity();
    const btScalar speed = angular.length();
    // Scales the whole vector, which keeps the rotation axis: a speed of 10 with a limit of 5 is
    // halved. The second test prevents a division by zero should the limit be negative.
    if (speed > m_MaxAngularVelocity && speed > 0)
        body->setAngularVelocity(angular * (m_MaxAngularVelocity / speed));
}

// The kit's objects as the solver back end keeps them. The solver's own classes appear only as
// forward declarations, so that no file outside Kit/Bullet/*.cpp sees the solver's headers.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"

#include <new>
#include <utility>

// Declares the objects behind the physics interface, with the allocation helpers and the array
// they rest on. KitPhysics keeps pointer lists of most of what it makes, and the Forget calls take
// entries out again. Static and dynamic actors each embed a KitActorCore with their shapes,
// joints, scene and solver object, so shared back-end code works on the core and returns to the
// actor through its owner reference. A dynamic body also carries its centre of mass, which
// separates the actor's pose from the solver body's, and is bracketed by BeginStep and EndStep in
// each step.
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btRigidBody;
class KitScene;
class KitPhysics;
class KitFoundation;

// Kit memory goes through the foundation's allocator callback (alignment 16).
void* KitAllocate(size_t size);
// Must accept null, because a KitArray that never grew hands over its null block when it is
// destroyed.
void KitFree(void* memory);
template<class T, class... Args>
T* KitNew(Args&&... args)
{
    // When the allocation fails no constructor runs and the caller gets null, so each result needs
    // a test before use.
    void* memory = KitAllocate(sizeof(T));
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}
// T has to be the type that was allocated. With several bases, a base pointer may differ from the
// start of the block, which is why a joint casts itself to its most derived type before coming
// here.
template<class T>
void KitDelete(T* object)
{
    if (object != nullptr)
    {
        object->~T();
        KitFree(object);
    }
}

// Reports through the foundation's error callback when its error level lets the code through.
void KitReportError(PxErrorCode::Enum code, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
// A macro, so that the file and line are those of the place reporting the error. The first
// argument after the code is a printf format, and the attribute above lets the compiler check the
// rest against it.
#define KIT_ERROR(code, ...) KitReportError(code, __FILE__, __LINE__, __VA_ARGS__)

// A small growable array of trivially copyable values in kit memory.
template<class T>
class KitArray
{
public:
    KitArray() = default;
    // A copy would share the block, and both destructors would free it.
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;
    // Frees the block alone. Element destructors do not run, and objects that stored pointers lead
    // to are left as they are.
    ~KitArray() { KitFree(m_Data); }
    PxU32 size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    // There is no bounds check; i must be below size().
    T& operator[](PxU32 i) { return m_Data[i]; }
    const T& operator[](PxU32 i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    // Capacity stays, so an array refilled to the same size allocates nothing.
    void clear() { m_Size = 0; }
    bool push_back(const T& value)
    {
        // Capacity goes 4, 8, 16 and so on, so repeated appends seldom copy. When growing fails
        // the array is unchanged and the result is false.
        if (m_Size == m_Capacity && !reserve(m_Capacity == 0 ? 4 : m_Capacity * 2))
            return false;
        // The value is read after a possible reserve, which frees the old block; it must therefore
        // not be a reference to an element of this same array.
        m_Data[m_Size++] = value;
        return true;
    }
    bool reserve(PxU32 capacity)
    {
        // A smaller request does nothing, so capacity never shrinks here.
        if (capacity <= m_Capacity)
            return true;
        // The new block is obtained before the old one is given up, so a failure leaves contents,
        // size and capacity intact. On success, pointers and iterators into the old block are no
        // longer valid.
        T* grown = static_cast<T*>(KitAllocate(sizeof(T) * capacity));
        if (grown == nullptr)
            return false;
        for (PxU32 i = 0; i < m_Size; ++i)
            grown[i] = m_Data[i];
        KitFree(m_Data);
        m_Data = grown;
        m_Capacity = capacity;
        return true;
    }
    // Elements gained by growing hold no defined value until the caller writes them. Shrinking
    // keeps the block: going from 10 to 3 only changes the size.
    bool resize(PxU32 count)
    {
        if (!reserve(count))
            return false;
        m_Size = count;
        return true;
    }
    // Order is kept.
    void eraseAt(PxU32 index)
    {
        // Closes the gap by moving later elements down one place: erasing index 1 of a, b, c, d
        // leaves a, c, d. The index must be below size(); on an empty array the unsigned size
        // would wrap round.
        for (PxU32 i = index + 1; i < m_Size; ++i)
            m_Data[i - 1] = m_Data[i];
        --m_Size;
    }
    // Removes the first match and stops, so a value stored twice would survive once.
    // KitJoint::Link checks contains before adding for that reason. A missing value changes
    // nothing and gives false.
    bool eraseValue(const T& value)
    {
        for (PxU32 i = 0; i < m_Size; ++i)
        {
            if (m_Data[i] == value)
            {
                eraseAt(i);
                return true;
            }
        }
        return false;
    }
    // Exchanges the three fields without copying elements or allocating, so it cannot fail.
    void swap(KitArray& other)
    {
        T* data = m_Data;
        const PxU32 size = m_Size, capacity = m_Capacity;
        m_Data = other.m_Data, m_Size = other.m_Size, m_Capacity = other.m_Capacity;
        other.m_Data = data, other.m_Size = size, other.m_Capacity = capacity;
    }
    // A linear search, suited to short lists such as the joints of one actor.
    bool contains(const T& value) const
    {
        for (PxU32 i = 0; i < m_Size; ++i)
            if (m_Data[i] == value)
                return true;
        return false;
    }

private:
    // Null as long as the capacity is 0. The size stays at or below the capacity, and only the
    // elements below the size have a meaning.
    T* m_Data = nullptr;
    PxU32 m_Size = 0;
    PxU32 m_Capacity = 0;
};

// Holds its coefficients exactly as given, with no clamping or range check in the setters, so a
// caller has to supply sensible values. Both combine modes start as the average.
class KitMaterial final : public PxMaterial
{
public:
    KitMaterial(KitPhysics& physics, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
        : m_Physics(physics), m_StaticFriction(staticFriction), m_DynamicFriction(dynamicFriction), m_Restitution(restitution)
    {
    }
    void release() override;
    void setDynamicFriction(PxReal value) override { m_DynamicFriction = value; }
    PxReal getDynamicFriction() const override { return m_DynamicFriction; }
    void setStaticFriction(PxReal value) override { m_StaticFriction = value; }
    PxReal getStaticFriction() const override { return m_StaticFriction; }
    void setRestitution(PxReal value) override { m_Restitution = value; }
    PxReal getRestitution() const override { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) override { m_FrictionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const override { return m_FrictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) override { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getRestitutionCombineMode() const override { return m_RestitutionCombine; }
    ~KitMaterial() override = default;

private:
    KitPhysics& m_Physics;
    PxReal m_StaticFriction;
    PxReal m_DynamicFriction;
    PxReal m_Restitution;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

struct KitActorCore;
class KitJoint;

// Describes its geometry twice: m_Geometry answers the interface's questions, and m_SolverShape is
// what the solver collides with. Any change of geometry has to keep the two in agreement.
class KitShape final : public PxShape
{
public:
    KitShape(KitPhysics& physics, const PxGeometry& geometry, btCollisionShape* solverShape, PxShapeFlags flags, bool exclusive);
    ~KitShape() override;
    void release() override;
    void setGeometry(const PxGeometry& geometry) override;
    PxGeometryType::Enum getGeometryType() const override { return m_Geometry.getType(); }
    PxGeometryHolder getGeometry() const override { return m_Geometry; }
    bool getBoxGeometry(PxBoxGeometry& geometry) const override;
    bool getSphereGeometry(PxSphereGeometry& geometry) const override;
    bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const override;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const override;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const override;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const override;
    void setLocalPose(const PxTransform& pose) override;
    PxTransform getLocalPose() const override { return m_LocalPose; }
    void setSimulationFilterData(const PxFilterData& data) override;
    PxFilterData getSimulationFilterData() const override { return m_SimulationFilterData; }
    void setQueryFilterData(const PxFilterData& data) override { m_QueryFilterData = data; }
    PxFilterData getQueryFilterData() const override { return m_QueryFilterData; }
    void setMaterials(PxMaterial* const* materials, PxU32 count) override;
    // The shape has room for one material pointer, so the count is 0 or 1 whatever number was
    // passed to setMaterials.
    PxU32 getNbMaterials() const override { return m_Material != nullptr ? 1 : 0; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const override;
    void setContactOffset(PxReal offset) override;
    PxReal getContactOffset() const override { return m_ContactOffset; }
    // Only stores the value; nothing is passed on to the solver shape at this point.
    void setRestOffset(PxReal offset) override { m_RestOffset = offset; }
    PxReal getRestOffset() const override { return m_RestOffset; }
    void setFlag(PxShapeFlag::Enum flag, bool value) override;
    void setFlags(PxShapeFlags flags) override;
    PxShapeFlags getFlags() const override { return m_Flags; }
    PxRigidActor* getActor() const override;

    // Back-end state, read by the actors, the step and the queries.
    KitPhysics& m_Physics;
    PxGeometryHolder m_Geometry;
    btCollisionShape* m_SolverShape;
    PxTransform m_LocalPose;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    KitMaterial* m_Material = nullptr;
    PxReal m_ContactOffset = 0.02f;
    PxReal m_RestOffset = 0.0f;
    PxShapeFlags m_Flags;
    // Null while the shape is attached to no actor.
    KitActorCore* m_Actor = nullptr;
    bool m_Exclusive;
    // The shape's index among its actor's collision children, -1 when it is the only one.
    PxI32 m_ChildIndex = -1;
    // Takes part in contacts and triggers (simulation or trigger flag).
    bool IsSimulated() const { return (m_Flags & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0; }
    // A trigger also counts as simulated above, so code that wants contacts alone has to test this
    // as well.
    bool IsTrigger() const { return (m_Flags & PxShapeFlag::eTRIGGER_SHAPE) != 0; }
};

// What static and dynamic actors share: their shapes, their solver object and scene.
struct KitActorCore
{
    // isDynamic is fixed here for good. Other code takes it as leave to cast owner to
    // KitRigidDynamic without a check, so true may be passed only by that class.
    KitActorCore(KitPhysics& p, PxRigidActor& o, bool dynamic) : physics(p), owner(o), isDynamic(dynamic) {}
    KitPhysics& physics;
    PxRigidActor& owner;
    const bool isDynamic;
    // Null outside any scene. A joint goes into the world only if the cores it has carry the same
    // scene here.
    KitScene* scene = nullptr;
    // The solver's view of the actor, whose transform need not equal globalPose.
    btCollisionObject* object = nullptr;
    btCompoundShape* compound = nullptr;
    // Pointers to the attached shapes; destroying the array does not release them.
    KitArray<KitShape*> shapes;
    // The joints attached to the actor.
    KitArray<KitJoint*> joints;
    PxActorFlags actorFlags = PxActorFlag::eVISUALIZATION;
    // The actor's frame; a dynamic body's solver object sits at its centre of mass instead.
    PxTransform globalPose;
    // Bumped by every change that must send the actor's pairs through the filter again.
    PxU32 filterGeneration = 1;
};

// The solver object's collision shape from the shapes (one shape at the centre of mass directly,
// else a compound), re-announced to the scene's broad phase.
void RebuildActorCollision(KitActorCore& core);
// The solver object's transform from the actor's pose (and centre of mass).
void PlaceActorObject(KitActorCore& core);
// Joint code treats a null result as the world side, so callers test it before using the core.
KitActorCore* GetActorCore(const PxActor* actor);
// The shape's world pose: the actor's pose with the shape's local pose.
PxTransform GetShapeWorldPose(const KitShape& shape);
// The queries' scratch memory, given back before its foundation goes.
void ReleaseQueryScratch();

// An actor that the solver does not move: its pose is simply the one held in the core, so reading
// it needs no solver object. Joints connect it as a fixed frame in the world.
class KitRigidStatic final : public PxRigidStatic
{
public:
    KitRigidStatic(KitPhysics& physics, const PxTransform& pose);
    ~KitRigidStatic() override;
    void release() override;
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_STATIC; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_STATIC; }
    PxScene* getScene() const override;
    void setActorFlag(PxActorFlag::Enum flag, bool value) override;
    PxActorFlags getActorFlags() const override { return m_Core.actorFlags; }
    PxTransform getGlobalPose() const override { return m_Core.globalPose; }
    void setGlobalPose(const PxTransform& pose, bool autowake) override;
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, PxShapeFlags flags) override;
    bool attachShape(PxShape& shape) override;
    void detachShape(PxShape& shape, bool wakeOnLostTouch) override;
    PxU32 getNbShapes() const override { return m_Core.shapes.size(); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const override;

    // Held by value, so pointers to the core that joints or shapes obtain are good only for the
    // life of the actor.
    KitActorCore m_Core;
};

// Keeps its own copy of mass, inertia, damping and flags, which the getters read.
// ApplyMassProperties carries them to the solver body, so a value changed here without it would
// not reach the simulation.
class KitRigidDynamic final : public PxRigidDynamic
{
public:
    KitRigidDynamic(KitPhysics& physics, const PxTransform& pose);
    ~KitRigidDynamic() override;
    void release() override;
    PxActorType::Enum getType() const override { return PxActorType::eRIGID_DYNAMIC; }
    PxConcreteType::Enum getConcreteType() const override { return PxConcreteType::eRIGID_DYNAMIC; }
    PxScene* getScene() const override;
    void setActorFlag(PxActorFlag::Enum flag, bool value) override;
    PxActorFlags getActorFlags() const override { return m_Core.actorFlags; }
    PxTransform getGlobalPose() const override;
    void setGlobalPose(const PxTransform& pose, bool autowake) override;
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, PxShapeFlags flags) override;
    bool attachShape(PxShape& shape) override;
    void detachShape(PxShape& shape, bool wakeOnLostTouch) override;
    PxU32 getNbShapes() const override { return m_Core.shapes.size(); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const override;

    // Joint frames in the solver are relative to the centre of mass, so a change here makes those
    // of attached joints out of date until KitJoint::Rebuild runs.
    void setCMassLocalPose(const PxTransform& pose) override;
    PxTransform getCMassLocalPose() const override { return m_CMassLocalPose; }
    void setMass(PxReal mass) override;
    PxReal getMass() const override { return m_Mass; }
    // Zero or negative mass gives 0, which solvers read as immovable, and avoids the division; a
    // mass of 4 gives 0.25.
    PxReal getInvMass() const override { return m_Mass > 0 ? 1.0f / m_Mass : 0.0f; }
    // The three values are the diagonal of the tensor along the axes of the centre of mass frame,
    // not those of the actor frame.
    void setMassSpaceInertiaTensor(const PxVec3& inertia) override;
    PxVec3 getMassSpaceInertiaTensor() const override { return m_Inertia; }
    PxVec3 getLinearVelocity() const override;
    void setLinearVelocity(const PxVec3& velocity, bool autowake) override;
    PxVec3 getAngularVelocity() const override;
    void setAngularVelocity(const PxVec3& velocity, bool autowake) override;
    void addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake) override;
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode, bool autowake) override;
    void clearForce() override;
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) override;
    PxRigidBodyFlags getRigidBodyFlags() const override { return m_BodyFlags; }
    // Recorded on this object only; the solver body is not touched by the call.
    void setMaxDepenetrationVelocity(PxReal velocity) override { m_MaxDepenetrationVelocity = velocity; }
    PxReal getMaxDepenetrationVelocity() const override { return m_MaxDepenetrationVelocity; }

    void setKinematicTarget(const PxTransform& destination) override;
    bool getKinematicTarget(PxTransform& target) const override;
    void setLinearDamping(PxReal damping) override;
    PxReal getLinearDamping() const override { return m_LinearDamping; }
    void setAngularDamping(PxReal damping) override;
    PxReal getAngularDamping() const override { return m_AngularDamping; }
    // Like the depenetration limit and the sleep threshold, this is only recorded here, without a
    // call into the solver.
    void setMaxAngularVelocity(PxReal velocity) override { m_MaxAngularVelocity = velocity; }
    PxReal getMaxAngularVelocity() const override { return m_MaxAngularVelocity; }
    bool isSleeping() const override;
    void setSleepThreshold(PxReal threshold) override { m_SleepThreshold = threshold; }
    PxReal getSleepThreshold() const override { return m_SleepThreshold; }
    void setWakeCounter(PxReal seconds) override;
    PxReal getWakeCounter() const override { return m_WakeCounter; }
    void wakeUp() override;
    void putToSleep() override;
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations) override;
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const override;

    // Joint code dereferences the result without a test, so the solver body must exist whenever a
    // joint is built on this actor or projects it.
    btRigidBody* Body() const;
    // A kinematic body still has isDynamic set in its core. Code that wants bodies the solver or
    // projection may push has to check both, as KitJoint::IsMovingBody does.
    bool IsKinematic() const { return (m_BodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    // Mass, inertia, damping and the kinematic state into the solver body.
    void ApplyMassProperties();
    // Called by the scene at the start of a step: a kinematic target becomes the velocity that
    // reaches it within the step.
    void BeginStep(PxReal stepLength);
    // After the step: the actor pose from the solver body, the target consumed.
    void EndStep();

    KitActorCore m_Core;
    // Relative to the actor frame, so the solver body stands at globalPose * m_CMassLocalPose. An
    // unrotated actor at (10,0,0) with its centre at (0,1,0) has its solver body at (10,1,0).
    PxTransform m_CMassLocalPose;
    // Mass and inertia start at 1 rather than 0, so a new body is movable before anything is set.
    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1, 1, 1);
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    PxReal m_MaxAngularVelocity = 7.0f;
    // So large that it amounts to no limit.
    PxReal m_MaxDepenetrationVelocity = 1e32f;
    PxReal m_SleepThreshold = 0.005f;
    PxReal m_WakeCounter = 0.4f;
    PxRigidBodyFlags m_BodyFlags = 0;
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    // Tells whether m_KinematicTarget is pending; the pose has no value of its own that could mean
    // none.
    bool m_HasKinematicTarget = false;
    PxTransform m_KinematicTarget;
    // Sleep state of a body outside any scene, and whether the solver body slept last step.
    bool m_Sleeping = false;
    bool m_WasSleeping = false;
};

// Holds references to the allocator and error callbacks, not copies, so both objects must outlive
// it and all memory taken through it.
class KitFoundation final : public PxFoundation
{
public:
    KitFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errorCallback) : m_Allocator(allocator), m_ErrorCallback(errorCallback) {}
    void release() override;
    void setErrorLevel(PxU32 mask) override { m_ErrorLevel = mask; }
    PxU32 getErrorLevel() const override { return m_ErrorLevel; }
    PxAllocatorCallback& getAllocatorCallback() override { return m_Allocator; }
    PxErrorCallback& GetErrorCallback() { return m_ErrorCallback; }
    ~KitFoundation() override = default;

private:
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_ErrorCallback;
    // A bit mask of error codes, starting with all of them let through.
    PxU32 m_ErrorLevel = PxErrorCode::eMASK_ALL;
};

KitFoundation* GetKitFoundation();

class KitConvexMesh;
class KitTriangleMesh;
class KitHeightField;
struct KitConvexMeshData;
struct KitTriangleMeshData;

// Cooked data handed over without a stream becomes a mesh of the physics object.
class KitInsertionCallback final : public PxPhysicsInsertionCallback
{
public:
    explicit KitInsertionCallback(KitPhysics& physics) : m_Physics(physics) {}
    // The data arrives untyped, so type has to name the real kind of what it points to; a mismatch
    // cannot be noticed from the pointer.
    PxBase* buildObjectFromData(PxU32 type, void* data) override;

private:
    KitPhysics& m_Physics;
};

class KitPhysics final : public PxPhysics
{
public:
    // m_Insertion receives *this while the object is still being built. That works because its
    // constructor only stores the reference.
    KitPhysics(KitFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale), m_Insertion(*this) {}
    ~KitPhysics() override;
    void release() override;
    PxFoundation& getFoundation() override { return m_Foundation; }
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxScene* createScene(const PxSceneDesc& desc) override;
    PxU32 getNbScenes() const override { return m_Scenes.size(); }
    PxRigidStatic* createRigidStatic(const PxTransform& pose) override;
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override;
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, bool isExclusive, PxShapeFlags flags) override;
    // Shapes are counted, not listed, so unlike materials or meshes they cannot be enumerated from
    // here.
    PxU32 getNbShapes() const override { return m_ShapeCount; }
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) override;
    PxU32 getNbMaterials() const override { return m_Materials.size(); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override;
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override;
    PxU32 getNbConvexMeshes() const override { return m_ConvexMeshes.size(); }
    PxU32 getNbTriangleMeshes() const override { return m_TriangleMeshes.size(); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override;
    PxU32 getNbHeightFields() const override { return m_HeightFields.size(); }
    PxPhysicsInsertionCallback& getPhysicsInsertionCallback() override { return m_Insertion; }

    // Back-end bookkeeping.
    // Meshes from data (taken over); null when the data is invalid.
    KitConvexMesh* MakeConvexMesh(KitConvexMeshData& data);
    KitTriangleMesh* MakeTriangleMesh(KitTriangleMeshData& data);
    // Called from the KitJoint constructor, when the derived joint does not exist yet. The pointer
    // may be stored here, but no virtual call may be made through it.
    void TrackJoint(KitJoint* joint) { m_Joints.push_back(joint); }
    // Comes from KitJoint::Release rather than the destructor. Forgetting a joint that is not
    // listed does nothing.
    void ForgetJoint(KitJoint* joint) { m_Joints.eraseValue(joint); }
    void ForgetConvexMesh(KitConvexMesh* mesh) { m_ConvexMeshes.eraseValue(mesh); }
    void ForgetTriangleMesh(KitTriangleMesh* mesh) { m_TriangleMeshes.eraseValue(mesh); }
    void ForgetHeightField(KitHeightField* field) { m_HeightFields.eraseValue(field); }
    KitShape* MakeShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, bool exclusive, PxShapeFlags flags);
    // Must run exactly once for each counted shape; the count is unsigned and would wrap below 0.
    void ForgetShape() { --m_ShapeCount; }
    void ForgetMaterial(KitMaterial* material) { m_Materials.eraseValue(material); }
    void ForgetScene(KitScene* scene) { m_Scenes.eraseValue(scene); }
    void TrackActor(PxRigidActor* actor) { m_Actors.push_back(actor); }
    template<class Actor>
    Actor* MakeActor(const PxTransform& pose);
    void ForgetActor(PxRigidActor* actor) { m_Actors.eraseValue(actor); }

private:
    KitFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    // This and the lists below hold plain pointers. Their destructors free the arrays alone, so
    // whatever is still listed has to be released explicitly before that.
    KitArray<KitScene*> m_Scenes;
    KitArray<KitMaterial*> m_Materials;
    KitArray<PxRigidActor*> m_Actors;
    KitArray<KitJoint*> m_Joints;
    KitArray<KitConvexMesh*> m_ConvexMeshes;
    KitArray<KitTriangleMesh*> m_TriangleMeshes;
    KitArray<KitHeightField*> m_HeightFields;
    PxU32 m_ShapeCount = 0;
    KitInsertionCallback m_Insertion;
};

// A solver collision shape for a geometry (null for a kind the back end cannot build).
btCollisionShape* CreateSolverShape(const PxGeometry& geometry);
// The solver shape class is only declared in this header, so code that sees nothing more cannot
// destroy one properly itself and has to hand it over here.
void DestroySolverShape(btCollisionShape* shape);

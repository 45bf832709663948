// The physics kit: the SDK objects (foundation, physics, cooking), scenes, actors, shapes and
// materials, the rigid-body and geometry helpers, and the creation entry points. Every object is
// an interface; the solver behind them lives in Kit/Bullet/. Main-thread use only, except the
// callbacks the kit calls from its step.
#pragma once

#include "Modules/Physics/Kit/PxKitCallbacks.h"
#include "Modules/Physics/Kit/PxKitController.h"
#include "Modules/Physics/Kit/PxKitGeometry.h"
#include "Modules/Physics/Kit/PxKitJoints.h"
#include "Modules/Physics/Kit/PxKitMeshes.h"
#include "Modules/Physics/Kit/PxKitQueries.h"
#include "Modules/Physics/Kit/PxKitTypes.h"

class PxScene;
class PxShape;
class PxMaterial;

class PxFoundation
{
public:
    virtual void release() = 0;
    virtual void setErrorLevel(PxU32 mask) = 0;
    virtual PxU32 getErrorLevel() const = 0;
    virtual PxAllocatorCallback& getAllocatorCallback() = 0;

protected:
    virtual ~PxFoundation() {}
};

class PxMaterial
{
public:
    virtual void release() = 0;
    virtual void setDynamicFriction(PxReal value) = 0;
    virtual PxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(PxReal value) = 0;
    virtual PxReal getStaticFriction() const = 0;
    virtual void setRestitution(PxReal value) = 0;
    virtual PxReal getRestitution() const = 0;
    virtual void setFrictionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(PxCombineMode::Enum mode) = 0;
    virtual PxCombineMode::Enum getRestitutionCombineMode() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxMaterial() {}
};

class PxActor
{
public:
    virtual void release() = 0;
    virtual PxActorType::Enum getType() const = 0;
    virtual PxConcreteType::Enum getConcreteType() const = 0;
    virtual PxScene* getScene() const = 0;
    virtual void setActorFlag(PxActorFlag::Enum flag, bool value) = 0;
    virtual PxActorFlags getActorFlags() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxActor() {}
};

class PxRigidActor : public PxActor
{
public:
    virtual PxTransform getGlobalPose() const = 0;
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true) = 0;
    // A shape owned by this actor alone; null when it cannot be made.
    virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
        PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE) = 0;
    virtual bool attachShape(PxShape& shape) = 0;
    // The shape is released with the detach when this actor was its only owner.
    virtual void detachShape(PxShape& shape, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbShapes() const = 0;
    virtual PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
};

class PxRigidStatic : public PxRigidActor
{
};

class PxRigidBody : public PxRigidActor
{
public:
    virtual void setCMassLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getCMassLocalPose() const = 0;
    virtual void setMass(PxReal mass) = 0;
    virtual PxReal getMass() const = 0;
    virtual PxReal getInvMass() const = 0;
    // A zero component is infinite inertia about that axis.
    virtual void setMassSpaceInertiaTensor(const PxVec3& inertia) = 0;
    virtual PxVec3 getMassSpaceInertiaTensor() const = 0;
    virtual PxVec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    virtual PxVec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const PxVec3& velocity, bool autowake = true) = 0;
    virtual void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true) = 0;
    virtual void clearForce() = 0;
    virtual void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value) = 0;
    virtual PxRigidBodyFlags getRigidBodyFlags() const = 0;
    virtual void setMaxDepenetrationVelocity(PxReal velocity) = 0;
    virtual PxReal getMaxDepenetrationVelocity() const = 0;
};

class PxRigidDynamic : public PxRigidBody
{
public:
    // Moves a kinematic body to the pose during the next step, with the velocity that reaches it.
    virtual void setKinematicTarget(const PxTransform& destination) = 0;
    virtual bool getKinematicTarget(PxTransform& target) const = 0;
    virtual void setLinearDamping(PxReal damping) = 0;
    virtual PxReal getLinearDamping() const = 0;
    virtual void setAngularDamping(PxReal damping) = 0;
    virtual PxReal getAngularDamping() const = 0;
    virtual void setMaxAngularVelocity(PxReal velocity) = 0;
    virtual PxReal getMaxAngularVelocity() const = 0;
    virtual bool isSleeping() const = 0;
    // Mass-normalised kinetic energy below which the body may fall asleep.
    virtual void setSleepThreshold(PxReal threshold) = 0;
    virtual PxReal getSleepThreshold() const = 0;
    virtual void setWakeCounter(PxReal seconds) = 0;
    virtual PxReal getWakeCounter() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;
    virtual void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1) = 0;
    virtual void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const = 0;
};

class PxShape
{
public:
    virtual void release() = 0;
    virtual void setGeometry(const PxGeometry& geometry) = 0;
    virtual PxGeometryType::Enum getGeometryType() const = 0;
    virtual PxGeometryHolder getGeometry() const = 0;
    virtual bool getBoxGeometry(PxBoxGeometry& geometry) const = 0;
    virtual bool getSphereGeometry(PxSphereGeometry& geometry) const = 0;
    virtual bool getCapsuleGeometry(PxCapsuleGeometry& geometry) const = 0;
    virtual bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const = 0;
    virtual bool getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const = 0;
    virtual bool getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const = 0;
    virtual void setLocalPose(const PxTransform& pose) = 0;
    virtual PxTransform getLocalPose() const = 0;
    // A new simulation filter data makes the step filter this shape's pairs again.
    virtual void setSimulationFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const PxFilterData& data) = 0;
    virtual PxFilterData getQueryFilterData() const = 0;
    virtual void setMaterials(PxMaterial* const* materials, PxU32 count) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const = 0;
    virtual void setContactOffset(PxReal offset) = 0;
    virtual PxReal getContactOffset() const = 0;
    virtual void setRestOffset(PxReal offset) = 0;
    virtual PxReal getRestOffset() const = 0;
    virtual void setFlag(PxShapeFlag::Enum flag, bool value) = 0;
    virtual void setFlags(PxShapeFlags flags) = 0;
    virtual PxShapeFlags getFlags() const = 0;
    // The actor the shape is attached to, or null.
    virtual PxRigidActor* getActor() const = 0;
    void* userData = nullptr;

protected:
    virtual ~PxShape() {}
};

struct PxSimulationStatistics
{
    PxU32 nbActiveConstraints = 0;
    PxU32 nbActiveDynamicBodies = 0;
    PxU32 nbActiveKinematicBodies = 0;
    PxU32 nbStaticBodies = 0;
    PxU32 nbDynamicBodies = 0;
    PxU32 nbShapes = 0;
};

struct PxBroadPhaseRegion
{
    PxBounds3 bounds;
    void* userData = nullptr;
};

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale), bounceThresholdVelocity(0.2f * scale.speed) {}
    PxTolerancesScale tolerancesScale;
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxSceneFlags flags = 0;
    PxReal bounceThresholdVelocity;
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr && gravity.isFinite(); }
};

class PxScene
{
public:
    virtual void release() = 0;
    virtual void setSimulationEventCallback(PxSimulationEventCallback* callback) = 0;
    virtual PxSimulationEventCallback* getSimulationEventCallback() const = 0;
    virtual void setGravity(const PxVec3& gravity) = 0;
    virtual PxVec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(PxReal velocity) = 0;
    virtual PxReal getBounceThresholdVelocity() const = 0;
    virtual PxSceneFlags getFlags() const = 0;
    virtual void addActor(PxActor& actor) = 0;
    virtual void removeActor(PxActor& actor, bool wakeOnLostTouch = true) = 0;
    virtual PxU32 getNbActors(PxActorTypeSelectionFlags types) const = 0;
    virtual PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    // One step of elapsedTime as one task of the dispatcher; completionTask runs after it. The
    // simulation events wait for fetchResults.
    virtual bool simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr,
        PxU32 scratchMemBlockSize = 0, bool controlSimulation = true) = 0;
    virtual bool checkResults(bool block = false) = 0;
    // Delivers the step's events to the simulation event callback on the calling thread.
    virtual bool fetchResults(bool block = false, PxU32* errorState = nullptr) = 0;
    virtual void getSimulationStatistics(PxSimulationStatistics& stats) const = 0;
    virtual PxTaskManager* getTaskManager() const = 0;
    virtual PxU32 getNbBroadPhaseRegions() const = 0;
    virtual PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion = false) = 0;
    virtual bool removeBroadPhaseRegion(PxU32 handle) = 0;
    virtual bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
        PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
        const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr, const void* cache = nullptr) const = 0;
    virtual bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
        PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
        const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr, const void* cache = nullptr,
        PxReal inflation = 0.0f) const = 0;
    virtual bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
        const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const = 0;

protected:
    virtual ~PxScene() {}
};

class PxPhysics
{
public:
    virtual void release() = 0;
    virtual PxFoundation& getFoundation() = 0;
    virtual const PxTolerancesScale& getTolerancesScale() const = 0;
    virtual PxScene* createScene(const PxSceneDesc& desc) = 0;
    virtual PxU32 getNbScenes() const = 0;
    virtual PxRigidStatic* createRigidStatic(const PxTransform& pose) = 0;
    virtual PxRigidDynamic* createRigidDynamic(const PxTransform& pose) = 0;
    virtual PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount, bool isExclusive = false,
        PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE) = 0;
    // Every shape of every scene and every unattached one.
    virtual PxU32 getNbShapes() const = 0;
    // Null when no more materials can be made (at most 65,535 live at once).
    virtual PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) = 0;
    virtual PxU32 getNbMaterials() const = 0;
    virtual PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const = 0;
    // Meshes from cooked data; null (with an error report) for data that is damaged, of another
    // version or platform, or of the other kind.
    virtual PxConvexMesh* createConvexMesh(PxInputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(PxInputStream& stream) = 0;
    virtual PxU32 getNbConvexMeshes() const = 0;
    virtual PxU32 getNbTriangleMeshes() const = 0;
    // Null (with an error report) for an invalid description.
    virtual PxHeightField* createHeightField(const PxHeightFieldDesc& desc) = 0;
    virtual PxU32 getNbHeightFields() const = 0;
    // What the cooking's create calls hand their data to.
    virtual PxPhysicsInsertionCallback& getPhysicsInsertionCallback() = 0;

protected:
    virtual ~PxPhysics() {}
};

inline constexpr PxU32 kPxMaxMaterialCount = 65535;

// Mass and inertia from the shapes, forces away from the centre of mass, point velocities and
// sweeps of a body's own shapes through a scene.
class PxRigidBodyExt
{
public:
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    // The closest hit of any of the body's shapes moved by unitDir * distance.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
        PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData = PxQueryFilterData(),
        PxQueryFilterCallback* filterCall = nullptr, const void* cache = nullptr, PxReal inflation = 0.0f);
    // Touches into the buffer; -1 when they did not all fit (the buffer then holds the first ones).
    static PxI32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
        PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block, PxI32& blockingShapeIndex,
        bool& overflow, const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr,
        const void* cache = nullptr, PxReal inflation = 0.0f);
};

// Queries of one geometry at a pose, without a scene.
class PxGeometryQuery
{
public:
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
        PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits);
    static bool sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
        const PxTransform& pose1, PxSweepHit& sweepHit, PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
        PxReal inflation = 0.0f);
    static bool overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1);
    // The direction that moves geometry0 out of geometry1 and the depth to move; false apart.
    static bool computePenetration(PxVec3& direction, PxReal& depth, const PxGeometry& geometry0, const PxTransform& pose0,
        const PxGeometry& geometry1, const PxTransform& pose1);
    // 0 for a point inside or on the geometry.
    static PxReal pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose, PxVec3* closestPoint = nullptr);
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
};

class PxBroadPhaseExt
{
public:
    // Splits the bounds into nbSubdiv x nbSubdiv regions across the two axes other than upAxis.
    static PxU32 createRegionsFromWorldBounds(PxBounds3* regions, const PxBounds3& globalBounds, PxU32 nbSubdiv, PxU32 upAxis = 1);
};

class PxProfileZoneManager;

// The creation functions. Each refuses a version other than kPxKitVersion.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool trackOutstandingAllocations = false,
    PxProfileZoneManager* profileZoneManager = nullptr);
void PxRegisterHeightFields(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

// The same functions as a table, so that call-order tests can stand a recording kit in for the
// real one; the real table is in force unless a test installs another.
struct PxKitCreateFunctions
{
    PxFoundation* (*createFoundation)(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
    PxPhysics* (*createBasePhysics)(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool trackOutstandingAllocations,
        PxProfileZoneManager* profileZoneManager);
    void (*registerHeightFields)(PxPhysics& physics);
    bool (*initExtensions)(PxPhysics& physics);
    void (*closeExtensions)();
    PxCooking* (*createCooking)(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
};
const PxKitCreateFunctions& GetPxKitCreateFunctions();
// Null restores the real kit.
void SetPxKitCreateFunctionsForTests(const PxKitCreateFunctions* functions);

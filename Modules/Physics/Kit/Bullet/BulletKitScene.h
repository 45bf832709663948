// The kit's scene as the solver back end keeps it: the solver world behind forward declarations,
// the pair records the filter shader fills, the step task and the buffered simulation events.
#pragma once

#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"

#include <atomic>

class btBroadphaseInterface;
class btCollisionConfiguration;
class btConstraintSolver;
class KitCollisionDispatcher;
class KitDynamicsWorld;
struct KitPairTable;
struct KitActorPair;

// One shape pair of an actor pair, as the filter shader left it.
struct KitShapePair
{
    KitShape* shapes[2];
    PxPairFlags flags;
    // Set when neither the filter nor the pair kind lets the pair take part.
    bool suppressed;
    // Index (0 or 1) of the trigger shape of a trigger pair, -1 for a contact pair.
    PxI32 triggerSide;
    bool touching;
    bool touchingThisStep;
    // This step's contact points in the scene's point buffer.
    PxU32 firstPoint;
    PxU32 pointCount;
};

class KitScene final : public PxScene
{
public:
    KitScene(KitPhysics& physics, const PxSceneDesc& desc);
    ~KitScene() override;
    bool IsValid() const { return m_World != nullptr; }

    void release() override;
    void setSimulationEventCallback(PxSimulationEventCallback* callback) override { m_EventCallback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const override { return m_EventCallback; }
    void setGravity(const PxVec3& gravity) override;
    PxVec3 getGravity() const override { return m_Gravity; }
    void setBounceThresholdVelocity(PxReal velocity) override;
    PxReal getBounceThresholdVelocity() const override { return m_BounceThreshold; }
    PxSceneFlags getFlags() const override { return m_Flags; }
    void addActor(PxActor& actor) override;
    void removeActor(PxActor& actor, bool wakeOnLostTouch) override;
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const override;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const override;
    bool simulate(PxReal elapsedTime, PxBaseTask* completionTask, void* scratchMemBlock, PxU32 scratchMemBlockSize, bool controlSimulation) override;
    bool checkResults(bool block) override;
    bool fetchResults(bool block, PxU32* errorState) override;
    void getSimulationStatistics(PxSimulationStatistics& stats) const override;
    PxTaskManager* getTaskManager() const override { return const_cast<KitTaskManager*>(&m_TaskManager); }
    PxU32 getNbBroadPhaseRegions() const override;
    PxU32 addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion) override;
    bool removeBroadPhaseRegion(PxU32 handle) override;
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
        const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void* cache) const override;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
        PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void* cache,
        PxReal inflation) const override;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
        PxQueryFilterCallback* filterCall) const override;

    // Back end, for the actors.
    bool IsSimulating() const { return m_SimulationRunning; }
    // A shape of a scene actor goes away (detached, released, or its actor leaves the scene):
    // its touching pairs are reported lost with the removed flags at the next fetch.
    void ReportShapeRemoved(KitShape& shape, bool actorRemoved);
    // The solver object's shape or transform changed between steps.
    void RefreshActorObject(KitActorCore& core, bool shapeChanged);
    KitDynamicsWorld* World() const { return m_World; }
    KitPhysics& Physics() const { return m_Physics; }
    // A joint's solver constraint enters and leaves the world (waiting for a running step).
    void AddJoint(KitJoint& joint);
    void RemoveJoint(KitJoint& joint);
    PxU32 GetJointCount() const { return m_Joints.size(); }

    // Back end, for the step (run on a worker through the dispatcher).
    void RunStep();
    // Finds or makes the record of a broad-phase pair, filtering it again when one of its actors
    // changed; null when the pair cannot take part.
    KitActorPair* PrepareActorPair(KitActorCore* a, KitActorCore* b);
    void ProcessManifoldsBeforeSolve();
    void CollectTouchesAfterStep();
    void UpdateSleeping(PxReal stepLength);
    bool AllowsBroadPhasePair(const KitActorCore* a, const KitActorCore* b) const;
    KitActorPair* FindActorPair(const KitActorCore* a, const KitActorCore* b) const;
    const KitShapePair* FindShapePair(const KitShape* a, const KitShape* b) const;
    void OnBroadPhasePairRemoved(KitActorCore* a, KitActorCore* b);

private:
    class KitTaskManager final : public PxTaskManager
    {
    public:
        void addReference(PxBaseTask& task) override;
        void decrReference(PxBaseTask& task) override;
        void submitTask(PxBaseTask& task) override;
        PxCpuDispatcher* dispatcher = nullptr;
    };
    class KitStepTask final : public PxLightCpuTask
    {
    public:
        void run() override;
        void release() override;
        const char* getName() const override { return "Kit Step"; }
        KitScene* scene = nullptr;
    };
    struct PendingContactHeader
    {
        PxContactPairHeader header;
        PxU32 firstPair;
        PxU32 pairCount;
    };
    struct PendingContactPair
    {
        PxContactPair pair;
        PxU32 firstPoint;
    };

    void ReportPairLost(const KitActorPair& actorPair, const KitShapePair& pair, PxU32 shapeRemovedFlags, PxU32 actorRemovedFlags);
    void AppendContactPair(const KitActorPair& actorPair, const KitShapePair& pair, PxPairFlags events, PxU32 pairFlags, PxU32 headerFlags);
    void DeliverEvents();
    void RefilterActorPair(KitActorPair& actorPair);

    KitPhysics& m_Physics;
    PxVec3 m_Gravity;
    PxReal m_BounceThreshold;
    PxSceneFlags m_Flags;
    PxSimulationFilterShader m_FilterShader;
    KitArray<PxU8> m_FilterShaderData;
    PxCpuDispatcher* m_Dispatcher;
    PxSimulationEventCallback* m_EventCallback;
    PxBroadPhaseType::Enum m_BroadPhaseType;

    btCollisionConfiguration* m_CollisionConfiguration = nullptr;
    KitCollisionDispatcher* m_CollisionDispatcher = nullptr;
    btBroadphaseInterface* m_BroadPhase = nullptr;
    btConstraintSolver* m_Solver = nullptr;
    KitDynamicsWorld* m_World = nullptr;
    KitPairTable* m_Pairs = nullptr;

    KitArray<KitActorCore*> m_Actors;
    KitArray<KitRigidDynamic*> m_Bodies;
    KitArray<KitJoint*> m_Joints;
    // Joints that broke in the step, reported by fetchResults.
    KitArray<KitJoint*> m_BrokenJoints;
    KitArray<PxConstraintInfo> m_BreakInfos;
    KitArray<PxBroadPhaseRegion> m_Regions;
    KitArray<bool> m_RegionUsed;

    KitTaskManager m_TaskManager;
    KitStepTask m_StepTask;
    PxReal m_StepLength = 0;
    bool m_SimulationRunning = false;
    std::atomic<bool> m_StepDone{false};

    // Events buffered by the step and by removals between steps, delivered by fetchResults.
    KitArray<PxTriggerPair> m_TriggerEvents;
    KitArray<PendingContactHeader> m_ContactHeaders;
    KitArray<PendingContactPair> m_ContactPairs;
    KitArray<PxContactPairPoint> m_ContactPoints;
    KitArray<PxContactPair> m_DeliveryPairs;
    // The contact points the step read from the solver's manifolds, by shape pair.
    KitArray<PxContactPairPoint> m_StepPoints;
};

// The trigger batches fetchResults hands over hold at most this many pairs.
inline constexpr PxU32 kKitEventBatchSize = 128;

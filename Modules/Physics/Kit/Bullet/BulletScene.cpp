// The kit's scene over the solver world. One simulate is one task of the dispatcher: inside it the
// broad phase runs, new or changed pairs go through the filter shader (pair flags are kept per
// shape pair, the solver only hears yes or no), contacts of pairs that must not be solved are
// taken out before the solver, and afterwards touches found, persisting and lost are found by
// comparing this step's manifolds with the last. Events wait for fetchResults.
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"

#include "Modules/Physics/Kit/Bullet/BulletJoints.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btHashMap.h>

#include <thread>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

namespace
{
// The sweep-and-prune broad phase has a fixed number of handles and a quantised world.
constexpr unsigned kSweepAndPruneHandles = 32768;
constexpr btScalar kSweepAndPruneWorldExtent = 100000;

// The user pointer of a collision object in this scene is its KitActorCore. Null goes in and comes
// out, so callers can pass the result straight to FindActorPair, which copes with null.
KitActorCore* CoreOf(const btCollisionObject* object)
{
    return object != nullptr ? static_cast<KitActorCore*>(object->getUserPointer()) : nullptr;
}

KitActorCore* CoreOf(const btBroadphaseProxy* proxy)
{
    return proxy != nullptr ? CoreOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)) : nullptr;
}

bool IsMovingDynamic(const KitActorCore& core)
{
    // The cast holds only for dynamic actors, so isDynamic has to be tested first.
    return core.isDynamic && !static_cast<const KitRigidDynamic&>(core.owner).IsKinematic();
}

bool IsKinematic(const KitActorCore& core)
{
    return core.isDynamic && static_cast<const KitRigidDynamic&>(core.owner).IsKinematic();
}

PxFilterObjectAttributes AttributesOf(const KitActorCore& core, const KitShape& shape)
{
    PxFilterObjectAttributes attributes = core.isDynamic ? PxFilterObjectType::eRIGID_DYNAMIC : PxFilterObjectType::eRIGID_STATIC;
    if (IsKinematic(core))
        attributes |= PxFilterObjectFlag::eKINEMATIC;
    if (shape.IsTrigger())
        attributes |= PxFilterObjectFlag::eTRIGGER;
    return attributes;
}

// The kit's combine rule: the larger of the two modes decides.
btScalar Combine(PxReal a, PxReal b, PxCombineMode::Enum modeA, PxCombineMode::Enum modeB)
{
    // Choosing the mode depends on the numeric order of the enum values. For 0.2 and 0.6 the cases
    // give 0.2 for eMIN, 0.12 for eMULTIPLY, 0.6 for eMAX and 0.4 for the default, the average.
    switch (modeA > modeB ? modeA : modeB)
    {
        case PxCombineMode::eMIN: return a < b ? a : b;
        case PxCombineMode::eMULTIPLY: return a * b;
        case PxCombineMode::eMAX: return a > b ? a : b;
        default: return (a + b) * 0.5f;
    }
}

// The shape behind a manifold side: the compound child of that index, else the object's shape.
KitShape* ShapeOfContact(const btCollisionObject* object, int childIndex)
{
    const btCollisionShape* shape = object->getCollisionShape();
    if (shape->isCompound())
    {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        // An index outside the compound yields no shape. The callers then find no matching shape
        // pair, and ProcessManifoldsBeforeSolve removes the point.
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
            return nullptr;
        return static_cast<KitShape*>(compound->getChildShape(childIndex)->getUserPointer());
    }
    return static_cast<KitShape*>(shape->getUserPointer());
}

bool ShapePairIsSuppressed(const btCollisionShape* shape0, const btCollisionShape* shape1);

// Compound children pass through here: a child pair the filter suppressed makes no contacts.
bool CompoundChildPairCallback(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    // Bullet reads true as "let this child pair collide", so the answer is the opposite of
    // suppressed.
    return !ShapePairIsSuppressed(shape0, shape1);
}

// Key of an unordered pair of actors. The constructor sorts the two addresses, so (a, b) and (b,
// a) give the same key; which actor counts as side 0 is kept in the KitActorPair, not here.
struct ActorPairKey
{
    const KitActorCore* first;
    const KitActorCore* second;
    ActorPairKey(const KitActorCore* a, const KitActorCore* b) : first(a < b ? a : b), second(a < b ? b : a) {}
    unsigned int getHash() const
    {
        // The low bits of aligned addresses carry next to nothing and are shifted away.
        // Multiplying only one side keeps nearby addresses from cancelling in the xor, and the
        // later shifts bring high bits down, because btHashMap picks its slot from the low bits.
        const uintptr_t a = reinterpret_cast<uintptr_t>(first) >> 4;
        const uintptr_t b = reinterpret_cast<uintptr_t>(second) >> 4;
        uint32_t key = uint32_t(a) ^ uint32_t(b * 0x9E3779B1u);
        key ^= key >> 16;
        key *= 0x85EBCA6Bu;
        key ^= key >> 13;
        return key;
    }
    bool equals(const ActorPairKey& other) const { return first == other.first && second == other.second; }
};
}

// What the scene remembers about two actors while their bounds overlap. The order of actors is
// fixed when the record is made, and in each shape pair shapes[0] belongs to actors[0] and
// shapes[1] to actors[1]. Bullet may list the same two bodies the other way round, so code reading
// manifolds has to check for a swap.
struct KitActorPair
{
    KitActorCore* actors[2];
    // The filterGeneration of each actor when the filter last ran. A difference from the actor's
    // present value makes PrepareActorPair filter again.
    PxU32 generations[2];
    KitArray<KitShapePair> shapePairs;
    // True when at least one shape pair is not suppressed. Without one the narrow phase is skipped
    // for the two actors.
    bool active = false;
};

struct KitPairTable
{
    // The table owns the records. It stores pointers, so a record keeps its address when the map
    // grows or moves entries.
    btHashMap<ActorPairKey, KitActorPair*> pairs;
};

// The world with the kit's filtering, touch bookkeeping and sleep.
class KitDynamicsWorld final : public btDiscreteDynamicsWorld
{
public:
    KitDynamicsWorld(KitScene& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadPhase, btConstraintSolver* solver,
        btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadPhase, solver, configuration), m_Scene(scene)
    {
    }
    // Takes the place of Bullet's own collision pass within stepSimulation. Bounds are refreshed
    // first, then overlaps are found, then each pair is filtered and only active ones reach the
    // narrow phase. The manifolds are gone through last, which still comes before the solver runs.
    void performDiscreteCollisionDetection() override
    {
        btDispatcherInfo& info = getDispatchInfo();
        updateAabbs();
        computeOverlappingPairs();
        btCollisionDispatcher* dispatcher = static_cast<btCollisionDispatcher*>(getDispatcher());
        btBroadphasePairArray& pairs = getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
        btNearCallback nearCallback = dispatcher->getNearCallback();
        for (int i = 0; i < pairs.size(); ++i)
        {
            btBroadphasePair& pair = pairs[i];
            // This has to come before nearCallback: that asks needsCollision, which only looks up
            // the record and does not make one.
            KitActorPair* record = m_Scene.PrepareActorPair(CoreOf(pair.m_pProxy0), CoreOf(pair.m_pProxy1));
            if (record != nullptr && record->active)
                nearCallback(pair, *dispatcher, info);
            else if (pair.m_algorithm != nullptr)
            {
                // A pair that is no longer active gives up its algorithm, and with it the manifold
                // it owns, so old contacts do not reach the solver. The memory came from the
                // dispatcher, hence the explicit destructor call and the return to the dispatcher
                // instead of a delete.
                pair.m_algorithm->~btCollisionAlgorithm();
                dispatcher->freeCollisionAlgorithm(pair.m_algorithm);
                pair.m_algorithm = nullptr;
            }
        }
        m_Scene.ProcessManifoldsBeforeSolve();
    }
    // Replaces Bullet's sleep timers by the kit's energy rule. Bullet calls this at the end of a
    // step, so a state set here takes effect when the next step builds its islands.
    void updateActivationState(btScalar timeStep) override { m_Scene.UpdateSleeping(timeStep); }

private:
    KitScene& m_Scene;
};

class KitCollisionDispatcher final : public btCollisionDispatcher
{
public:
    KitCollisionDispatcher(btCollisionConfiguration* configuration, KitScene& scene) : btCollisionDispatcher(configuration), m_Scene(scene) {}
    // The kit's pair records decide; the solver's own activity test would keep sleeping pairs
    // from being seen.
    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override
    {
        const KitActorPair* record = m_Scene.FindActorPair(CoreOf(body0), CoreOf(body1));
        return record != nullptr && record->active;
    }

private:
    KitScene& m_Scene;
};

namespace
{
class KitBroadPhaseFilter final : public btOverlapFilterCallback
{
public:
    explicit KitBroadPhaseFilter(const KitScene& scene) : m_Scene(scene) {}
    // Once such a callback is set, the pair cache asks it instead of comparing groups and masks.
    // The filter values addActor passes to the world therefore do not decide which pairs exist.
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        return m_Scene.AllowsBroadPhasePair(CoreOf(proxy0), CoreOf(proxy1));
    }

private:
    const KitScene& m_Scene;
};

// Hears every broad-phase pair that goes away.
class KitPairRemovalListener final : public btOverlappingPairCallback
{
public:
    explicit KitPairRemovalListener(KitScene& scene) : m_Scene(scene) {}
    // Nothing to do when a pair appears: its record is made by PrepareActorPair when the step
    // first goes through it.
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override { return nullptr; }
    void* removeOverlappingPair(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1, btDispatcher*) override
    {
        m_Scene.OnBroadPhasePairRemoved(CoreOf(proxy0), CoreOf(proxy1));
        return nullptr;
    }
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}

private:
    KitScene& m_Scene;
};

// The pair cache keeps raw pointers to both members, so this object may be deleted only after the
// broad phase is gone.
struct SceneExtras
{
    KitBroadPhaseFilter filter;
    KitPairRemovalListener listener;
    SceneExtras(KitScene& scene) : filter(scene), listener(scene) {}
};

// Asked by Bullet for each pair of compound children. Shapes that do not lead to a kit shape, an
// actor and a scene are let through, since there is no record to ask.
bool ShapePairIsSuppressed(const btCollisionShape* shape0, const btCollisionShape* shape1)
{
    const KitShape* a = static_cast<const KitShape*>(shape0->getUserPointer());
    const KitShape* b = static_cast<const KitShape*>(shape1->getUserPointer());
    if (a == nullptr || b == nullptr || a->m_Actor == nullptr || b->m_Actor == nullptr || a->m_Actor->scene == nullptr)
        return false;
    const KitShapePair* pair = a->m_Actor->scene->FindShapePair(a, b);
    // A missing record counts as suppressed. RefilterActorPair makes none for shapes that are not
    // simulated, for two triggers or for unwanted kinematic pairs, and those must not collide
    // either.
    return pair == nullptr || pair->suppressed;
}

// Bullet's vector types want 16-byte alignment, so the object is placed in memory from Bullet's
// aligned allocator. Such an object must be freed with SolverDelete. Null means the allocation
// failed.
template<class T>
T* SolverNew()
{
    void* memory = btAlignedAlloc(sizeof(T), 16);
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class T>
void SolverDelete(T* object)
{
    if (object != nullptr)
    {
        object->~T();
        btAlignedFree(object);
    }
}
}

// The scene keeps its broad-phase helpers beside the world; they live as long as the scene.
static SceneExtras* ExtrasOf(KitScene* scene, SceneExtras* set = nullptr, bool clear = false);

// Builds the solver parts from the bottom up: configuration, dispatcher, broad phase, solver, pair
// table and last the world that refers to them. If an allocation fails the constructor returns
// early and no world is made.
KitScene::KitScene(KitPhysics& physics, const PxSceneDesc& desc)
    : m_Physics(physics), m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity), m_Flags(desc.flags),
      m_FilterShader(desc.filterShader), m_Dispatcher(desc.cpuDispatcher), m_EventCallback(desc.simulationEventCallback),
      m_BroadPhaseType(desc.broadPhaseType)
{
    // The shader data is copied because the filter runs again in later steps, whenever an actor's
    // generation changes, when the caller's block may be gone.
    if (desc.filterShaderData != nullptr && desc.filterShaderDataSize > 0 && m_FilterShaderData.resize(desc.filterShaderDataSize))
    {
        const PxU8* bytes = static_cast<const PxU8*>(desc.filterShaderData);
        for (PxU32 i = 0; i < desc.filterShaderDataSize; ++i)
            m_FilterShaderData[i] = bytes[i];
    }
    m_TaskManager.dispatcher = m_Dispatcher;
    m_StepTask.scene = this;
    // These two hooks are globals of Bullet and shared by every scene. That works because the
    // function carries no scene of its own: it finds the scene through the actor of the shape.
    gCompoundChildShapePairCallback = CompoundChildPairCallback;
    gCompoundCompoundChildShapePairCallback = CompoundChildPairCallback;

    m_CollisionConfiguration = SolverNew<btDefaultCollisionConfiguration>();
    void* dispatcherMemory = btAlignedAlloc(sizeof(KitCollisionDispatcher), 16);
    if (m_CollisionConfiguration == nullptr || dispatcherMemory == nullptr)
        return;
    m_CollisionDispatcher = new (dispatcherMemory) KitCollisionDispatcher(m_CollisionConfiguration, *this);
    // The tree broad phase has no fixed number of handles, so the actor limit in addActor applies
    // only to the other type.
    if (m_BroadPhaseType == PxBroadPhaseType::eMBP)
        m_BroadPhase = SolverNew<btDbvtBroadphase>();
    else
    {
        void* memory = btAlignedAlloc(sizeof(bt32BitAxisSweep3), 16);
        if (memory != nullptr)
            m_BroadPhase = new (memory) bt32BitAxisSweep3(btVector3(-kSweepAndPruneWorldExtent, -kSweepAndPruneWorldExtent, -kSweepAndPruneWorldExtent),
                btVector3(kSweepAndPruneWorldExtent, kSweepAndPruneWorldExtent, kSweepAndPruneWorldExtent), kSweepAndPruneHandles);
    }
    m_Solver = SolverNew<btSequentialImpulseConstraintSolver>();
    m_Pairs = KitNew<KitPairTable>();
    SceneExtras* extras = KitNew<SceneExtras>(*this);
    void* worldMemory = btAlignedAlloc(sizeof(KitDynamicsWorld), 16);
    if (m_BroadPhase == nullptr || m_Solver == nullptr || m_Pairs == nullptr || extras == nullptr || worldMemory == nullptr)
    {
        // The extras and the world memory are still held by locals alone, so they are freed here.
        // What already sits in members is left to the destructor.
        KitDelete(extras);
        btAlignedFree(worldMemory);
        return;
    }
    ExtrasOf(this, extras);
    // Both callbacks are in place before the first actor can be added, so no pair is made
    // unfiltered or disappears unheard.
    m_BroadPhase->getOverlappingPairCache()->setOverlapFilterCallback(&extras->filter);
    m_BroadPhase->getOverlappingPairCache()->setInternalGhostPairCallback(&extras->listener);
    m_World = new (worldMemory) KitDynamicsWorld(*this, m_CollisionDispatcher, m_BroadPhase, m_Solver, m_CollisionConfiguration);
    // Only moving objects get new bounds each step; moved statics are refreshed when moved.
    m_World->setForceUpdateAllAabbs(false);
    m_World->setGravity(ToSolver(m_Gravity));
    btContactSolverInfo& info = m_World->getSolverInfo();
    info.m_numIterations = 10;
    // Contacts that close in more slowly than this do not bounce.
    info.m_restitutionVelocityThreshold = m_BounceThreshold;
}

// One function for three uses: with only a scene it looks up the entry, with set it stores one if
// the scene has none yet, and with clear it empties the entry it found and returns the extras,
// which the caller then has to delete.
static SceneExtras* ExtrasOf(KitScene* scene, SceneExtras* set, bool clear)
{
    // One entry per live scene; scenes are few.
    struct Entry
    {
        KitScene* scene;
        SceneExtras* extras;
    };
    static Entry s_Entries[64];
    for (Entry& entry : s_Entries)
    {
        if (entry.scene == scene)
        {
            SceneExtras* found = entry.extras;
            if (clear)
                entry = Entry{nullptr, nullptr};
            return found;
        }
    }
    if (set != nullptr)
    {
        for (Entry& entry : s_Entries)
        {
            if (entry.scene == nullptr)
            {
                entry = Entry{scene, set};
                return set;
            }
        }
    }
    return nullptr;
}

KitScene::~KitScene()
{
    // The loop ends only because Detach takes the joint out of m_Joints. Joints go before actors
    // since their constraints refer to the bodies.
    while (!m_Joints.empty())
        m_Joints[m_Joints.size() - 1]->Detach();
    // No neighbour is woken, as they all leave too. removeActor refuses to work during a step, so
    // this loop needs the step to be fetched beforehand, which release does.
    while (!m_Actors.empty())
        removeActor(m_Actors[m_Actors.size() - 1]->owner, false);
    // Users go before what they use: the world refers to all the others, and the broad phase calls
    // into the extras. Deleting the extras earlier would leave the pair cache with dangling
    // callbacks.
    SolverDelete(m_World);
    SolverDelete(m_Solver);
    SolverDelete(m_BroadPhase);
    if (m_CollisionDispatcher != nullptr)
    {
        m_CollisionDispatcher->~KitCollisionDispatcher();
        btAlignedFree(m_CollisionDispatcher);
    }
    SolverDelete(m_CollisionConfiguration);
    KitDelete(ExtrasOf(this, nullptr, true));
    if (m_Pairs != nullptr)
    {
        // Frees the records that are still in the table; the map itself does not delete what its
        // pointers refer to.
        for (int i = 0; i < m_Pairs->pairs.size(); ++i)
            KitDelete(*m_Pairs->pairs.getAtIndex(i));
        KitDelete(m_Pairs);
    }
}

void KitScene::release()
{
    // Waits for a running step and delivers its events, so callbacks can still be called from
    // within release.
    if (m_SimulationRunning)
        fetchResults(true, nullptr);
    m_Physics.ForgetScene(this);
    KitDelete(this);
}

void KitScene::setGravity(const PxVec3& gravity)
{
    m_Gravity = gravity;
    m_World->setGravity(ToSolver(gravity));
}

void KitScene::setBounceThresholdVelocity(PxReal velocity)
{
    m_BounceThreshold = velocity;
    m_World->getSolverInfo().m_restitutionVelocityThreshold = velocity;
}

// The coarse test, made before a pair exists at all: no self pairs, no static against static,
// nothing with simulation disabled on either side. Kinematic actors pass as dynamic here; whether
// their pairs are wanted is settled per shape in RefilterActorPair.
bool KitScene::AllowsBroadPhasePair(const KitActorCore* a, const KitActorCore* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    if (!a->isDynamic && !b->isDynamic)
        return false;
    if (((a->actorFlags | b->actorFlags) & PxActorFlag::eDISABLE_SIMULATION) != 0)
        return false;
    return true;
}

void KitScene::addActor(PxActor& actor)
{
    KitActorCore* core = GetActorCore(&actor);
    if (core == nullptr || core->object == nullptr)
        return;
    if (core->scene != nullptr)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: the actor is in a scene already");
        return;
    }
    if (m_SimulationRunning)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxScene::addActor: not allowed while the scene simulates");
        return;
    }
    // Two handles are held back. With 32768 handles the last actor accepted is number 32766, and
    // the next call finds 32766 + 2 >= 32768 and is refused.
    if (m_BroadPhaseType == PxBroadPhaseType::eSAP && m_Actors.size() + 2 >= kSweepAndPruneHandles)
    {
        KIT_ERROR(PxErrorCode::eOUT_OF_MEMORY, "PxScene::addActor: the broad phase holds at most %u actors", kSweepAndPruneHandles - 2);
        return;
    }
    if (!m_Actors.push_back(core))
        return;
    // An actor must be in both lists or in neither, so a failed second insertion takes back the
    // first.
    if (core->isDynamic && !m_Bodies.push_back(static_cast<KitRigidDynamic*>(&core->owner)))
    {
        m_Actors.eraseValue(core);
        return;
    }
    core->scene = this;
    // A fresh pair record starts with generations of 0. Counting up here makes sure the actor's
    // value differs, so the filter runs the first time the pair is prepared.
    ++core->filterGeneration;
    if (core->isDynamic)
    {
        KitRigidDynamic& body = static_cast<KitRigidDynamic&>(core->owner);
        btRigidBody* solverBody = body.Body();
        m_World->addRigidBody(solverBody, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // This has to follow addRigidBody, which gives the body the gravity of the world and would
        // overwrite the zero.
        if ((core->actorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0)
            solverBody->setGravity(btVector3(0, 0, 0));
        body.ApplyMassProperties();
        // Restores the sleep state that removeActor saved, so a body that was asleep when taken
        // out comes back asleep. Forcing the state bypasses the checks of the ordinary setter.
        if (!body.IsKinematic())
            solverBody->forceActivationState(body.m_Sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
        // Both flags start out equal. Otherwise UpdateSleeping would take an awake body for one
        // just woken by its island and refill its wake counter.
        body.m_WasSleeping = body.m_Sleeping;
    }
    else
        m_World->addCollisionObject(core->object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    // Joints waiting for this actor's body can act now.
    KitArray<KitJoint*> joints;
    // Works on a copy, so the loop does not depend on core->joints staying unchanged while Rebuild
    // runs.
    for (KitJoint* joint : core->joints)
        joints.push_back(joint);
    for (KitJoint* joint : joints)
        joint->Rebuild();
}

// Undoes addActor in a fixed order: joints, then touches, then pair records, then the solver
// object. The records have to be gone before the object leaves the broad phase;
// OnBroadPhasePairRemoved then finds none and does not report the same touches a second time.
void KitScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    KitActorCore* core = GetActorCore(&actor);
    if (core == nullptr || core->scene != this)
        return;
    if (m_SimulationRunning)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxScene::removeActor: not allowed while the scene simulates");
        return;
    }
    // Its joints leave the world before its body does.
    for (KitJoint* joint : core->joints)
        joint->Detach();
    // Every pair of the actor ends here: touches are reported lost with the removed flags.
    for (KitShape* shape : core->shapes)
        ReportShapeRemoved(*shape, true);
    // Goes backwards because removing from btHashMap moves the last entry into the gap. Seen from
    // the end, that entry has been visited already, so none is skipped.
    for (int i = m_Pairs->pairs.size() - 1; i >= 0; --i)
    {
        KitActorPair* record = *m_Pairs->pairs.getAtIndex(i);
        if (record->actors[0] != core && record->actors[1] != core)
            continue;
        KitActorCore* other = record->actors[0] == core ? record->actors[1] : record->actors[0];
        // Static and kinematic neighbours are left alone; only a body the solver moves can be
        // woken by losing its support.
        if (wakeOnLostTouch && other->isDynamic && IsMovingDynamic(*other))
            static_cast<KitRigidDynamic&>(other->owner).wakeUp();
        m_Pairs->pairs.remove(ActorPairKey(record->actors[0], record->actors[1]));
        KitDelete(record);
    }
    if (core->isDynamic)
    {
        KitRigidDynamic& body = static_cast<KitRigidDynamic&>(core->owner);
        // Read while the body is still in the world, for addActor to restore later.
        body.m_Sleeping = body.Body()->getActivationState() == ISLAND_SLEEPING;
        m_World->removeRigidBody(body.Body());
        m_Bodies.eraseValue(&body);
    }
    else
        m_World->removeCollisionObject(core->object);
    m_Actors.eraseValue(core);
    core->scene = nullptr;
}

PxU32 KitScene::getNbActors(PxActorTypeSelectionFlags types) const
{
    PxU32 count = 0;
    for (const KitActorCore* core : m_Actors)
        if ((types & (core->isDynamic ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC)) != 0)
            ++count;
    return count;
}

// startIndex counts matching actors, not places in m_Actors. Asking for dynamic actors with
// startIndex 2 and bufferSize 3 skips the first two dynamic ones and writes up to three after
// them. The result is the number written.
PxU32 KitScene::getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 index = 0;
    PxU32 written = 0;
    for (const KitActorCore* core : m_Actors)
    {
        if ((types & (core->isDynamic ? PxActorTypeSelectionFlag::eRIGID_DYNAMIC : PxActorTypeSelectionFlag::eRIGID_STATIC)) == 0)
            continue;
        if (index++ < startIndex)
            continue;
        if (written == bufferSize)
            break;
        buffer[written++] = &core->owner;
    }
    return written;
}

void KitScene::getSimulationStatistics(PxSimulationStatistics& stats) const
{
    stats = PxSimulationStatistics();
    for (const KitActorCore* core : m_Actors)
    {
        stats.nbShapes += core->shapes.size();
        if (!core->isDynamic)
        {
            ++stats.nbStaticBodies;
            continue;
        }
        const KitRigidDynamic& body = static_cast<const KitRigidDynamic&>(core->owner);
        ++stats.nbDynamicBodies;
        // A kinematic body counts as dynamic and as active kinematic, whatever its sleep state,
        // and is left out of the active dynamic count.
        if (body.IsKinematic())
            ++stats.nbActiveKinematicBodies;
        else if (!body.isSleeping())
            ++stats.nbActiveDynamicBodies;
    }
}

PxU32 KitScene::getNbBroadPhaseRegions() const
{
    PxU32 count = 0;
    for (bool used : m_RegionUsed)
        count += used ? 1 : 0;
    return count;
}

PxU32 KitScene::addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool)
{
    // Regions are bookkeeping: the tree broad phase needs no partition of the world.
    if (m_BroadPhaseType != PxBroadPhaseType::eMBP)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxScene::addBroadPhaseRegion: only the multi-box broad phase has regions");
        return 0xFFFFFFFFu;
    }
    // The handle is the index into both arrays. Freed slots are used again first, so a handle can
    // come back for a different region after its removal.
    for (PxU32 i = 0; i < m_RegionUsed.size(); ++i)
    {
        if (!m_RegionUsed[i])
        {
            m_Regions[i] = region;
            m_RegionUsed[i] = true;
            return i;
        }
    }
    if (!m_Regions.push_back(region) || !m_RegionUsed.push_back(true))
        return 0xFFFFFFFFu;
    return m_Regions.size() - 1;
}

bool KitScene::removeBroadPhaseRegion(PxU32 handle)
{
    if (handle >= m_RegionUsed.size() || !m_RegionUsed[handle])
        return false;
    // The slot is only marked free. Erasing it would shift the later ones and change the handles
    // callers hold.
    m_RegionUsed[handle] = false;
    return true;
}

void KitScene::RefreshActorObject(KitActorCore& core, bool shapeChanged)
{
    // Without a broad-phase handle the object is in no world, and there are no bounds or pairs to
    // refresh.
    if (core.object == nullptr || core.object->getBroadphaseHandle() == nullptr)
        return;
    if (shapeChanged)
    {
        // Collision algorithms hold the old shape: they are made again at the next step.
        m_BroadPhase->getOverlappingPairCache()->cleanProxyFromPairs(core.object->getBroadphaseHandle(), m_CollisionDispatcher);
    }
    // Needed for statics above all: the step refreshes only active objects, so a moved static
    // would keep its old bounds without this call.
    m_World->updateSingleAabb(core.object);
}

void KitScene::AddJoint(KitJoint& joint)
{
    if (m_SimulationRunning)
        checkResults(true);
    // The tests run left to right: a joint without a constraint or already in the list is not
    // pushed again, and the world hears only of joints that made it into the list.
    if (joint.Solver() == nullptr || m_Joints.contains(&joint) || !m_Joints.push_back(&joint))
        return;
    // Pair filtering is the kit's: the solver's own between jointed bodies stays out of it.
    m_World->addConstraint(joint.Solver(), false);
}

void KitScene::RemoveJoint(KitJoint& joint)
{
    // The step reads the joint: a change waits until it is done.
    if (m_SimulationRunning)
        checkResults(true);
    if (!m_Joints.eraseValue(&joint))
        return;
    // A break that has not been delivered yet is dropped, since DeliverEvents would follow the
    // pointer to a joint that has left.
    m_BrokenJoints.eraseValue(&joint);
    if (joint.Solver() != nullptr)
        m_World->removeConstraint(joint.Solver());
}

// ---------------------------------------------------------------------------------------------
// Pairs

KitActorPair* KitScene::FindActorPair(const KitActorCore* a, const KitActorCore* b) const
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    // The map returns a pointer to its own slot, which may move; the record it points at does not,
    // so that is what is handed out.
    KitActorPair* const* found = m_Pairs->pairs.find(ActorPairKey(a, b));
    return found != nullptr ? *found : nullptr;
}

// Finds the pair whichever way round the shapes are given, by a walk through the shape pairs of
// the two actors. Null means the actors have no record or the filter pass left this combination
// out.
const KitShapePair* KitScene::FindShapePair(const KitShape* a, const KitShape* b) const
{
    const KitActorPair* record = FindActorPair(a->m_Actor, b->m_Actor);
    if (record == nullptr)
        return nullptr;
    for (const KitShapePair& pair : record->shapePairs)
        if ((pair.shapes[0] == a && pair.shapes[1] == b) || (pair.shapes[0] == b && pair.shapes[1] == a))
            return &pair;
    return nullptr;
}

// Called for every overlapping pair in every step, so the filter result is kept and the shader
// runs again only when one of the actors has a new filterGeneration. Anything that changes the
// outcome of the filter has to raise that number, or the old decision stays in force.
KitActorPair* KitScene::PrepareActorPair(KitActorCore* a, KitActorCore* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    KitActorPair* record = FindActorPair(a, b);
    if (record == nullptr)
    {
        record = KitNew<KitActorPair>();
        if (record == nullptr)
            return nullptr;
        record->actors[0] = a;
        record->actors[1] = b;
        record->generations[0] = record->generations[1] = 0;
        m_Pairs->pairs.insert(ActorPairKey(a, b), record);
    }
    // Read through record->actors, not a and b: the record may hold the two actors in the other
    // order.
    const PxU32 generationA = record->actors[0]->filterGeneration;
    const PxU32 generationB = record->actors[1]->filterGeneration;
    if (record->generations[0] != generationA || record->generations[1] != generationB)
    {
        RefilterActorPair(*record);
        record->generations[0] = generationA;
        record->generations[1] = generationB;
    }
    return record;
}

// Builds the list of shape pairs anew from the present shapes and asks the filter shader about
// each. Touch states are carried over from the old list, so a change of filter data does not turn
// a lasting contact into a new one.
void KitScene::RefilterActorPair(KitActorPair& record)
{
    KitActorCore& a = *record.actors[0];
    KitActorCore& b = *record.actors[1];
    // The copy is needed because the list is cleared before the old touch states are read.
    KitArray<KitShapePair> previous;
    previous.reserve(record.shapePairs.size());
    for (const KitShapePair& pair : record.shapePairs)
        previous.push_back(pair);
    record.shapePairs.clear();
    record.active = false;
    // Actors joined with collision off have no pairs; touches they had end.
    if (JointsKeepApart(a, b))
    {
        for (const KitShapePair& old : previous)
            if (old.touching)
                ReportPairLost(record, old, 0, 0);
        return;
    }
    const bool anyMoving = IsMovingDynamic(a) || IsMovingDynamic(b);
    // Which scene flag matters depends on the two actors: both kinematic looks at one, anything
    // else at the other. The value is used only when neither actor is moved by the solver.
    const bool kinematicPairs = IsKinematic(a) && IsKinematic(b) ? (m_Flags & PxSceneFlag::eENABLE_KINEMATIC_PAIRS) != 0
                                                                  : (m_Flags & PxSceneFlag::eENABLE_KINEMATIC_STATIC_PAIRS) != 0;
    for (KitShape* shapeA : a.shapes)
    {
        if (!shapeA->IsSimulated())
            continue;
        for (KitShape* shapeB : b.shapes)
        {
            if (!shapeB->IsSimulated())
                continue;
            // Triggers never meet triggers; pairs without a moving body take part only as
            // triggers or when the scene asks for them.
            if (shapeA->IsTrigger() && shapeB->IsTrigger())
                continue;
            if (!anyMoving && !shapeA->IsTrigger() && !shapeB->IsTrigger() && !kinematicPairs)
                continue;
            KitShapePair pair;
            pair.shapes[0] = shapeA;
            pair.shapes[1] = shapeB;
            pair.flags = 0;
            // Index of the trigger within the pair, or -1 when neither shape is one. Code further
            // on tests >= 0 and uses 1 - triggerSide for the other shape.
            pair.triggerSide = shapeA->IsTrigger() ? 0 : (shapeB->IsTrigger() ? 1 : -1);
            pair.touching = false;
            pair.touchingThisStep = false;
            pair.firstPoint = 0;
            pair.pointCount = 0;
            // The shader gets the shapes in record order and writes the wanted events and solving
            // into pair.flags. Its return value only decides on suppression.
            const PxFilterFlags result = m_FilterShader(AttributesOf(a, *shapeA), shapeA->m_SimulationFilterData, AttributesOf(b, *shapeB),
                shapeB->m_SimulationFilterData, pair.flags, m_FilterShaderData.data(), m_FilterShaderData.size());
            // Killing and suppressing have the same effect here: the pair is kept as suppressed
            // and asked about again at the next change of generation.
            pair.suppressed = (result & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0;
            for (const KitShapePair& old : previous)
            {
                // One order is enough to compare, since the actors of a record do not change
                // sides.
                if (old.shapes[0] == shapeA && old.shapes[1] == shapeB)
                {
                    // A pair that touched and is still allowed goes on touching, so its next event
                    // is a persisting touch, not a second found. If it is now suppressed the touch
                    // ends here and is reported with the old flags, which say whether anyone
                    // wanted to hear of it.
                    pair.touching = old.touching && !pair.suppressed;
                    if (old.touching && pair.suppressed)
                        ReportPairLost(record, old, 0, 0);
                    break;
                }
            }
            if (!pair.suppressed)
                record.active = true;
            record.shapePairs.push_back(pair);
        }
    }
    // Touching pairs whose shapes are gone (their lost report was made at the removal).
}

// Ends the touches of two actors whose bounds have parted, then drops the record. The reports copy
// actor and shape pointers out of the record, so it can be deleted right after. Without a record
// there is nothing to report.
void KitScene::OnBroadPhasePairRemoved(KitActorCore* a, KitActorCore* b)
{
    KitActorPair* record = FindActorPair(a, b);
    if (record == nullptr)
        return;
    for (const KitShapePair& pair : record->shapePairs)
        if (pair.touching)
            ReportPairLost(*record, pair, 0, 0);
    m_Pairs->pairs.remove(ActorPairKey(a, b));
    KitDelete(record);
}

// Takes one shape out of all pair records of its actor and reports its touches as lost. With
// actorRemoved set, the contact header is marked as well, telling receivers that the whole actor
// goes.
void KitScene::ReportShapeRemoved(KitShape& shape, bool actorRemoved)
{
    KitActorCore* core = shape.m_Actor;
    if (core == nullptr)
        return;
    for (int i = 0; i < m_Pairs->pairs.size(); ++i)
    {
        KitActorPair& record = **m_Pairs->pairs.getAtIndex(i);
        if (record.actors[0] != core && record.actors[1] != core)
            continue;
        const PxU32 side = record.actors[0] == core ? 0 : 1;
        // No increment in the loop head: after an erase the next pair sits at the same index j,
        // and only a pair that stays moves j on.
        for (PxU32 j = 0; j < record.shapePairs.size();)
        {
            KitShapePair& pair = record.shapePairs[j];
            if (pair.shapes[side] != &shape)
            {
                ++j;
                continue;
            }
            if (pair.touching)
            {
                const PxU32 shapeFlag = side == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1;
                const PxU32 actorFlag = !actorRemoved ? 0u : PxU32(side == 0 ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
                ReportPairLost(record, pair, shapeFlag, actorFlag);
            }
            record.shapePairs.eraseAt(j);
        }
    }
}

// Queues the end of a touch, as a trigger event or as a contact pair, if the filter asked for lost
// touches. It leaves pair.touching as it is; callers update or discard the pair themselves.
void KitScene::ReportPairLost(const KitActorPair& record, const KitShapePair& pair, PxU32 shapeRemovedFlags, PxU32 actorRemovedFlags)
{
    if (pair.triggerSide >= 0)
    {
        PxTriggerPair trigger;
        const int t = pair.triggerSide;
        trigger.triggerShape = pair.shapes[t];
        trigger.triggerActor = &record.actors[t]->owner;
        trigger.otherShape = pair.shapes[1 - t];
        trigger.otherActor = &record.actors[1 - t]->owner;
        trigger.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
        trigger.flags = 0;
        // The flags come in by side and go out by role. With triggerSide 1, eREMOVED_SHAPE_1 means
        // the trigger is gone and eREMOVED_SHAPE_0 means the other shape is.
        const bool triggerRemoved = (shapeRemovedFlags & (t == 0 ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1)) != 0;
        const bool otherRemoved = (shapeRemovedFlags & (t == 0 ? PxContactPairFlag::eREMOVED_SHAPE_1 : PxContactPairFlag::eREMOVED_SHAPE_0)) != 0;
        if (triggerRemoved)
            trigger.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER;
        if (otherRemoved)
            trigger.flags |= PxTriggerPairFlag::eREMOVED_SHAPE_OTHER;
        if ((pair.flags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            m_TriggerEvents.push_back(trigger);
        return;
    }
    if ((pair.flags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        AppendContactPair(record, pair, PxPairFlag::eNOTIFY_TOUCH_LOST, shapeRemovedFlags, actorRemovedFlags);
}

// Adds one pair to the queue for onContact. Headers, pairs and points lie in three arrays that
// refer to each other by index, so each can grow without breaking the links.
void KitScene::AppendContactPair(const KitActorPair& record, const KitShapePair& pair, PxPairFlags events, PxU32 pairFlags, PxU32 headerFlags)
{
    // Pairs of one actor pair share a header when they follow each other.
    bool newHeader = m_ContactHeaders.empty();
    if (!newHeader)
    {
        const PendingContactHeader& last = m_ContactHeaders[m_ContactHeaders.size() - 1];
        // Only the last header is compared. The same two actors get a second header if another
        // pair came between or if the removal flags differ.
        newHeader = last.header.actors[0] != &record.actors[0]->owner || last.header.actors[1] != &record.actors[1]->owner ||
                    last.header.flags != headerFlags;
    }
    if (newHeader)
    {
        PendingContactHeader header;
        header.header.actors[0] = &record.actors[0]->owner;
        header.header.actors[1] = &record.actors[1]->owner;
        header.header.flags = headerFlags;
        // The pairs of a header are a run from firstPair on. That holds because pairs are only
        // added under the last header.
        header.firstPair = m_ContactPairs.size();
        header.pairCount = 0;
        if (!m_ContactHeaders.push_back(header))
            return;
    }
    PendingContactPair entry;
    entry.pair.shapes[0] = pair.shapes[0];
    entry.pair.shapes[1] = pair.shapes[1];
    entry.pair.events = events;
    entry.pair.flags = pairFlags;
    // Left empty for now: pushing more points may move the array, so DeliverEvents fills in the
    // address from firstPoint.
    entry.pair.contactPoints = nullptr;
    entry.pair.contactCount = 0;
    entry.firstPoint = m_ContactPoints.size();
    if ((events & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS)) != 0 && (pair.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) != 0)
    {
        // The points are copied out of m_StepPoints, which the next step clears. contactCount
        // grows only with points really stored, so it matches what lies behind firstPoint.
        for (PxU32 i = 0; i < pair.pointCount; ++i)
            if (m_ContactPoints.push_back(m_StepPoints[pair.firstPoint + i]))
                ++entry.pair.contactCount;
        entry.pair.flags |= PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
    }
    if (m_ContactPairs.push_back(entry))
        ++m_ContactHeaders[m_ContactHeaders.size() - 1].pairCount;
}

// ---------------------------------------------------------------------------------------------
// The step

void KitScene::KitTaskManager::addReference(PxBaseTask& task)
{
    static_cast<PxLightCpuTask&>(task).referenceCounter().fetch_add(1, std::memory_order_acq_rel);
}

void KitScene::KitTaskManager::decrReference(PxBaseTask& task)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference and
    // the task may start. Only one caller can see that value, so the task is submitted once.
    if (static_cast<PxLightCpuTask&>(task).referenceCounter().fetch_sub(1, std::memory_order_acq_rel) == 1)
        submitTask(task);
}

void KitScene::KitTaskManager::submitTask(PxBaseTask& task)
{
    dispatcher->submitTask(task);
}

void KitScene::KitStepTask::run()
{
    scene->RunStep();
}

void KitScene::KitStepTask::release()
{
    // The step counts as done only once the task has let go of its continuation: as soon as
    // fetchResults returns, the next simulate sets this task up again.
    PxLightCpuTask::release();
    // Pairs with the acquire load in checkResults: a thread that sees true also sees everything
    // the step has written.
    scene->m_StepDone.store(true, std::memory_order_release);
}

bool KitScene::simulate(PxReal elapsedTime, PxBaseTask* completionTask, void*, PxU32, bool)
{
    if (m_SimulationRunning)
    {
        KIT_ERROR(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate: the last step's results were not fetched");
        return false;
    }
    // Written as a negated comparison so that NaN fails as well; infinity is caught by the second
    // test.
    if (!(elapsedTime > 0.0f) || !std::isfinite(elapsedTime))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate: the step length must be positive and finite");
        return false;
    }
    m_StepLength = elapsedTime;
    // Bodies and joints take over their step input on the calling thread, before the task can
    // start.
    for (KitRigidDynamic* body : m_Bodies)
        body->BeginStep(elapsedTime);
    for (KitJoint* joint : m_Joints)
        joint->BeginStep(elapsedTime);
    // Both flags have to be set before removeReference, which may let a worker start at once.
    // Clearing m_StepDone afterwards could wipe out the mark of a step already finished.
    m_SimulationRunning = true;
    m_StepDone.store(false, std::memory_order_relaxed);
    m_StepTask.setContinuation(m_TaskManager, completionTask);
    m_StepTask.removeReference();
    return true;
}

// The work of one step, run by the task. Joints are checked right after the solver, then touches
// are compared, then the bodies finish. Nothing is delivered here: breaks and touches are queued
// until fetchResults.
void KitScene::RunStep()
{
    m_StepPoints.clear();
    // One step of the given length: no sub-steps, no interpolation.
    m_World->stepSimulation(m_StepLength, 0, m_StepLength);
    for (KitJoint* joint : m_Joints)
        if (joint->AfterStep(m_StepLength))
            m_BrokenJoints.push_back(joint);
    CollectTouchesAfterStep();
    for (KitRigidDynamic* body : m_Bodies)
        body->EndStep();
}

// Tells whether the running step is done, waiting for it if block is set. Without a running step
// the answer is false. It leaves m_SimulationRunning alone, so the results still have to be
// fetched.
bool KitScene::checkResults(bool block)
{
    if (!m_SimulationRunning)
        return false;
    // The step runs on a worker: give its core back while waiting.
    while (block && !m_StepDone.load(std::memory_order_acquire))
        std::this_thread::yield();
    return m_StepDone.load(std::memory_order_acquire);
}

bool KitScene::fetchResults(bool block, PxU32* errorState)
{
    if (errorState != nullptr)
        *errorState = 0;
    // Without blocking, an unfinished step gives false and keeps its events for a later call.
    if (!checkResults(block))
        return false;
    m_SimulationRunning = false;
    DeliverEvents();
    return true;
}

// Sends out what was queued: joint breaks first, then triggers, then contacts. The queues are
// emptied even without a callback, or they would grow from step to step.
void KitScene::DeliverEvents()
{
    // Delivered once, then gone; a callback may not start another step.
    if (m_EventCallback != nullptr && !m_BrokenJoints.empty())
    {
        m_BreakInfos.clear();
        for (KitJoint* joint : m_BrokenJoints)
            m_BreakInfos.push_back(PxConstraintInfo{&joint->m_Constraint, &joint->m_Joint, PxConstraintExtIDs::eJOINT});
        // Events go out in batches of at most kKitEventBatchSize. If that were 100, then 250
        // breaks would arrive as 100, 100 and 50.
        for (PxU32 start = 0; start < m_BreakInfos.size(); start += kKitEventBatchSize)
        {
            const PxU32 count = m_BreakInfos.size() - start < kKitEventBatchSize ? m_BreakInfos.size() - start : kKitEventBatchSize;
            m_EventCallback->onConstraintBreak(m_BreakInfos.data() + start, count);
        }
    }
    m_BrokenJoints.clear();
    if (m_EventCallback != nullptr)
    {
        for (PxU32 start = 0; start < m_TriggerEvents.size(); start += kKitEventBatchSize)
        {
            const PxU32 count = m_TriggerEvents.size() - start < kKitEventBatchSize ? m_TriggerEvents.size() - start : kKitEventBatchSize;
            m_EventCallback->onTrigger(m_TriggerEvents.data() + start, count);
        }
        for (const PendingContactHeader& header : m_ContactHeaders)
        {
            m_DeliveryPairs.clear();
            for (PxU32 i = 0; i < header.pairCount; ++i)
            {
                PendingContactPair& entry = m_ContactPairs[header.firstPair + i];
                // The point array no longer grows at this stage, so its addresses can be handed
                // out.
                entry.pair.contactPoints = entry.pair.contactCount > 0 ? &m_ContactPoints[entry.firstPoint] : nullptr;
                m_DeliveryPairs.push_back(entry.pair);
            }
            if (!m_DeliveryPairs.empty())
                m_EventCallback->onContact(header.header, m_DeliveryPairs.data(), m_DeliveryPairs.size());
        }
    }
    m_TriggerEvents.clear();
    m_ContactHeaders.clear();
    m_ContactPairs.clear();
    m_ContactPoints.clear();
}

// Runs between the narrow phase and the solver. It notes which shape pairs touch and removes each
// point the solver must not see, so sensors and report-only pairs give events without any push.
void KitScene::ProcessManifoldsBeforeSolve()
{
    btDispatcher* dispatcher = m_CollisionDispatcher;
    const int manifoldCount = dispatcher->getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        KitActorPair* record = FindActorPair(CoreOf(object0), CoreOf(object1));
        if (record == nullptr || !record->active)
        {
            manifold->clearManifold();
            continue;
        }
        // The manifold may hold the two bodies the other way round than the record. The shapes are
        // then exchanged below, so the search needs to compare only one order.
        const bool swapped = record->actors[0] != CoreOf(object0);
        // Goes backwards because removing a point puts the last one in its place, and that one has
        // been handled by then.
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i)
        {
            btManifoldPoint& point = manifold->getContactPoint(i);
            KitShape* shape0 = ShapeOfContact(object0, point.m_index0);
            KitShape* shape1 = ShapeOfContact(object1, point.m_index1);
            if (swapped)
            {
                KitShape* first = shape1;
                shape1 = shape0;
                shape0 = first;
            }
            KitShapePair* pair = nullptr;
            for (KitShapePair& candidate : record->shapePairs)
            {
                if (candidate.shapes[0] == shape0 && candidate.shapes[1] == shape1)
                {
                    pair = &candidate;
                    break;
                }
            }
            if (pair == nullptr || pair->suppressed)
            {
                manifold->removeContactPoint(i);
                continue;
            }
            const btScalar distance = point.getDistance();
            if (pair->triggerSide >= 0)
            {
                // A trigger needs real overlap, so a point at a positive distance does not count.
                // Its points are removed in either case.
                if (distance <= 0)
                    pair->touchingThisStep = true;
                manifold->removeContactPoint(i);
                continue;
            }
            // For solid pairs the larger contact offset decides. With offsets of 0.02 and 0.05, a
            // point 0.03 away already counts as touching.
            const PxReal offset = shape0->m_ContactOffset > shape1->m_ContactOffset ? shape0->m_ContactOffset : shape1->m_ContactOffset;
            if (distance <= offset)
                pair->touchingThisStep = true;
            // The touch is noted before this test, so a pair that is not to be solved still gets
            // its touch events.
            if ((pair->flags & PxPairFlag::eSOLVE_CONTACT) == 0)
            {
                manifold->removeContactPoint(i);
                continue;
            }
            const KitMaterial* material0 = shape0->m_Material;
            const KitMaterial* material1 = shape1->m_Material;
            if (material0 != nullptr && material1 != nullptr)
            {
                // Bullet combines friction and restitution per object, while here each shape of a
                // compound may have its own material. The values are therefore set on each point.
                // If either shape has no material, Bullet's values stay.
                point.m_combinedFriction = Combine(material0->getDynamicFriction(), material1->getDynamicFriction(), material0->getFrictionCombineMode(),
                    material1->getFrictionCombineMode());
                point.m_combinedRestitution = Combine(material0->getRestitution(), material1->getRestitution(),
                    material0->getRestitutionCombineMode(), material1->getRestitutionCombineMode());
            }
        }
    }
}

// Runs after the solver, when the points carry their impulses. The first half stores the points
// for pairs that asked for them; the second compares touchingThisStep with touching and queues the
// events, which copy those points.
void KitScene::CollectTouchesAfterStep()
{
    // Contact points with the impulses the solver applied, grouped by shape pair.
    btDispatcher* dispatcher = m_CollisionDispatcher;
    const int manifoldCount = dispatcher->getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const int contacts = manifold->getNumContacts();
        if (contacts == 0)
            continue;
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        KitActorPair* record = FindActorPair(CoreOf(object0), CoreOf(object1));
        if (record == nullptr)
            continue;
        const bool swapped = record->actors[0] != CoreOf(object0);
        for (int i = 0; i < contacts; ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            // Shapes are fetched in record order right away, taking object and index from the same
            // side of the manifold.
            KitShape* shape0 = ShapeOfContact(swapped ? object1 : object0, swapped ? point.m_index1 : point.m_index0);
            KitShape* shape1 = ShapeOfContact(swapped ? object0 : object1, swapped ? point.m_index0 : point.m_index1);
            for (KitShapePair& pair : record->shapePairs)
            {
                if (pair.shapes[0] != shape0 || pair.shapes[1] != shape1)
                    continue;
                if ((pair.flags & PxPairFlag::eNOTIFY_CONTACT_POINTS) == 0)
                    break;
                // Points of a pair come from one manifold; a second manifold's are left out.
                if (pair.pointCount > 0 && pair.firstPoint + pair.pointCount != m_StepPoints.size())
                    break;
                // The points of a pair form one unbroken run in m_StepPoints. With firstPoint 4
                // and pointCount 3, the next point is added only while the array holds exactly 7;
                // at 9, points of another pair lie between.
                if (pair.pointCount == 0)
                    pair.firstPoint = m_StepPoints.size();
                PxContactPairPoint contact;
                // The normal points the way shape 0 must move to part from shape 1.
                const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
                // The position lies on the surface of shape 1 of the record: that is body B of the
                // manifold, or body A when the order is swapped. The normal is turned to match.
                contact.position = FromSolver(swapped ? point.m_positionWorldOnA : point.m_positionWorldOnB);
                contact.separation = point.getDistance();
                contact.normal = FromSolver(normal);
                // Only the impulse along the normal is reported; friction is not part of it.
                contact.impulse = FromSolver(normal * point.getAppliedImpulse());
                contact.internalFaceIndex0 = 0xFFFFFFFFu;
                contact.internalFaceIndex1 = 0xFFFFFFFFu;
                if (m_StepPoints.push_back(contact))
                    ++pair.pointCount;
                break;
            }
        }
    }
    // Compare with the last step.
    for (int i = 0; i < m_Pairs->pairs.size(); ++i)
    {
        KitActorPair& record = **m_Pairs->pairs.getAtIndex(i);
        for (KitShapePair& pair : record.shapePairs)
        {
            const bool now = pair.touchingThisStep;
            const bool was = pair.touching;
            if (pair.triggerSide >= 0)
            {
                if (now && !was && (pair.flags & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                {
                    PxTriggerPair trigger;
                    const int t = pair.triggerSide;
                    trigger.triggerShape = pair.shapes[t];
                    trigger.triggerActor = &record.actors[t]->owner;
                    trigger.otherShape = pair.shapes[1 - t];
                    trigger.otherActor = &record.actors[1 - t]->owner;
                    trigger.status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
                    trigger.flags = 0;
                    m_TriggerEvents.push_back(trigger);
                }
                else if (!now && was)
                    ReportPairLost(record, pair, 0, 0);
            }
            else
            {
                PxPairFlags events = 0;
                if (now && !was)
                    events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
                else if (now && was)
                    events = PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
                else if (!now && was)
                    events = PxPairFlag::eNOTIFY_TOUCH_LOST;
                // Leaves only the event the filter asked for. If nothing is left, no pair is
                // queued, but the touch state below is updated all the same.
                events &= pair.flags;
                if (events != 0)
                    AppendContactPair(record, pair, events, 0, 0);
            }
            // This step's state becomes the last step's. It has to come after the events, since
            // AppendContactPair still reads pointCount; the reset count matches m_StepPoints,
            // which is cleared when the next step starts.
            pair.touching = now;
            pair.touchingThisStep = false;
            pair.pointCount = 0;
        }
    }
}

// Decides for each body the solver moves whether it may fall asleep. A body with too little energy
// uses up its wake counter, and one with enough gets it refilled.
void KitScene::UpdateSleeping(PxReal stepLength)
{
    for (KitRigidDynamic* body : m_Bodies)
    {
        if (body->IsKinematic())
            continue;
        btRigidBody* solverBody = body->Body();
        const int state = solverBody->getActivationState();
        // The island has been put to sleep. Leftover velocity is cleared so that the body does not
        // start off with it when woken.
        if (state == ISLAND_SLEEPING)
        {
            solverBody->setLinearVelocity(btVector3(0, 0, 0));
            solverBody->setAngularVelocity(btVector3(0, 0, 0));
            body->m_WasSleeping = true;
            continue;
        }
        if (body->m_WasSleeping)
        {
            // Woken by its island (something touched it).
            body->m_WakeCounter = 0.4f;
            body->m_WasSleeping = false;
        }
        // Mass-normalised kinetic energy: linear plus rotational about the principal axes.
        const btVector3 linear = solverBody->getLinearVelocity();
        // The inertia is given about the principal axes, so the angular velocity is turned into
        // the body's frame. For a rotation the transpose is the inverse.
        const btVector3 angular = solverBody->getWorldTransform().getBasis().transpose() * solverBody->getAngularVelocity();
        const PxVec3 inertia = body->m_Inertia;
        // Stands in for a mass of zero or less, which would spoil the division below.
        const PxReal mass = body->m_Mass > 0 ? body->m_Mass : 1.0f;
        // A body moving at speed 2 without spin has 0.5 * 4 = 2. One that only spins at 1 about an
        // axis with inertia 2 and has mass 4 has 0.5 * 2 / 4 = 0.25.
        const PxReal energy = 0.5f * PxReal(linear.length2()) +
                              0.5f * (inertia.x * angular.x() * angular.x() + inertia.y * angular.y() * angular.y() + inertia.z * angular.z() * angular.z()) / mass;
        // The counter stops at 0 instead of going below. At steps of 1/60 a full counter of 0.4
        // lasts for about 24 quiet steps in a row.
        if (energy < body->m_SleepThreshold)
            body->m_WakeCounter = body->m_WakeCounter > stepLength ? body->m_WakeCounter - stepLength : 0.0f;
        else
            body->m_WakeCounter = 0.4f;
        // An empty counter only asks for sleep: Bullet puts an island to sleep once all its bodies
        // want it. If the counter is filled again before that, the request is taken back.
        if (body->m_WakeCounter <= 0.0f)
        {
            if (state == ACTIVE_TAG)
                solverBody->setActivationState(WANTS_DEACTIVATION);
        }
        else if (state == WANTS_DEACTIVATION)
            solverBody->setActivationState(ACTIVE_TAG);
    }
}

// PhysicsManager: defaults, the settings pushed into the scene, the stored form's read rules, the
// layer collision matrix and the pair filter, transform interest and the scene re-creation.
#include "Modules/Physics/PhysicsManager.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsKitStartup.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <new>

namespace
{
// Factory for the manager's type record. The memory is requested on a 16-byte boundary, and a
// failed allocation gives null instead of running the constructor.
Object* ProducePhysicsManager(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(PhysicsManager), 16);
    return memory != nullptr ? new (memory) PhysicsManager(label) : nullptr;
}

// The initializer is run for its side effect: it enters the factory, the object size and the class
// start and cleanup functions into the type record before any manager can be produced.
const bool s_PhysicsManagerFunctions = SetEngineClassFunctions(kTypeRecordPhysicsManager, ProducePhysicsManager, sizeof(PhysicsManager),
    PhysicsManager::InitializeClass, nullptr, PhysicsManager::CleanupClass);

PhysicsTransformSystems s_Systems;
typedef HashMap<int32_t, int32_t> ColliderCountMap;
// Keyed by the game object's instance ID. A stored count is at least 1, because RegisterCollider
// erases the key when the count reaches zero.
ColliderCountMap* s_ColliderCounts = nullptr;

// Converts the engine's box to the kit's corner form, minimum first and maximum second.
PxBounds3 KitBounds(const AABB& bounds)
{
    const Vector3f minimum = bounds.GetMin(), maximum = bounds.GetMax();
    return PxBounds3(PxVec3(minimum.x, minimum.y, minimum.z), PxVec3(maximum.x, maximum.y, maximum.z));
}

// Re-parented transforms: each collider there checks whether its rigidbody changed.
void OnHierarchyChanged(const TransformHierarchyRef* refs, int32_t count)
{
    dynamic_array<Component*> colliders(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        // Entries without a hierarchy, without a transform or without a game object are passed
        // over, since there is no component to look at.
        Transform* transform = refs[i].hierarchy != nullptr ? refs[i].hierarchy->m_Transforms[refs[i].index] : nullptr;
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        GameObject* gameObject = transform->GetGameObjectPtr();
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(&kTypeRecordCollider))
                static_cast<Collider*>(component)->RecreateIfRigidbodyChanged();
        }
    }
}

// Shared by the collider and body variants. Does nothing without a dispatcher, a game object or a
// transform, or when the system index is still -1 because the systems are not registered.
void SetTransformInterest(Component& component, int system, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (dispatch == nullptr || gameObject == nullptr || system < 0)
        return;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return;
    // The flag is written only when it differs, so repeated calls cost no more than the lookup.
    if (transform->GetChangeSystemInterested(system) != interested)
        transform->SetChangeSystemInterested(system, interested);
}
}

PhysicsTransformSystems& GetPhysicsTransformSystems()
{
    return s_Systems;
}

void RegisterPhysicsTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch();
    // A colliderScale of 0 or more means the systems are already registered, so a second call
    // cannot register them twice and lose the first indices.
    if (dispatch == nullptr || s_Systems.colliderScale >= 0)
        return;
    s_Systems.colliderScale = dispatch->RegisterSystem(kTransformInterestScale);
    s_Systems.colliderMove = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
    s_Systems.bodyMove = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
    s_Systems.bodyReparent = dispatch->RegisterSystem(kTransformInterestWrittenByAnimation);
    // The hierarchy system is the only one given a callback: it runs OnHierarchyChanged for
    // re-parented transforms. Without a hierarchy dispatcher its index stays -1, which
    // RegisterCollider checks before using it.
    if (hierarchy != nullptr)
        s_Systems.hierarchy = hierarchy->RegisterSystem(kHierarchyChangeReparented, OnHierarchyChanged);
}

void UnregisterPhysicsTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr)
    {
        // An index still at -1 was never handed out and must not be given back.
        for (int* system : {&s_Systems.colliderScale, &s_Systems.colliderMove, &s_Systems.bodyMove, &s_Systems.bodyReparent})
            if (*system >= 0)
                dispatch->UnregisterSystem(*system);
    }
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatch(); hierarchy != nullptr && s_Systems.hierarchy >= 0)
        hierarchy->UnregisterSystem(s_Systems.hierarchy);
    // Back to -1 everywhere, so that a later registration passes its check and interest calls made
    // in between are ignored.
    s_Systems = PhysicsTransformSystems();
}

void CreatePhysicsColliderCounts()
{
    // Repeated calls keep the existing map and its counts.
    if (s_ColliderCounts == nullptr)
        s_ColliderCounts = KAVRI_NEW(ColliderCountMap, kMemHashMap)(kMemHashMap);
}

void DestroyPhysicsColliderCounts()
{
    if (s_ColliderCounts != nullptr)
    {
        KAVRI_DELETE(s_ColliderCounts, kMemHashMap);
        s_ColliderCounts = nullptr;
    }
}

PhysicsManager& GetPhysicsManager()
{
    return *static_cast<PhysicsManager*>(GetManagerByIndex(kManagerPhysicsManager));
}

PhysicsManager* GetPhysicsManagerIfExists()
{
    return static_cast<PhysicsManager*>(GetManagerByIndexOrNull(kManagerPhysicsManager));
}

PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0, PxFilterObjectAttributes attributes1,
    PxFilterData filterData1, PxPairFlags& pairFlags, const void*, PxU32)
{
    // The manager can be absent, in which case the layer and ignore-list checks are skipped and
    // only the collisions-off bit can suppress a pair.
    const PhysicsManager* manager = GetPhysicsManagerIfExists();
    if ((filterData0.word2 & kFilterCollisionsDisabled) != 0)
        return PxFilterFlag::eSUPPRESS;
    // The low 8 bits of word0 hold the shape's layer. A value above 31 is reported as an error by
    // the manager and does not suppress the pair.
    if (manager != nullptr && manager->GetIgnoreLayerCollision(filterData0.word0 & 0xFFu, filterData1.word0 & 0xFFu))
        return PxFilterFlag::eSUPPRESS;
    if (manager != nullptr && manager->IsCollisionIgnored(filterData0, filterData1))
        return PxFilterFlag::eSUPPRESS;
    if ((filterData1.word2 & kFilterCollisionsDisabled) != 0)
        return PxFilterFlag::eSUPPRESS;
    // Above the layer byte, word0 carries the pair flags that shape asks for. The pair gets the
    // union: a word0 of 0x403 means layer 3 and flag bits 0x4, which are set even if the other
    // shape asks for nothing.
    pairFlags = (filterData0.word0 >> 8) | (filterData1.word0 >> 8);
    // If either side is a trigger, the pair reports touch found and lost; otherwise its contacts
    // are solved.
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
        pairFlags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        pairFlags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    const PxU32 a = filterData0.word2, b = filterData1.word2;
    // Each side's word2 is shifted down by two and compared with the other's, bits 2 and 3 of the
    // unshifted side being masked out. With a = 0x4 and b = 0x1, a >> 2 is 1 and meets bit 0 of b,
    // so CCD is on. With 0x4 on both sides, the mask clears the bit and CCD stays off. The test is
    // made both ways, so the order of the shapes does not matter.
    if ((((b & 0xFFF3u) & ((a & 0xFFFFu) >> 2)) | ((a & 0xFFF3u) & ((b & 0xFFFFu) >> 2))) != 0)
        pairFlags |= PxPairFlag::eDETECT_CCD_CONTACT | PxPairFlag::eSOLVE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

const TypeRecord* PhysicsManager::GetTypeRecord()
{
    return &kTypeRecordPhysicsManager;
}

void PhysicsManager::InitializeClass()
{
    InitializePhysicsClass();
}

void PhysicsManager::CleanupClass()
{
    CleanupPhysicsClass();
}

// Works without a running kit too: the settings, list heads and query object are then still made,
// while the material, event callback and stripping checks are left out.
PhysicsManager::PhysicsManager(MemLabel label)
    : GlobalGameManager(label), m_CachedDefaultMaterial(nullptr), m_TriggerEvents(kMemPhysics), m_CollisionEvents(kMemPhysics), m_BrokenJoints(kMemPhysics),
      m_LayerCollisionMatrix(kMemPhysics), m_PhysicsQuery(nullptr), m_FastCooker(nullptr), m_ReportPhysXErrors(true), m_InterpolationEnabled(true),
      m_ContactsGeneration(1), m_AutoSimulation(true), m_TimeOfLastStep(0), m_LengthOfLastStep(0)
{
    (void)s_PhysicsManagerFunctions;
    SetDefaults();
    m_AutoSimulation = true;
    // The heads must point at themselves before anything is linked, since PushFront and PushBack
    // write through the head's neighbours.
    m_InterpolatedBodies.MakeHead();
    for (PhysicsListNode<Rigidbody>& list : m_BodiesByDepth)
        list.MakeHead();
    m_DeferredWarnings.MakeHead();
    m_PhysicsQuery = KAVRI_NEW(PhysicsQuery, kMemPhysics)();
    CreateFastCooker(m_FastCooker, GetPxFoundation());
    m_BroadphaseType = 0;
    m_WorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250));
    m_WorldSubdivisions = 8;
    if (GetPxPhysics() != nullptr)
    {
        ApplyDefaultMaterial();
        if (PxScene* scene = GetDefaultPxScene())
        {
            scene->setSimulationEventCallback(nullptr);
            scene->setSimulationEventCallback(this);
        }
        // Interpolation is switched off when the Rigidbody class is stripped from the build.
        m_InterpolationEnabled = kTypeRecordRigidbody.isStripped == 0;
    }
}

// The cooker goes through DropFastCooker, which clears the pointer; if the kit's shutdown has
// already dropped it, this second call finds null.
PhysicsManager::~PhysicsManager()
{
    DropFastCooker();
    KAVRI_DELETE(m_PhysicsQuery, kMemPhysics);
}

void PhysicsManager::DropFastCooker()
{
    // A fast cooker outliving the kit's foundation is only forgotten: its memory went with it.
    if (GetPxFoundation() != nullptr)
        ReleaseFastCooker(&m_FastCooker);
    m_FastCooker = nullptr;
}

// Shared by the constructor and Reset. Broadphase type, world bounds, subdivisions, contacts
// generation and automatic simulation are not set here; the callers deal with those they want
// changed.
void PhysicsManager::SetDefaults()
{
    m_Gravity = Vector3f(0, -9.81f, 0);
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_BounceThreshold = 2.0f;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_LayerCollisionMatrix.clear();
    // Cleared first so that all 32 rows are filled anew: resizing an array that already has 32
    // rows would leave its old masks in place. Every bit set means every layer collides with every
    // other.
    m_LayerCollisionMatrix.resize_initialized(kPhysicsLayerCount, kPhysicsAllLayers);
    m_QueriesHitBackfaces = false;
    m_AutoSyncTransforms = true;
    m_InSimulation = false;
    m_ClothInterCollisionDistance = 0;
    m_ClothInterCollisionStiffness = 0;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
}

// Without a running kit only the base class is reset. The new values are put into the members and
// the default material; gravity and bounce threshold reach the scene through OnLoaded.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (GetPxPhysics() == nullptr)
        return;
    SetDefaults();
    m_TimeOfLastStep = 0;
    m_LengthOfLastStep = 0;
    m_AutoSimulation = true;
    m_ContactsGeneration = 1;
    ApplyDefaultMaterial();
    ClearTriggerPairs();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    // Bodies, interpolation infos and warnings own their nodes and may outlive the manager. If
    // only the heads were destroyed, the remaining nodes would stay linked to each other in a ring
    // without a head.
    m_InterpolatedBodies.UnlinkAll();
    for (PhysicsListNode<Rigidbody>& list : m_BodiesByDepth)
        list.UnlinkAll();
    m_DeferredWarnings.UnlinkAll();
    if (PxScene* scene = GetDefaultPxScene())
        if (scene->getSimulationEventCallback() == this)
            scene->setSimulationEventCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

// Pushes what was read into the members on to the scene and the cloth module. Transfer writes
// gravity and bounce threshold straight into the members, so their setters never saw the change.
void PhysicsManager::OnLoaded()
{
    Super::OnLoaded();
    if (GetPxPhysics() == nullptr)
        return;
    if (PxScene* scene = GetDefaultPxScene())
    {
        scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
        scene->setBounceThresholdVelocity(m_BounceThreshold);
        if (scene->getSimulationEventCallback() != this)
        {
            scene->setSimulationEventCallback(nullptr);
            scene->setSimulationEventCallback(this);
        }
    }
    if (ClothModuleInterface* cloth = GetClothModule())
    {
        cloth->SetInterCollisionDistance(m_ClothInterCollisionDistance);
        cloth->SetInterCollisionStiffness(m_ClothInterCollisionStiffness);
    }
    if (GetManagerByIndexOrNull(kManagerPhysicsManager) != nullptr)
        ApplyDefaultMaterial();
}

// Takes the values that Transfer read into locals and checks them before they reach the members.
// Without a running kit the sleep threshold, contact offset, iteration counts and cloth values
// keep what the members held before.
template<class TransferFunction>
void PhysicsManager::ApplyReadValues(float sleepThreshold, float contactOffset, int solverIterations, int velocityIterations, float clothDistance,
    float clothStiffness)
{
    // A stored matrix of another length becomes 32 rows: missing rows collide with every layer.
    if (m_LayerCollisionMatrix.size() != size_t(kPhysicsLayerCount))
        m_LayerCollisionMatrix.resize_initialized(kPhysicsLayerCount, kPhysicsAllLayers);
    if (GetPxPhysics() != nullptr)
    {
        m_SleepThreshold = sleepThreshold;
        // A stored offset of zero or less is reported and the previous one kept, the rule
        // SetDefaultContactOffset also applies.
        if (contactOffset > 0.0f)
            m_DefaultContactOffset = contactOffset;
        else
            ErrorString(kPhysicsDefaultContactOffsetMessage);
        // Kept within 1 to 255: a stored 0 becomes 1 and a stored 300 becomes 255.
        m_DefaultSolverIterations = std::min(std::max(solverIterations, 1), 255);
        m_DefaultSolverVelocityIterations = std::min(std::max(velocityIterations, 1), 255);
    }
    SetClothInterCollisionDistance(clothDistance);
    SetClothInterCollisionStiffness(clothStiffness);
}

// Transfer is defined in the header and calls this template, whose body is only here. Each reading
// transfer type needs its own line, or the program does not link.
template void PhysicsManager::ApplyReadValues<StreamReadTransfer>(float, float, int, int, float, float);
template void PhysicsManager::ApplyReadValues<TypeTreeReadTransfer>(float, float, int, int, float, float);

// Goes through the depth lists, so a body that is not linked in one of them is not woken.
void PhysicsManager::WakeAllDynamicBodies()
{
    for (PhysicsListNode<Rigidbody>& list : m_BodiesByDepth)
    {
        list.ForEach([](Rigidbody* body) {
            // The kit allows wakeUp only on a non-kinematic actor that is in a scene, so both
            // conditions are checked first.
            if (PxRigidDynamic* actor = body->GetActor())
                if ((actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 && actor->getScene() != nullptr)
                    actor->wakeUp();
        });
    }
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // An exact comparison: setting the same gravity again must not wake every sleeping body.
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (PxScene* scene = GetDefaultPxScene())
        scene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    // A sleeping body is not integrated and would hang where it is under the new gravity until
    // something touched it.
    WakeAllDynamicBodies();
    if (ClothModuleInterface* cloth = GetClothModule())
    {
        const float values[3] = {gravity.x, gravity.y, gravity.z};
        cloth->OnGravityChanged(values);
    }
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    // Ignored without a running kit, unlike SetGravity, which stores its value in any case.
    if (GetPxPhysics() == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (PxScene* scene = GetDefaultPxScene())
        scene->setBounceThresholdVelocity(threshold);
}

void PhysicsManager::SetSleepThreshold(float threshold)
{
    // Only the setting changes here; no existing body is touched.
    if (GetPxPhysics() != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPxPhysics() == nullptr)
        return;
    // Written as a negated comparison so that NaN is refused as well as zero and negative offsets.
    if (!(offset > 0.0f))
    {
        ErrorString(kPhysicsDefaultContactOffsetMessage);
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetDefaultSolverIterations(int iterations)
{
    if (GetPxPhysics() != nullptr)
        m_DefaultSolverIterations = std::min(std::max(iterations, 1), 255);
}

void PhysicsManager::SetDefaultSolverVelocityIterations(int iterations)
{
    if (GetPxPhysics() != nullptr)
        m_DefaultSolverVelocityIterations = std::min(std::max(iterations, 1), 255);
}

void PhysicsManager::SetClothInterCollisionDistance(float distance)
{
    // An unchanged distance does not reach the cloth module, which matters on load:
    // ApplyReadValues calls this first and OnLoaded then pushes the value regardless.
    if (GetPxPhysics() == nullptr || distance == m_ClothInterCollisionDistance)
        return;
    m_ClothInterCollisionDistance = distance;
    if (ClothModuleInterface* cloth = GetClothModule())
        cloth->SetInterCollisionDistance(distance);
}

void PhysicsManager::SetClothInterCollisionStiffness(float stiffness)
{
    if (GetPxPhysics() == nullptr || stiffness == m_ClothInterCollisionStiffness)
        return;
    m_ClothInterCollisionStiffness = stiffness;
    if (ClothModuleInterface* cloth = GetClothModule())
        cloth->SetInterCollisionStiffness(stiffness);
}

// Has an effect only with broadphase type 1; with any other type even the bounds and subdivisions
// are not stored.
void PhysicsManager::RebuildBroadphaseRegions(const AABB& bounds, int subdivisions)
{
    if (m_BroadphaseType != 1)
        return;
    // Stored before the scene is looked up, so that RecreateSceneIfEmpty can build a later scene
    // with them.
    m_WorldBounds = bounds;
    m_WorldSubdivisions = subdivisions;
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr || subdivisions <= 0)
        return;
    const PxU32 existing = scene->getNbBroadPhaseRegions();
    for (PxU32 handle = 0; handle < existing; ++handle)
        scene->removeBroadPhaseRegion(handle);
    // One region per cell of a square grid: 8 subdivisions need room for 64.
    const size_t count = size_t(subdivisions) * size_t(subdivisions);
    dynamic_array<PxBounds3> regions(kMemTempAlloc);
    regions.resize_uninitialized(count);
    // The last argument names the up axis, 1 being Y. The grid divides the other two axes and each
    // region spans the full height.
    const PxU32 made = PxBroadPhaseExt::createRegionsFromWorldBounds(regions.data(), KitBounds(bounds), PxU32(subdivisions), 1);
    for (PxU32 i = 0; i < made; ++i)
    {
        PxBroadPhaseRegion region;
        region.bounds = regions[i];
        // The second argument has the kit fill the new region with objects already in the scene.
        scene->addBroadPhaseRegion(region, true);
    }
}

void PhysicsManager::SetDefaultMaterial(int32_t instanceID)
{
    m_DefaultMaterial.SetInstanceID(instanceID);
    ApplyDefaultMaterial();
}

// Resolves the stored reference, loading the object if needed. A zero ID, a missing object and an
// object of another type all end in the fallback below, with the cached pointer null.
void PhysicsManager::ApplyDefaultMaterial()
{
    PhysicMaterial* material = nullptr;
    if (const int32_t id = m_DefaultMaterial.GetInstanceID(); id != 0)
    {
        Object* object = FindOrLoadObject(id);
        if (object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordPhysicMaterial))
            material = static_cast<PhysicMaterial*>(object);
    }
    m_CachedDefaultMaterial = material;
    if (material != nullptr)
    {
        material->CopyToDefaultIfDefault();
        return;
    }
    PxPhysics* physics = GetPxPhysics();
    PxMaterial* first = nullptr;
    // Asks for one material starting at index 0. The fallback writes friction 0.6 and no bounce
    // into that first kit material instead of creating a new one.
    if (physics != nullptr && physics->getMaterials(&first, 1, 0) == 1)
    {
        first->setDynamicFriction(0.6f);
        first->setStaticFriction(0.6f);
        first->setRestitution(0.0f);
    }
}

bool PhysicsManager::GetIgnoreLayerCollision(uint32_t layer1, uint32_t layer2) const
{
    if (layer1 >= uint32_t(kPhysicsLayerCount) || layer2 >= uint32_t(kPhysicsLayerCount))
    {
        ErrorString(Format(kPhysicsLayerNumbersMessage, kPhysicsLayerCount - 1).c_str());
        return false;
    }
    // A set bit means the layers collide, so a cleared one means ignored. With bit 5 cleared in
    // row 3, the pair 3 and 5 is ignored.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(uint32_t layer1, uint32_t layer2, bool ignore)
{
    if (layer1 >= uint32_t(kPhysicsLayerCount) || layer2 >= uint32_t(kPhysicsLayerCount))
    {
        ErrorString(Format(kPhysicsLayerNumbersMessage, kPhysicsLayerCount - 1).c_str());
        return;
    }
    // Looking at one row is enough because both rows are changed together below. An unchanged
    // setting returns before the costly walk over the actors.
    if (ignore == ((m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0))
        return;
    if (ignore)
    {
        // Both rows change so that the matrix stays symmetric. Ignoring 3 and 5 in a full matrix
        // leaves row 3 at 0xFFFFFFDF and row 5 at 0xFFFFFFF7.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    PxScene* scene = GetDefaultPxScene();
    if (scene == nullptr)
        return;
    // Shapes of moving bodies on either layer are filtered again at the next step.
    const PxU32 actorCount = scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    dynamic_array<PxActor*> actors(kMemTempAlloc);
    actors.resize_uninitialized(actorCount);
    // Static actors need no visit: a pair of a moving and a static shape is reached through the
    // moving one, whose layer is one of the two.
    scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors.data(), actorCount, 0);
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    for (PxActor* actor : actors)
    {
        PxRigidActor* rigid = static_cast<PxRigidActor*>(actor);
        shapes.resize_uninitialized(rigid->getNbShapes());
        rigid->getShapes(shapes.data(), PxU32(shapes.size()), 0);
        for (PxShape* shape : shapes)
        {
            const PxFilterData data = shape->getSimulationFilterData();
            const uint32_t layer = data.word0 & 0xFFu;
            // The data is written back unchanged; the write itself is what asks the kit to filter
            // the shape again.
            if (layer == layer1 || layer == layer2)
                shape->setSimulationFilterData(data);
        }
    }
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    // Only the first collider is asked, which works because both are always updated together here.
    if (a.IgnoresCollisionWith(&b) == ignore)
        return;
    // Recorded on both colliders, since IsCollisionIgnored asks only the first of the pair and the
    // kit may pass the shapes in either order.
    Collider::SetIgnoreCollision(a, b, ignore);
    Collider::SetIgnoreCollision(b, a, ignore);
}

bool PhysicsManager::IsCollisionIgnored(const PxFilterData& a, const PxFilterData& b) const
{
    // Words 1 and 3 together identify the collider. If either one cannot be resolved, the pair is
    // not ignored.
    const Collider* first = ReadFilterIdentity(a.word1, a.word3);
    const Collider* second = ReadFilterIdentity(b.word1, b.word3);
    return first != nullptr && second != nullptr && first->IgnoresCollisionWith(second);
}

void PhysicsManager::SetColliderTransformInterest(Collider& collider, int system, bool interested)
{
    SetTransformInterest(collider, system, interested);
}

// The two body systems are switched together.
void PhysicsManager::SetBodyTransformInterest(Component& component, bool interested)
{
    SetTransformInterest(component, s_Systems.bodyMove, interested);
    SetTransformInterest(component, s_Systems.bodyReparent, interested);
}

// Transform interest belongs to the transform, which all colliders of a game object share.
// Counting them keeps the interest on until the last collider leaves.
void PhysicsManager::RegisterCollider(Collider& collider, bool add)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr || s_ColliderCounts == nullptr)
        return;
    const int32_t key = gameObject->GetInstanceID();
    auto* slot = s_ColliderCounts->Find(key);
    const int32_t before = slot != nullptr ? slot->value : 0;
    // Never below zero, so removing a collider that was not counted leaves the count at 0.
    const int32_t after = std::max(0, before + (add ? 1 : -1));
    if (after == 0)
        s_ColliderCounts->Erase(key);
    else
        s_ColliderCounts->Insert(key)->value = after;
    // Only the steps 0 to 1 and 1 to 0 change the interest; going from 1 to 2 or from 2 to 1 ends
    // here.
    if ((before == 0) == (after == 0))
        return;
    const bool interested = after > 0;
    SetColliderTransformInterest(collider, s_Systems.colliderScale, interested);
    SetColliderTransformInterest(collider, s_Systems.colliderMove, interested);
    if (s_Systems.hierarchy >= 0)
        if (Transform* transform = gameObject->GetTransform())
            transform->SetHierarchyChangeSystemInterested(s_Systems.hierarchy, interested);
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    PhysicsManager* manager = GetPhysicsManagerIfExists();
    PxScene* scene = GetDefaultPxScene();
    if (GetPxPhysics() == nullptr || manager == nullptr || scene == nullptr)
        return;
    // The trigger pairs are keyed by shape addresses, which must not be carried over into the new
    // scene.
    manager->ClearTriggerPairs();
    // Waits for a running step to finish; the scene may not be counted or released while it is
    // being simulated.
    scene->fetchResults(true);
    if (scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC | PxActorTypeSelectionFlag::eRIGID_STATIC) != 0)
        return;
    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordPhysicMaterial, materials, false);
    // The materials let go of their kit objects before the scene is released, and OnLoaded is
    // called on the same objects once the new scene exists.
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleasePxMaterial();
    scene->setSimulationEventCallback(nullptr);
    ReleaseDefaultScene();
    CreateDefaultScene(manager->m_EnableAdaptiveForce, manager->m_ContactsGeneration == 1, manager->m_BroadphaseType, manager->m_ContactPairsMode,
        KitBounds(manager->m_WorldBounds), manager->m_WorldSubdivisions);
    if (PxScene* created = GetDefaultPxScene())
    {
        created->setSimulationEventCallback(nullptr);
        created->setSimulationEventCallback(manager);
    }
    for (Object* material : materials)
        material->OnLoaded();
    // Last, because it applies the stored gravity and bounce threshold to the fresh scene and
    // resolves the default material after the materials have been loaded again.
    manager->OnLoaded();
}

// ---------------------------------------------------------------------------------------------
// Trigger pair maps

size_t TriggerPairMap::LowerBound(const Key& key) const
{
    size_t low = 0, high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        const Key& k = m_Entries[middle].key;
        const bool less = k.trigger < key.trigger || (k.trigger == key.trigger && k.other < key.other);
        if (less)
            low = middle + 1;
        else
            high = middle;
    }
    // May equal the entry count, so callers check the range before comparing. Among keys (1,1),
    // (1,3) and (2,1), searching for (1,2) gives index 1, the place where it would be inserted.
    return low;
}

// Also finds entries flagged as erased; FindLive is the variant that hides them. The pointer is
// good only until an entry is inserted or removed.
TriggerPairMap::Entry* TriggerPairMap::Find(const Key& key)
{
    const size_t index = LowerBound(key);
    return index < m_Entries.size() && m_Entries[index].key == key ? &m_Entries[index] : nullptr;
}

TriggerPairMap::Entry* TriggerPairMap::FindLive(const Key& key)
{
    Entry* entry = Find(key);
    return entry != nullptr && !entry->erased ? entry : nullptr;
}

TriggerPairMap::Entry& TriggerPairMap::FindOrInsert(const Key& key)
{
    const size_t index = LowerBound(key);
    // A flagged entry is returned as it is, still flagged; a caller that wants it back must clear
    // the flag itself.
    if (index < m_Entries.size() && m_Entries[index].key == key)
        return m_Entries[index];
    Entry entry = {key, false, nullptr, nullptr};
    // Inserted at its sorted place, since LowerBound depends on the order. This may move the other
    // entries, so earlier pointers and references no longer hold.
    return *m_Entries.insert(m_Entries.begin() + index, entry);
}

// The entry stays in the array, so a caller walking the entries can flag them without shifting the
// others.
void TriggerPairMap::FlagErased(Entry& entry)
{
    if (entry.erased)
        return;
    entry.erased = true;
    m_EraseQueue.push_back(entry.key);
}

void TriggerPairMap::EraseQueued()
{
    // A pair flagged, revived and flagged again is queued twice; the first pass removes it and the
    // second finds nothing.
    for (const Key& key : m_EraseQueue)
    {
        const size_t index = LowerBound(key);
        // An entry revived after being queued stays.
        if (index < m_Entries.size() && m_Entries[index].key == key && m_Entries[index].erased)
            m_Entries.erase(m_Entries.begin() + index);
    }
    m_EraseQueue.clear();
}

void TriggerPairMap::Clear()
{
    m_Entries.clear();
    m_EraseQueue.clear();
}

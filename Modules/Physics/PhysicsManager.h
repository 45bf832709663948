// PhysicsManager: the project's 3D physics settings (slot 9 of the manager table), the owner of the
// bookkeeping the simulation step and the contact reporting work on (bodies by depth, interpolated
// bodies, deferred collider warnings, buffered events, trigger pairs) and the scene's simulation
// event callback. The step is PhysicsSimulation.cpp, the event reports PhysicsContacts.cpp.
#pragma once

#include "Modules/Physics/Kit/PxKit.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsListNode.h"
#include "Modules/Physics/PhysicsStoredValues.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <cstdint>

class Collider;
class Component;
class PhysicsQuery;
class Rigidbody;
struct TypeRecord;

// One matrix row per layer and one bit per layer in a 32-bit row, so this number cannot grow
// without a wider row type.
inline constexpr int kPhysicsLayerCount = 32;
// Valid depths for GetDepthList run from 0 to 63.
inline constexpr int kPhysicsDepthListCount = 64;
// The row of a layer that collides with all 32 layers.
inline constexpr uint32_t kPhysicsAllLayers = 0xFFFFFFFFu;

// The number filled in is the highest valid layer, 31.
inline constexpr const char kPhysicsLayerNumbersMessage[] = "layer numbers must be between 0 and %d";
inline constexpr const char kPhysicsDefaultContactOffsetMessage[] = "The default contact offset must be greater than zero";
inline constexpr const char kPhysicsTooDeepHierarchyMessage[] = "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange";
inline constexpr const char kPhysicsSimulateNegativeTimeMessage[] =
    "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.";
inline constexpr const char kPhysicsSimulateFromCallbackMessage[] =
    "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run.";

// One body's pose before the last step, for interpolation between steps.
struct RigidbodyInterpolationInfo
{
    // The node's owner is this info, not the body, so walking the interpolated list yields infos.
    // The previous pose starts at the origin without rotation.
    explicit RigidbodyInterpolationInfo(Rigidbody* owner) : node(this), previousPosition(0, 0, 0), previousRotation(0, 0, 0, 1), body(owner), skip(1) {}
    // Its address is held by its neighbours in the list, so an info cannot be copied; destroying
    // one takes it out of the list.
    PhysicsListNode<RigidbodyInterpolationInfo> node;
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body;
    int skip;
};

// A message a collider queues for the start of the next step.
struct ColliderWarningRecord
{
    // Starts unlinked and without a collider; it belongs to a list only after being queued.
    ColliderWarningRecord() : node(this), collider(nullptr), isWarning(false) {}
    PhysicsListNode<ColliderWarningRecord> node;
    EngineString message;
    Collider* collider;
    bool isWarning;
};

// One buffered trigger event, kept by the manager until events are dispatched. The collider
// pointers are not owned.
struct TriggerRecord
{
    uint32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

// One contact of a collision record. The normal is stored as side 0 receives it and is reversed
// for side 1. The colliders are given per contact, apart from those of the record.
struct ContactPointRecord
{
    Collider* collider0;
    Collider* collider1;
    Vector3f point;
    Vector3f normal;
    float separation;
};

// One buffered collision message for one receiver. Bodies and colliders keep their sides 0 and 1
// whoever receives; BuildManagedCollisionValues turns them into this and other.
struct CollisionRecord
{
    uint32_t events;
    // With 1 the receiver is side 1 and the other party is rigidbody0 and collider0; otherwise it
    // is the reverse.
    uint8_t receiverSide;
    Rigidbody* rigidbody0;
    Rigidbody* rigidbody1;
    Collider* collider0;
    Collider* collider1;
    Vector3f impulse;
    Vector3f reserved;
    // Side 0's velocity minus side 1's. With speeds 3 and 1 along x it is 2, which side 1 receives
    // as it is, while side 0 receives -2.
    Vector3f relativeVelocity;
    dynamic_array<ContactPointRecord> contacts;
};

// Trigger pairs by their kit shapes, in key order; removing flags an entry and queues its key, the
// queued keys go at the end of the step. A flagged entry counts as absent.
class TriggerPairMap
{
public:
    // The order matters: the same two shapes with trigger and other exchanged form a different
    // key.
    struct Key
    {
        PxShape* trigger;
        PxShape* other;
        bool operator==(const Key& k) const { return trigger == k.trigger && other == k.other; }
    };
    // A new entry made by FindOrInsert is not flagged and has both colliders null; the caller
    // fills them in.
    struct Entry
    {
        Key key;
        // Set through FlagErased, which also queues the key. Setting it directly would leave the
        // entry in the array, because EraseQueued visits only queued keys.
        bool erased;
        Collider* triggerCollider;
        Collider* otherCollider;
    };

    // The lookups return pointers into the sorted array, so do not hold them across FindOrInsert
    // or EraseQueued.
    Entry* Find(const Key& key);
    Entry* FindLive(const Key& key);
    Entry& FindOrInsert(const Key& key);
    void FlagErased(Entry& entry);
    void EraseQueued();
    void Clear();
    // Includes flagged entries, so code walking them must test erased. Changing a key in place
    // would break the sorted order.
    dynamic_array<Entry>& Entries() { return m_Entries; }
    // Counts queued keys, not distinct entries; a pair flagged, revived and flagged again counts
    // twice.
    size_t QueuedCount() const { return m_EraseQueue.size(); }

private:
    size_t LowerBound(const Key& key) const;
    dynamic_array<Entry> m_Entries;
    // Holds keys rather than indices, because removing one entry shifts those behind it.
    dynamic_array<Key> m_EraseQueue;
};

// Both a stored settings object and the kit's event callback. Setters take effect at once where
// they can, loaded values are applied by OnLoaded, and a re-created scene gets everything again
// through that same call. The bodies, colliders and warnings in its lists are linked, not owned.
class PhysicsManager : public GlobalGameManager, public PxSimulationEventCallback
{
public:
    typedef GlobalGameManager Super;

    explicit PhysicsManager(MemLabel label);
    ~PhysicsManager() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    // Empties the lists and takes the callback off the scene while the object is still whole.
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Reset() override;

    // Stored form (version 7).
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    // Stores the value even without a scene; with one, it also wakes the moving bodies and informs
    // the cloth module.
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    // Both iteration counts are kept within 1 to 255, and calls without a running kit are ignored.
    void SetDefaultSolverIterations(int iterations);
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    void SetDefaultSolverVelocityIterations(int iterations);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool value) { m_QueriesHitBackfaces = value; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetClothInterCollisionSettingsToggle() const { return m_ClothInterCollisionSettingsToggle; }
    void SetClothInterCollisionSettingsToggle(bool value) { m_ClothInterCollisionSettingsToggle = value; }
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    void SetClothInterCollisionDistance(float distance);
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    void SetClothInterCollisionStiffness(float stiffness);
    // Has no setter: it comes from the stored settings and is handed over when a scene is created.
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    int GetContactPairsMode() const { return m_ContactPairsMode; }
    int GetBroadphaseType() const { return m_BroadphaseType; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    void RebuildBroadphaseRegions(const AABB& bounds, int subdivisions);
    bool GetInterpolationEnabled() const { return m_InterpolationEnabled; }
    bool GetReportPhysXErrors() const { return m_ReportPhysXErrors; }
    void SetReportPhysXErrors(bool value) { m_ReportPhysXErrors = value; }
    const PPtr<PhysicMaterial>& GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    // An ID of 0 clears the reference and brings back the built-in friction and bounce values.
    void SetDefaultMaterial(int32_t instanceID);
    // The stored values as they are, for tools that write settings without a running kit.
    void SetStoredSettings(const Vector3f& gravity, float bounceThreshold, float sleepThreshold, float defaultContactOffset, int solverIterations,
        int solverVelocityIterations)
    {
        // Written without the setters' checks: nothing is clamped, a contact offset of zero is not
        // refused, and neither scene nor cloth module hears of it.
        m_Gravity = gravity;
        m_BounceThreshold = bounceThreshold;
        m_SleepThreshold = sleepThreshold;
        m_DefaultContactOffset = defaultContactOffset;
        m_DefaultSolverIterations = solverIterations;
        m_DefaultSolverVelocityIterations = solverVelocityIterations;
    }
    // Null while the built-in material values are in use.
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }
    void ApplyDefaultMaterial();

    // Layers and collider pairs. Layers are checked unsigned: anything above 31 is refused.
    bool GetIgnoreLayerCollision(uint32_t layer1, uint32_t layer2) const;
    void IgnoreLayerCollision(uint32_t layer1, uint32_t layer2, bool ignore);
    // Returns 0 for a layer above 31 without logging an error, unlike GetIgnoreLayerCollision.
    uint32_t GetLayerCollisionMask(uint32_t layer) const { return layer < kPhysicsLayerCount ? m_LayerCollisionMatrix[layer] : 0u; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    bool IsCollisionIgnored(const PxFilterData& a, const PxFilterData& b) const;

    // Transform interest and collider registration.
    void SetColliderTransformInterest(Collider& collider, int system, bool interested);
    void SetBodyTransformInterest(Component& component, bool interested);
    // Calls must be balanced: each collider added is removed once, or the transform interest of
    // its game object ends too early or never.
    void RegisterCollider(Collider& collider, bool add);

    // The step (PhysicsSimulation.cpp).
    void Simulate(float step);
    void SyncTransforms();
    void SyncTransformsIfAutoSync();
    void RestoreInterpolatedPoses();
    void Interpolate();
    // The interpolated and extrapolated poses shown at the time `now` (the time manager's current
    // time in Interpolate), after the last step.
    void InterpolateAt(double now);
    void AddBodyAtDepth(PhysicsListNode<Rigidbody>& node, int depth);
    void QueueColliderWarning(ColliderWarningRecord& record);
    // PushFront unlinks the node first, so linking an info that is already in the list only moves
    // it to the front.
    void LinkInterpolationInfo(RigidbodyInterpolationInfo& info) { m_InterpolatedBodies.PushFront(info.node); }
    bool IsInSimulation() const { return m_InSimulation; }
    double GetTimeOfLastStep() const { return m_TimeOfLastStep; }
    float GetLengthOfLastStep() const { return m_LengthOfLastStep; }
    // The depth is not checked; the caller keeps it from 0 to 63.
    PhysicsListNode<Rigidbody>& GetDepthList(int depth) { return m_BodiesByDepth[depth]; }
    PhysicsListNode<RigidbodyInterpolationInfo>& GetInterpolatedBodies() { return m_InterpolatedBodies; }

    // Contacts and triggers (PhysicsContacts.cpp).
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override;
    // The kit's callback interface asks for the wake and sleep functions; the manager has no use
    // for them and leaves them empty.
    void onWake(PxActor**, PxU32) override {}
    void onSleep(PxActor**, PxU32) override {}
    void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) override;
    void onTrigger(PxTriggerPair* pairs, PxU32 count) override;
    void DispatchEvents();
    void ProcessJointBreaks();
    void RemoveTriggerPairsOfCollider(Collider& collider);
    void RemoveTriggerPairsOfRigidbody(Rigidbody& rigidbody);
    void PromoteTriggerPairsOfCollider(Collider& collider);
    void PromoteTriggerPairsOfRigidbody(Rigidbody& rigidbody);
    // A shape is released: pairs keyed by its address are flagged erased (an exit is still sent
    // for a live pair), so that a new shape at the same address inherits nothing.
    void ForgetTriggerPairsOfShape(PxShape* shape);
    void ClearTriggerPairs();
    TriggerPairMap& GetStayTriggerPairs() { return m_StayTriggerPairs; }
    TriggerPairMap& GetPlainTriggerPairs() { return m_PlainTriggerPairs; }
    const dynamic_array<CollisionRecord>& GetBufferedCollisions() const { return m_CollisionEvents; }
    const dynamic_array<TriggerRecord>& GetBufferedTriggers() const { return m_TriggerEvents; }

    // Valid for the manager's whole life: the query object is made in the constructor and deleted
    // in the destructor.
    PhysicsQuery& GetPhysicsQuery() { return *m_PhysicsQuery; }
    // The manager's own cooking object (nothing of the module cooks with it).
    PxCooking* GetFastCooker() const { return m_FastCooker; }
    // Releases the fast cooker while the kit still runs (its shutdown calls this first).
    void DropFastCooker();

    // The scene re-creation after scenes unload, when the scene holds no actor any more.
    static void RecreateSceneIfEmpty();

private:
    void SetDefaults();
    template<class TransferFunction>
    void ApplyReadValues(float sleepThreshold, float contactOffset, int solverIterations, int velocityIterations, float clothDistance,
        float clothStiffness);
    void WakeAllDynamicBodies();
    void SendTriggerMessage(const struct MessageIdentifier& message, Collider* triggerCollider, Collider* otherCollider);

    // A change made here directly, as loading does, reaches the scene only at the next OnLoaded.
    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    // Kept as a reference by ID, so it can name a material that is not loaded yet;
    // ApplyDefaultMaterial resolves it.
    PPtr<PhysicMaterial> m_DefaultMaterial;
    // Not owned; refreshed by each call of ApplyDefaultMaterial.
    PhysicMaterial* m_CachedDefaultMaterial;
    dynamic_array<TriggerRecord> m_TriggerEvents;
    dynamic_array<CollisionRecord> m_CollisionEvents;
    dynamic_array<int32_t> m_BrokenJoints;
    TriggerPairMap m_StayTriggerPairs;
    TriggerPairMap m_PlainTriggerPairs;
    int m_DefaultSolverIterations;
    int m_DefaultSolverVelocityIterations;
    PhysicsListNode<RigidbodyInterpolationInfo> m_InterpolatedBodies;
    // Heads of the lists of bodies, one per depth. WakeAllDynamicBodies reaches bodies through
    // them.
    PhysicsListNode<Rigidbody> m_BodiesByDepth[kPhysicsDepthListCount];
    PhysicsListNode<ColliderWarningRecord> m_DeferredWarnings;
    // Bit b of row a is set when layers a and b collide, and bit a of row b must agree. Lookups
    // index it without checking its length, so it must hold 32 rows.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    PhysicsQuery* m_PhysicsQuery;
    PxCooking* m_FastCooker;
    bool m_ReportPhysXErrors;
    // Stays true without a running kit; otherwise it depends on whether the Rigidbody class is in
    // the build.
    bool m_InterpolationEnabled;
    // Scene creation only distinguishes 1 from other values.
    int m_ContactsGeneration;
    bool m_QueriesHitBackfaces;
    bool m_AutoSimulation;
    double m_TimeOfLastStep;
    float m_LengthOfLastStep;
    bool m_AutoSyncTransforms;
    bool m_InSimulation;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    bool m_ClothInterCollisionSettingsToggle;
    int m_ContactPairsMode;
    // Regions are rebuilt only when this is 1. A changed value acts on the next scene created.
    int m_BroadphaseType;
    AABB m_WorldBounds;
    // Cells per side of the region grid, so the number of regions is its square.
    int m_WorldSubdivisions;
};

PhysicsManager& GetPhysicsManager();
// Null before the global managers exist.
PhysicsManager* GetPhysicsManagerIfExists();

// The scene's pair filter: layers, ignore lists, the collisions-off bit, report and CCD bits.
PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0, PxFilterObjectAttributes attributes1,
    PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

// The five transform-change systems of the scene (-1 while no scene exists).
struct PhysicsTransformSystems
{
    // Also serves as the sign that registration has been done: 0 or more makes
    // RegisterPhysicsTransformSystems return at once.
    int colliderScale = -1;
    int colliderMove = -1;
    int bodyMove = -1;
    // Registered for transforms written by animation, and switched together with bodyMove.
    int bodyReparent = -1;
    // Comes from the separate hierarchy dispatcher and can stay -1 while the other four are
    // registered.
    int hierarchy = -1;
};
PhysicsTransformSystems& GetPhysicsTransformSystems();
// The count of registered colliders per game object (label "HashMap"), made at start-up.
void CreatePhysicsColliderCounts();
// Once the map is gone, RegisterCollider returns without counting or changing any interest.
void DestroyPhysicsColliderCounts();
void RegisterPhysicsTransformSystems();
void UnregisterPhysicsTransformSystems();

// Meta flags the stored forms carry through unchanged.
inline constexpr uint32_t kPhysicsHiddenFieldFlags = 0x800000u;
inline constexpr uint32_t kPhysicsVectorFieldFlags = 0x200000u;
inline constexpr uint32_t kPhysicsConstraintsFieldFlags = 0xC00001u;

// One function for reading and writing. The order of the transfers and the Align calls is the
// stored layout, so a field cannot be moved without changing the stored form.
template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    // Values that need checking go through locals. When writing they carry the current settings;
    // when reading they take the raw stored values, so the members do not change before
    // ApplyReadValues has looked at them.
    float sleepThreshold = m_SleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    int solverIterations = m_DefaultSolverIterations;
    int velocityIterations = m_DefaultSolverVelocityIterations;
    float clothDistance = m_ClothInterCollisionDistance;
    float clothStiffness = m_ClothInterCollisionStiffness;
    // Takes the values before any is transferred, so that RestoreIfTruncated can put them back.
    // Both calls name the same values in the same order; a new field belongs in both.
    const auto kept = KeepStoredValues(transfer, m_Gravity, m_DefaultMaterial, m_BounceThreshold, sleepThreshold, contactOffset, solverIterations,
        velocityIterations, m_QueriesHitBackfaces, m_QueriesHitTriggers, m_EnableAdaptiveForce, clothDistance, clothStiffness, m_ContactsGeneration,
        m_LayerCollisionMatrix, m_AutoSimulation, m_AutoSyncTransforms, m_ClothInterCollisionSettingsToggle, m_ContactPairsMode, m_BroadphaseType,
        m_WorldBounds, m_WorldSubdivisions);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(solverIterations, "m_DefaultSolverIterations");
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    bool queriesHitTriggersRead = false;
    // Compiles the branch only for transfer types that can tell the stored version; for the others
    // the current name is used.
    if constexpr (requires { transfer.IsStoredVersion(1); })
    {
        if (transfer.IsStoredVersion(1))
        {
            // Version 1 data holds this setting under another name, and the flag then keeps it
            // from being transferred a second time.
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
            queriesHitTriggersRead = true;
        }
    }
    if (!queriesHitTriggersRead)
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Three bools stand before this point; the padding brings the next float back to its
    // alignment.
    transfer.Align();
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    bool contactsRead = false;
    if constexpr (requires { transfer.IsStoredVersion(3); })
    {
        if (transfer.IsStoredVersion(3))
        {
            bool enablePCM = false;
            transfer.Transfer(enablePCM, "m_EnablePCM");
            // Version 3 data stores a bool here: true becomes generation 1 and false becomes 0.
            m_ContactsGeneration = enablePCM ? 1 : 0;
            contactsRead = true;
        }
    }
    if (!contactsRead)
        transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();
    // Read with whatever length was stored; ApplyReadValues brings it to 32 rows afterwards.
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    transfer.Align();
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", kPhysicsHiddenFieldFlags);
    transfer.Align();
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    transfer.Transfer(m_WorldBounds, "m_WorldBounds");
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
    // Must come before ApplyReadValues, so that restored values, not half-read ones, are checked
    // and applied.
    kept.RestoreIfTruncated(transfer, m_Gravity, m_DefaultMaterial, m_BounceThreshold, sleepThreshold, contactOffset, solverIterations, velocityIterations,
        m_QueriesHitBackfaces, m_QueriesHitTriggers, m_EnableAdaptiveForce, clothDistance, clothStiffness, m_ContactsGeneration, m_LayerCollisionMatrix,
        m_AutoSimulation, m_AutoSyncTransforms, m_ClothInterCollisionSettingsToggle, m_ContactPairsMode, m_BroadphaseType, m_WorldBounds, m_WorldSubdivisions);
    // Compiled only for reading types, which is why the source file instantiates ApplyReadValues
    // for the two readers alone.
    if constexpr (TransferFunction::IsReading())
        ApplyReadValues<TransferFunction>(sleepThreshold, contactOffset, solverIterations, velocityIterations, clothDistance, clothStiffness);
}

// The 2D physics module's single service object: it owns the world (through our Box2D layer),
// its ground body, the contact filter and listener and the table of colliding pairs, keeps the
// registries the components fill (bodies by hierarchy depth, effectors, breakable joints,
// interpolated bodies, ignored pairs, watched collider transforms) and runs the step.
#pragma once

#include "Modules/Physics2D/Physics2DContacts.h"
#include "Modules/Physics2D/Physics2DLists.h"
#include "Modules/Physics2D/Physics2DQuery.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstdint>

class Collider2D;
class Rigidbody2D;
class Transform;
struct MessageIdentifier;
struct TransformHierarchyRef;

inline constexpr int kPhysics2DDepthListCount = 64;

inline constexpr const char kSimulateNegativeTimeMessage[] =
    "Physics2D.Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.";
inline constexpr const char kSimulateFromCallbackMessage[] =
    "Physics2D.Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.";
inline constexpr const char kSimulateAutoSimulationMessage[] =
    "Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto simulation first before calling this function therefore the simulation was not run.";

// The messages this module sends.
extern MessageIdentifier kCollisionEnter2D;
extern MessageIdentifier kCollisionExit2D;
extern MessageIdentifier kCollisionStay2D;
extern MessageIdentifier kTriggerEnter2D;
extern MessageIdentifier kTriggerExit2D;
extern MessageIdentifier kTriggerStay2D;
extern MessageIdentifier kJointBreak2D;

class PhysicsManager2D : public Physics2DModuleInterface
{
public:
    explicit PhysicsManager2D(MemLabel label);
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    void CreateWorld(const Vector2f& gravity);
    void DestroyWorld();
    Box2DWorld* GetLayerWorld() { return m_World; }
    b2World* GetWorld() { return m_World != nullptr ? &m_World->GetWorld() : nullptr; }
    b2Body* GetGroundBody() { return m_GroundBody; }
    PhysicsQuery2D& GetQueries() { return m_Queries; }

    // Registries.
    void AddBody(Rigidbody2D& rigidbody);
    void RemoveBody(Rigidbody2D& rigidbody);
    void SetBodyTransformInterest(Rigidbody2D& rigidbody, bool interested);
    void AddColliderTransformInterest(Collider2D& collider);
    void RemoveColliderTransformInterest(Collider2D& collider);
    void AddEffector(Physics2DListLink& link) { m_Effectors.Append(link); }
    void RemoveEffector(Physics2DListLink& link) { link.Unlink(); }
    void AddBreakableJoint(Physics2DListLink& link) { m_BreakableJoints.Append(link); }
    void RemoveBreakableJoint(Physics2DListLink& link) { link.Unlink(); }
    void IgnoreCollision(Collider2D* colliderA, Collider2D* colliderB, bool ignore);
    bool GetIgnoreCollision(Collider2D* colliderA, Collider2D* colliderB) const;
    void RemoveIgnoredPairsOf(Collider2D* collider);

    // Hierarchy change callbacks.
    static void OnBodyHierarchyChanged(const TransformHierarchyRef* refs, int32_t count);
    static void OnColliderHierarchyChanged(const TransformHierarchyRef* refs, int32_t count);

    // The step (PhysicsManager2DStep.cpp).
    bool Simulate(float step);
    bool Step(float timeStep);
    void SyncTransforms();
    // Step 7 of the step alone: the bodies' poses into their transforms, parent before child.
    void WriteBackPoses();
    // The interpolation as of the given current time (Interpolate passes the time manager's).
    void InterpolateAt(double currentTime);
    bool IsSimulating() const { return m_Simulating; }

    // Contacts (Physics2DContacts.cpp).
    void ProcessContacts(Collider2D* collider, bool sendMessages);
    void ResetContactsOf(Collider2D* collider);
    void RemoveContactsOf(Collider2D* collider);
    void ResetContactsOutsidePlayMode();
    ContactTable& GetContacts() { return m_Contacts; }
    const ContactTable& GetContacts() const { return m_Contacts; }
    bool IsDispatchingMessages() const { return m_DispatchingMessages; }
    // The managed ContactPoint2D array of a collision (the scripting call of Collision2D).
    void* CreateCollisionContacts(Collider2D* collider, Collider2D* otherCollider, Rigidbody2D* rigidbody, Rigidbody2D* otherRigidbody, bool enabled);

    // Contact queries over the pair table, as of the last step (Physics2DContactQueries.cpp).
    bool IsTouching(Collider2D* colliderA, Collider2D* colliderB) const;
    bool IsTouching(Collider2D* colliderA, Collider2D* colliderB, const QueryFilter2D& filter) const;
    bool IsTouching(Collider2D* collider, const QueryFilter2D& filter) const;
    bool IsTouchingLayers(Collider2D* collider, int layerMask) const;
    int GetColliderColliderContacts(Collider2D* colliderA, Collider2D* colliderB, const QueryFilter2D& filter, ContactPoint2D* out, int count) const;
    int GetColliderContacts(Collider2D* collider, const QueryFilter2D& filter, ContactPoint2D* out, int count) const;
    int GetRigidbodyContacts(Rigidbody2D* rigidbody, const QueryFilter2D& filter, ContactPoint2D* out, int count) const;
    int GetColliderContactsCollidersOnly(Collider2D* collider, const QueryFilter2D& filter, dynamic_array<Collider2D*>& out) const;
    int GetRigidbodyContactsCollidersOnly(Rigidbody2D* rigidbody, const QueryFilter2D& filter, dynamic_array<Collider2D*>& out) const;

    // The module interface.
    void SimulateFixedStep() override;
    void Interpolate() override;
    MonoObject* CreateManagedCollision2D(const void* collision) override;
    bool GetRayIntersection(const Ray& ray, float distance, int layerMask, RaycastHit2D* hit) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    // A ParticleCollisionRequest2D / ParticleTriggerRequest2D (Physics2DParticleServices.cpp).
    void CollideParticles(void* arguments) override;
    void TestParticlesInColliders(void* arguments) override;
    void ApplyForces(const Physics2DForceRecord* records, int count) override;
    Vector2f GetRigidbodyVelocity(Component* rigidbody) override;
    bool IsRigidbodyKinematic(Component* rigidbody) override;
    void AutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool enabled) override;
    bool GetAutoSyncTransforms() override;
    void Unused() override {}

    // For tests and the step: the registries as they stand.
    Physics2DList& GetDepthList(int depth) { return m_BodiesByDepth[depth]; }
    Physics2DList& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    int GetColliderObjectCount(int32_t gameObjectInstanceID) const;
    int GetIgnoredPairCount() const { return m_IgnoredPairs.size(); }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepDelta() const { return m_LastStepDelta; }
    int GetBodyTransformSystem(int kind) const { return m_BodyTransformSystems[kind]; }
    int GetColliderTransformSystem() const { return m_ColliderTransformSystem; }

private:
    friend class Physics2DContactListener;
    void DispatchCollisionMessages(dynamic_array<ContactRecord>& records);
    void ConsumeTransformChanges();
    void BreakJoints(float timeStep);
    void UpdateEffectors(float timeStep);

    IgnoredPairTable m_IgnoredPairs;
    MemLabel m_MemLabel;
    Box2DWorld* m_World;
    b2Body* m_GroundBody;
    Physics2DContactFilter* m_ContactFilter;
    Physics2DContactListener* m_ContactListener;
    ContactTable m_Contacts;
    PhysicsQuery2D m_Queries;
    Physics2DList m_BodiesByDepth[kPhysics2DDepthListCount];
    Physics2DList m_Effectors;
    Physics2DList m_BreakableJoints;
    Physics2DList m_InterpolatedBodies;
    double m_LastStepTime;
    float m_LastStepDelta;
    bool m_InterpolationListDirty;
    bool m_Simulating;
    bool m_DispatchingMessages;
    int m_BodyTransformSystems[4];
    int m_ColliderTransformSystem;
    int m_BodyHierarchySystem;
    int m_ColliderHierarchySystem;
    HashMap<int32_t, int32_t> m_ColliderObjectCounts;
};

PhysicsManager2D* GetPhysicsManager2D();
b2World* GetWorld2D();
b2Body* GetGroundBody2D();
// The name the tilemap collider knows it by.
inline b2Body* GetPhysics2DGroundBody() { return GetGroundBody2D(); }
PhysicsQuery2D* GetPhysicsQuery2D();
// The layer's world (null without a world).
Box2DWorld* GetLayerWorld2D();
bool IsWorldEmpty2D();
void InitializePhysics2DWorld();
void DestroyPhysics2DWorld();
void RecreatePhysics2DWorldIfEmpty();

// The module's registration and its callbacks (Physics2DModule.cpp).
void RegisterPhysics2DModule();
void InitializePhysics2DModule();
void CleanupPhysics2DModule();
void RegisterPhysics2DInternalCalls();
void Physics2DFixedUpdate();
void Physics2DInterpolationUpdate();
// The angle of a rotation about Z: 2·atan2(z, w) after negating z and w when w < 0.
float QuaternionToAngle2D(float z, float w);

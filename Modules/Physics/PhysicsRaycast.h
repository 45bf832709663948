// PhysicsRaycast: the one implementation of IRaycast, published while the physics class runs.
#pragma once

#include "Runtime/Objects/ModuleInterfaces.h"

// Serves ray queries and particle collision work to callers that know only IRaycast. It declares
// no data members, so results leave through return values and the caller's own arguments. Each
// method overrides the interface, so a changed signature must change there too or the override
// stops compiling.
class PhysicsRaycast final : public IRaycast
{
public:
    void CollideParticles(const float timeVector[4], const void* particleBlocks, int blockCount, int particleCount, const CollisionQuerySettings& settings,
        dynamic_array<ParticleCollision, 0>& collisions, dynamic_array<CollisionForce, 0>& forces) override;
    // Takes the array type that CollideParticles receives by mutable reference, so forces can be
    // gathered first and applied in a separate call.
    void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>& forces) override;
    void TestParticlesAgainstColliders(void* particleBlocks, int blockCount, Collider* const* colliders, int colliderCount) override;
    bool Raycast(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastHit* hit) override;
    bool RaycastContactPoint(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, RaycastContact& contact) override;
    int RaycastAll(const Ray& ray, float length, unsigned layerMask, int queryTriggerInteraction, dynamic_array<RaycastHit, 0>& hits) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;
};

void CreatePhysicsRaycastInterface();
void DestroyPhysicsRaycastInterface();

// The solver world stepped and queried directly, without the kit's bookkeeping: the yardstick the
// benchmarks hold the kit against. Bullet-free so that the benchmarks need not include the solver.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

#include <memory>

class BulletReferenceWorld
{
public:
    // The same broad phase and solver iterations the kit's scenes use.
    BulletReferenceWorld();
    ~BulletReferenceWorld();
    BulletReferenceWorld(const BulletReferenceWorld&) = delete;
    BulletReferenceWorld& operator=(const BulletReferenceWorld&) = delete;

    void AddStaticBox(const PxVec3& centre, const PxVec3& halfExtents);
    void AddDynamicBox(const PxVec3& centre, const PxVec3& halfExtents, float mass);
    // One fixed step of dt, no sub-steps.
    void Step(float dt);
    // Bounds of static objects are refreshed once before queries.
    void UpdateBounds();
    // Closest hit of the segment from origin along a unit direction.
    bool Raycast(const PxVec3& origin, const PxVec3& direction, float distance, float& hitDistance);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

// The solver world stepped and queried directly, without the kit's bookkeeping: the yardstick the
// benchmarks hold the kit against. Bullet-free so that the benchmarks need not include the solver.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

#include <cstdint>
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
    // Chains of boxes hanging from the world, each link hinged about z to the one above.
    void AddHingeChains(int chains, int links);
    // Closest hit of an upright capsule (radius, half the distance between its cap centres) swept
    // from its centre along a unit direction.
    bool SweepCapsule(float radius, float halfHeight, const PxVec3& from, const PxVec3& direction, float distance, float& hitDistance);

    // A bounding-volume tree over the triangles and the convex hull of the positions, built and
    // dropped again; the number of hull vertices.
    static int BuildMeshShapes(const float* positions, int vertexCount, const uint32_t* indices, int indexCount);

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

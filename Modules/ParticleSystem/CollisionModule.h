// Collision: particles collide with the planes of up to six transforms or with the colliders of
// the 3D or 2D physics world; a hit puts the particle back in front of the surface, reflects,
// bounces and dampens it, costs it lifetime, may kill it, triggers collision sub-emitters, may push
// the body it hit and may be recorded as an event for scripts.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"
#include "Runtime/Objects/PhysicsParticleRecords.h"
#include "Runtime/Utilities/BitField.h"

#include <cstddef>
#include <cstdint>

class CollisionVoxelCache;
class IRaycast;
class ParticleSystem;
class ParticleSystemParticles;
class Transform;
struct ParticleSystemUpdateData;

enum ParticleCollisionType : int32_t
{
    kParticleCollisionPlanes = 0,
    kParticleCollisionWorld = 1,
};

enum ParticleCollisionMode : int32_t
{
    kParticleCollision3D = 0,
    kParticleCollision2D = 1,
};

enum ParticleCollisionQuality : int32_t
{
    kParticleCollisionHigh = 0,
    kParticleCollisionMedium = 1,
    kParticleCollisionLow = 2,
};

inline constexpr int kParticleCollisionPlaneCount = 6;
// The age by which a killed particle is known (bits 0x42C80001).
inline constexpr float kParticleKilledAgePercent = 100.00001f;

// One plane of an update: normal·X + distance is positive in front.
struct CollisionPlane
{
    Vector3f normal;
    float distance;
    int32_t instanceID;
};
static_assert(sizeof(CollisionPlane) == 20, "five 32-bit words");

// One hit of the collision step is the physics query's own record (words: particle index, query
// start, query vector, normal, contact point, collider id, receiver id); a query group is four
// particles' segments and radii in the form both physics modules read.
typedef ParticleCollision ParticleCollisionHit;
typedef ParticleBlock4 ParticleCollisionQueryGroup;
static_assert(sizeof(ParticleCollisionQueryGroup) == 128, "eight vectors of four lanes");

// What one collision step hands the queries, the physics modules and the response.
struct ParticleCollisionParameters
{
    const MinMaxCurve* bounce;
    const MinMaxCurve* lifetimeLoss;
    const MinMaxCurve* dampen;
    float minKillSpeedSquared;
    float maxKillSpeedSquared;
    alignas(16) float radiusFactor[4];
    CollisionVoxelCache* cache;
    IRaycast* physics3D;
    Physics2DModuleInterface* physics2D;
    uint32_t queryBudget;
    uint32_t queryCursor;
    float voxelSize;
    bool world;
    CollisionQuerySettings physics;
};

class CollisionModule : public ParticleSystemModule
{
public:
    explicit CollisionModule(MemLabel label);
    ~CollisionModule();
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;
    static const char* GetTypeString() { return "CollisionModule"; }

    // Every setting at its default; the planes, the cache and the random state are kept.
    void Reset();
    // Lane k of the response's generator starts from seed + 367 k.
    void InitRandomState(uint32_t seed);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // On the main thread before the update: the plane list of the context from the six transforms
    // (type Planes), carried into the simulation space; the world cache made on first need.
    void BuildPlanes(ParticleSystemUpdateData& context);
    void TransformPlanesToSimulationSpace(ParticleSystemUpdateData& context) const;

    // The collision step for particles [first, count) that have just moved by deltaTime.
    void Update(ParticleSystemUpdateData& context, ParticleSystemParticles& particles, size_t first, float deltaTime);

    // The parameters of one step, as the step fills them.
    void FillParameters(ParticleCollisionParameters& parameters, const ParticleSystemUpdateData& context, size_t first, size_t count) const;

    // Clamps applied after every transfer and every animated write.
    static void ClampCurve(MinMaxCurve& curve, float hi);

    int32_t type;
    int32_t collisionMode;
    float colliderForce;
    bool multiplyColliderForceByCollisionAngle;
    bool multiplyColliderForceByParticleSpeed;
    bool multiplyColliderForceByParticleSize;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed;
    float maxKillSpeed;
    float radiusScale;
    bool collidesWithDynamic;
    int32_t maxCollisionShapes;
    bool interiorCollisions;
    BitField collidesWith;
    int32_t quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Transform> planes[kParticleCollisionPlaneCount];
    CollisionVoxelCache* collisionCache;
    RandomSimd4 collisionRandom;

private:
    void ClampFields();
};

// Releases the context's plane list.
void FreeCollisionPlanes(ParticleSystemUpdateData& context);

typedef dynamic_array<ParticleCollisionHit> ParticleCollisionHitList;

// The queries of the step: the planes of the context, the physics world (budgeted, through the
// cache at Medium and Low), the cache alone for [from, *to).
void CollideWithPlanes(ParticleCollisionHitList& hits, const ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t first);
void CollideWithWorld(ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t first, const float deltaTimes[4]);
void CollideWithCache(ParticleCollisionHitList& hits, const ParticleSystemUpdateData& context, const ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, size_t from, size_t to, const float deltaTimes[4]);
// The world query or none, as the step chooses.
void CollideDispatch(ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, const ParticleCollisionParameters& parameters,
    const ParticleSystemParticles& particles, size_t first, const float deltaTimes[4]);

// The response to every hit, last to first: placement, reflection, bounce, dampen, lifetime loss,
// kill speeds, collision sub-emitters and events. The container keeps its count.
void ApplyCollisionResponse(const ParticleCollisionHitList& hits, ParticleSystemUpdateData& context, ParticleSystemParticles& particles,
    const ParticleCollisionParameters& parameters, RandomSimd4& random, float deltaTime);
// True when the response of n hits takes its scratch from the heap (test observer).
bool CollisionResponseUsesHeapScratch(size_t hitCount);

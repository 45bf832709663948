// The CollisionModule's settings: defaults, the stored form (version 3 with the older forms'
// conversions and the clamps in every kind), the response's random state, the animated
// properties, and the plane list each update builds from the six transforms.
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include <cmath>
#include <new>

namespace
{
// Written with each stored form. The conversions at the end of Transfer compare the stored number
// with 1 and 2, so a change to the layout needs a new number and its own conversion.
constexpr int kCollisionModuleVersion = 3;
// The lower bound of both the radius scale and the voxel size, which keeps the two above 0.
constexpr float kMinRadiusScale = 0.0001f;

// A value on a bound is kept. NaN fails both comparisons and comes back unchanged.
float ClampFloat(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

int32_t ClampInt(int32_t value, int32_t lo, int32_t hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

float AtLeast(float value, float lo)
{
    return value < lo ? lo : value;
}

// Every lane at the words of a generator seeded with 0: 0, 1, 1812433254, 1900727103.
void SetUnseededState(RandomSimd4& random)
{
    RandomState lane;
    lane.InitState(0);
    // The sixteen words are grouped by word and not by generator: 0 to 3 hold the x of the four
    // lanes, 4 to 7 the y, and so on. All lanes start equal, so they give equal numbers until
    // InitRandomState seeds them.
    for (int k = 0; k < 4; ++k)
    {
        random.state[k] = lane.x;
        random.state[4 + k] = lane.y;
        random.state[8 + k] = lane.z;
        random.state[12 + k] = lane.w;
    }
}

// The stored field names, in the order of the planes array; Transfer pairs them by index.
const char* const kPlaneNames[kParticleCollisionPlaneCount] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};

// The transform a plane reference names, loaded when it is not in memory; null otherwise.
Transform* ResolvePlaneTransform(const PPtr<Transform>& reference)
{
    if (reference.IsNull())
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(reference.GetInstanceID());
    // A reference can name an object of another class, so the class is checked before the cast.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordTransform))
        return nullptr;
    return static_cast<Transform*>(object);
}
} // namespace

CollisionModule::CollisionModule(MemLabel label)
    : m_Dampen(label)
    , m_Bounce(label)
    , m_EnergyLossOnCollision(label)
    , collisionCache(nullptr)
{
    m_Dampen.Reset(kMinMaxCurveScalar, 1.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 1.0f);
    // Reset does not touch the random state, so it gets its first value here.
    SetUnseededState(collisionRandom);
    Reset();
}

// The cache was built by placement new in memory from the engine's allocator, so its destructor is
// called by hand and the memory goes back under kMemParticles, the label it was allocated with.
CollisionModule::~CollisionModule()
{
    if (collisionCache != nullptr)
    {
        collisionCache->~CollisionVoxelCache();
        KavriFree(collisionCache, kMemParticles);
        collisionCache = nullptr;
    }
}

// Restores the settings only. The plane references, the random state and a voxel cache that
// already exists stay as they are.
void CollisionModule::Reset()
{
    enabled = 0;
    type = kParticleCollisionPlanes;
    collisionMode = kParticleCollision3D;
    colliderForce = 0.0f;
    multiplyColliderForceByCollisionAngle = true;
    multiplyColliderForceByParticleSpeed = false;
    multiplyColliderForceByParticleSize = false;
    m_Dampen.Reset(kMinMaxCurveScalar, 0.0f);
    m_Bounce.Reset(kMinMaxCurveScalar, 1.0f);
    m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    maxCollisionShapes = 256;
    interiorCollisions = false;
    collidesWith.m_Bits = 0xFFFFFFFFu;
    quality = kParticleCollisionHigh;
    voxelSize = 0.5f;
    collisionMessages = false;
}

void CollisionModule::InitRandomState(uint32_t seed)
{
    collisionRandom.InitState(&seed);
}

// Brings both scalars into 0 to hi: with hi = 2 a scalar of 3 becomes 2 and a minimum of -1
// becomes 0. The keys of the curves are not clamped.
void CollisionModule::ClampCurve(MinMaxCurve& curve, float hi)
{
    curve.scalar = ClampFloat(curve.scalar, 0.0f, hi);
    curve.RefreshPolynomialForms();
    curve.minScalar = ClampFloat(curve.minScalar, 0.0f, hi);
}

// One body serves reading, writing, the type tree and the remapping of references. The order of
// the calls is the stored layout, so a field moved here changes the form. Each clamp directly
// follows its field, so bad stored data is corrected before anything uses it.
template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCollisionModuleVersion);
    ParticleSystemModule::Transfer(transfer);
    // The remapping pass is concerned with object references, so plain numbers and switches are
    // left out for it. The planes have to stay outside these blocks, or their references would not
    // be remapped.
    constexpr bool kRemap = __is_same(TransferFunction, PPtrRemapTransfer);
    if constexpr (!kRemap)
    {
        transfer.Transfer(type, "type");
        type = ClampInt(type, 0, 1);
        transfer.Transfer(collisionMode, "collisionMode");
        collisionMode = ClampInt(collisionMode, 0, 1);
        transfer.Transfer(colliderForce, "colliderForce");
        colliderForce = AtLeast(colliderForce, 0.0f);
        transfer.Transfer(multiplyColliderForceByParticleSize, "multiplyColliderForceByParticleSize");
        transfer.Transfer(multiplyColliderForceByParticleSpeed, "multiplyColliderForceByParticleSpeed");
        transfer.Transfer(multiplyColliderForceByCollisionAngle, "multiplyColliderForceByCollisionAngle");
        // The three switches before this take one byte each, so padding is needed before the next
        // field. Reader and writer both run this line and stay in step.
        transfer.Align();
    }
    for (int i = 0; i < kParticleCollisionPlaneCount; ++i)
        transfer.Transfer(planes[i], kPlaneNames[i]);
    transfer.Transfer(m_Dampen, "m_Dampen");
    // The upper bounds differ: dampen and the lifetime loss are fractions up to 1, while bounce
    // may reach 2. CurveOfIndex repeats the same bounds for animated writes.
    ClampCurve(m_Dampen, 1.0f);
    transfer.Transfer(m_Bounce, "m_Bounce");
    ClampCurve(m_Bounce, 2.0f);
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    ClampCurve(m_EnergyLossOnCollision, 1.0f);
    if constexpr (!kRemap)
    {
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        minKillSpeed = AtLeast(minKillSpeed, 0.0f);
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        maxKillSpeed = AtLeast(maxKillSpeed, 0.0f);
        transfer.Transfer(radiusScale, "radiusScale");
        radiusScale = AtLeast(radiusScale, kMinRadiusScale);
        transfer.Transfer(collidesWith, "collidesWith");
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        maxCollisionShapes = maxCollisionShapes < 0 ? 0 : maxCollisionShapes;
        transfer.Transfer(quality, "quality");
        quality = ClampInt(quality, 0, 2);
        transfer.Transfer(voxelSize, "voxelSize");
        voxelSize = AtLeast(voxelSize, kMinRadiusScale);
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
    }
    // The conversions need the stored version and fields looked up by their old names, which the
    // type tree reader provides. They run after the current fields, so an old value replaces what
    // the curve held until then.
    if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
    {
        // Version 1 kept the three response values as plain floats.
        if (transfer.IsStoredVersionAtMost(1))
        {
            MinMaxCurve* const curves[3] = {&m_Dampen, &m_Bounce, &m_EnergyLossOnCollision};
            const char* const names[3] = {"dampen", "bounce", "energyLossOnCollision"};
            for (int i = 0; i < 3; ++i)
            {
                float value = 0.0f;
                // A field that is not found leaves its curve alone, so a missing old value does
                // not turn into 0.
                if (transfer.ReadPrimitiveField(value, names[i], "float"))
                {
                    curves[i]->scalar = value;
                    curves[i]->RefreshPolynomialForms();
                }
            }
        }
        // Through version 2 the world radius was the particle's whole size.
        if (transfer.IsStoredVersionAtMost(2) && type == kParticleCollisionWorld && collisionMode == kParticleCollision3D)
            radiusScale = 0.01f;
    }
}

// Copies the settings into the form the collision step works on. The three curves are passed as
// pointers into this module, so the module must stay alive and unmoved while the parameters are in
// use.
void CollisionModule::FillParameters(ParticleCollisionParameters& parameters, const ParticleSystemUpdateData& context, size_t first, size_t count) const
{
    const ParticleSystemRuntimeState& state = *context.runtimeState;
    parameters.bounce = &m_Bounce;
    parameters.lifetimeLoss = &m_EnergyLossOnCollision;
    parameters.dampen = &m_Dampen;
    // Squared limits can be compared with a squared speed, which saves a square root per particle:
    // the default maximum of 10000 becomes 1e8.
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.maxKillSpeedSquared = maxKillSpeed * maxKillSpeed;
    // The size is a diameter, so half of it times the scale is the radius: size 2 at scale 1 gives
    // 1. The four lanes are equal because the scale is one setting for the system.
    for (float& lane : parameters.radiusFactor)
        lane = 0.5f * radiusScale;
    const bool world = type == kParticleCollisionWorld;
    // The same condition under which BuildPlanes creates the cache, so that has to run first. The
    // pointer is also null here when that allocation failed.
    parameters.cache = world && quality > kParticleCollisionHigh ? collisionCache : nullptr;
    // The mode selects one physics module and leaves the other pointer null.
    parameters.physics3D = collisionMode == kParticleCollision3D ? GetPhysicsRaycastModule() : nullptr;
    parameters.physics2D = collisionMode == kParticleCollision2D ? GetPhysics2DModule() : nullptr;
    parameters.queryBudget = state.collisionQueryBudget;
    const size_t cursor = state.collisionQueryCursor;
    // Querying resumes where the runtime state's cursor stands if that is still in range. If there
    // are fewer particles now, it starts over: with first 0 and count 100, a cursor of 120 becomes
    // 0.
    parameters.queryCursor = cursor < count && cursor >= first ? uint32_t(cursor) : uint32_t(first);
    parameters.voxelSize = voxelSize;
    parameters.world = world;
    parameters.physics.layerMask = collidesWith.m_Bits;
    parameters.physics.maxCollisionShapes = maxCollisionShapes;
    parameters.physics.colliderForce = colliderForce;
    // Dynamic colliders take part only at kParticleCollisionHigh; at the other qualities the
    // setting is ignored.
    parameters.physics.collidesWithDynamic = uint8_t(collidesWithDynamic && quality == kParticleCollisionHigh ? 1 : 0);
    parameters.physics.multiplyByVolume = uint8_t(multiplyColliderForceByParticleSize ? 1 : 0);
    parameters.physics.multiplyBySpeed = uint8_t(multiplyColliderForceByParticleSpeed ? 1 : 0);
    parameters.physics.multiplyByCollisionAngle = uint8_t(multiplyColliderForceByCollisionAngle ? 1 : 0);
}

// Prepares an update for the module's type: the voxel cache for world collisions, or the plane
// list for plane collisions. It runs before FillParameters, which is const and only passes the
// cache on, and before TransformPlanesToSimulationSpace, which edits the list.
void CollisionModule::BuildPlanes(ParticleSystemUpdateData& context)
{
    // The cache is created on first need and then kept until the destructor, even if the type or
    // quality changes back. A failed allocation leaves the pointer null, so the next call tries
    // again.
    if (collisionCache == nullptr && type == kParticleCollisionWorld && quality > kParticleCollisionHigh)
    {
        void* memory = KavriMallocAligned(sizeof(CollisionVoxelCache), kMemParticles, 16, __FILE__, __LINE__);
        if (memory != nullptr)
            collisionCache = new (memory) CollisionVoxelCache();
    }
    if (type != kParticleCollisionPlanes)
        return;
    // Frees the list of an earlier call, which would otherwise leak, and leaves the context at
    // null and 0, the state in which the early returns below keep it.
    FreeCollisionPlanes(context);
    Transform* transforms[kParticleCollisionPlaneCount];
    int count = 0;
    // References that resolve to no transform are skipped and the others close up: with only
    // plane0 and plane3 set, count is 2 and they take places 0 and 1. A place in the list is
    // therefore not the number of the plane.
    for (const PPtr<Transform>& reference : planes)
        if (Transform* transform = ResolvePlaneTransform(reference))
            transforms[count++] = transform;
    if (count == 0)
        return;
    // The label must be the one FreeCollisionPlanes passes back.
    void* memory = KavriMallocAligned(sizeof(CollisionPlane) * size_t(count), kMemTempJobAlloc, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    CollisionPlane* list = static_cast<CollisionPlane*>(memory);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f position = transforms[i]->GetPosition();
        // A plane faces along its transform's y axis. Points on it satisfy Dot(normal, p) +
        // distance = 0: an unrotated transform at (0, 2, 0) gives the normal (0, 1, 0) and the
        // distance -2, so a point at y = 5 is 3 in front of it.
        const Vector3f normal = RotateVectorByQuat(transforms[i]->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        const float distance = -Dot(normal, position);
        float inverseLength = 0.0f;
        const Vector3f unit = NormalizeByLargestComponent(normal, inverseLength, 0.00001f);
        // The distance is scaled by the same factor as the normal, or the plane would shift when
        // the normal's length is not exactly 1. The instance ID keeps the link to the transform
        // the plane came from.
        list[i] = CollisionPlane{unit, distance * inverseLength, transforms[i]->GetInstanceID()};
    }
    context.collisionPlanes = list;
    context.collisionPlaneCount = count;
}

// Rewrites the list in place from world space to the system's frame. It must run once for each
// list: a second run would apply the matrix again to planes that are already local.
void CollisionModule::TransformPlanesToSimulationSpace(ParticleSystemUpdateData& context) const
{
    // In world simulation the particles are in the same space as the planes, so nothing is
    // converted.
    if (type != kParticleCollisionPlanes || LoadMainSetting(context.mainState->moveWithTransform) == kParticleSimulationSpaceWorld)
        return;
    const Matrix4x4f& worldToLocal = context.runtimeState->worldToLocal;
    CollisionPlane* list = static_cast<CollisionPlane*>(context.collisionPlanes);
    for (int i = 0; i < context.collisionPlaneCount; ++i)
    {
        CollisionPlane& plane = list[i];
        Vector3f m = worldToLocal.MultiplyVector3(plane.normal);
        // The normal turns as a direction, without translation, but the distance depends on the
        // position, so a point of the plane is moved as well. For the normal (0, 1, 0) and
        // distance -2 it is (0, 2, 0); with the system at (0, 1, 0) it becomes (0, 1, 0), and the
        // new distance is -1.
        const Vector3f point = worldToLocal.MultiplyPoint3(plane.normal * -plane.distance);
        const float length = Magnitude(m);
        // A matrix that flattens the normal to almost nothing, such as one with a scale of 0,
        // would lead to a division by about 0, so the z axis stands in.
        m = length > 0.00001f ? m / length : Vector3f(0.0f, 0.0f, 1.0f);
        const float distance = -Dot(m, point);
        float inverseLength = 0.0f;
        const Vector3f unit = NormalizeByLargestComponent(m, inverseLength, 0.00001f);
        plane.normal = unit;
        plane.distance = distance * inverseLength;
    }
}

// Does nothing harmful on a context without a list, and clears the pointer and the count, so a
// second call frees nothing twice.
void FreeCollisionPlanes(ParticleSystemUpdateData& context)
{
    if (context.collisionPlanes != nullptr)
        KavriFree(context.collisionPlanes, kMemTempJobAlloc);
    context.collisionPlanes = nullptr;
    context.collisionPlaneCount = 0;
}

// The body of the Transfer template is in this source file, so its instances for the transfer
// types have to be made here for other sources to link against.
INSTANTIATE_PARTICLE_MODULE_TRANSFER(CollisionModule)

namespace
{
// The place in this table is the property's index, which the switches below repeat as plain
// numbers. A path added or moved in the middle needs them changed too. From 1 to 6 the odd indices
// are a curve's scalar and the even ones its minimum.
const char* const kCollisionPaths[] = {
    "CollisionModule.enabled",
    "CollisionModule.m_Dampen.scalar",
    "CollisionModule.m_Dampen.minScalar",
    "CollisionModule.m_Bounce.scalar",
    "CollisionModule.m_Bounce.minScalar",
    "CollisionModule.m_EnergyLossOnCollision.scalar",
    "CollisionModule.m_EnergyLossOnCollision.minScalar",
    "CollisionModule.minKillSpeed",
    "CollisionModule.maxKillSpeed",
    "CollisionModule.collidesWithDynamic",
    "CollisionModule.radiusScale",
    "CollisionModule.colliderForce",
};
constexpr int kCollisionPropertyCount = int(sizeof(kCollisionPaths) / sizeof(kCollisionPaths[0]));

// Sets hi only when it returns a curve. Both indices of a pair share one curve and bound: 3 and 4
// are the bounce with 2.
MinMaxCurve* CurveOfIndex(CollisionModule& module, int index, float& hi)
{
    switch (index)
    {
        case 1: case 2: hi = 1.0f; return &module.m_Dampen;
        case 3: case 4: hi = 2.0f; return &module.m_Bounce;
        case 5: case 6: hi = 1.0f; return &module.m_EnergyLossOnCollision;
        default: return nullptr;
    }
}

// Keeps no state of its own, so one constant instance serves every particle system; the system is
// passed to each call.
class CollisionModuleBinding : public ParticleModulePropertyBinding
{
public:
    void RegisterProperties(EntryList& entries) const override
    {
        // "collidesWithDynamic" is a switch animated as a float.
        Property properties[kCollisionPropertyCount];
        // Only index 0, the enabled switch, is registered as a bool.
        for (int i = 0; i < kCollisionPropertyCount; ++i)
            properties[i] = Property{kCollisionPaths[i], i == 0 ? &kTypeRecordBool : &kTypeRecordFloat};
        RegisterPropertyList(entries, properties, kCollisionPropertyCount);
    }

    float GetFloatValue(ParticleSystem& system, int index) const override
    {
        CollisionModule& module = system.GetModules().collision;
        switch (index)
        {
            case 0: return BoolToFloat(module.GetEnabled());
            case 7: return module.minKillSpeed;
            case 8: return module.maxKillSpeed;
            case 9: return BoolToFloat(module.collidesWithDynamic);
            case 10: return module.radiusScale;
            case 11: return module.colliderForce;
            default: break;
        }
        float hi = 0.0f;
        // The low bit picks the scalar: 3 reads the bounce's scalar, 4 its minimum. An index
        // outside the table finds no curve and reads as 0.
        if (const MinMaxCurve* curve = CurveOfIndex(module, index, hi))
            return (index & 1) != 0 ? curve->scalar : curve->minScalar;
        return 0.0f;
    }

    // Applies the same lower bounds as Transfer, so an animated value cannot put the module into a
    // state that a stored form could not. An unknown index is ignored.
    void SetFloatValue(ParticleSystem& system, int index, float value) const override
    {
        CollisionModule& module = system.GetModules().collision;
        switch (index)
        {
            case 0: module.SetEnabled(FloatToBool(value)); return;
            case 7: module.minKillSpeed = AtLeast(value, 0.0f); return;
            case 8: module.maxKillSpeed = AtLeast(value, 0.0f); return;
            case 9: module.collidesWithDynamic = FloatToBool(value); return;
            case 10: module.radiusScale = AtLeast(value, kMinRadiusScale); return;
            case 11: module.colliderForce = AtLeast(value, 0.0f); return;
            default: break;
        }
        float hi = 0.0f;
        MinMaxCurve* curve = CurveOfIndex(module, index, hi);
        if (curve == nullptr)
            return;
        if ((index & 1) != 0)
            WriteCurveScalar(*curve, value);
        else
            WriteCurveMinScalar(*curve, value);
        // The table waited before this write; the clamp waits again, as the setter of the
        // curve's scalars does.
        ParticleSystem::WaitForPendingUpdate(system, true);
        // Runs after the write because the bound depends on the curve: 3 written to the bounce's
        // scalar ends as 2, and to dampen's as 1.
        CollisionModule::ClampCurve(*curve, hi);
    }
};

const CollisionModuleBinding s_CollisionModuleBinding;
// The registrar enters the binding under its id during static initialisation. It stores a pointer,
// so the instance has static lifetime too.
const ParticleModulePropertyBindingRegistrar s_CollisionModuleBindingRegistrar(kParticleBindingCollisionModule, &s_CollisionModuleBinding);
} // namespace

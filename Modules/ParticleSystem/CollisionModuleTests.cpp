// The collision module: its defaults, stored form in both readers (clamps, versions 1 and 2), reset,
// animated properties and random state; the response to hits on a real particle container; the
// plane list from real transforms and the plane query.
#include "Modules/ParticleSystem/CollisionModule.h"

#include "Modules/ParticleSystem/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/CollisionVoxelCache.h"
#include "Tools/DataWriter/ParticleCollisionStoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ParticleTest;

namespace
{
// Builds the stored bytes from the described settings and feeds them to the module through the
// chosen reader, so a test can state its input as plain fields and run it through either reader.
void ReadCollision(CollisionModule& module, StoredCollisionModule& stored, Reader reader)
{
    ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    // Indexing from the address of x reads y and z as the next two floats, so this relies on
    // Vector3f holding its three components contiguously in that order.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR((&expected.x)[c], (&actual.x)[c], tolerance) << "component " << c;
}
} // namespace

// Exact comparison is used for the floats because defaults are assigned, not computed. The second
// half pins the generator's state before and after seeding, since random bounce and dampen values
// depend on it.
TEST(CollisionModuleSettings, DefaultsAndTheUnseededRandomState)
{
    CollisionModule module(kMemParticles);
    EXPECT_FALSE(module.GetEnabled());
    EXPECT_EQ(kParticleCollisionPlanes, module.type);
    EXPECT_EQ(kParticleCollision3D, module.collisionMode);
    EXPECT_EQ(0.0f, module.colliderForce);
    EXPECT_TRUE(module.multiplyColliderForceByCollisionAngle);
    // Both flags must be false for the joined expression to be false, so one check covers the two.
    EXPECT_FALSE(module.multiplyColliderForceByParticleSpeed || module.multiplyColliderForceByParticleSize);
    EXPECT_EQ(0.0f, module.m_Dampen.scalar);
    EXPECT_EQ(1.0f, module.m_Bounce.scalar);
    EXPECT_EQ(0.0f, module.m_EnergyLossOnCollision.scalar);
    EXPECT_EQ(0.0f, module.minKillSpeed);
    EXPECT_EQ(10000.0f, module.maxKillSpeed);
    EXPECT_EQ(1.0f, module.radiusScale);
    EXPECT_TRUE(module.collidesWithDynamic);
    EXPECT_EQ(256, module.maxCollisionShapes);
    EXPECT_FALSE(module.interiorCollisions);
    EXPECT_EQ(0xFFFFFFFFu, module.collidesWith.m_Bits);
    EXPECT_EQ(kParticleCollisionHigh, module.quality);
    EXPECT_EQ(0.5f, module.voxelSize);
    EXPECT_FALSE(module.collisionMessages);
    for (const PPtr<Transform>& plane : module.planes)
        EXPECT_TRUE(plane.IsNull());
    EXPECT_EQ(nullptr, module.collisionCache);
    // Each word is the previous one times 1812433253 plus 1, modulo 2^32, starting from 0: 0 gives
    // 1, 1 gives 1812433254, and that gives 1900727103. An unseeded state therefore looks like the
    // seed 0 in all four lanes.
    const uint32_t words[4] = {0u, 1u, 1812433254u, 1900727103u};
    // The state is stored word by word across the lanes: word w of lane k sits at 4 * w + k, so
    // the first four entries are the first words of lanes 0 to 3.
    for (int k = 0; k < 4; ++k)
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ(words[w], module.collisionRandom.state[4 * w + k]) << "lane " << k << " word " << w;
    module.InitRandomState(1000u);
    // Seed 1000 gives the lanes 1000, 1367, 1734 and 2101, so the lanes start from different
    // numbers.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(1000u + 367u * uint32_t(k), module.collisionRandom.state[k]);
}

// Out-of-range input is pulled to the nearest limit, not rejected and not replaced by the default.
// Quality 7 becomes 2 although the default is 0, and type 5 becomes 1.
TEST(CollisionModuleSettings, StoredValuesAreClampedInBothReaders)
{
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
    {
        SCOPED_TRACE(ReaderName(reader));
        StoredCollisionModule stored;
        stored.quality = 7;
        // Zero is raised to 0.0001 here and for radiusScale below, so neither can be read as zero.
        stored.voxelSize = 0.0f;
        // Bounce is limited to the range 0 to 2 and dampen to 0 to 1. The minimum scalar of a
        // curve is clamped as well as the main one, so -1 becomes 0 even where a constant curve is
        // in use.
        stored.bounceCurve.scalar = 3.0f;
        stored.bounceCurve.minScalar = -1.0f;
        stored.dampenCurve.scalar = 1.5f;
        stored.type = 5;
        stored.collisionMode = -2;
        stored.colliderForce = -1.0f;
        stored.radiusScale = 0.0f;
        stored.maxCollisionShapes = -3;
        stored.minKillSpeed = -4.0f;
        // The mask has no range to enforce; the bits must come back exactly as stored.
        stored.collidesWith.bits = 0x10u;
        stored.collisionMessages = true;
        // A fresh module for each reader keeps values left by the first reader from satisfying the
        // checks on the second.
        CollisionModule module(kMemParticles);
        ReadCollision(module, stored, reader);
        EXPECT_EQ(2, module.quality);
        EXPECT_EQ(0.0001f, module.voxelSize);
        EXPECT_EQ(2.0f, module.m_Bounce.scalar);
        EXPECT_EQ(0.0f, module.m_Bounce.minScalar);
        EXPECT_EQ(1.0f, module.m_Dampen.scalar);
        EXPECT_EQ(1, module.type);
        EXPECT_EQ(0, module.collisionMode);
        EXPECT_EQ(0.0f, module.colliderForce);
        EXPECT_EQ(0.0001f, module.radiusScale);
        EXPECT_EQ(0, module.maxCollisionShapes);
        EXPECT_EQ(0.0f, module.minKillSpeed);
        EXPECT_EQ(0x10u, module.collidesWith.m_Bits);
        EXPECT_TRUE(module.collisionMessages);
    }
}

// Conversions depend on the stored version. Version 1 keeps dampen and bounce as plain floats,
// which must become constant curves; version 2 rewrites the radius scale for world collision in 3D
// and for none of the other combinations listed.
TEST(CollisionModuleSettings, OlderVersionsConvertInTheTypeTreeReader)
{
    struct Case
    {
        const char* name;
        int version;
        int32_t type;
        int32_t mode;
        float storedRadiusScale;
        float radiusScale;
        float dampen;
    };
    // The three rows that keep 0.7 each differ from the converting row in one column: the mode,
    // the type or the version. Together they show that all three conditions are needed before 0.7
    // turns into 0.01.
    const Case cases[] = {
        {"version 1 floats become constants", 1, 0, 0, 1.0f, 1.0f, 0.25f},
        {"version 2 world 3D shrinks the radius", 2, 1, 0, 0.7f, 0.01f, 0.0f},
        {"version 2 world 2D keeps it", 2, 1, 1, 0.7f, 0.7f, 0.0f},
        {"version 2 planes keep it", 2, 0, 0, 0.7f, 0.7f, 0.0f},
        {"version 3 world 3D keeps it", 3, 1, 0, 0.7f, 0.7f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredCollisionModule stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.collisionMode = c.mode;
        stored.radiusScale = c.storedRadiusScale;
        stored.dampen = c.dampen;
        // The plain float is stored in every case, but just version 1 may use it. Later versions
        // take the bounce from the curve, which still holds its default of 1, so the final check
        // expects 0.5 or 1.0.
        stored.bounce = 0.5f;
        CollisionModule module(kMemParticles);
        ReadCollision(module, stored, Reader::kTypeTree);
        EXPECT_EQ(c.radiusScale, module.radiusScale);
        EXPECT_EQ(kMinMaxCurveScalar, module.m_Dampen.minMaxState);
        EXPECT_EQ(c.dampen, module.m_Dampen.scalar);
        EXPECT_EQ(c.version == 1 ? 0.5f : 1.0f, module.m_Bounce.scalar);
    }
}

// Writes a module with the engine's own transfer and compares the bytes with a form built
// independently from a description. A field added, moved or resized on one side alone makes the
// two differ.
TEST(CollisionModuleSettings, TheEnginesFormReadsAsTheDescribedOne)
{
    CollisionModule module(kMemParticles);
    module.type = kParticleCollisionWorld;
    module.quality = kParticleCollisionMedium;
    module.m_Bounce.Reset(kMinMaxCurveScalar, 0.6f);
    module.collisionMessages = true;
    module.voxelSize = 0.25f;
    const std::vector<uint8_t> bytes = WriteThroughTransfer(module);
    StoredCollisionModule stored;
    stored.enabled = false;
    stored.type = 1;
    stored.quality = 1;
    // Resetting a curve to a constant puts the value in both scalars, so the description has to
    // set both to 0.6 for the bytes to match.
    stored.bounceCurve.scalar = stored.bounceCurve.minScalar = 0.6f;
    stored.collisionMessages = true;
    stored.voxelSize = 0.25f;
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, bytes);
}

// The reset goes through the whole module set, as for a component. The ids 42 and 7 are compared
// as numbers and are not resolved to transforms here, so no scene objects are needed.
TEST(CollisionModuleSettings, ResettingTheComponentKeepsThePlanes)
{
    ParticleSystem system(kMemParticles);
    CollisionModule& module = system.GetModules().collision;
    module.planes[0].SetInstanceID(42);
    module.planes[5].SetInstanceID(7);
    module.m_Bounce.Reset(kMinMaxCurveScalar, 0.2f);
    module.quality = 2;
    system.GetModules().Reset();
    EXPECT_EQ(42, module.planes[0].GetInstanceID());
    EXPECT_EQ(7, module.planes[5].GetInstanceID());
    EXPECT_EQ(1.0f, module.m_Bounce.scalar);
    EXPECT_EQ(0, module.quality);
}

TEST(CollisionModuleSettings, AnimatedPropertiesAndTheirWriteRules)
{
    EnsureEngineClassesNumbered();
    const ParticleModulePropertyBinding* binding = GetParticleModulePropertyBinding(kParticleBindingCollisionModule);
    ASSERT_NE(nullptr, binding);
    ParticleModulePropertyBinding::EntryList entries(kMemTempAlloc);
    binding->RegisterProperties(entries);
    ASSERT_EQ(size_t(12), entries.size());
    // Entries are keyed by the CRC32 of the property path, so lookup hashes the text and scans the
    // list. It returns -1 when the path is not registered, which the loop over the cases checks
    // before using the index.
    const auto indexOf = [&](const char* path) {
        for (const auto& entry : entries)
            if (entry.key == int32_t(ComputeCRC32(path, std::strlen(path))))
                return entry.index;
        return -1;
    };
    EXPECT_EQ(&kTypeRecordBool, entries[0].type);
    // A switch, registered as a float.
    EXPECT_EQ(&kTypeRecordFloat, entries[size_t(indexOf("CollisionModule.collidesWithDynamic"))].type);
    ParticleSystem system(kMemParticles);
    struct Case
    {
        const char* path;
        float written;
        float read;
    };
    // Switches are written as floats: 0.0005 reads back as off, while -0.5 reads back as on, so
    // the sign does not matter and tiny values count as zero. The other rows go through the same
    // limits as stored values, for example bounce 3 to 2 and radius scale 0 to 0.0001.
    const Case cases[] = {
        {"CollisionModule.enabled", 0.0005f, 0.0f},
        {"CollisionModule.enabled", -0.5f, 1.0f},
        {"CollisionModule.m_Dampen.scalar", 1.5f, 1.0f},
        {"CollisionModule.m_Bounce.scalar", 3.0f, 2.0f},
        {"CollisionModule.m_Bounce.minScalar", -1.0f, 0.0f},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", 0.5f, 0.5f},
        {"CollisionModule.minKillSpeed", -2.0f, 0.0f},
        {"CollisionModule.maxKillSpeed", 50.0f, 50.0f},
        {"CollisionModule.collidesWithDynamic", 0.0005f, 0.0f},
        {"CollisionModule.radiusScale", 0.0f, 0.0001f},
        {"CollisionModule.colliderForce", -5.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const int index = indexOf(c.path);
        ASSERT_GE(index, 0);
        // The write clamps at once, so reading back through the same index shows the limited value
        // without running an update.
        binding->SetFloatValue(system, index, c.written);
        EXPECT_EQ(c.read, binding->GetFloatValue(system, index));
    }
    // Twelve entries have the indices 0 to 11, so 12 is the first one past the end; reading it
    // yields zero.
    EXPECT_EQ(0.0f, binding->GetFloatValue(system, 12));
    // The table waits before every write; a curve's clamp waits once more.
    system.SetUpdatePendingForTests(true);
    binding->SetFloatValue(system, indexOf("CollisionModule.m_Bounce.scalar"), 1.0f);
    EXPECT_FALSE(system.IsUpdatePending());
}

namespace
{
// A system's records around a container of the test's own, plane y = 0 hits made by hand.
struct ResponseFixture
{
    // Prepares the parameters by hand in place of FillParameters, so a response can be tested
    // without a query, a physics world or a scene. The neutral values are full bounce with no
    // dampening and no lifetime loss.
    ResponseFixture() : system(kMemParticles)
    {
        context.Init(system);
        // In world space the contact points need no conversion, so the events carry the same
        // coordinates as the hits.
        system.GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        bounce.Reset(kMinMaxCurveScalar, 1.0f);
        loss.Reset(kMinMaxCurveScalar, 0.0f);
        dampen.Reset(kMinMaxCurveScalar, 0.0f);
        // The parameters point at the fixture's own curves. A test may therefore reset a curve
        // after construction and the response sees the change; copying the fixture would leave the
        // copy pointing at the original's curves.
        parameters.bounce = &bounce;
        parameters.lifetimeLoss = &loss;
        parameters.dampen = &dampen;
        parameters.minKillSpeedSquared = 0.0f;
        // The limits are held squared so that they can be compared with a squared speed without a
        // square root. Tests that change a kill speed have to square it too.
        parameters.maxKillSpeedSquared = 10000.0f * 10000.0f;
        for (float& lane : parameters.radiusFactor)
            lane = 0.5f;
        // Without a cache the hits are applied as given. With one, the response tests again
        // whether the particle crossed the plane during the step, and would drop hits such as the
        // one at y = -0.5 moving at -2, which was already behind 0.02 seconds earlier.
        parameters.cache = nullptr;
        parameters.physics3D = nullptr;
        parameters.physics2D = nullptr;
        // Member initialisers run before the constructor's body, so seed already holds 1 here
        // although it is declared after the generator.
        random.InitState(&seed);
    }
    // The context is released in the destructor's body, while the system it was initialised from
    // is still alive.
    ~ResponseFixture() { context.Release(); }

    // The default ids 5 and 6 differ so that a test can tell whether the collider and the receiver
    // were swapped on the way into an event.
    void Hit(size_t particle, const Vector3f& point, int32_t collider = 5, int32_t receiver = 6)
    {
        // Zeroing the record leaves the query start and vector at zero; the tests fill just the
        // normal, the point and the ids.
        ParticleCollisionHit hit = {};
        hit.particleIndex = int32_t(particle);
        hit.normal = Vector3f(0, 1, 0);
        hit.point = point;
        hit.colliderInstanceID = collider;
        hit.rigidbodyOrColliderInstanceID = receiver;
        hits.push_back(hit);
    }
    // The list is not emptied afterwards, so a second call would apply the same hits again to the
    // particles already moved.
    void Respond(float dt = 0.02f) { ApplyCollisionResponse(hits, context, *particles, parameters, random, dt); }

    ParticleSystem system;
    ParticleSystemUpdateData context;
    OwnedParticles particles;
    MinMaxCurve bounce{kMemParticles}, loss{kMemParticles}, dampen{kMemParticles};
    ParticleCollisionParameters parameters;
    RandomSimd4 random;
    uint32_t seed = 1;
    ParticleCollisionHitList hits{kMemTempAlloc};
};
} // namespace

// Each case throws one particle, 0.5 below the plane with velocity (1, -2, 0), at a hit on the
// origin. The depth and the normal speed are both mirrored and scaled by the bounce.
TEST(ParticleCollisionResponse, ReflectionBounceDampenAndLifetime)
{
    struct Case
    {
        const char* name;
        float bounce;
        float dampen;
        float loss;
        float age;
        float minKill;
        Vector3f velocity;
        Vector3f position;
        Vector3f expectedVelocity;
        float expectedAge;
        bool recorded;
    };
    const float killed = kParticleKilledAgePercent;
    // Bounce 1 turns y = -0.5 into 0.5 and the speed -2 into 2; bounce 0 leaves the particle on
    // the surface with just its tangential speed. A loss of 0.5 adds 50 to the age percentage: 20
    // becomes 70, while 60 would reach 110 and becomes the killed age instead. For the last row
    // the squared speed is 1 + 4 = 5, below 5 * 5 = 25, so the particle dies.
    const Case cases[] = {
        {"bounce 1 reflects", 1.0f, 0.0f, 0.0f, 10.0f, 0.0f, {1, -2, 0}, {0, 0.5f, 0}, {1, 2, 0}, 10.0f, true},
        {"bounce 0 keeps the tangent", 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 10.0f, true},
        {"dampen 1 stops", 1.0f, 1.0f, 0.0f, 10.0f, 0.0f, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 10.0f, true},
        {"lifetime loss from 60 kills yet reflects and records", 1.0f, 0.0f, 0.5f, 60.0f, 0.0f, {1, 2, 0}, {0, 0.5f, 0}, {1, 2, 0}, killed, true},
        {"lifetime loss from 20 ages by 50", 1.0f, 0.0f, 0.5f, 20.0f, 0.0f, {1, 2, 0}, {0, 0.5f, 0}, {1, 2, 0}, 70.0f, true},
        {"a particle already dead records nothing", 1.0f, 0.0f, 0.0f, 101.0f, 0.0f, {1, 2, 0}, {0, 0.5f, 0}, {1, 2, 0}, killed, false},
        {"slower than the minimum kill speed dies", 1.0f, 0.0f, 0.0f, 10.0f, 5.0f, {1, 2, 0}, {0, 0.5f, 0}, {1, 2, 0}, killed, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResponseFixture f;
        f.bounce.Reset(kMinMaxCurveScalar, c.bounce);
        f.dampen.Reset(kMinMaxCurveScalar, c.dampen);
        f.loss.Reset(kMinMaxCurveScalar, c.loss);
        f.parameters.minKillSpeedSquared = c.minKill * c.minKill;
        f.particles->SetCollisionEventsEnabled(true);
        AddParticle(*f.particles, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
        f.particles->agePercent[0] = c.age;
        f.Hit(0, Vector3f(0, 0, 0));
        f.Respond();
        ExpectNear(c.position, PositionOf(*f.particles, 0), 1e-5f);
        const Vector3f expectedVelocity = c.dampen == 1.0f ? Vector3f(0, 0, 0) : (c.bounce == 0.0f ? Vector3f(1, 0, 0) : c.expectedVelocity);
        ExpectNear(expectedVelocity, VelocityOf(*f.particles, 0), 1e-5f);
        // Killing stores one fixed age, so exact comparison works. Even the particle that arrives
        // at 101 ends at that value, not at its old age.
        EXPECT_EQ(c.expectedAge, f.particles->agePercent[0]);
        // A particle killed by this very hit still yields an event; one that was dead before it
        // does not. The assertion also protects the access to the first event below.
        ASSERT_EQ(c.recorded ? 1u : 0u, f.particles->collisionEvents.size());
        if (c.recorded)
        {
            const ParticleCollisionEvent& event = f.particles->collisionEvents[0];
            ExpectNear(Vector3f(0, 0, 0), event.intersection, 1e-6f);
            // The event carries the velocity before the reflection, (1, -2, 0), not the one the
            // particle leaves with.
            ExpectNear(Vector3f(1, -2, 0), event.velocity, 1e-6f);
            EXPECT_EQ(5, event.colliderInstanceID);
            EXPECT_EQ(6, event.receiverInstanceID);
        }
    }
}

TEST(ParticleCollisionResponse, KillSpeedsUseTheMotionBeforeTheReflection)
{
    struct Case
    {
        float minKill;
        float maxKill;
        Vector3f velocity;
        bool dies;
    };
    // Full bounce without dampening keeps the speed's size, so the limits alone decide. With a
    // minimum of 2, speed 1 gives 1 < 4 and dies while speed 3 gives 9 and lives; speed 20000
    // exceeds the maximum of 10000, and 9 stays below 10.
    const Case cases[] = {
        {2.0f, 10000.0f, {0, -1, 0}, true},
        {2.0f, 10000.0f, {0, -3, 0}, false},
        {0.0f, 10000.0f, {0, -20000, 0}, true},
        {0.0f, 10.0f, {0, -9, 0}, false},
    };
    for (const Case& c : cases)
    {
        ResponseFixture f;
        f.bounce.Reset(kMinMaxCurveScalar, 1.0f);
        f.parameters.minKillSpeedSquared = c.minKill * c.minKill;
        f.parameters.maxKillSpeedSquared = c.maxKill * c.maxKill;
        AddParticle(*f.particles, Vector3f(0, -0.1f, 0), c.velocity);
        f.Hit(0, Vector3f(0, 0, 0));
        f.Respond();
        EXPECT_EQ(c.dies, f.particles->agePercent[0] == kParticleKilledAgePercent) << c.velocity.y;
    }
}

TEST(ParticleCollisionResponse, ManyHitsTakeHeapScratchFewTheStackAndEventsAreSortedByReceiver)
{
    // The switch from stack to heap scratch lies somewhere above 400 and at or below 600 hits. The
    // loop runs both counts so that each kind of storage goes through a full response.
    EXPECT_TRUE(CollisionResponseUsesHeapScratch(600));
    EXPECT_FALSE(CollisionResponseUsesHeapScratch(400));
    for (size_t count : {size_t(400), size_t(600)})
    {
        SCOPED_TRACE(count);
        ResponseFixture f;
        f.bounce.Reset(kMinMaxCurveRandomBetweenScalars, 1.0f);
        // The reset value 1 is the upper end and this is the lower one. A depth of 0.5 then puts
        // each particle between 0.25 and 0.5 above the plane.
        f.bounce.minScalar = 0.5f;
        f.particles->SetCollisionEventsEnabled(true);
        for (size_t i = 0; i < count; ++i)
        {
            AddParticle(*f.particles, Vector3f(float(i), -0.5f, 0), Vector3f(0, -2, 0));
            // The receiver ids are scattered over -6 to 6 and repeat: particles 0, 1 and 2 get -6,
            // -4 and -2, and particle 3 gets 0. This gives the sort negative, zero and duplicate
            // keys in mixed order.
            f.Hit(i, Vector3f(float(i), 0, 0), 1, int32_t((i * 7919) % 13) - 6);
        }
        f.Respond();
        ASSERT_EQ(count, f.particles->collisionEvents.size());
        // The response does not promise this order; grouping by receiver is a separate step. Equal
        // receivers may come in any order as far as the check below is concerned.
        SortCollisionEvents(f.particles->collisionEvents);
        for (size_t i = 0; i < count; ++i)
        {
            const float y = f.particles->position[1][i];
            EXPECT_TRUE(y >= 0.25f - 1e-5f && y <= 0.5f + 1e-5f) << i << " bounce between 0.5 and 1 puts it at " << y;
            if (i > 0)
                EXPECT_LE(f.particles->collisionEvents[i - 1].receiverInstanceID, f.particles->collisionEvents[i].receiverInstanceID);
        }
        EXPECT_EQ(count, f.particles->GetParticleCount());
    }
}

TEST(ParticleCollisionResponse, ALocalSystemReportsIntersectionsInWorldSpace)
{
    ResponseFixture f;
    f.system.GetMainState().moveWithTransform = kParticleSimulationSpaceLocal;
    // The matrix is written straight into the runtime state, because no update runs here to derive
    // it from the transform. The local origin then maps to (10, 0, 0) in the event, while the
    // particle itself stays in local coordinates.
    f.system.GetState().localToWorld.SetTRS(Vector3f(10, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    f.bounce.Reset(kMinMaxCurveScalar, 1.0f);
    f.particles->SetCollisionEventsEnabled(true);
    AddParticle(*f.particles, Vector3f(0, -0.5f, 0), Vector3f(1, -2, 0));
    f.Hit(0, Vector3f(0, 0, 0));
    f.Respond();
    ASSERT_EQ(1u, f.particles->collisionEvents.size());
    ExpectNear(Vector3f(10, 0, 0), f.particles->collisionEvents[0].intersection, 1e-5f);
    ExpectNear(Vector3f(0, 0.5f, 0), PositionOf(*f.particles, 0), 1e-5f);
}

// With a cache present, a hit describes a plane that may not lie on this particle's path, so it is
// checked against the motion of the step. The start is the position minus the velocity times the
// step's duration.
TEST(ParticleCollisionResponse, TheCacheReTestAppliesOnlyCrossingsFromTheFront)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Vector3f velocity;
        bool applied;
    };
    // dt 0.1: a motion of -2 per second crosses y = 0 from y = 0.1 to -0.1.
    const Case cases[] = {
        {"crossing within the step", {0, -0.1f, 0}, {0, -2, 0}, true},
        {"moving away from the plane", {0, -0.1f, 0}, {0, 2, 0}, false},
        {"not reaching the plane in this step", {0, 0.5f, 0}, {0, -2, 0}, false},
        {"along the plane", {0, -0.1f, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResponseFixture f;
        // An empty cache is enough, since the hit is supplied by hand and it is the non-null
        // pointer that turns the check on.
        CollisionVoxelCache cache;
        f.parameters.cache = &cache;
        f.bounce.Reset(kMinMaxCurveScalar, 1.0f);
        AddParticle(*f.particles, c.position, c.velocity);
        // The point lies on the plane but far from the particle. The expected result keeps x and z
        // at 0, so the point serves to place the plane and not the particle.
        f.Hit(0, Vector3f(5, 0, 5));
        // The longer step matters: over the default 0.02 seconds the first case would have started
        // at y = -0.06, already behind the plane, and would be dropped.
        f.Respond(0.1f);
        const Vector3f expected = c.applied ? Vector3f(0, 0.1f, 0) : c.position;
        ExpectNear(expected, PositionOf(*f.particles, 0), 1e-5f);
    }
}

namespace
{
struct PlaneFixture
{
    // The initialisers create objects through the world, so it has to stay declared before the
    // ground and the system.
    PlaneFixture() : ground(world.MakeObject("Ground")), system(world.MakeSystem("Sparks"))
    {
        module().SetEnabled(true);
        module().planes[0].SetInstanceID(ground->GetTransform()->GetInstanceID());
        system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        context.Init(*system);
    }
    ~PlaneFixture() { context.Release(); }
    CollisionModule& module() { return system->GetModules().collision; }
    // The context holds the list as an untyped pointer. It is null when no plane was usable, so
    // check the count before indexing.
    const CollisionPlane* Planes() const { return static_cast<const CollisionPlane*>(context.collisionPlanes); }

    World world;
    GameObject* ground;
    ParticleSystem* system;
    ParticleSystemUpdateData context;
};
} // namespace

TEST(ParticlePlaneCollision, PlanesFromTheTransformsInOrder)
{
    PlaneFixture f;
    GameObject* wall = f.world.MakeObject("Wall");
    f.ground->GetTransform()->SetPosition(Vector3f(0, 2, 0));
    // A quarter turn about z carries the transform's up axis from (0, 1, 0) to (-1, 0, 0), which
    // is the plane normal expected below.
    wall->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    f.module().planes[0] = PPtr<Transform>();
    f.module().planes[3].SetInstanceID(f.ground->GetTransform()->GetInstanceID());
    f.module().planes[5].SetInstanceID(wall->GetTransform()->GetInstanceID());
    // No object has this id, so the slot is skipped like an empty one. Slots 3 and 5 then close up
    // into entries 0 and 1, in slot order.
    f.module().planes[4].SetInstanceID(987654);
    f.module().BuildPlanes(f.context);
    ASSERT_EQ(2, f.context.collisionPlaneCount);
    ExpectNear(Vector3f(0, 1, 0), f.Planes()[0].normal, 1e-6f);
    // The distance is minus the dot product of normal and position: for up and height 2 it is -2,
    // so points at y = 2 evaluate to zero.
    EXPECT_NEAR(-2.0f, f.Planes()[0].distance, 1e-6f);
    EXPECT_EQ(f.ground->GetTransform()->GetInstanceID(), f.Planes()[0].instanceID);
    ExpectNear(Vector3f(-1, 0, 0), f.Planes()[1].normal, 1e-6f);
    // The first list is released before the second build, which then has to leave the pointer
    // null.
    FreeCollisionPlanes(f.context);
    EXPECT_EQ(nullptr, f.context.collisionPlanes);
    for (PPtr<Transform>& plane : f.module().planes)
        plane = PPtr<Transform>();
    f.module().BuildPlanes(f.context);
    EXPECT_EQ(0, f.context.collisionPlaneCount);
    EXPECT_EQ(nullptr, f.context.collisionPlanes) << "no usable plane allocates nothing";
}

TEST(ParticlePlaneCollision, AParticleWithinItsRadiusMovingInCollides)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Vector3f velocity;
        bool hits;
        float contactY;
    };
    // The plane is at y = 2 and the radius is 0.5, so the contact lies at 2.5, where the
    // particle's centre would touch. A height of 2.3 is within reach and 2.6 is not. Behind the
    // plane, motion along the normal is needed to find a contact: rest and sideways motion give
    // none, while moving out does.
    const Case cases[] = {
        {"0.3 above with radius 0.5", {0, 2.3f, 0}, {0, -1, 0}, true, 2.5f},
        {"0.6 above with radius 0.5", {0, 2.6f, 0}, {0, -1, 0}, false, 0.0f},
        {"behind it at rest", {0, -4.0f, 0}, {0, 0, 0}, false, 0.0f},
        {"behind it moving sideways", {0, 1.0f, 0}, {1, 0, 0}, false, 0.0f},
        {"behind it moving out", {0, 1.0f, 0}, {0, 2, 0}, true, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlaneFixture f;
        f.ground->GetTransform()->SetPosition(Vector3f(0, 2, 0));
        // The planes are taken from the transform at the moment of the call, so the ground has to
        // be moved first.
        f.module().BuildPlanes(f.context);
        OwnedParticles particles;
        AddParticle(*particles, c.position, c.velocity, 1.0f);
        ParticleCollisionParameters parameters;
        // The parameter structure starts without values in its plain fields, so it must be filled
        // before the query reads the radius factors.
        f.module().FillParameters(parameters, f.context, 0, 1);
        ParticleCollisionHitList hits(kMemTempAlloc);
        CollideWithPlanes(hits, f.context, *particles, parameters, 0);
        ASSERT_EQ(c.hits ? 1u : 0u, hits.size());
        if (c.hits)
        {
            EXPECT_NEAR(c.contactY, hits[0].point.y, 1e-5f);
            EXPECT_EQ(f.ground->GetTransform()->GetInstanceID(), hits[0].colliderInstanceID);
            // A plane has no separate body, so the transform's id is reported as both collider and
            // receiver.
            EXPECT_EQ(hits[0].colliderInstanceID, hits[0].rigidbodyOrColliderInstanceID);
        }
    }
}

TEST(ParticlePlaneCollision, ALocalSystemTestsPlanesInItsOwnFrame)
{
    PlaneFixture f;
    f.system->GetMainState().moveWithTransform = kParticleSimulationSpaceLocal;
    // This stands for a system at world height 10, written directly because no update has run.
    f.system->GetState().worldToLocal.SetTRS(Vector3f(0, -10, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    f.module().BuildPlanes(f.context);
    // Building alone leaves the planes in world space, and this call converts them in place.
    // Converting twice would give a distance of 20, not 10.
    f.module().TransformPlanesToSimulationSpace(f.context);
    ASSERT_EQ(1, f.context.collisionPlaneCount);
    ExpectNear(Vector3f(0, 1, 0), f.Planes()[0].normal, 1e-6f);
    EXPECT_NEAR(10.0f, f.Planes()[0].distance, 1e-5f) << "world height 0 is local height -10";
}

TEST(ParticlePlaneCollision, BouncesOffTheGroundThroughTheUpdate)
{
    World world;
    GameObject* ground = world.MakeObject("Ground");
    ParticleSystem* system = world.MakeSystem("Sparks");
    UseOnlyMainModule(*system);
    system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
    CollisionModule& collision = system->GetModules().collision;
    collision.SetEnabled(true);
    collision.planes[0].SetInstanceID(ground->GetTransform()->GetInstanceID());
    collision.m_Bounce.Reset(kMinMaxCurveScalar, 0.6f);
    system->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    system->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    system->Play(true);
    system->EmitCount(20);
    int rising = 0;
    for (int frame = 0; frame < 150; ++frame)
    {
        world.Frame();
        // The update may still be running on the workers, so it has to be finished before the
        // particles are read.
        ParticleSystem::WaitForPendingUpdate(*system, true);
        const ParticleSystemParticles& particles = system->GetParticles();
        ASSERT_EQ(20u, particles.GetParticleCount());
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
        {
            // The contact is half a unit above the ground, so no centre may sink below 0.5; the
            // small allowance covers rounding.
            ASSERT_GT(particles.position[1][i], 0.5f - 1e-3f) << "frame " << frame << " particle " << i;
            // Counts particles close to the ground that are on their way up. Without it the height
            // check would also pass if nothing ever reached the ground.
            rising += particles.position[1][i] < 1.0f && particles.velocity[1][i] > 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(rising, 0) << "the particles bounced off the ground";
}

namespace
{
// Six fountains over one ground plane, each with a collision sub-emitter of its own, simulated on
// the main thread or on the job workers; every spark's final position and every child's count.
std::vector<float> RunCollidingFountains(int workers)
{
    World world(workers);
    GameObject* ground = world.MakeObject("Ground");
    std::vector<ParticleSystem*> fountains, children;
    for (int i = 0; i < 6; ++i)
    {
        // Fixed seeds, different for each system, make two runs comparable number by number.
        ParticleSystem* fountain = world.MakeSystem("Fountain", nullptr, uint32_t(40 + i));
        ParticleSystem* child = world.MakeSystem("Splash", nullptr, uint32_t(90 + i));
        UseOnlyMainModule(*child);
        child->GetModules().emission.m_BurstCount = 1;
        child->GetModules().emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);
        child->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
        fountain->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        fountain->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
        fountain->GetModules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 2.0f);
        fountain->GetModules().initial.startSpeed.Reset(kMinMaxCurveRandomBetweenScalars, 4.0f);
        fountain->GetTransform()->SetPosition(Vector3f(float(i) * 3.0f, 1.0f, 0.0f));
        CollisionModule& collision = fountain->GetModules().collision;
        collision.SetEnabled(true);
        collision.planes[0].SetInstanceID(ground->GetTransform()->GetInstanceID());
        collision.m_Bounce.Reset(kMinMaxCurveRandomBetweenScalars, 0.8f);
        // Bounce is drawn at random between 0.2 and 0.8 for the hits, so a change in the order of
        // hits or draws shows up in the final positions.
        collision.m_Bounce.minScalar = 0.2f;
        collision.collisionMessages = true;
        SubModule& sub = fountain->GetModules().sub;
        sub.SetEnabled(true);
        // Each fountain triggers a child of its own, so no child receives sparks from two
        // fountains updating at the same time.
        sub.AddSubEmitter(child, kSubEmitterCollision, kSubEmitterInheritColor);
        ParticleSystem::PlayOne(*fountain, true);
        ParticleSystem::PlayOne(*child, true);
        fountains.push_back(fountain);
        children.push_back(child);
    }
    world.Frames(60);
    std::vector<float> result;
    for (size_t i = 0; i < fountains.size(); ++i)
    {
        // The fountain is waited for before its child, because its collisions are what trigger the
        // child's emission.
        ParticleSystem::WaitForPendingUpdate(*fountains[i], true);
        ParticleSystem::WaitForPendingUpdate(*children[i], true);
        const ParticleSystemParticles& particles = fountains[i]->GetParticles();
        for (size_t p = 0; p < particles.GetParticleCount(); ++p)
            for (int c = 0; c < 3; ++c)
                result.push_back(particles.position[c][p]);
        // The child's count follows its fountain's positions, so the last element of the whole
        // result is the last child's count.
        result.push_back(float(children[i]->GetParticleCount()));
    }
    return result;
}

class ParticleCollisionJobs : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(ParticleCollisionJobs, CollisionsAndTheirSubEmittersGiveTheSameParticlesOnEveryWorkerCount)
{
    const std::vector<float> reference = RunCollidingFountains(-1);
    // This must stay an assertion that stops the test, since taking the last element of an empty
    // vector is undefined.
    ASSERT_FALSE(reference.empty());
    EXPECT_GT(reference.back(), 0.0f) << "the splashes were triggered";
    const std::vector<float> jobs = RunCollidingFountains(GetParam());
    // The sizes have to match before the comparison below, which would otherwise read past the end
    // of the shorter vector.
    ASSERT_EQ(reference.size(), jobs.size());
    // Comparing bytes demands identical bits, with no tolerance: even 0.0 against -0.0 would count
    // as a difference.
    EXPECT_EQ(0, std::memcmp(reference.data(), jobs.data(), reference.size() * sizeof(float)));
}

// The parameter becomes part of the test's name, giving 1Workers and 4Workers, so a failure shows
// which worker count differed from the main-thread reference.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleCollisionJobs, ::testing::Values(1, 4), [](const ::testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Workers";
});

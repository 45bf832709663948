// Sub-emitter triggering from collisions and deaths into real child systems (inherited colour,
// size, rotation and lifetime, world and local parents, bursts), the list builder's refusal of a
// system as its own sub-emitter, and the collision and trigger events: messages per receiver, the
// copies scripts read, the age clamp after the trigger message.
#include "Modules/ParticleSystem/ParticleCollisionEvents.h"

#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ParticleTest;

namespace
{
// A parent with one collision or death entry into a child that bursts three particles.
struct TriggerFixture
{
    // Both systems simulate in world space, so positions compare directly. The child's particles
    // get lifetime 1 and speed 0, which makes a changed lifetime visible and keeps newborns where
    // they were spawned.
    TriggerFixture() : parent(world.MakeSystem("Parent", nullptr, 1)), child(world.MakeSystem("Child", nullptr, 2))
    {
        UseOnlyMainModule(*parent);
        UseOnlyMainModule(*child);
        parent->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        child->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        InitialModule& initial = child->GetModules().initial;
        initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        EmissionModule& emission = child->GetModules().emission;
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 3.0f);
        context.Init(*parent);
        entry.emitter = child;
        entry.properties = 0;
    }
    // Runs while the world member is still alive, so both systems exist during Release. The list
    // pointer is cleared first because it points at a member of this fixture, not at memory of the
    // context.
    ~TriggerFixture()
    {
        // The entries are the test's own.
        context.subEmitterEntries = nullptr;
        context.Release();
    }
    // Registers the single entry twice, in the list of all entries and in the list of its kind.
    // Any kind other than collision is treated as death.
    void UseAs(int kind)
    {
        context.subEmitterEntries = &entry;
        context.subEmitterCount = 1;
        if (kind == kSubEmitterCollision)
        {
            context.collisionSubEmitters = &entry;
            context.collisionSubEmitterCount = 1;
        }
        else
        {
            context.deathSubEmitters = &entry;
            context.deathSubEmitterCount = 1;
        }
    }
    // Triggers the entry directly, with no collision query or response involved. The random state
    // is seeded from the context and the particle first, because the trigger call draws on it.
    void Collide(size_t particle, float ageFraction = 0.5f)
    {
        SubEmitterRandom random;
        ParticleSystem::SeedSubEmitterRandom(random, context, parent->GetParticles(), particle);
        ParticleSystem::TriggerSubEmitters(random, entry, context, parent->GetParticles(), kSubEmitterCollision, 0, particle, 0.0f, 0.0f, ageFraction,
            0.0f);
    }
    const ParticleSystemParticles& Children() const { return child->GetParticles(); }

    // Has to stay the first member: parent and child are initialised from it, and members are
    // initialised in declaration order.
    World world;
    ParticleSystem* parent;
    ParticleSystem* child;
    ParticleSystemUpdateData context;
    SubEmitterEntry entry;
};
} // namespace

// Each case sets at most one inherit flag, while the parent particle differs from the defaults in
// colour, size, rotation and remaining life at once. A value that came through without its flag
// would therefore fail the other checks of that case.
TEST(ParticleSubEmitterTriggering, CollisionsPassWhatTheEntryInherits)
{
    struct Case
    {
        const char* name;
        int32_t properties;
        ColorRGBA32 color;
        float size;
        float rotation;
        float lifetime;
    };
    const ColorRGBA32 parentColor(10, 20, 30, 40);
    const Case cases[] = {
        {"nothing inherited: white, size 1, no rotation, lifetime 1", 0, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.0f, 1.0f},
        {"colour", kSubEmitterInheritColor, parentColor, 1.0f, 0.0f, 1.0f},
        {"size", kSubEmitterInheritSize, ColorRGBA32(255, 255, 255, 255), 2.5f, 0.0f, 1.0f},
        {"rotation", kSubEmitterInheritRotation, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.5f, 1.0f},
        // Age 25 % of a two-second life (inverse 0.5): 1.5 s remain.
        {"lifetime", kSubEmitterInheritLifetime, ColorRGBA32(255, 255, 255, 255), 1.0f, 0.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TriggerFixture f;
        f.entry.properties = c.properties;
        f.UseAs(kSubEmitterCollision);
        ParticleSystemParticles& particles = f.parent->GetParticles();
        const size_t i = AddParticle(particles, Vector3f(1, 2, 3), Vector3f(0, -1, 0), 2.5f);
        particles.color[i] = parentColor;
        particles.rotation[2][i] = 0.5f;
        particles.agePercent[i] = 25.0f;
        // The inverse of 0.5 means a two-second life. With 25 % of it used, 0.5 s has passed and
        // 1.5 s is left for the child to inherit.
        particles.invStartLifetime[i] = 0.5f;
        f.Collide(i);
        // An assertion that stops the test, because the loop below indexes three children.
        ASSERT_EQ(3u, f.Children().GetParticleCount());
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ(c.color.r, f.Children().color[k].r);
            EXPECT_EQ(c.color.a, f.Children().color[k].a);
            EXPECT_FLOAT_EQ(c.size, f.Children().startSize[0][k]);
            EXPECT_FLOAT_EQ(c.rotation, f.Children().rotation[2][k]);
            // Particles store the reciprocal of their lifetime, so an inherited 1.5 s is expected
            // as about 0.6667; the tolerance allows for rounding in the division.
            EXPECT_NEAR(1.0f / c.lifetime, f.Children().invStartLifetime[k], 1e-5f);
            // The position has no inherit flag: children start at the parent particle's position
            // in every case, including the one with no properties.
            EXPECT_EQ(Vector3f(1, 2, 3), PositionOf(f.Children(), k));
        }
    }
}

// The parent's particles are stored in local space while the child simulates in world space, so
// the position must be transformed on the way. With a translation of 10 along x, (1, 2, 3) arrives
// as (11, 2, 3).
TEST(ParticleSubEmitterTriggering, ALocalParentPassesItsWorldPosition)
{
    TriggerFixture f;
    f.parent->GetMainState().moveWithTransform = kParticleSimulationSpaceLocal;
    f.parent->GetState().localToWorld.SetTRS(Vector3f(10, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    f.UseAs(kSubEmitterCollision);
    const size_t i = AddParticle(f.parent->GetParticles(), Vector3f(1, 2, 3), Vector3f(0, -1, 0));
    f.Collide(i);
    ASSERT_EQ(3u, f.Children().GetParticleCount());
    EXPECT_EQ(Vector3f(11, 2, 3), PositionOf(f.Children(), 0));
}

// Kills the first of three particles, once with no burst on the child and once with one, and
// checks both the children emitted and how the gap in the parent is filled.
TEST(ParticleSubEmitterTriggering, DeathsWithoutBurstsEmitNothingAndTheLastParticleTakesTheSlot)
{
    for (int bursts : {0, 1})
    {
        SCOPED_TRACE(bursts);
        TriggerFixture f;
        f.child->GetModules().emission.m_BurstCount = bursts;
        // The high rate over time shows that a death emits from bursts only: with zero bursts the
        // child must stay empty in spite of it.
        f.child->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 1000.0f);
        f.UseAs(kSubEmitterDeath);
        ParticleSystemParticles& particles = f.parent->GetParticles();
        // The x coordinate equals the index, so the particle found in slot 0 afterwards can be
        // identified.
        for (int k = 0; k < 3; ++k)
            AddParticle(particles, Vector3f(float(k), 0, 0), Vector3f(0, 0, 0));
        size_t count = particles.GetParticleCount();
        // The call lowers count from 3 to 2 and moves the last particle, x = 2, into slot 0. It
        // leaves the container's own size to the caller, hence the Resize that follows.
        ParticleSystem::KillParticleWithSubEmitters(f.context, particles, 0, count);
        particles.Resize(count);
        EXPECT_EQ(2u, count);
        EXPECT_EQ(Vector3f(2, 0, 0), PositionOf(particles, 0));
        EXPECT_EQ(bursts == 0 ? 0u : 3u, f.Children().GetParticleCount());
    }
}

// Runs the real collision response on one particle at age 10 % and again at 101 %. Past 100 % the
// particle counts as dead and triggers nothing, yet the response does not remove it, so the parent
// still holds one particle in both runs.
TEST(ParticleSubEmitterTriggering, TheResponseTriggersCollisionSubEmittersOfLiveParticlesOnly)
{
    for (float age : {10.0f, 101.0f})
    {
        SCOPED_TRACE(age);
        TriggerFixture f;
        f.UseAs(kSubEmitterCollision);
        ParticleSystemParticles& particles = f.parent->GetParticles();
        const size_t i = AddParticle(particles, Vector3f(0, -0.5f, 0), Vector3f(0, -2, 0));
        particles.agePercent[i] = age;
        // Full bounce with no lifetime loss and no dampening keeps the response from ageing the
        // particle, so only the age set above decides the outcome.
        MinMaxCurve bounce(kMemParticles), loss(kMemParticles), dampen(kMemParticles);
        bounce.Reset(kMinMaxCurveScalar, 1.0f);
        loss.Reset(kMinMaxCurveScalar, 0.0f);
        dampen.Reset(kMinMaxCurveScalar, 0.0f);
        ParticleCollisionParameters parameters = {};
        parameters.bounce = &bounce;
        parameters.lifetimeLoss = &loss;
        parameters.dampen = &dampen;
        // The particle's squared speed is 4, far below this limit, so it is not killed for being
        // too fast.
        parameters.maxKillSpeedSquared = 1e8f;
        ParticleCollisionHitList hits(kMemTempAlloc);
        // Only the normal is filled in; the remaining fields stay zero, which suits a container
        // whose single particle has index 0.
        ParticleCollisionHit hit = {};
        hit.normal = Vector3f(0, 1, 0);
        hits.push_back(hit);
        RandomSimd4 random;
        // A fixed seed makes every run draw the same random numbers.
        uint32_t seed = 3;
        random.InitState(&seed);
        ApplyCollisionResponse(hits, f.context, particles, parameters, random, 0.02f);
        EXPECT_EQ(age < 100.0f ? 3u : 0u, f.Children().GetParticleCount());
        EXPECT_EQ(1u, particles.GetParticleCount());
    }
}

// Two of the three entries name the parent itself, one for collision and one for death. Building
// the lists must drop both and keep the entry for the other system, which leaves one entry in
// total and an empty death list.
TEST(ParticleSubEmitterTriggering, ASystemIsNeverItsOwnSubEmitter)
{
    World world;
    ParticleSystem* parent = world.MakeSystem("Parent");
    ParticleSystem* other = world.MakeSystem("Other");
    SubModule& sub = parent->GetModules().sub;
    sub.SetEnabled(true);
    sub.AddSubEmitter(parent, kSubEmitterCollision, 0);
    sub.AddSubEmitter(other, kSubEmitterCollision, 0);
    sub.AddSubEmitter(parent, kSubEmitterDeath, 0);
    ParticleSystemUpdateData context;
    context.Init(*parent);
    context.BuildSubEmitterLists();
    EXPECT_EQ(1, context.subEmitterCount);
    EXPECT_EQ(0, context.birthSubEmitterCount);
    // Stops the test if the list is empty, since the emitter check below reads its first element.
    ASSERT_EQ(1, context.collisionSubEmitterCount);
    EXPECT_EQ(0, context.deathSubEmitterCount);
    EXPECT_EQ(other, context.collisionSubEmitters[0].emitter);
    // These lists were built by the context, so they stay attached for Release, unlike the
    // borrowed entry in TriggerFixture.
    context.Release();
}

namespace
{
// The messages are numbered before a handler table is made for them.
struct NumberedEngineClasses
{
    NumberedEngineClasses() { EnsureEngineClassesNumbered(); }
};

struct EventFixture
{
    EventFixture()
        : recording({&kParticleCollisionMessage, &kParticleTriggerMessage})
        , sparks(world.MakeObject("Sparks"))
        , system(world.AddSystem(sparks))
    {
        EnsureEngineClassesNumbered();
        // A recorder on the system's own game object makes messages sent to it show up in the log
        // under "sparks".
        senderTag = world.objects.AddRecorder(sparks, "sparks");
        // Drops whatever building the scene logged, so tests see only the messages they cause.
        SceneTestLog().clear();
    }
    // A receiver component on a game object of its own.
    RecordingComponent* Receiver(const char* name)
    {
        GameObject* gameObject = world.MakeObject(name);
        return world.objects.AddRecorder(gameObject, name);
    }
    // Appends without sorting, so a test has to call SortCollisionEvents itself. The x coordinate
    // serves as a tag that identifies an event after it has been copied; the collider id is the
    // same for all.
    void Event(int32_t receiver, float x = 0.0f)
    {
        ParticleCollisionEvent event;
        event.Set(Vector3f(x, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), 99, receiver);
        events.push_back(event);
    }

    // Declared ahead of recording because members are initialised in declaration order, and the
    // handler table made there needs numbered messages.
    NumberedEngineClasses numbered;
    RecordingMessages recording;
    World world;
    GameObject* sparks;
    ParticleSystem* system;
    RecordingComponent* senderTag;
    dynamic_array<ParticleCollisionEvent> events{kMemTempAlloc};
};
} // namespace

// Five events name four ids: seven twice, and nine, a gone receiver and 0 once each. Only seven
// and nine resolve, and the repeat adds nothing, so two pairs or four log lines are expected.
TEST(ParticleCollisionEvents, OneMessagePairPerReceiverOfTheSortedList)
{
    EventFixture f;
    RecordingComponent* seven = f.Receiver("seven");
    RecordingComponent* nine = f.Receiver("nine");
    // An id that resolves to nothing, as a destroyed receiver's does.
    const int32_t goneID = 123456;
    // Recorded out of order, with the two events for seven apart, so that the single pair for
    // seven depends on the sort.
    f.Event(nine->GetInstanceID());
    f.Event(seven->GetInstanceID());
    f.Event(goneID);
    f.Event(seven->GetInstanceID());
    f.Event(0);
    SortCollisionEvents(f.events);
    SceneTestLog().clear();
    for (size_t i = 1; i < f.events.size(); ++i)
        EXPECT_LE(f.events[i - 1].receiverInstanceID, f.events[i].receiverInstanceID);
    SendCollisionMessages(f.events, *f.system);
    std::vector<std::string> expected;
    // In receiver-id order: each pair is the system's object first, then the receiver's.
    const bool sevenFirst = seven->GetInstanceID() < nine->GetInstanceID();
    for (const char* name : sevenFirst ? std::vector<const char*>{"seven", "nine"} : std::vector<const char*>{"nine", "seven"})
    {
        // Each pair starts with the message to the system's object, which carries the receiver as
        // its argument; the second goes the other way.
        expected.push_back("OnParticleCollision sparks");
        expected.push_back(std::string("OnParticleCollision ") + name);
    }
    EXPECT_EQ(expected, SceneTestLog());
}

// Receiver a has five events, b has one, and one more names an id that resolves to nothing. The
// cases cover a maximum below and above the run length, the lookup by id 0, a zero maximum and an
// object without events.
TEST(ParticleCollisionEvents, AReceiversEventsUpToTheMaximum)
{
    EventFixture f;
    RecordingComponent* a = f.Receiver("a");
    RecordingComponent* b = f.Receiver("b");
    for (int i = 0; i < 5; ++i)
        f.Event(a->GetInstanceID(), float(i));
    f.Event(b->GetInstanceID(), 10.0f);
    f.Event(123456, 20.0f);
    SortCollisionEvents(f.events);
    // Ten records of 40 bytes, enough for the largest maximum used below.
    unsigned char out[10][40] = {};
    struct Case
    {
        const char* name;
        int32_t gameObject;
        int maximum;
        int copied;
    };
    const Case cases[] = {
        {"two of five", a->GetGameObjectPtr()->GetInstanceID(), 2, 2},
        {"all five", a->GetGameObjectPtr()->GetInstanceID(), 10, 5},
        {"the other receiver", b->GetGameObjectPtr()->GetInstanceID(), 10, 1},
        {"id 0 takes the receiver that no longer resolves", 0, 10, 1},
        {"a maximum of 0", a->GetGameObjectPtr()->GetInstanceID(), 0, 0},
        {"an object with no events", f.sparks->GetInstanceID(), 10, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.copied, GetCollisionEventsForReceiver(f.events, c.gameObject, out, c.maximum));
    }
    // Copied again so that the checks below do not depend on which case of the loop wrote to the
    // buffer last.
    GetCollisionEventsForReceiver(f.events, 0, out, 10);
    float x = 0.0f;
    // The intersection is the first field, so its x sits at offset 0; 20 is the tag of the event
    // whose receiver is gone.
    std::memcpy(&x, out[0], sizeof(x));
    EXPECT_EQ(20.0f, x);
    int32_t collider = 0;
    // Three vectors of 12 bytes come first, which puts the collider id at offset 36, the last word
    // scripts receive.
    std::memcpy(&collider, out[0] + 36, sizeof(collider));
    EXPECT_EQ(99, collider);
}

// Five particles make the clamp run over a full group of four and then a second group that starts
// at index 4. The list copies are checked on the same particles afterwards.
TEST(ParticleTriggerEvents, TheMessageThenTheAgeClampAndTheListCopies)
{
    EventFixture f;
    ParticleSystemParticles& particles = f.system->GetParticles();
    for (float age : {250.0f, 40.0f, 100.5f, 100.0f, 7.0f})
    {
        // The original age is stored as x too. The clamp changes only the age, so x still
        // identifies a particle once it has been copied out.
        const size_t i = AddParticle(particles, Vector3f(age, 0, 0), Vector3f(0, 0, 0));
        particles.agePercent[i] = age;
    }
    SendTriggerMessage(*f.system, particles);
    EXPECT_EQ(std::vector<std::string>({"OnParticleTrigger sparks"}), SceneTestLog());
    // 250 and 100.5 are lowered to the killed value, while exactly 100 is below it and stays as it
    // is.
    const float expected[] = {kParticleKilledAgePercent, 40.0f, kParticleKilledAgePercent, 100.0f, 7.0f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], particles.agePercent[i]) << i;
    uint32_t bits;
    std::memcpy(&bits, &particles.agePercent[0], sizeof(bits));
    // These are the bits of the next float above 100, so the killed age is past 100 by the
    // smallest possible step.
    EXPECT_EQ(0x42C80001u, bits);

    // The indices are pushed out of ascending order to show that copies follow the list: particle
    // 4 with x = 7 first, then particle 1 with x = 40.
    particles.triggerParticles[kParticleTriggerEnter].push_back(4);
    particles.triggerParticles[kParticleTriggerEnter].push_back(1);
    particles.triggerParticles[kParticleTriggerEnter].push_back(3);
    ManagedParticle out[10];
    EXPECT_EQ(3, CopyTriggerParticles(particles, kParticleTriggerEnter, out, 10));
    EXPECT_EQ(7.0f, out[0].position.x);
    EXPECT_EQ(40.0f, out[1].position.x);
    // A maximum below the list length cuts the copy short and is also the count returned.
    EXPECT_EQ(2, CopyTriggerParticles(particles, kParticleTriggerEnter, out, 2));
    // Nothing was added to the exit list, so it gives 0, as does the kind 7 on the next line,
    // which has no list.
    EXPECT_EQ(0, CopyTriggerParticles(particles, kParticleTriggerExit, out, 10));
    EXPECT_EQ(0, CopyTriggerParticles(particles, 7, out, 10));
    particles.ClearTriggerParticles();
    EXPECT_TRUE(particles.triggerParticles[kParticleTriggerEnter].empty());
}

// 2D joints, effectors and particles: a chain of 200 hinge and distance joints stepped by the
// manager's fixed step against the same chain on the library alone; 100 area and buoyancy
// effectors over 1,000 bodies against the same world pushed by a plain loop of the same forces;
// the particle collision service for 10,000 particles against a plain loop of the library's time
// of impact over the same candidate shapes.
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Objects/Physics2DParticleRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Times joints, effectors and particle collision in the manager, each against a baseline that
// reaches a comparable result with direct library calls or a plain loop. The two chains are built
// separately and must be kept alike by hand, while EffectorField and ParticleField give both of
// their sides one shared setup. The chain and effector runs build a new world per iteration with
// the clock paused, because stepping changes it. The particle runs build one field and reuse it,
// as each pass sweeps the same fixed segments.
const int kChainLength = 200;
const int kChainSteps = 100;

void BM_Physics2DJointChain_SimulateFixedStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto world = std::make_unique<Physics2DWorld>();
            GameObject* previous = nullptr;
            for (int i = 0; i < kChainLength; ++i)
            {
                // Links are 0.5 apart and 0.4 wide, so neighbours start with a gap of 0.1 and the
                // joints alone hold the chain together.
                GameObject* link = world->MakeBall("Link", Vector3f(float(i) * 0.5f, 10.0f, 0.0f), 0.2f);
                if (i % 2 == 0)
                {
                    HingeJoint2D* hinge = world->Add<HingeJoint2D>(link);
                    // The anchor is in the link's own space, half a spacing to the left, which
                    // puts the pivot midway to the previous link. Link 2 at x = 1.0 turns about x
                    // = 0.75, with link 1 at x = 0.5.
                    hinge->SetAnchor(Vector2f(-0.25f, 0.0f));
                    if (previous != nullptr)
                        hinge->SetConnectedBody(Physics2DWorld::BodyOf(previous)->GetInstanceID());
                }
                else
                {
                    DistanceJoint2D* distance = world->Add<DistanceJoint2D>(link);
                    // No null test is needed here: odd links come after link 0, so previous is
                    // already set.
                    distance->SetConnectedBody(Physics2DWorld::BodyOf(previous)->GetInstanceID());
                }
                previous = link;
            }
            state.ResumeTiming();
            for (int s = 0; s < kChainSteps; ++s)
                world->manager->SimulateFixedStep();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DJointChain_SimulateFixedStep)->Unit(benchmark::kMillisecond);

// The baseline: the same bodies and joints made on the library and stepped by it alone.
void BM_Physics2DJointChain_RawLibraryStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
            b2BodyDef groundDef;
            // This body gets no fixture. It only gives the first hinge something fixed to hold on
            // to, since the library's joints need two bodies.
            b2Body* ground = world->CreateBody(&groundDef);
            b2CircleShape ball;
            ball.m_radius = 0.2f;
            b2Body* previous = nullptr;
            for (int i = 0; i < kChainLength; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(float(i) * 0.5f, 10.0f);
                def.angularDamping = 0.05f;
                b2Body* body = world->CreateBody(&def);
                b2FixtureDef fixture;
                fixture.shape = &ball;
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                if (i % 2 == 0)
                {
                    b2RevoluteJointDef hinge;
                    // Initialize wants the pivot in world space, so the local anchor is converted
                    // through the body, which must already be at its place. For link 0 at x = 0
                    // the pivot is (-0.25, 10).
                    hinge.Initialize(body, previous != nullptr ? previous : ground, body->GetWorldPoint(b2Vec2(-0.25f, 0.0f)));
                    world->CreateJoint(&hinge);
                }
                else
                {
                    b2DistanceJointDef distance;
                    distance.Initialize(body, previous, body->GetPosition(), previous->GetPosition());
                    // Equal limits leave the joint no slack, so it acts as a rigid rod of the
                    // starting length, 0.5 between the two centres.
                    distance.minLength = distance.maxLength = distance.length;
                    world->CreateJoint(&distance);
                }
                previous = body;
            }
            state.ResumeTiming();
            for (int s = 0; s < kChainSteps; ++s)
                world->Step(0.02f, 8, 3);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DJointChain_RawLibraryStep)->Unit(benchmark::kMillisecond);

const int kEffectorCount = 100;
const int kBodiesPerEffector = 10;
const int kEffectorSteps = 50;

// 100 trigger areas in a row, half area effectors and half buoyancy effectors, each holding ten
// bodies; without gravity, so that the bodies stay in their areas.
struct EffectorField
{
    Physics2DWorld world;
    // Stored in area order, ten per area, so the bodies of area e start at index e * 10. The plain
    // force loop relies on this order. The world owns the bodies, and the pointers hold only while
    // it lives.
    std::vector<b2Body*> bodies;
    EffectorField(bool withEffectors)
    {
        // Gravity is zeroed both in the library world, which moves the bodies, and in the
        // settings, which the plain loop reads for its buoyancy term.
        world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
        world.settings->m_Gravity = Vector2f(0, 0);
        for (int e = 0; e < kEffectorCount; ++e)
        {
            // Areas are 10 wide and 12 apart, so a gap of 2 keeps each ball inside one area only.
            // Area 3 is centred at x = 36 and reaches from 31 to 41.
            const float x = float(e) * 12.0f;
            // The same trigger areas either way: only the effectors differ.
            GameObject* area = world.MakeObject("Area", Vector3f(x, 0, 0));
            if (withEffectors && e % 2 == 0)
                world.Add<AreaEffector2D>(area)->SetForceMagnitude(0.001f);
            else if (withEffectors)
                world.Add<BuoyancyEffector2D>(area)->m_SurfaceLevel = 0.0f;
            BoxCollider2D* box = world.Add<BoxCollider2D>(area);
            box->SetSize(Vector2f(10, 10));
            box->SetIsTrigger(true);
            box->SetUsedByEffector(withEffectors);
            for (int b = 0; b < kBodiesPerEffector; ++b)
            {
                // The ten centres run from x - 4.0 to x + 4.1, which with radius 0.3 stays inside
                // the half width of 5. At y = -2 the balls lie wholly below the surface level of
                // 0, and the 0.9 spacing keeps them from touching.
                GameObject* ball = world.MakeBall("Ball", Vector3f(x - 4.0f + float(b) * 0.9f, -2.0f, 0), 0.3f);
                bodies.push_back(Physics2DWorld::BodyOf(ball)->GetBody());
            }
        }
    }
};

// Both sides must end with the same bodies awake and the same drift, or they did different work.
void CountEffectorWork(benchmark::State& state, const EffectorField& field)
{
    int awake = 0;
    double drift = 0.0;
    for (const b2Body* body : field.bodies)
    {
        awake += body->IsAwake() ? 1 : 0;
        // This adds up positions, not distances moved: the starting layout alone gives about
        // 594,050. Only the comparison between the two sides means anything. The sum is kept in
        // double because at that size a float moves in steps of 0.0625 and would lose small
        // pushes.
        drift += double(body->GetPosition().x);
    }
    // Each iteration overwrites the counters, so the report shows the last world.
    state.counters["awake"] = awake;
    state.counters["drift"] = drift;
}

void BM_Physics2DEffectors_SimulateFixedStep(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto field = std::make_unique<EffectorField>(true);
            // One step runs before the clock starts, so the work of a new world's first step is
            // left out. The plain loop does the same, which keeps both sides at 51 steps in total.
            field->world.manager->SimulateFixedStep();
            state.ResumeTiming();
            for (int s = 0; s < kEffectorSteps; ++s)
                field->world.manager->SimulateFixedStep();
            state.PauseTiming();
            // Counting has to happen here, with the clock paused and before the closing brace
            // destroys the field.
            CountEffectorWork(state, *field);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DEffectors_SimulateFixedStep)->Unit(benchmark::kMillisecond);

// The baseline: the same bodies and trigger areas without effectors, given every step the forces
// the effectors compute, by a plain loop over each area's own ten bodies: the area's force (its
// magnitude, variation draw and angle) at the centre of mass, and the buoyancy's submerged part
// with its buoyancy, drag and angular drag under the same thresholds. Only the effectors' own
// machinery (contact records, the effector pass) is left out. Bodies that get no force may fall
// asleep, as they do under the effectors.
void BM_Physics2DEffectors_PlainForceLoop(benchmark::State& state)
{
    const float timeStep = 0.02f;
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            auto field = std::make_unique<EffectorField>(false);
            field->world.manager->SimulateFixedStep();
            const AreaEffector2DStoredValues area;
            const BuoyancyEffector2DStoredValues buoyancy;
            // One generator per area, kept across the steps, so each area draws its own sequence
            // and not a share of a common one.
            std::vector<XorShift128> draws(static_cast<size_t>(kEffectorCount));
            state.ResumeTiming();
            for (int s = 0; s < kEffectorSteps; ++s)
            {
                for (int e = 0; e < kEffectorCount; ++e)
                {
                    // Points at the area's own ten bodies: area 3 starts at index 30 and the inner
                    // loops read up to 39.
                    b2Body* const* bodies = &field->bodies[size_t(e * kBodiesPerEffector)];
                    if (e % 2 == 0)
                    {
                        // The draw is made once per area and step, outside the body loop, so all
                        // ten bodies get the same force. The 0.001 must match the magnitude that
                        // EffectorField sets on its area effectors.
                        const float magnitude = 0.001f + area.m_ForceVariation * draws[size_t(e)].NextUnit();
                        const float angle = area.m_ForceAngle * 0.017453292f;
                        const b2Vec2 force(magnitude * std::cos(angle), magnitude * std::sin(angle));
                        for (int b = 0; b < kBodiesPerEffector; ++b)
                            bodies[b]->ApplyForce(force, bodies[b]->GetWorldCenter(), true);
                        continue;
                    }
                    const float flow = buoyancy.m_FlowMagnitude + buoyancy.m_FlowVariation * draws[size_t(e)].NextUnit();
                    const float flowAngle = buoyancy.m_FlowAngle * 0.017453292f;
                    const b2Vec2 flowVector(flow * std::cos(flowAngle), flow * std::sin(flowAngle));
                    const b2Vec2 gravity(field->world.settings->m_Gravity.x, field->world.settings->m_Gravity.y);
                    for (int b = 0; b < kBodiesPerEffector; ++b)
                    {
                        b2Body* body = bodies[b];
                        // Reads the first fixture in the body's list only, which suits bodies made
                        // of a single circle.
                        const SubmergedPart2D part = ComputeSubmergedPart2D(*body->GetFixtureList(), buoyancy.m_SurfaceLevel);
                        // With almost no area under the surface there is nothing to push, and the
                        // centroid would be no use as a point to apply force at.
                        if (part.area < 1.1920929e-7f)
                            continue;
                        const b2Vec2 rB = part.centroid - body->GetWorldCenter();
                        const float wB = body->GetAngularVelocity();
                        // The velocity of the body at the submerged centroid: its linear velocity
                        // plus the part from spin, which is the offset turned by a quarter and
                        // scaled by the angular velocity. Spin 2 at offset (1, 0) adds (0, 2).
                        const b2Vec2 relative = body->GetLinearVelocity() + b2Vec2(-wB * rB.y, wB * rB.x);
                        // Drag is capped at mass / timeStep. At that cap the impulse over one step
                        // is mass times the relative velocity, enough to cancel a body's straight
                        // motion but not to reverse it. A mass of 0.5 gives a cap of 25.
                        const float k = std::min(body->GetMass() / timeStep, part.area * buoyancy.m_LinearDrag);
                        const b2Vec2 force = part.area * flowVector - (buoyancy.m_Density * part.area) * gravity - k * relative;
                        // Both sides are squared to avoid a root. The true argument wakes the
                        // body, so forces under the threshold are dropped and a body at rest can
                        // go to sleep.
                        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
                            body->ApplyForce(force, part.centroid, true);
                        // The minus sign makes the torque oppose the spin, and inertia / timeStep
                        // caps it in the same way as the linear drag.
                        const float torque = -wB * std::min(Box2DWorld::GetInertia(body) / timeStep, part.area * buoyancy.m_AngularDrag);
                        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
                            body->ApplyTorque(torque, true);
                    }
                }
                // Forces go in before the step that uses them, and they are computed anew for each
                // step from the velocities the last one left.
                field->world.manager->SimulateFixedStep();
            }
            state.PauseTiming();
            CountEffectorWork(state, *field);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Physics2DEffectors_PlainForceLoop)->Unit(benchmark::kMillisecond);

const int kParticleBlocks = 2500;

// 60 static boxes under 10,000 particles falling onto them.
struct ParticleField
{
    Physics2DWorld world;
    std::vector<ParticleBlock4> blocks;
    ParticleField()
    {
        for (int i = 0; i < 60; ++i)
        {
            // Ten boxes to a row and six rows, 3 apart both ways. Each is 2 wide and 0.5 high, so
            // its top lies 0.25 above its centre.
            GameObject* box = world.MakeObject("Box", Vector3f(float(i % 10) * 3.0f, float(i / 10) * 3.0f, 0));
            world.Add<BoxCollider2D>(box)->SetSize(Vector2f(2, 0.5f));
        }
        blocks.resize(kParticleBlocks);
        for (int b = 0; b < kParticleBlocks; ++b)
            for (int lane = 0; lane < 4; ++lane)
            {
                // Numbers the particles 0 to 9,999 across blocks and lanes: block 226, lane 1 is
                // particle 905. That one falls at x = 0.5 from y = 3.4 to 3.1, onto the box at (0,
                // 3) with its top at 3.25. With radius 0.05 it touches after about a third of its
                // path.
                const int n = b * 4 + lane;
                ParticleBlock4& block = blocks[size_t(b)];
                block.index[lane] = n;
                block.startX[lane] = block.endX[lane] = float(n % 300) * 0.1f;
                // Rows of 300 particles are one unit apart and repeat after 18, so only every
                // third row falls onto a row of boxes. The others sweep through empty space and
                // cost only the search.
                block.startY[lane] = float((n / 300) % 18) + 0.4f;
                block.endY[lane] = block.startY[lane] - 0.3f;
                block.startZ[lane] = block.endZ[lane] = 0.0f;
                block.radius[lane] = 0.05f;
            }
    }
};

void BM_Physics2DParticles_CollideParticles(benchmark::State& state)
{
    ParticleField field;
    dynamic_array<ParticleCollision2D> collisions(kMemTempAlloc);
    dynamic_array<Physics2DForceRecord> forces(kMemTempAlloc);
    const float deltaTime[4] = {0.02f, 0.02f, 0.02f, 0.02f};
    for (auto _ : state)
    {
        // Records of the last pass are dropped, so the list does not grow with the number of
        // iterations.
        collisions.clear();
        ParticleCollisionRequest2D request;
        request.deltaTime = deltaTime;
        request.blocks = field.blocks.data();
        request.blockCount = kParticleBlocks;
        // One past the highest particle index, 9,999, that ParticleField writes into the blocks.
        request.indexLimit = kParticleBlocks * 4;
        request.settings.maxShapes = 256;
        request.collisions = &collisions;
        request.forces = &forces;
        field.world.manager->CollideParticles(&request);
        benchmark::DoNotOptimize(collisions.size());
    }
}
BENCHMARK(BM_Physics2DParticles_CollideParticles)->Unit(benchmark::kMillisecond);

// The baseline: each particle's sweep against every shape whose box its sweep touches, by the
// library's time of impact alone (the same candidates, no records).
void BM_Physics2DParticles_PlainTimeOfImpactLoop(benchmark::State& state)
{
    ParticleField field;
    // The list is gathered once, outside the timing. The loop below then tests every fixture's box
    // for every particle instead of searching a tree.
    std::vector<b2Fixture*> fixtures;
    for (b2Body* body = field.world.manager->GetWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixtures.push_back(fixture);
    for (auto _ : state)
    {
        int hits = 0;
        for (const ParticleBlock4& block : field.blocks)
            for (int lane = 0; lane < 4; ++lane)
            {
                b2CircleShape particle;
                particle.m_radius = block.radius[lane];
                b2AABB sweep;
                // The box around the path is widened by 0.05, the particle radius, so a shape that
                // only the particle's rim would reach still counts as a candidate.
                sweep.lowerBound.Set(std::min(block.startX[lane], block.endX[lane]) - 0.05f, std::min(block.startY[lane], block.endY[lane]) - 0.05f);
                sweep.upperBound.Set(std::max(block.startX[lane], block.endX[lane]) + 0.05f, std::max(block.startY[lane], block.endY[lane]) + 0.05f);
                float best = 1.0f;
                for (b2Fixture* fixture : fixtures)
                {
                    if (!b2TestOverlap(sweep, fixture->GetAABB(0)))
                        continue;
                    b2TOIInput input;
                    input.proxyA.Set(&particle, 0);
                    input.proxyB.Set(fixture->GetShape(), 0);
                    input.sweepA.localCenter.SetZero();
                    // The circle's centre is its local origin, so the sweep's centres are simply
                    // the start and end of the particle's path.
                    input.sweepA.c0.Set(block.startX[lane], block.startY[lane]);
                    input.sweepA.c.Set(block.endX[lane], block.endY[lane]);
                    input.sweepA.a0 = input.sweepA.a = input.sweepA.alpha0 = 0.0f;
                    const b2Body* body = fixture->GetBody();
                    input.sweepB.localCenter = body->GetLocalCenter();
                    // Start and end are the same for position and angle because the boxes do not
                    // move; only the particle travels.
                    input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
                    input.sweepB.a0 = input.sweepB.a = body->GetAngle();
                    input.sweepB.alpha0 = 0.0f;
                    // Each search ends at the earliest hit so far. After a hit at 0.33 the next
                    // shape counts only if it is touched by then, so hits counts accepted results
                    // and can exceed one per particle.
                    input.tMax = best;
                    b2TOIOutput output;
                    b2TimeOfImpact(&output, &input);
                    if (output.state == b2TOIOutput::e_touching || output.state == b2TOIOutput::e_overlapped)
                    {
                        best = output.t;
                        ++hits;
                    }
                }
            }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_Physics2DParticles_PlainTimeOfImpactLoop)->Unit(benchmark::kMillisecond);
}

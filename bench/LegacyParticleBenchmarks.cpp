// The legacy particles' per-frame work: the animator's update of 16250 particles (colour blend,
// damping, forces, random force, velocity rotation, movement, growth, bounds), alone and as the
// frame's walk of the active emitters drives it, against a hand loop of the same arithmetic over
// the same records; the renderer's quads of 16250 billboards against a
// hand loop writing the same vertices; the SortedBillboard sort against std::sort on the same keys.
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <algorithm>
#include <vector>

#include "Runtime/Memory/Allocation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{
const float kDt = 0.016f;

// Starts from one zeroed record, so fields not set below, such as rotation and angularVelocity,
// begin at zero. The positions repeat with periods 97, 13 and 7: particle 100 lands at (3, 9, 2).
void FillParticles(LegacyParticleArray& particles)
{
    LegacyParticle p;
    std::memset(&p, 0, sizeof(p));
    particles.resize_initialized(kMaxLegacyParticles, p);
    for (uint32_t i = 0; i < kMaxLegacyParticles; ++i)
    {
        LegacyParticle& q = particles[i];
        q.position = Vector3f(float(i % 97), float(i % 13), float(i % 7));
        q.velocity = Vector3f(1, 2, 3);
        q.size = 0.1f;
        // Lives far longer than the run: no particle dies, so every pass sees them all.
        q.energy = q.startEnergy = 1e9f;
        q.color = ColorRGBA32(255, 255, 255, 255);
    }
}

// The library update and the hand loop both take their settings from here; setting them apart
// would leave the two timings measuring different work.
void SetUpAnimator(ParticleAnimator& animator)
{
    animator.damping = 0.9f;
    animator.force = Vector3f(0, -9.8f, 0);
    animator.rndForce = Vector3f(1, 1, 1);
    animator.worldRotationAxis = Vector3f(0, 0.5f, 0);
    animator.sizeGrow = 0.1f;
}

// Times UpdateAnimator directly on a bare array. The array is not refilled between iterations:
// positions, velocities and sizes carry on from the pass before.
void BM_LegacyAnimatorUpdate(benchmark::State& state)
{
    ParticleAnimator* animator = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    SetUpAnimator(*animator);
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    LegacyParticleInfo info;
    // These values match the useWorldSpace, maxSize and maxEnergy given to the emitter in the
    // frame benchmark below, so both describe the same particles.
    info.useWorldSpace = true;
    info.maxEmitterParticleSize = 0.1f;
    info.maxEnergy = 3.0f;
    for (auto _ : state)
    {
        animator->UpdateAnimator(particles, info, kDt);
        benchmark::DoNotOptimize(particles.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
    KAVRI_DELETE(animator, kMemBaseObject);
}
BENCHMARK(BM_LegacyAnimatorUpdate)->Unit(benchmark::kMicrosecond);

// The frame clock the emitter update reads: advanced by kDt per frame.
double s_Now = 100.0;
// Stands still between writes to s_Now, so the real time an iteration takes does not leak into the
// clock's readings.
double ReadNow() { return s_Now; }
void NoSleep(double) {}
bool Human() { return true; }

// One emitter with an animator on an active game object holding 16250 long-lived particles; the
// emission is zero so that every frame animates the same full array. One frame per iteration.
void BM_LegacyUpdateAllParticleEmitters(benchmark::State& state)
{
    EnsureEngineClassesNumbered();
    // The manager slot is global, so its holder is kept and put back at the end; a null is put
    // back just the same.
    GameManager* savedTime = GetManagerByIndexOrNull(kManagerTimeManager);
    TimeManager* time = KAVRI_NEW(TimeManager, kMemDefault)(kMemDefault);
    // The hooks go in before ResetTime and Update, so those calls already read the hand-driven
    // clock.
    SetTimeManagerClock(TimeManagerClock{ReadNow, NoSleep, Human});
    SetManagerByIndex(kManagerTimeManager, time);
    time->ResetTime(true);
    time->Update();
    {
        // Sits in a block of its own so that it is destroyed while this benchmark's TimeManager is
        // still installed.
        SceneObjects objects;
        GameObject* gameObject = objects.MakeGameObject("puff", nullptr, false);
        EllipsoidParticleEmitter* emitter = objects.Make<EllipsoidParticleEmitter>();
        gameObject->AddComponentInternal(emitter);
        ParticleAnimator* animator = objects.Make<ParticleAnimator>();
        gameObject->AddComponentInternal(animator);
        SetUpAnimator(*animator);
        emitter->minEmission = emitter->maxEmission = 0.0f;
        emitter->maxSize = 0.1f;
        emitter->maxEnergy = 3.0f;
        emitter->useWorldSpace = true;
        gameObject->Activate();
        emitter->OnLoaded();
        // Writes straight into the emitter's own array, after activation and OnLoaded have run, so
        // the count is full when the first frame starts.
        FillParticles(emitter->GetParticles());
        // The first frames after a reset take other steps; from then on each frame is kDt.
        for (int i = 0; i < 2; ++i)
        {
            s_Now += kDt;
            time->Update();
        }
        for (auto _ : state)
        {
            // Stepping the clock stays out of the timing; what is measured is the walk over the
            // emitters.
            state.PauseTiming();
            s_Now += kDt;
            time->Update();
            state.ResumeTiming();
            UpdateAllParticleEmitters();
            benchmark::DoNotOptimize(emitter->GetParticles().data());
            benchmark::ClobberMemory();
        }
        // Checked once, after the loop. A lost particle or another frame step would make the
        // timing incomparable with the direct update, so it is reported as an error. The tolerance
        // covers rounding: a step of 0.0162 would fail.
        if (emitter->GetParticles().size() != kMaxLegacyParticles || std::fabs(GetLegacyFrameDeltaTime() - kDt) > 1e-4f)
            state.SkipWithError("the frame did not animate the full array at the benchmark's step");
        state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
        // Teardown runs in order: the emitter is deactivated, the block destroys objects, the old
        // manager returns to its slot, the clock hooks are cleared, and the TimeManager is deleted
        // once the slot no longer points at it.
        emitter->Deactivate(0);
    }
    SetManagerByIndex(kManagerTimeManager, savedTime);
    SetTimeManagerClock(TimeManagerClock{nullptr, nullptr, nullptr});
    KAVRI_DELETE(time, kMemDefault);
}
BENCHMARK(BM_LegacyUpdateAllParticleEmitters)->Unit(benchmark::kMicrosecond);

// The baseline: the same steps written out over the same records, no object and no per-call set-up.
void BM_LegacyAnimatorHandLoop(benchmark::State& state)
{
    // Made just to carry the settings; UpdateAnimator is not called on it.
    ParticleAnimator* animator = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    SetUpAnimator(*animator);
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    BoundsMinMax bounds = EmptyLegacyParticleBounds();
    LegacyRandom random(2);
    // The colours are stored in reverse because t below falls from 4 to 0 as energy runs out. At
    // half its life a particle has t = 2, so it reads keys[2] and keys[3], which are
    // colorAnimation[2] and colorAnimation[1]. The memcpy turns each colour into one word for the
    // blend.
    uint32_t keys[5];
    for (int k = 0; k < 5; ++k)
        std::memcpy(&keys[k], &animator->colorAnimation[4 - k], 4);
    for (auto _ : state)
    {
        const Vector3f forceStep = animator->force * kDt;
        const Vector3f axis = animator->worldRotationAxis * kDt;
        // Damping is a rate per second, so it is raised to the step: 0.9 to the power 0.016 is
        // about 0.9983. Growth works alike: 1.1 gives about 1.0015.
        const float dampFactor = std::pow(animator->damping, kDt);
        const float growFactor = std::pow(1.0f + animator->sizeGrow, kDt);
        const Vector3f rndStep = animator->rndForce * kDt;
        bounds = EmptyLegacyParticleBounds();
        LegacyParticle* p = particles.data();
        for (size_t i = 0, n = particles.size(); i < n; ++i)
        {
            // Floats near 1e9 lie 64 apart, so taking off 0.016 leaves the energy of these
            // particles unchanged, however many passes run.
            p[i].energy -= kDt;
            // The cap keeps s at 3 or less, so keys[s + 1] stays inside the five keys; written as
            // a negated test, it also catches NaN. With the energies from FillParticles t is 4,
            // capped to 3.99999, giving s = 3 and w = 255.
            float t = 4.0f * p[i].energy / p[i].startEnergy;
            if (!(t < 3.99999f))
                t = 3.99999f;
            const int s = int(t);
            const uint32_t w = uint32_t((t - float(s)) * 255.0f + 0.5f);
            const uint32_t blended = BlendLegacyColorWords(keys[s], keys[s + 1], w);
            std::memcpy(&p[i].color, &blended, 4);
            // Damping acts on the old velocity and the force is added after it undamped. In the
            // first pass y goes from 2 to about 1.9966 - 0.1568 = 1.8398.
            Vector3f v = p[i].velocity * dampFactor + forceStep;
            const float r1 = random.NextFloat(), r2 = random.NextFloat(), r3 = random.NextFloat();
            // Equals step * (1 - 2r), so r between 0 and 1 gives a push between +step and -step: a
            // step of 0.016 with r = 0.25 adds 0.008. The draws are used in the order z, y, x.
            v.z += rndStep.z * (1.0f - r1) - rndStep.z * r1;
            v.y += rndStep.y * (1.0f - r2) - rndStep.y * r2;
            v.x += rndStep.x * (1.0f - r3) - rndStep.x * r3;
            // A small turn approximated by one cross product, after the forces so that they are
            // turned too. The axis is (0, 0.008, 0) here, so (1, 2, 3) would gain (0.024, 0,
            // -0.008).
            v = v + Cross(axis, v);
            p[i].velocity = v;
            p[i].position += v * kDt;
            p[i].size *= growFactor;
            GrowLegacyParticleBounds(bounds, p[i].position);
            p[i].rotation += p[i].angularVelocity * kDt;
        }
        benchmark::DoNotOptimize(particles.data());
        // Nothing else reads the bounds, so without this the compiler could drop the work of
        // growing them.
        benchmark::DoNotOptimize(bounds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
    KAVRI_DELETE(animator, kMemBaseObject);
}
BENCHMARK(BM_LegacyAnimatorHandLoop)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
// Billboards in front of a camera at the origin, no rotation, no size limit.
LegacyParticleRenderData MakeRenderData(LegacyParticleArray& particles, int mode)
{
    // Fields not set here are zero, among them maxSizeDepthFactor, so the size limit is
    // maxSizeConstant alone at any depth.
    LegacyParticleRenderData d{};
    d.localToWorld = Matrix4x4f::identity;
    d.worldToCamera = Matrix4x4f::identity;
    d.cameraRotation = Quaternionf(0, 0, 0, 1);
    d.maxSizeConstant = 1e20f;
    d.lengthScale = 2.0f;
    d.renderMode = mode;
    d.useWorldSpace = true;
    d.particleCount = int32_t(particles.size());
    // Points into the caller's array, which must outlive the result and must not be resized while
    // it is in use.
    d.particles = particles.data();
    // Changes the caller's particles: z moves from 0..6 to -50..-44. A second call on the same
    // array would move them a further 50 away.
    for (LegacyParticle& p : particles)
        p.position.z -= 50.0f;
    return d;
}

void BM_LegacyParticleGeometry(benchmark::State& state)
{
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    const LegacyParticleRenderData d = MakeRenderData(particles, 0);
    std::vector<LegacyParticleVertex> out(size_t(kMaxLegacyParticles) * 4);
    for (auto _ : state)
    {
        ParticleRenderer::GenerateParticleGeometry(out.data(), d, particles.data(), nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
}
BENCHMARK(BM_LegacyParticleGeometry)->Unit(benchmark::kMicrosecond);

// The same vertices for the same camera, written by a loop that knows the camera axes are x and y.
void BM_LegacyParticleGeometryHandLoop(benchmark::State& state)
{
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    const LegacyParticleRenderData d = MakeRenderData(particles, 0);
    std::vector<LegacyParticleVertex> out(size_t(kMaxLegacyParticles) * 4);
    // Corners run top left, top right, bottom right, bottom left, matching the order of the
    // corners array below; v is 1 at the top.
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {1, 1, 0, 0};
    for (auto _ : state)
    {
        LegacyParticleVertex* v = out.data();
        for (uint32_t i = 0; i < kMaxLegacyParticles; ++i, v += 4)
        {
            const LegacyParticle& p = particles[i];
            const float depth = p.position.z;
            const float limit = depth * d.maxSizeDepthFactor + d.maxSizeConstant;
            // The limit is 1e20 here, so the size of 0.1 wins and h is 0.05.
            const float h = std::min(p.size, limit) * 0.5f;
            const Vector3f corners[4] = {Vector3f(p.position.x - h, p.position.y + h, depth), Vector3f(p.position.x + h, p.position.y + h, depth),
                Vector3f(p.position.x + h, p.position.y - h, depth), Vector3f(p.position.x - h, p.position.y - h, depth)};
            for (int k = 0; k < 4; ++k)
            {
                v[k].position = corners[k];
                v[k].normal = Vector3f(0, 0, 1);
                v[k].color = p.color;
                v[k].u = us[k];
                v[k].v = vs[k];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
}
BENCHMARK(BM_LegacyParticleGeometryHandLoop)->Unit(benchmark::kMicrosecond);

// Replaces z with a repeatable pseudo-random depth, so both sort benchmarks get the same keys. The
// shift leaves 24 bits, which a float holds exactly, and the division puts z between -256 and 0;
// the first particle gets about -5.223.
void ShuffleDepths(LegacyParticleArray& particles)
{
    uint32_t state = 12345;
    for (LegacyParticle& p : particles)
    {
        state = state * 1664525u + 1013904223u;
        p.position.z = -float(state >> 8) / 65536.0f;
    }
}

void BM_LegacyParticleSort(benchmark::State& state)
{
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    ShuffleDepths(particles);
    std::vector<LegacyParticle> sorted(particles.size());
    for (auto _ : state)
    {
        SortLegacyParticles(particles.data(), int32_t(particles.size()), Matrix4x4f::identity, sorted.data());
        benchmark::DoNotOptimize(sorted.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
}
BENCHMARK(BM_LegacyParticleSort)->Unit(benchmark::kMicrosecond);

// std::sort of the same keys alone (no key computation, no copy of the particles).
void BM_LegacyParticleSortStdSortKeys(benchmark::State& state)
{
    LegacyParticleArray particles = MakeLegacyParticleArray();
    FillParticles(particles);
    ShuffleDepths(particles);
    std::vector<LegacyParticleSortKey> keys(particles.size());
    std::vector<LegacyParticleSortKey> work(particles.size());
    for (size_t i = 0; i < particles.size(); ++i)
        keys[i] = LegacyParticleSortKey{particles[i].position.z, int32_t(i)};
    for (auto _ : state)
    {
        // Restores the shuffled order, since a second pass would otherwise sort sorted data. The
        // copy is timed, but work already has the right size and needs no allocation.
        work = keys;
        std::sort(work.begin(), work.end(), [](const LegacyParticleSortKey& a, const LegacyParticleSortKey& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaxLegacyParticles);
}
BENCHMARK(BM_LegacyParticleSortStdSortKeys)->Unit(benchmark::kMicrosecond);
} // namespace

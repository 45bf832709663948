// The particle system's frame: one system of 100,000 particles updated as its job would against a
// plain structure-of-arrays loop doing the same ageing, integration and swap-removal over the same
// arrays; 200 systems of 500 particles through player-loop slots 73 and 83 without a job queue and
// on 1 and 4 workers; and the four-wide camera-facing corner kernel over 100,000 particles
// against a scalar loop of the same arithmetic.
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleGeometry.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemUpdateData.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The benchmarks build their inputs from fixed seeds before the timed loop, so that the two sides
// of a comparison do the same work. The large-update ones all start from LargeSystem: the system
// itself is rewound through SavedArrays with the clock paused, while the loop versions copy the
// arrays out once, let the system go and rewind from those copies. The many-systems benchmark
// warms its world up and then lets it run on. The corner pair share CornerInputs and overwrite its
// output arrays in each iteration, so they need no rewind.
const int kLargeSystem = 100000;
const float kFrameStep = 0.02f;

// Particles with lifetimes of 1 to 5 s at random ages: about 0.8% die each frame.
std::vector<ManagedParticle> MakeRecords(int count)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ManagedParticle> records(static_cast<size_t>(count));
    for (ManagedParticle& record : records)
    {
        // Fields that are not set below must not hold indeterminate bytes when the record is
        // handed to SetParticles.
        std::memset(&record, 0, sizeof(record));
        record.position = Vector3f(unit(random) * 10.0f, unit(random) * 10.0f, unit(random) * 10.0f);
        record.velocity = Vector3f(unit(random) - 0.5f, unit(random) * 2.0f, unit(random) - 0.5f);
        record.startSize = Vector3f(1.0f, 1.0f, 1.0f);
        record.color = ColorRGBA32(255, 255, 255, 255);
        record.randomSeed = uint32_t(random());
        // The average of 0.02 / lifetime over lifetimes of 1 to 5 s is 0.02 * ln(5) / 4, about
        // 0.008, which is the share of particles that dies in a frame.
        record.startLifetime = 1.0f + 4.0f * unit(random);
        // At least 0.1% of the lifetime is left, so no record starts out dead: a lifetime of 2 s
        // and a draw of 0.5 leave 2 * (0.001 + 0.4995) = 1.001 s.
        record.remainingLifetime = record.startLifetime * (0.001f + 0.999f * unit(random));
    }
    return records;
}

// A copy of every present array of a store, put back before each measured frame.
class SavedArrays
{
public:
    // Copies the arrays as raw bytes in the order the store visits them. That order is the only
    // thing that ties a buffer to its array.
    explicit SavedArrays(ParticleSystemParticles& particles) : m_Count(particles.GetParticleCount())
    {
        particles.ForEachPresentArray([this](auto& array) {
            const size_t bytes = m_Count * sizeof(array[0]);
            m_Arrays.emplace_back(bytes);
            std::memcpy(m_Arrays.back().data(), array.data(), bytes);
        });
    }
    // The store must have the same arrays present as at construction, since buffer i goes to the
    // i-th array visited.
    void Restore(ParticleSystemParticles& particles) const
    {
        // The update removes dead particles and lowers the count, so the count has to go back up
        // before the full-length copies are written.
        particles.Resize(m_Count);
        size_t i = 0;
        particles.ForEachPresentArray([this, &i](auto& array) {
            std::memcpy(array.data(), m_Arrays[i].data(), m_Arrays[i].size());
            ++i;
        });
    }
    size_t ArrayCount() const { return m_Arrays.size(); }

private:
    size_t m_Count;
    std::vector<std::vector<uint8_t>> m_Arrays;
};

// The large system: only the main module, the particles written by a script.
struct LargeSystem
{
    // world is declared before system and so is already built when MakeSystem runs here. The
    // system reference is good only while that world lives.
    LargeSystem() : system(*world.MakeSystem("large"))
    {
        ParticleTest::UseOnlyMainModule(system);
        const std::vector<ManagedParticle> records = MakeRecords(kLargeSystem);
        system.SetParticles(records.data(), int(records.size()));
        system.GetMainState().lengthInSec = 100.0f;
        ParticleSystem::PlayOne(system, false);
        // Taken last, once the particles are written and the system is playing, so that a restore
        // gives back the arrays the first frame starts from. This struct owns the copy and deletes
        // it in its destructor.
        saved = new SavedArrays(system.GetParticles());
    }
    ~LargeSystem() { delete saved; }

    ParticleTest::World world;
    ParticleSystem& system;
    SavedArrays* saved = nullptr;
};

// Times Init, PrepareUpdate, UpdateSystem and Release together, so the setup of the update data
// counts in the figure. Only the particle arrays and their count are rewound between iterations;
// whatever else the system keeps carries over to the next one.
void BM_ParticleSystemLargeUpdate(benchmark::State& state)
{
    LargeSystem bench;
    ParticleSystem& system = bench.system;
    size_t survivors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        bench.saved->Restore(system.GetParticles());
        state.ResumeTiming();
        ParticleSystemUpdateData data;
        data.Init(system);
        ParticleSystem::PrepareUpdate(data);
        // Set after PrepareUpdate so that this is the value UpdateSystem sees. It lies above the
        // frame step, 0.03 against 0.02.
        data.maximumParticleDeltaTime = 0.03f;
        ParticleSystem::UpdateSystem(data, kFrameStep, 0, 0);
        data.Release();
        // Read after the frame, so the counter shows the particles left, while the items processed
        // count the full 100,000 the frame began with.
        survivors = system.GetParticleCount();
    }
    state.counters["particles"] = double(survivors);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeSystem);
}
BENCHMARK(BM_ParticleSystemLargeUpdate)->Unit(benchmark::kMicrosecond);

// The same frame as plain loops: the same number of four-byte arrays as the store keeps, position,
// velocity and animated velocity among them, the age and inverse lifetime, swap-removal of the dead;
// restrict-qualified so that the compiler may vectorise them.
template<bool kFourWide>
void LargeUpdateLoops(benchmark::State& state)
{
    size_t arrayCount = 0;
    std::vector<std::vector<float>> pristine;
    {
        // The system lives only inside this block: its arrays are copied out and it is destroyed
        // before the timed loop begins.
        LargeSystem bench;
        ParticleSystemParticles& particles = bench.system.GetParticles();
        arrayCount = bench.saved->ArrayCount();
        // Gives each array one float per particle. The first eleven receive the store's values
        // below, so the store must have at least that many arrays; the rest stay zero and serve
        // only to make a swap-removal move as many arrays as the store has.
        pristine.resize(arrayCount, std::vector<float>(size_t(kLargeSystem)));
        // 0-2 position, 3-5 velocity, 6-8 animated velocity, then age and inverse lifetime.
        for (int c = 0; c < 3; ++c)
        {
            std::memcpy(pristine[size_t(c)].data(), particles.position[c].data(), kLargeSystem * sizeof(float));
            std::memcpy(pristine[size_t(3 + c)].data(), particles.velocity[c].data(), kLargeSystem * sizeof(float));
            std::memcpy(pristine[size_t(6 + c)].data(), particles.animatedVelocity[c].data(), kLargeSystem * sizeof(float));
        }
        std::memcpy(pristine[9].data(), particles.agePercent.data(), kLargeSystem * sizeof(float));
        std::memcpy(pristine[10].data(), particles.invStartLifetime.data(), kLargeSystem * sizeof(float));
    }
    std::vector<std::vector<float>> arrays = pristine;
    size_t survivors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The whole of every array is copied back, because swap-removal has overwritten slots
        // throughout them with particles from the end.
        for (size_t a = 0; a < arrayCount; ++a)
            std::memcpy(arrays[a].data(), pristine[a].data(), kLargeSystem * sizeof(float));
        state.ResumeTiming();
        float* __restrict age = arrays[9].data();
        const float* __restrict inverse = arrays[10].data();
        size_t count = kLargeSystem;
        // Ages are percentages of the lifetime, hence the 100. The step is 2, so a particle living
        // 2 s, with an inverse lifetime of 0.5, gains 1 per frame and is used up after 100 frames.
        const float ageStep = kFrameStep * 100.0f;
        // A template constant, so the choice is fixed for each instantiation and costs nothing in
        // the loops. Both branches must keep the same arithmetic for their times to be comparable.
        if (kFourWide)
        {
            // kLargeSystem is a multiple of 4 and vectors of floats are 16-byte aligned here.
            const __m128 step4 = _mm_set1_ps(ageStep), cap = _mm_set1_ps(100.00001f), frame = _mm_set1_ps(kFrameStep);
            // The cap lies just above 100 so that a particle at the cap still passes the age > 100
            // test of the removal loop. An age of 99.5 gaining 1 is held at the cap and removed; a
            // cap of exactly 100 would keep it alive for good.
            for (size_t p = 0; p < count; p += 4)
                _mm_storeu_ps(age + p, _mm_min_ps(_mm_add_ps(_mm_loadu_ps(age + p), _mm_mul_ps(_mm_loadu_ps(inverse + p), step4)), cap));
            // Particles whose age has just passed 100 are moved as well, since removal comes last.
            for (int c = 0; c < 3; ++c)
            {
                float* __restrict position = arrays[size_t(c)].data();
                const float* __restrict velocity = arrays[size_t(3 + c)].data();
                const float* __restrict animated = arrays[size_t(6 + c)].data();
                for (size_t p = 0; p < count; p += 4)
                    _mm_storeu_ps(position + p,
                        _mm_add_ps(_mm_loadu_ps(position + p), _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(velocity + p), _mm_loadu_ps(animated + p)), frame)));
            }
        }
        else
        {
            for (size_t p = 0; p < count; ++p)
            {
                const float a = age[p] + inverse[p] * ageStep;
                age[p] = a < 100.00001f ? a : 100.00001f;
            }
            for (int c = 0; c < 3; ++c)
            {
                float* __restrict position = arrays[size_t(c)].data();
                const float* __restrict velocity = arrays[size_t(3 + c)].data();
                const float* __restrict animated = arrays[size_t(6 + c)].data();
                for (size_t p = 0; p < count; ++p)
                    position[p] += (velocity[p] + animated[p]) * kFrameStep;
            }
        }
        // p advances only when the particle stays, because the one swapped in from the end has not
        // been tested yet. With five particles and a dead one at 1, particle 4 moves into slot 1,
        // the count becomes 4 and slot 1 is tested again.
        for (size_t p = 0; p < count;)
        {
            if (age[p] > 100.0f)
            {
                --count;
                // Every array moves the same element, or the fields of different particles would
                // be mixed. A dead particle in the last slot is copied onto itself and drops out
                // with the count.
                for (size_t a = 0; a < arrayCount; ++a)
                    arrays[a][p] = arrays[a][count];
            }
            else
                ++p;
        }
        survivors = count;
        benchmark::DoNotOptimize(arrays[0].data());
    }
    state.counters["particles"] = double(survivors);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeSystem);
}

// Runs the branch without intrinsics, so its distance from the four-wide figure shows how much the
// compiler vectorises by itself.
void BM_ParticleSystemLargeUpdatePlainLoopBaseline(benchmark::State& state)
{
    LargeUpdateLoops<false>(state);
}
BENCHMARK(BM_ParticleSystemLargeUpdatePlainLoopBaseline)->Unit(benchmark::kMicrosecond);

// The same loops four particles at a time: the floor the system's own loops approach.
void BM_ParticleSystemLargeUpdateFourWideLoop(benchmark::State& state)
{
    LargeUpdateLoops<true>(state);
}
BENCHMARK(BM_ParticleSystemLargeUpdateFourWideLoop)->Unit(benchmark::kMicrosecond);

// 200 systems emitting 500 particles a second that live a second, run a second and a half before
// measuring; one frame per iteration through both slots. Argument: workers, -1 for no job queue.
void BM_ParticleSystemManySystemsFrame(benchmark::State& state)
{
    const int workers = int(state.range(0));
    ParticleTest::World world(workers, kFrameStep);
    for (int i = 0; i < 200; ++i)
    {
        ParticleSystem& system = *world.MakeSystem("many", nullptr, uint32_t(1000 + i));
        // At 500 a second and a lifetime of 1 s a system settles at about 500 particles, so the
        // 200 systems together hold about as many as the large system.
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 500.0f);
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        system.GetMainState().lengthInSec = 5.0f;
        system.GetState().supportsProcedural = false;
        system.Play();
    }
    // 75 frames of 0.02 s make 1.5 s, longer than the 1 s lifetime, so deaths already balance
    // births when timing begins and the measured frames do similar work.
    world.Frames(75);
    for (auto _ : state)
        world.Frame();
    size_t total = 0;
    for (ParticleSystem* system : world.Manager().activeSystems)
        total += system->GetParticleCount();
    state.counters["particles"] = double(total);
}
// Real time is the measure because work done on the worker threads would not show in the CPU time
// of the thread that runs the benchmark.
BENCHMARK(BM_ParticleSystemManySystemsFrame)->Arg(-1)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Inputs and outputs of both corner benchmarks. The output arrays, indexed by corner and then
// axis, get their full size here so that no allocation falls into the timed loops.
struct CornerInputs
{
    std::vector<float> position[3], rotation, halfX, halfY;
    std::vector<float> corners[4][3];
    ParticleGeometry::CameraData camera;
    CornerInputs()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int k = 0; k < 3; ++k)
            position[k].resize(kLargeSystem);
        rotation.resize(kLargeSystem);
        halfX.resize(kLargeSystem);
        halfY.resize(kLargeSystem);
        for (int i = 0; i < kLargeSystem; ++i)
        {
            position[0][i] = unit(random) * 20.0f - 10.0f;
            position[1][i] = unit(random) * 20.0f - 10.0f;
            // Depths run from 1 to 21 and the camera stands at z = -5, so every particle is at
            // least 6 units in front of it. The zero-length fallbacks of the scalar loop are
            // therefore never taken with these inputs.
            position[2][i] = unit(random) * 20.0f + 1.0f;
            // Radians, from 0 to just short of a full turn.
            rotation[i] = unit(random) * 6.0f;
            halfX[i] = 0.1f + unit(random);
            halfY[i] = 0.1f + unit(random);
        }
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                corners[c][k].resize(kLargeSystem);
        camera.position = Vector3f(0.0f, 1.0f, -5.0f);
        camera.up = Vector3f(0.0f, 1.0f, 0.0f);
        camera.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        camera.fallbackNormal = Vector3f(0.0f, 0.0f, 1.0f);
        camera.fallbackRight = Vector3f(1.0f, 0.0f, 0.0f);
    }
};

// Each step gathers four particles from the separate arrays, runs the kernel and stores twelve
// vectors, four corners by three axes. The loads and stores are part of the measured time, as they
// are in the scalar loop.
void BM_ParticleCornersFacingCamera4(benchmark::State& state)
{
    CornerInputs in;
    // The scalar loop has no pivot term, so the pivot is zero here to keep the two comparable.
    const __m128 pivot[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (auto _ : state)
    {
        // There is no tail loop, so kLargeSystem has to be a multiple of four; otherwise the last
        // group would reach past the ends of the arrays.
        for (int i = 0; i < kLargeSystem; i += 4)
        {
            ParticleGeometry::Group4 group;
            for (int k = 0; k < 3; ++k)
                group.position[k] = _mm_loadu_ps(&in.position[k][size_t(i)]);
            group.rotation[2] = _mm_loadu_ps(&in.rotation[size_t(i)]);
            ParticleGeometry::QuadCorners out;
            ParticleGeometry::CornersFacingCamera2D(group, in.camera, _mm_loadu_ps(&in.halfX[size_t(i)]), _mm_loadu_ps(&in.halfY[size_t(i)]), pivot, out);
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 3; ++k)
                    _mm_storeu_ps(&in.corners[c][k][size_t(i)], out.corner[c][k]);
        }
        benchmark::DoNotOptimize(in.corners[0][0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeSystem);
}
BENCHMARK(BM_ParticleCornersFacingCamera4)->Unit(benchmark::kMicrosecond);

// Approximates sin(2 * pi * x) for x in turns between -0.25 and 0.25; callers must fold their
// angle into that range first. At x = 0.25 the bracket comes to about 4, which gives a sine of 1.
inline float SinePolynomial(float x)
{
    const float x2 = x * x;
    return x * (6.283185f + x2 * (-41.34166f + x2 * (81.60182f + x2 * (-76.56862f + x2 * 39.657032f))));
}

// One particle at a time: the same normalisations (exact square roots), frame, polynomial and
// corners.
void BM_ParticleCornersScalarLoopBaseline(benchmark::State& state)
{
    CornerInputs in;
    const Vector3f& cam = in.camera.position;
    const Vector3f& up = in.camera.up;
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(kLargeSystem); ++i)
        {
            float n[3] = {in.position[0][i] - cam.x, in.position[1][i] - cam.y, in.position[2][i] - cam.z};
            // Holds the squared length until the branch below, so that a vector of almost no
            // length is caught before the division by its root.
            float length = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            if (length <= 1e-30f)
                n[0] = in.camera.fallbackNormal.x, n[1] = in.camera.fallbackNormal.y, n[2] = in.camera.fallbackNormal.z;
            else
            {
                const float s = 1.0f / std::sqrt(length);
                n[0] *= s, n[1] *= s, n[2] *= s;
            }
            // Right is up cross normal: for a particle straight ahead, up (0, 1, 0) and normal (0,
            // 0, 1) give (1, 0, 0). The two are seldom perpendicular, so the result needs its own
            // normalisation, and it vanishes when the particle lies along up.
            float r[3] = {up.y * n[2] - up.z * n[1], up.z * n[0] - up.x * n[2], up.x * n[1] - up.y * n[0]};
            length = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
            if (length <= 1e-30f)
                r[0] = in.camera.fallbackRight.x, r[1] = in.camera.fallbackRight.y, r[2] = in.camera.fallbackRight.z;
            else
            {
                const float s = 1.0f / std::sqrt(length);
                r[0] *= s, r[1] *= s, r[2] *= s;
            }
            // Normal and right are perpendicular unit vectors, so their cross product already has
            // unit length and needs no third square root.
            const float u[3] = {n[1] * r[2] - n[2] * r[1], n[2] * r[0] - n[0] * r[2], n[0] * r[1] - n[1] * r[0]};
            // The nearest integer through the same conversion the kernel uses.
            const float y = -in.rotation[i] * 0.15915494f;
            // y is the negated angle in turns, and its distance d to the nearest whole turn gives
            // the cosine as the sine of 0.25 - d. As d is at most 0.5, the argument stays within
            // the polynomial's range. A rotation of a quarter turn has y = -0.25 and d = 0.25, so
            // the cosine is 0.
            const float cosine = SinePolynomial(0.25f - std::fabs(y - float(_mm_cvtss_si32(_mm_set_ss(y)))));
            // The sine is the cosine a quarter turn back. For the same quarter turn ys is -0.5,
            // its distance 0.5 and the polynomial's argument -0.25, so the sine is -1.
            const float ys = y - 0.25f;
            const float sine = SinePolynomial(0.25f - std::fabs(ys - float(_mm_cvtss_si32(_mm_set_ss(ys)))));
            const float hx = in.halfX[i], hy = in.halfY[i];
            const float xs[4] = {-hx, hx, hx, -hx};
            const float yv[4] = {hy, hy, -hy, -hy};
            for (int c = 0; c < 4; ++c)
            {
                const float ox = xs[c] * cosine - yv[c] * sine;
                const float oy = xs[c] * sine + yv[c] * cosine;
                for (int k = 0; k < 3; ++k)
                    in.corners[c][k][i] = in.position[k][i] + r[k] * ox + u[k] * oy;
            }
        }
        benchmark::DoNotOptimize(in.corners[0][0].data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeSystem);
}
BENCHMARK(BM_ParticleCornersScalarLoopBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

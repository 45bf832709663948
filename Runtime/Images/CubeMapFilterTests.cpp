/*
 * Checks the cube map filter on small synthetic cubes whose results are known beforehand: constant
 * cubes must come back unchanged, a marked texel must be found again, and a lit face must order
 * the irradiance around it. FillCube prepares inputs and stale outputs, a filter call overwrites
 * the outputs, and ExpectCube compares the texels. One test puts RecordingRunner in front of the
 * installed batch runner to see which threads run the rows. That wrapper works through file-level
 * state, which is reset before the first filter call, and the old runner is put back afterwards.
 */
#include "Runtime/Images/CubeMapFilter.h"

#include "Runtime/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

namespace
{
    // Init frees earlier pixels, so a cube can be filled again with another size or channel count.
    // The value array needs at least as many floats as channels; extra ones are ignored.
    void FillCube(CubeSurface cube[6], uint32_t size, uint32_t channels, const float* value)
    {
        for (int f = 0; f < 6; ++f)
        {
            cube[f].Init(size, size, channels);
            for (size_t i = 0; i < size_t(size) * size; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    cube[f].pixels[i * channels + c] = value[c];
        }
    }

    // The stride is the cube's own channel count, so fewer channels than stored can be compared.
    // ASSERT_NEAR leaves only this helper at the first mismatch; the calling test carries on.
    void ExpectCube(const CubeSurface cube[6], uint32_t channels, const float* value, float tolerance, const char* what)
    {
        for (int f = 0; f < 6; ++f)
            for (size_t i = 0; i < size_t(cube[f].width) * cube[f].height; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    ASSERT_NEAR(cube[f].pixels[i * cube[f].channelCount + c], value[c], tolerance) << what << " face " << f << " texel " << i;
    }

    // Records the threads the installed runner's jobs run on.
    std::mutex s_ThreadsLock;
    // Guarded by s_ThreadsLock, as several workers insert at the same time.
    std::set<std::thread::id> s_JobThreads;
    // RecordingRunner forwards to this runner, so it must be set before RecordingRunner is
    // installed.
    CubeFilterBatchRunner s_InstalledRunner = nullptr;
    // Packs the real job and its user data into the one pointer a runner passes on.
    struct RecordedBatch
    {
        CubeFilterJobFunction function;
        void* userData;
    };
    std::thread::id s_CallingThread;
    std::atomic<bool> s_WorkerRanOne{false};
    std::atomic<bool> s_CallingThreadWaited{false};
    void RecordingJob(void* userData, unsigned index)
    {
        {
            // The lock ends with this block. Held through the wait below, it would stop a worker
            // from reaching the store that ends the wait.
            std::lock_guard<std::mutex> lock(s_ThreadsLock);
            s_JobThreads.insert(std::this_thread::get_id());
        }
        // The calling thread helps with the rows and, on a loaded machine, can finish all of them
        // before a worker wakes: its first row waits (bounded) for a worker to take one.
        if (std::this_thread::get_id() != s_CallingThread)
            s_WorkerRanOne.store(true);
        else if (!s_CallingThreadWaited.exchange(true))
            for (int i = 0; i < 10000 && !s_WorkerRanOne.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const RecordedBatch& batch = *static_cast<const RecordedBatch*>(userData);
        batch.function(batch.userData, index);
    }
    void RecordingRunner(CubeFilterJobFunction function, void* userData, int32_t count)
    {
        // The batch can live on the stack because a runner returns only after all its calls have
        // run.
        RecordedBatch batch{function, userData};
        s_InstalledRunner(RecordingJob, &batch, count);
    }

    const CubeFilterProgress kNoProgress{nullptr, nullptr, 0.0f, 1.0f};
}

TEST(CubeMapFilter, KernelTablesAndTheFilterAngleLimits)
{
    CubeFilterProcessor processor;
    ASSERT_EQ(4096, processor.kernelTableSize);
    // Read again after each PrepareCubeFilter call below, so the test relies on that call
    // refilling the same allocation.
    float* table = processor.kernelTable;
    BuildCubeFilterTable(table, 4096, kCubeFilterCone, 60.0f, 0.0f);
    // Entry i stands for the cosine i / 4095: the last is the kernel axis, entry 0 is 90 degrees
    // off it.
    EXPECT_FLOAT_EQ(1.0f, table[4095]);
    EXPECT_EQ(0.0f, table[0]);
    BuildCubeFilterTable(table, 4096, kCubeFilterAngularGaussian, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, table[4095]);
    // Entry 2048 is a cosine of about 0.5, or 60 degrees, twice the angle given to the Gaussian.
    EXPECT_LT(table[2048], 1e-6f);
    BuildCubeFilterTable(table, 4096, kCubeFilterTabulatedCosinePower, 0.0f, 3.0f);
    EXPECT_NEAR(std::pow(2048.0f / 4095.0f, 3.0f), table[2048], 1e-6f);

    // The cone reaches half weight halfway to its angle: a huge angle is limited to 90 degrees and a
    // tiny one raised to the texel angle (8 texels: atan(1/8)).
    struct Case
    {
        float angle, halfWeightDegrees;
    } kCases[] = {{360.0f, 45.0f}, {0.1f, std::atan2(1.0f, 8.0f) * 57.295776f * 0.5f}, {40.0f, 10.0f}};
    for (const Case& c : kCases)
    {
        // The angle passed is the full opening: 40 degrees means 20 to each side, so half weight
        // falls at 10. Likewise 360 gives 180, which is limited to 90, with half weight at 45.
        PrepareCubeFilter(processor, kCubeFilterCone, 8, c.angle, kCubeEdgeFixupNone, 0.0f);
        // Turns the angle into a table entry: 45 degrees has cosine 0.7071, and 0.7071 * 4095
        // truncates to 2895.
        const int32_t i = int32_t(std::cos(c.halfWeightDegrees * float(M_PI) / 180.0f) * 4095.0f);
        EXPECT_NEAR(0.5f, table[i], 0.01f) << c.angle;
        EXPECT_EQ(8u, processor.surfaces[5].width);
    }
}

TEST(CubeMapFilter, TexelWithoutWeightsTakesTheNearestSourceTexel)
{
    CubeSurface source[6];
    const float zero[2] = {0.0f, 0.0f};
    FillCube(source, 4, 2, zero);
    // The only texel that isn't zero, so the output shows exactly which texel was picked.
    source[2].TexelPointer(1, 2)[0] = 7.0f;
    source[2].TexelPointer(1, 2)[1] = 8.0f;
    CubeFilterProcessor processor;
    PrepareCubeFilter(processor, kCubeFilterDisc, 4, 10.0f, kCubeEdgeFixupNone, 0.0f);
    // Left empty by the constructor: no source texel can be gathered, which forces the fallback.
    CubeTexelBox boxes[6];
    // Stretch matches the scale in CubeDirectionToTexel. At size 4, texel (1, 2) has u = -1/3 and
    // v = 1/3, which map back to (-1/3 + 1) * 3 / 2 = 1 and (1/3 + 1) * 3 / 2 = 2.
    const Vector3f d = CubeTexelToDirection(2, 1, 2, 4, kCubeEdgeFixupStretch);
    float out[2] = {};
    FilterCubeTexel(d, 0.5f, boxes, processor, source, out, kCubeFilterDisc, true, 0.0f, processor.kernelTable);
    EXPECT_EQ(7.0f, out[0]);
    EXPECT_EQ(8.0f, out[1]);
}

TEST(CubeMapFilter, ConstantCubeStaysConstantWithTheRowsOnJobWorkers)
{
    s_InstalledRunner = GetCubeFilterBatchRunner();
    ASSERT_NE(nullptr, s_InstalledRunner) << "the job system installs the runner";
    CreateJobQueue("Cube Jobs", "Cube Worker", 3);
    SetCubeFilterBatchRunner(RecordingRunner);
    // These statics outlive the test, so a repeated run would otherwise start with old thread ids
    // and the wait already spent.
    s_JobThreads.clear();
    s_CallingThread = std::this_thread::get_id();
    s_WorkerRanOne.store(false);
    s_CallingThreadWaited.store(false);

    const float value[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    CubeSurface source[6];
    FillCube(source, 8, 4, value);
    struct Case
    {
        // Destination sizes of 64, 8 and 4 against a source of 8 cover enlarging, equal size and
        // shrinking.
        int32_t type;
        float angle, power;
        uint32_t destinationSize;
    } kCases[] = {
        {kCubeFilterDisc, 20.0f, 0.0f, 64},
        {kCubeFilterCone, 30.0f, 0.0f, 8},
        {kCubeFilterCosine, 60.0f, 0.0f, 4},
        {kCubeFilterAngularGaussian, 40.0f, 0.0f, 8},
        {kCubeFilterCosinePower, 180.0f, 1.0f, 4},
        {kCubeFilterTabulatedCosinePower, 50.0f, 8.0f, 4},
    };
    for (const Case& c : kCases)
    {
        CubeFilterProcessor processor;
        PrepareCubeFilter(processor, c.type, 8, c.angle, kCubeEdgeFixupNone, c.power);
        CubeSurface destination[6];
        // No expected channel is negative, so a texel the filter fails to write shows up in
        // ExpectCube.
        const float cleared[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        FillCube(destination, c.destinationSize, 4, cleared);
        FilterCubeMap(source, destination, c.angle, c.type, true, c.power, 0, kCubeEdgeFixupNone, 0, 1.0f, processor, kNoProgress);
        ExpectCube(destination, 4, value, 1e-5f, "filter");
    }

    // The irradiance of a constant cube is that constant; a destination of three channels gets no alpha.
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    FillCube(source, 8, 4, one);
    CubeFilterProcessor processor;
    CubeSurface irradiance[6];
    FillCube(irradiance, 4, 3, value);
    ComputeCubeIrradianceSH(source, irradiance, true, kCubeEdgeFixupNone, processor);
    // The higher bands cancel over the cube only up to the sampling of its texels.
    ExpectCube(irradiance, 3, one, 2e-3f, "irradiance");

    // Restored before the queue goes away, so later tests don't run through the recorder.
    SetCubeFilterBatchRunner(s_InstalledRunner);
    DestroyJobQueue();
    std::lock_guard<std::mutex> lock(s_ThreadsLock);
    bool onWorker = false;
    for (const std::thread::id& id : s_JobThreads)
        onWorker |= id != std::this_thread::get_id();
    EXPECT_TRUE(onWorker) << "the rows ran on the calling thread only";
}

TEST(CubeMapFilter, IrradianceFollowsTheLight)
{
    CubeSurface source[6];
    const float dark[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    FillCube(source, 8, 4, dark);
    // Lights only red on all 8 * 8 texels of +Z; alpha stays 0.5 on the whole cube.
    for (size_t i = 0; i < 64; ++i)
        source[4].pixels[i * 4] = 1.0f;
    CubeFilterProcessor processor;
    CubeSurface irradiance[6];
    FillCube(irradiance, 2, 4, dark);
    ComputeCubeIrradianceSH(source, irradiance, true, kCubeEdgeFixupNone, processor);
    // Texel (0, 0) of +X lies at the corner shared with +Z, so it is expected between the facing
    // and the averted face.
    const float facing = irradiance[4].pixels[0], away = irradiance[5].pixels[0], side = irradiance[0].pixels[0];
    EXPECT_GT(facing, side);
    EXPECT_GT(side, away);
    // Constant alpha must come back as it was, and blue, lit nowhere, must stay at zero.
    EXPECT_NEAR(0.5f, irradiance[1].pixels[3], 2e-3f);
    EXPECT_NEAR(0.0f, irradiance[3].pixels[2], 2e-3f);
}

TEST(CubeMapFilter, MipChainKeepsAConstantAndReportsProgressInOrder)
{
    const float value[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    CubeSurface sources[3][6];
    CubeSurface destinations[3][6];
    const float cleared[4] = {};
    for (int32_t b = 0; b < 3; ++b)
    {
        FillCube(sources[b], 8u >> b, 4, value);
        FillCube(destinations[b], 8u >> b, 4, cleared);
    }
    struct Progress
    {
        std::vector<float> values;
        std::thread::id thread;
        bool otherThread = false;
    } progress;
    progress.thread = std::this_thread::get_id();
    // Value initialisation zeroes the rest, including maxExtent, where 0 means no limit.
    CubeMipChainSettings settings{};
    settings.filterType = kCubeFilterCone;
    settings.filterValues[0] = 10.0f;
    settings.filterValues[1] = 30.0f;
    settings.filterValues[2] = 60.0f;
    // Averaging the seams of a constant cube changes nothing, so the fixup can run without
    // altering the expected values.
    settings.fixupType = kCubeEdgeFixupPullHermite;
    settings.fixupWidth = 1;
    settings.firstFixupMip = 1;
    settings.extentFactor = 1.0f;
    settings.useSolidAngle = true;
    settings.progressUserData = &progress;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // record through its user data.
    settings.progressCallback = [](float p, void* userData) {
        Progress& record = *static_cast<Progress*>(userData);
        record.values.push_back(p);
        record.otherThread |= std::this_thread::get_id() != record.thread;
    };
    FilterCubeMipChain(sources, destinations, 3, settings, 1.0f);
    for (int32_t b = 0; b < 3; ++b)
        ExpectCube(destinations[b], 4, value, 1e-5f, "mip");
    ASSERT_EQ(12u, progress.values.size());
    for (size_t i = 1; i < progress.values.size(); ++i)
        EXPECT_GT(progress.values[i], progress.values[i - 1]);
    EXPECT_NEAR(1.0f, progress.values.back(), 1e-6f);
    EXPECT_FALSE(progress.otherThread);
}

TEST(CubeMapFilter, SphericalHarmonicsBasisIsOrthonormalOverTheCube)
{
    CubeSurface normalizer[6];
    BuildCubeNormalizer(16, normalizer, kCubeEdgeFixupNone);
    // Sums basis[i] * basis[j] times the texel's solid angle over 6 * 16 * 16 = 1536 texels, a
    // discrete form of the integral over the sphere. An orthonormal basis gives the identity
    // matrix, up to sampling error.
    double gram[25][25] = {};
    double basis[25];
    for (int f = 0; f < 6; ++f)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
            {
                const float* n = normalizer[f].TexelPointer(x, y);
                EvaluateSHBasis5(Vector3f(n[0], n[1], n[2]), basis);
                for (int i = 0; i < 25; ++i)
                    for (int j = 0; j < 25; ++j)
                        gram[i][j] += basis[i] * basis[j] * n[3];
            }
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
            EXPECT_NEAR(i == j ? 1.0 : 0.0, gram[i][j], 0.02) << i << " " << j;
}

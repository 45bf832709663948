// Image row jobs: the split of rows over at most 64 jobs, the passes run on real job workers
// matching the per-pixel curves, and the RGBM and halving rules at their edges.
#include "Runtime/Textures/ImageRowJobs.h"

#include "Runtime/Images/ImageColorSpace.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/ColorConversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    // Exercises the image passes three ways: how rows are divided, what the passes write when
    // worker threads run them, and what the per-row functions give for hand-picked pixels.
    // FloatImage lays the image over the caller's vector, so a test reads results straight from
    // that vector, which must outlive the image and keep its size meanwhile. RecordingJob reports
    // through the three statics below, which the worker test sets before it starts the batch.
    ImageBuffer FloatImage(std::vector<float>& pixels, int32_t width, int32_t height)
    {
        pixels.resize(size_t(width) * height * 4);
        ImageBuffer image;
        image.InitWithData(width, height, width * 16, TextureFormat::kARGBFloat, pixels.data());
        return image;
    }

    std::thread::id s_Caller;
    std::atomic<int> s_Rows{0};
    std::atomic<bool> s_WorkerRan{false};

    // A job the waiting caller picks up holds on until a worker has run one, so the batch is
    // seen on the workers however the threads are scheduled.
    void RecordingJob(void* userData, unsigned index)
    {
        // userData is the whole job array, so each call picks its own entry by index.
        const ImageRowJob& job = static_cast<const ImageRowJob*>(userData)[index];
        s_Rows += job.endRow - job.firstRow;
        if (std::this_thread::get_id() != s_Caller)
        {
            s_WorkerRan = true;
            return;
        }
        // The deadline bounds the wait: if no worker takes a job, the test fails on s_WorkerRan
        // instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!s_WorkerRan && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
}

TEST(ImageRowJobs, SplitsRowsOverAtMost64JobsWithTheRemainderFirst)
{
    struct Case
    {
        int32_t height, count, firstRows, otherRows;
    };
    // For 100 rows, 100 / 64 gives 1 row a job and leaves 36, so the first job has 37. For 200
    // rows it is 3 a job with 8 left, so the first has 11.
    const Case cases[] = {{100, 64, 37, 1}, {10, 10, 1, 1}, {200, 64, 11, 3}, {64, 64, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        std::vector<float> pixels;
        const ImageBuffer image = FloatImage(pixels, 1, c.height);
        ImageRowJob jobs[kMaxImageRowJobs];
        ASSERT_EQ(c.count, SplitImageRows(image, jobs)) << c.height;
        // next carries the end of one job to the start of the following one, so a gap or an
        // overlap fails, and the last end must be the image height.
        int32_t next = 0;
        for (int32_t i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(next, jobs[i].firstRow);
            EXPECT_EQ(i == 0 ? c.firstRows : c.otherRows, jobs[i].endRow - jobs[i].firstRow) << c.height << " " << i;
            next = jobs[i].endRow;
        }
        EXPECT_EQ(c.height, next);
    }
}

TEST(ImageRowJobs, PassesRunOnTheWorkersAndMatchTheCurves)
{
    CreateJobQueue("Image Jobs", "Image Worker", 3);
    std::vector<float> pixels;
    const ImageBuffer image = FloatImage(pixels, 5, 130);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 97) / 48.0f; // 0 to 2
    // The passes write in place, so the expected values need a copy taken beforehand.
    const std::vector<float> source = pixels;

    s_Caller = std::this_thread::get_id();
    s_Rows = 0;
    s_WorkerRan = false;
    RunImageRowJobs(image, RecordingJob);
    EXPECT_EQ(130, s_Rows.load());
    EXPECT_TRUE(s_WorkerRan.load());

    ConvertImageGammaToLinear(image);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(i % 4 == 0 ? source[i] : GammaToLinearSpace(source[i]), pixels[i]) << i;
    ConvertImageLinearToGamma(image);
    // The allowed error is 2e-4 up to a source of 1 and grows with the value above that, as a
    // round trip through two power curves is not exact.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_NEAR(source[i], pixels[i], 2e-4f * std::max(1.0f, source[i])) << i;
    DestroyJobQueue();

    // And without a queue, on the calling thread.
    ConvertImageGammaToLinear(image);
    // This element has now been through three conversions, so the expected value repeats the same
    // three calls.
    EXPECT_EQ(GammaToLinearSpace(LinearToGammaSpace(GammaToLinearSpace(source[1]))), pixels[1]);
}

TEST(ImageRowJobs, CurveEdgesRGBMAndHalving)
{
    std::vector<float> pixels;
    const ImageBuffer image = FloatImage(pixels, 3, 1);
    // Three pixels with alpha first: a mixed one with a colour above 1, a black one and a white
    // one.
    const float values[12] = {0.5f, 0, 1, 2, 0.5f, 0, 0, 0, 0.5f, 1, 1, 1};
    std::copy(values, values + 12, pixels.begin());
    ConvertRowsGammaToLinear(image, 0, 1);
    EXPECT_EQ(0.5f, pixels[0]);
    EXPECT_EQ(0.0f, pixels[1]);
    EXPECT_EQ(1.0f, pixels[2]);
    EXPECT_EQ(std::pow(2.0f, 2.2f), pixels[3]);

    std::copy(values, values + 12, pixels.begin());
    EncodeRowsRGBM(image, 0, 1);
    // Black: the multiplier's floor gives alpha 7/255.
    EXPECT_FLOAT_EQ(7.0f / 255.0f, pixels[4]);
    EXPECT_EQ(0.0f, pixels[5]);
    EXPECT_EQ(0.0f, pixels[6]);
    EXPECT_EQ(0.0f, pixels[7]);
    // White: multiplier ceil(0.2 x 255) / 255, colours limited to 1.
    EXPECT_FLOAT_EQ(51.0f / 255.0f, pixels[8]);
    for (int c = 9; c < 12; ++c)
        EXPECT_LE(pixels[c], 1.0f);

    std::copy(values, values + 12, pixels.begin());
    HalveImageColors(image);
    // Halving clears alpha to 0 and does not limit colours: 2 becomes 1.
    const float halved[12] = {0, 0, 0.5f, 1, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(halved[i], pixels[i]) << i;
}

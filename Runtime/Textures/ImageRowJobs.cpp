// Row splits of images over the job system.
#include "Runtime/Textures/ImageRowJobs.h"

#include "Runtime/Images/ImageColorSpace.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"

namespace
{
    // Converts an image by cutting its rows into ranges that do not overlap and running one job
    // per range. Each job function receives the whole job array and picks its own entry by index.
    // The public functions return only when every range is done.
    void GammaToLinearJob(void* userData, unsigned index)
    {
        const ImageRowJob& job = static_cast<const ImageRowJob*>(userData)[index];
        ConvertRowsGammaToLinear(*job.image, job.firstRow, job.endRow);
    }

    void LinearToGammaJob(void* userData, unsigned index)
    {
        const ImageRowJob& job = static_cast<const ImageRowJob*>(userData)[index];
        ConvertRowsLinearToGamma(*job.image, job.firstRow, job.endRow);
    }

    void RGBMJob(void* userData, unsigned index)
    {
        const ImageRowJob& job = static_cast<const ImageRowJob*>(userData)[index];
        EncodeRowsRGBM(*job.image, job.firstRow, job.endRow);
    }
}

int32_t SplitImageRows(const ImageBuffer& image, ImageRowJob* jobs)
{
    const int32_t height = image.m_Height;
    // An empty image leaves the job array unwritten.
    if (height <= 0)
        return 0;
    const int32_t count = height > 63 ? kMaxImageRowJobs : height;
    const int32_t rowsPerJob = height > 63 ? height / kMaxImageRowJobs : 1;
    int32_t row = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // The first job also takes the rows left over by the division, so the ranges end exactly
        // at height. Five rows give five jobs of 5 - 4 * 1 = 1 row.
        const int32_t rows = i == 0 ? height - (count - 1) * rowsPerJob : rowsPerJob;
        jobs[i] = ImageRowJob{&image, row, row + rows};
        row += rows;
    }
    return count;
}

void RunImageRowJobs(const ImageBuffer& image, JobForEachFunction job)
{
    ImageRowJob jobs[kMaxImageRowJobs];
    const int32_t count = SplitImageRows(image, jobs);
    // Without a job queue the same jobs run in order on the calling thread.
    if (GetJobQueue() == nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
            job(jobs, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobBatch(fence, job, jobs, count, nullptr);
    // The jobs array lives on this stack and points at the caller's image, so returning earlier
    // would leave running jobs with dangling pointers.
    WaitForJobFence(fence);
}

void ConvertImageGammaToLinear(const ImageBuffer& image)
{
    RunImageRowJobs(image, GammaToLinearJob);
}

void ConvertImageLinearToGamma(const ImageBuffer& image)
{
    RunImageRowJobs(image, LinearToGammaJob);
}

void EncodeImageRGBM(const ImageBuffer& image)
{
    RunImageRowJobs(image, RGBMJob);
}

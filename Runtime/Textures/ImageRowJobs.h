// The colour-space passes of ARGBFloat images spread by rows over the job workers: at most 64
// jobs in one batch, the first taking the remainder rows, the caller waiting for all of them.
#pragma once

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Jobs/JobFence.h"

struct ImageRowJob
{
    const ImageBuffer* image;
    int32_t firstRow;
    int32_t endRow;
};

inline constexpr int32_t kMaxImageRowJobs = 64;

// Fills jobs (room for kMaxImageRowJobs) and answers how many there are.
int32_t SplitImageRows(const ImageBuffer& image, ImageRowJob* jobs);
// job receives the ImageRowJob array and its index. Without a job queue the jobs run here.
void RunImageRowJobs(const ImageBuffer& image, JobForEachFunction job);

void ConvertImageGammaToLinear(const ImageBuffer& image);
void ConvertImageLinearToGamma(const ImageBuffer& image);
void EncodeImageRGBM(const ImageBuffer& image);

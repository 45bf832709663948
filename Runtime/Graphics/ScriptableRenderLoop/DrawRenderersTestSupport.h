// Test and benchmark support: a DrawRenderers record prepared on the job system and waited for.
#pragma once

#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Jobs/JobBatch.h"

// The record's job data with its objects filtered and sorted; null as Prepare gives it.
inline DrawRenderersJobData* PrepareDrawRenderersAndWait(const DrawRenderersRecord& record)
{
    JobBatch batch(0, kJobBatchMaxPendingWorkerCount);
    DrawRenderersJobData* data = DrawRenderers::Prepare(record, batch);
    batch.KickJobs();
    if (data != nullptr)
        WaitForJobFenceNoClear(data->fence);
    return data;
}

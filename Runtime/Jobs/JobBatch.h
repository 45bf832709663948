// JobBatch: schedules collected into one chain of groups and handed to the main queue's
// workers in one FIFO operation.
#pragma once

#include "Runtime/Jobs/JobFence.h"

#include <cstdint>

enum : int32_t
{
    kJobBatchNoDefaultDependency = 2,
    // As the maximum: the main queue's worker count (at least 1).
    kJobBatchMaxPendingWorkerCount = -2,
    kJobBatchNeverKick = -1,
};

class JobBatch
{
public:
    JobBatch(int flags, int maxPendingJobs);
    // Kicks what was collected: jobs are never lost with a batch.
    ~JobBatch();
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    void ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency);
    void ScheduleJobBatch(JobFence& outFence, JobForEachFunction function, void* userData, int count, JobFunction combine, const JobFence& dependency);
    void AddGroup(JobFence& outFence, JobGroup* group, int jobCount);
    void KickJobs();

    int GetPendingJobs() const { return m_PendingJobs; }
    bool IsEmpty() const { return m_FirstGroup == nullptr; }

private:
    void Append(JobGroup* group, int jobCount);

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int32_t m_MaxPendingJobs;
    int32_t m_PendingJobs;
};

void CreateGlobalJobBatch();
void DestroyGlobalJobBatch();
JobBatch* GetGlobalJobBatch();

// The scheduling interface of the main job queue: fences, single jobs, batches with a combine
// step, lists of jobs, combined fences, fence lists and the split of index ranges over jobs.
#pragma once

#include "Runtime/Jobs/JobFence.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class JobBatch;
template<typename T, size_t Alignment> class dynamic_array;

enum : int32_t
{
    kJobFlagPriority = 1,
    kJobFlagNoDefaultDependency = 2,
};

void WaitForJobFence(JobFence& fence);
void WaitForJobFenceNoClear(const JobFence& fence);
bool HasFenceCompleted(const JobFence& fence);

struct JobFunctionAndData
{
    JobFunction function;
    void* userData;
};

// Each waits for outFence first. None fails: without memory for the jobs they run here, after
// their dependency, and outFence is left empty; a batch or list of count 0 or less schedules nothing.
void ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency, int flags = 0);
void ScheduleJobWithDefaultDependency(JobFence& outFence, JobFunction function, void* userData, int flags = 0);
void ScheduleJobBatch(JobFence& outFence, JobForEachFunction function, void* userData, int count, JobFunction combine, int flags = 0);
void ScheduleJobBatchWithDependency(JobFence& outFence, JobForEachFunction function, void* userData, int count, const JobFence* dependency, JobFunction combine, int flags = 0);
void ScheduleMultipleJobs(JobFence& outFence, const JobFunctionAndData* jobs, int count, int flags = 0);
void ScheduleMultipleJobsWithDependency(JobFence& outFence, const JobFunctionAndData* jobs, int count, const JobFence* dependency, int flags = 0);

// One fence finishing after all of them; without a batch the combining job goes straight to
// the main queue.
void CombineJobFences(JobFence& outFence, JobBatch* batch, const JobFence* fences, int count);

struct JobFenceListRecord;

// Fences of several batches collected under one closing job. A list belongs to one thread.
class JobFenceList
{
public:
    JobFenceList() : m_Record(nullptr) {}
    ~JobFenceList();
    JobFenceList(const JobFenceList&) = delete;
    JobFenceList& operator=(const JobFenceList&) = delete;

    void Begin(int capacity);
    // At most capacity batches may be added.
    void AddJobBatch(JobForEachFunction function, void* userData, int count, const JobFence* dependency, JobFunction combine, int flags = 0);
    void Finish(int flags = 0);

    JobFence& GetFence() { return m_Fence; }
    bool HasRecord() const { return m_Record != nullptr; }
    int GetCount() const;

private:
    JobFence m_Fence;
    JobFenceListRecord* m_Record;
};

struct BlockRange
{
    int32_t startIndex;
    int32_t rangeSize;
    int32_t rangesTotal;
};

int CalculateJobCount(int indexCount, int minimumPerJob);
int CalculateJobCountNoMinimum(int indexCount, int minimumPerJob);
int CalculateJobCountForWorkers(int indexCount, int minimumPerJob, int workerCount);
int SplitIntoJobRanges(BlockRange* ranges, int indexCount, int minimumPerJob);
int SplitIntoFixedJobRanges(BlockRange* ranges, int indexCount, int wantedRanges);
int GetBlockRangesEnd(const BlockRange* ranges, int count);
int StealIndexFromBlockRanges(BlockRange* ranges, int count, int ownRangeIndex);
size_t CompactJobRangeOutputs(void* data, size_t elementSize, const BlockRange* ranges, const int* outputCounts, int rangeCount);

// At most this many ranges are handed out by the thread that runs a job.
inline constexpr int kMaxTakenJobRanges = 32;
// For a batch with one job per range that hands out its ranges by thread rather than by job
// index: the range the calling job is to work on, marked in taken (one bit per range, zero at
// the start). A thread first takes the ranges that fall to it by its worker index (threads that
// are no worker, the main thread among them, those after the workers'), so that from one batch
// to the next of the same split each thread works on the same part of the data, still in its
// cache; ranges left over go to whichever job comes first. -1 once all are taken.
int TakeJobRangeForThisThread(std::atomic<uint32_t>& taken, int rangeCount);

struct JobRangeChunkState
{
    int currentChunk = -1;
    int itemsInChunk = 0;
    int currentOwner = 0;
    // Each record: {first range index, range count, 0}.
    dynamic_array<BlockRange, 0>* chunks = nullptr;
    int maxItemsPerChunk = 0;
};

struct JobRangeAppendResult
{
    int firstRange;
    int rangeCount;
};

JobRangeAppendResult AppendToJobRangeChunks(JobRangeChunkState& state, int itemCount, dynamic_array<BlockRange, 0>& ranges, dynamic_array<int, 0>& owners);

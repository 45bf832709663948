// Scheduling on the main job queue: output fences are completed before they are reused, the
// default dependency is applied unless asked otherwise, and index ranges are split over jobs.
#include "Runtime/Jobs/JobScheduler.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Hands jobs to the main queue and splits index ranges into pieces for them. A fence, a job group
// with a version, is the handle that ties the calls together: scheduling waits for the caller's
// old fence, picks a dependency, lets the queue build the work and stores the new fence. Combining
// fences and closing a fence list both schedule one more job that waits for the collected fences
// and frees the record holding them. The range helpers below are plain arithmetic on caller-owned
// arrays, apart from the job counts, which read the worker count, and the claiming of ranges
// through an atomic bit mask.
void WaitForJobFence(JobFence& fence)
{
    WaitForJobFenceNoClear(fence);
    ClearJobFence(fence);
}

void WaitForJobFenceNoClear(const JobFence& fence)
{
    // Without a job queue (gone, or a program that never made one) no job of the fence can run.
    JobQueue* queue = GetJobQueue();
    if (fence.group == nullptr || queue == nullptr)
        return;
    queue->WaitForGroup(fence.group, fence.version);
}

// Only asks and never waits or helps, so a caller can poll it. An empty fence counts as done,
// which matches the wait functions returning at once for it.
bool HasFenceCompleted(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    return JobQueue::IsGroupDone(fence.group, fence.version);
}

// An explicit dependency wins whatever the flags say; the flag matters only when there is none, or
// an empty one. The result may be an empty fence, whose null group the queue then receives as no
// dependency. The default dependency is read from the queue, so one must exist on that path.
static JobFence ChooseDependency(const JobFence* dependency, int flags)
{
    if (dependency != nullptr && dependency->group != nullptr)
        return *dependency;
    if ((flags & kJobFlagNoDefaultDependency) == 0)
        return GetJobQueue()->GetDefaultDependency();
    return JobFence();
}

void ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency, int flags)
{
    // The old job has to be finished before its fence is overwritten, since the caller would
    // otherwise lose the handle to wait for it.
    WaitForJobFence(outFence);
    JobFence chosen = ChooseDependency(&dependency, flags);
    // The flag has done its work in ChooseDependency, so it is masked out and the queue sees just
    // the remaining flags.
    outFence = GetJobQueue()->ScheduleJob(function, userData, chosen.group, chosen.version, flags & ~kJobFlagNoDefaultDependency);
}

void ScheduleJobWithDefaultDependency(JobFence& outFence, JobFunction function, void* userData, int flags)
{
    ScheduleJob(outFence, function, userData, JobFence(), flags);
}

void ScheduleJobBatch(JobFence& outFence, JobForEachFunction function, void* userData, int count, JobFunction combine, int flags)
{
    ScheduleJobBatchWithDependency(outFence, function, userData, count, nullptr, combine, flags);
}

void ScheduleJobBatchWithDependency(JobFence& outFence, JobForEachFunction function, void* userData, int count, const JobFence* dependency, JobFunction combine, int flags)
{
    WaitForJobFence(outFence);
    // Checked after the wait, so that an empty batch still completes the earlier work of outFence
    // and leaves no new fence behind.
    if (count <= 0)
        return;
    JobFence chosen = ChooseDependency(dependency, flags);
    outFence = GetJobQueue()->ScheduleJobBatch(function, userData, count, combine, chosen.group, chosen.version, flags & ~kJobFlagNoDefaultDependency);
}

void ScheduleMultipleJobs(JobFence& outFence, const JobFunctionAndData* jobs, int count, int flags)
{
    ScheduleMultipleJobsWithDependency(outFence, jobs, count, nullptr, flags);
}

void ScheduleMultipleJobsWithDependency(JobFence& outFence, const JobFunctionAndData* jobs, int count, const JobFence* dependency, int flags)
{
    if (count <= 0)
        return;
    WaitForJobFence(outFence);
    JobQueue* queue = GetJobQueue();
    JobFence chosen = ChooseDependency(dependency, flags);
    // The dependency is bound when the group is created, not when it is submitted. The group comes
    // with one job record per entry of jobs, still to be filled in.
    JobGroup* group = queue->CreateGroupWithJobs(count, chosen.group, chosen.version);
    if (group == nullptr)
    {
        // Out of memory for the group: the jobs run here, after their dependency, and are done.
        if (dependency != nullptr)
            WaitForJobFenceNoClear(*dependency);
        for (int j = 0; j < count; ++j)
            jobs[j].function(jobs[j].userData);
        return;
    }
    int i = 0;
    // Records and array entries are walked in step. Functions and user data pointers are copied
    // into the records, so the jobs array need not outlive this call, while what the user data
    // points to must.
    for (JobRecord* job = group->GetFirstJob(); job != nullptr; job = job->next, ++i)
    {
        job->function = reinterpret_cast<void*>(jobs[i].function);
        job->userData = jobs[i].userData;
    }
    // Submitted last, because workers may take the jobs from here on and every record must be
    // complete by then.
    outFence = queue->SubmitGroup(group, flags & ~kJobFlagNoDefaultDependency);
}

// ---------------------------------------------------------------------------------------------
// Combined fences and fence lists

struct alignas(16) CombinedFenceRecord
{
    int32_t count;
    int32_t padding[3];
    JobFence fences[1];
};

// Runs as a job and owns its record, which it frees once the last fence is done. The first of the
// combined fences is not in the record, as it is the dependency of this job.
static void WaitForCombinedFences(void* userData)
{
    CombinedFenceRecord* record = static_cast<CombinedFenceRecord*>(userData);
    for (int i = 0; i < record->count; ++i)
        WaitForJobFenceNoClear(record->fences[i]);
    KavriFree(record, kMemTempJobAlloc);
}

void CombineJobFences(JobFence& outFence, JobBatch* batch, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        outFence = JobFence();
        return;
    }
    // Also covers a single fence: with count 1 the loop does not run, allEqual stays true and that
    // fence is the result without any extra job.
    bool allEqual = true;
    for (int i = 1; i < count && allEqual; ++i)
        allEqual = fences[i] == fences[0];
    if (allEqual)
    {
        outFence = fences[0];
        return;
    }
    // At least two fences are left here. The first becomes the job's dependency, so the record
    // needs room for count - 1: for three fences it holds fences[1] and fences[2].
    size_t size = offsetof(CombinedFenceRecord, fences) + sizeof(JobFence) * static_cast<size_t>(count - 1);
    CombinedFenceRecord* record = static_cast<CombinedFenceRecord*>(KavriMalloc(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (record == nullptr)
    {
        // Out of memory (already reported): the fences are waited for here, and the result is done.
        for (int i = 0; i < count; ++i)
            WaitForJobFenceNoClear(fences[i]);
        outFence = JobFence();
        return;
    }
    record->count = count - 1;
    memcpy(record->fences, fences + 1, sizeof(JobFence) * static_cast<size_t>(count - 1));
    // Copied before outFence is emptied, because outFence may itself be an element of fences. The
    // others are already in the record by then.
    JobFence first = fences[0];
    // Emptied so that scheduling finds nothing to wait for; the combining is meant to happen in a
    // job, not by blocking here.
    outFence = JobFence();
    if (batch != nullptr)
        batch->ScheduleJob(outFence, WaitForCombinedFences, record, first);
    else
        ScheduleJob(outFence, WaitForCombinedFences, record, first, 0);
}

// Same layout idea as CombinedFenceRecord, a 16-byte header followed by the fences, with the
// capacity kept so that adding can tell when the record is full.
struct alignas(16) JobFenceListRecord
{
    int32_t capacity;
    int32_t count;
    int32_t finished;
    int32_t padding;
    JobFence fences[1];
};

JobFenceList::~JobFenceList()
{
    // A list that was begun but never finished still owns its record.
    if (m_Record != nullptr)
        Finish(0);
}

void JobFenceList::Begin(int capacity)
{
    // Work of an earlier use is completed first. If a record is still open, it is closed and
    // waited for as well, so a list carries one round of batches at a time.
    WaitForJobFence(m_Fence);
    if (m_Record != nullptr)
    {
        Finish(0);
        WaitForJobFence(m_Fence);
    }
    // Leaves the list without a record, in which case AddJobBatch waits for each batch itself and
    // Finish does nothing.
    if (capacity <= 0)
        return;
    size_t size = offsetof(JobFenceListRecord, fences) + sizeof(JobFence) * static_cast<size_t>(capacity + 1);
    m_Record = static_cast<JobFenceListRecord*>(KavriMalloc(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // Out of memory (already reported): without a record every added job is finished at once.
    if (m_Record == nullptr)
        return;
    m_Record->capacity = capacity;
    m_Record->count = 0;
    m_Record->finished = 0;
}

int JobFenceList::GetCount() const
{
    return m_Record != nullptr ? m_Record->count : 0;
}

void JobFenceList::AddJobBatch(JobForEachFunction function, void* userData, int count, const JobFence* dependency, JobFunction combine, int flags)
{
    JobFence fence;
    // The local fence starts empty, so nothing is waited for. A batch of count 0 leaves it empty,
    // yet it still takes up a slot in the record.
    ScheduleJobBatchWithDependency(fence, function, userData, count, dependency, combine, flags);
    if (m_Record != nullptr && m_Record->count < m_Record->capacity)
        m_Record->fences[m_Record->count++] = fence;
    else
        WaitForJobFence(fence); // beyond the capacity the work is finished here instead of lost
}

// The closing job of a list. It waits for the first fence again although that was its dependency,
// which returns quickly, and then frees the record it was given.
static void WaitForFenceList(void* userData)
{
    JobFenceListRecord* record = static_cast<JobFenceListRecord*>(userData);
    for (int i = 0; i < record->count; ++i)
        WaitForJobFenceNoClear(record->fences[i]);
    KavriFree(record, kMemTempJobAlloc);
}

void JobFenceList::Finish(int flags)
{
    if (m_Record == nullptr)
        return;
    JobFenceListRecord* record = m_Record;
    // Detached before anything is scheduled: ownership passes to the closing job, which may free
    // the record at any time afterwards. A second Finish finds null and returns.
    m_Record = nullptr;
    record->finished = 1;
    // A single batch finishes the list itself: a closing job behind it would only cost its
    // scheduling and one more hand-over at the end.
    if (record->count == 1)
    {
        // ScheduleJob would do this wait on the other path; here the fence is assigned directly,
        // so the earlier work must be completed by hand.
        WaitForJobFence(m_Fence);
        m_Fence = record->fences[0];
        KavriFree(record, kMemTempJobAlloc);
        return;
    }
    // With no batches added the closing job is still scheduled, because it is what frees the
    // record.
    JobFence dependency = record->count > 0 ? record->fences[0] : JobFence();
    ScheduleJob(m_Fence, WaitForFenceList, record, dependency, flags);
}

// ---------------------------------------------------------------------------------------------
// Job counts and ranges

static int MainWorkerCount()
{
    return HasJobQueue() ? static_cast<int>(GetJobWorkerCount()) : 0;
}

// For a positive denominator: 10 by 3 gives 12 / 3 = 4, and 0 by 5 gives 4 / 5 = 0. The sum in the
// numerator has to fit an int.
static int DivideRoundingUp(int numerator, int denominator)
{
    return (numerator + denominator - 1) / denominator;
}

static int MinOf(int a, int b)
{
    return a < b ? a : b;
}

// Never more jobs than workers, and at least one even for no indices. With 7 workers, 1000 indices
// at a minimum of 1 go from 1000 to 16 to 7.
int CalculateJobCount(int indexCount, int minimumPerJob)
{
    int jobs = MinOf(DivideRoundingUp(indexCount, minimumPerJob), 16);
    jobs = MinOf(jobs, MainWorkerCount());
    return jobs < 1 ? 1 : jobs;
}

// Allows more jobs than workers, up to 2 * workers + 2 and no more than 16: two workers give 6 for
// 1000 indices. Unlike CalculateJobCount it returns 0 for no indices, unless there are no workers.
int CalculateJobCountForWorkers(int indexCount, int minimumPerJob, int workerCount)
{
    if (workerCount == 0)
        return 1;
    return MinOf(MinOf(DivideRoundingUp(indexCount, minimumPerJob), 16), 2 * workerCount + 2);
}

int CalculateJobCountNoMinimum(int indexCount, int minimumPerJob)
{
    return CalculateJobCountForWorkers(indexCount, minimumPerJob, MainWorkerCount());
}

// Rounding perJob up can leave fewer ranges than were asked for, so the count is derived again: 9
// indices over 4 wanted give 3 per range and 3 ranges. Needs at least one index, since the last
// range is always written.
static int FillRanges(BlockRange* ranges, int indexCount, int perJob)
{
    int actual = DivideRoundingUp(indexCount, perJob);
    for (int i = 0; i < actual; ++i)
    {
        ranges[i].startIndex = i * perJob;
        ranges[i].rangeSize = perJob;
        ranges[i].rangesTotal = actual;
    }
    // The last range gets what remains: for 10 indices at 3 per range, 10 - 3 * 3 = 1.
    ranges[actual - 1].rangeSize = indexCount - (actual - 1) * perJob;
    return actual;
}

// Returns the number of ranges written. That is at most 16, so an array of 16 is large enough for
// any index count.
int SplitIntoJobRanges(BlockRange* ranges, int indexCount, int minimumPerJob)
{
    int jobs = CalculateJobCountNoMinimum(indexCount, minimumPerJob);
    return FillRanges(ranges, indexCount, DivideRoundingUp(indexCount, jobs));
}

int SplitIntoFixedJobRanges(BlockRange* ranges, int indexCount, int wantedRanges)
{
    return FillRanges(ranges, indexCount, DivideRoundingUp(indexCount, wantedRanges));
}

// Empty ranges at the end are skipped, so after stealing this is the end of the last range that
// still has indices.
int GetBlockRangesEnd(const BlockRange* ranges, int count)
{
    for (int i = count - 1; i >= 0; --i)
    {
        if (ranges[i].rangeSize != 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    }
    return 0;
}

// Takes the last index off the last non-empty range behind the caller's own, so an owner working
// from the front is met from the back. The size is changed without atomics, so calls on the same
// ranges must not overlap.
int StealIndexFromBlockRanges(BlockRange* ranges, int count, int ownRangeIndex)
{
    for (int i = count - 1; i > ownRangeIndex; --i)
    {
        if (ranges[i].rangeSize > 0)
        {
            --ranges[i].rangeSize;
            return ranges[i].startIndex + ranges[i].rangeSize;
        }
    }
    return -1;
}

// The fetch_or decides: of several threads setting the same bit, exactly one sees it clear in the
// old value. Relaxed order is enough for picking that winner. The range must be below 32 for the
// shift.
static bool TakeJobRange(std::atomic<uint32_t>& taken, int range)
{
    const uint32_t bit = 1u << range;
    // The plain load spares a locked write of the line for ranges already gone.
    return (taken.load(std::memory_order_relaxed) & bit) == 0 && (taken.fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

int TakeJobRangeForThisThread(std::atomic<uint32_t>& taken, int rangeCount)
{
    rangeCount = MinOf(rangeCount, kMaxTakenJobRanges);
    const int threads = MainWorkerCount() + 1;
    const int worker = JobQueue::GetCurrentWorkerIndex();
    // Workers use their index as their share and other threads the last one. With 3 workers there
    // are 4 shares, so worker 0 starts with ranges 0, 4 and 8, and the main thread with 3 and 7.
    const int own = worker >= 0 && worker + 1 < threads ? worker : threads - 1;
    for (int range = own; range < rangeCount; range += threads)
    {
        if (TakeJobRange(taken, range))
            return range;
    }
    // The own share is used up, or began beyond rangeCount, so any range still free is taken in
    // ascending order.
    for (int range = 0; range < rangeCount; ++range)
    {
        if (TakeJobRange(taken, range))
            return range;
    }
    return -1;
}

// Closes the gaps between the outputs of the ranges, in place, and returns the total. Expects the
// ranges in ascending order, the first starting at element 0, and no range with more outputs than
// its size, so that data only moves towards the front and unread outputs are not overwritten.
size_t CompactJobRangeOutputs(void* data, size_t elementSize, const BlockRange* ranges, const int* outputCounts, int rangeCount)
{
    if (rangeCount <= 0)
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    size_t total = static_cast<size_t>(outputCounts[0]);
    for (int i = 1; i < rangeCount; ++i)
    {
        size_t count = static_cast<size_t>(outputCounts[i]);
        size_t from = static_cast<size_t>(ranges[i].startIndex);
        // memmove, as source and target may overlap when the gap is smaller than the output. A
        // range already in place is left alone.
        if (count != 0 && from != total)
            memmove(bytes + total * elementSize, bytes + from * elementSize, count * elementSize);
        total += count;
    }
    return total;
}

// Cuts the items of one owner into ranges and packs these into chunks of at most maxItemsPerChunk
// items, filling the chunk left open by the previous call first. ranges and owners grow in step.
// An owner without items adds no range but still uses up an owner number. maxItemsPerChunk must be
// above 0, or the loop would not advance.
JobRangeAppendResult AppendToJobRangeChunks(JobRangeChunkState& state, int itemCount, dynamic_array<BlockRange>& ranges, dynamic_array<int>& owners)
{
    JobRangeAppendResult result{static_cast<int>(ranges.size()), 0};
    int offset = 0;
    while (offset < itemCount)
    {
        if (state.currentChunk < 0 || state.itemsInChunk == state.maxItemsPerChunk)
        {
            // A chunk's startIndex points into ranges, not at items, and its rangeSize counts
            // ranges.
            BlockRange chunk{static_cast<int32_t>(ranges.size()), 0, 0};
            state.chunks->push_back(chunk);
            state.currentChunk = static_cast<int>(state.chunks->size()) - 1;
            state.itemsInChunk = 0;
        }
        // With a maximum of 4 and 3 items in the open chunk, an owner of 6 items is cut into
        // pieces of 1, 4 and 1.
        int piece = MinOf(itemCount - offset, state.maxItemsPerChunk - state.itemsInChunk);
        BlockRange range{offset, piece, 0};
        ranges.push_back(range);
        owners.push_back(state.currentOwner);
        (*state.chunks)[static_cast<size_t>(state.currentChunk)].rangeSize += 1;
        state.itemsInChunk += piece;
        offset += piece;
        ++result.rangeCount;
    }
    state.currentOwner += 1;
    return result;
}

// JobBatch: collects groups linked through their nodes and kicks them as one chain.
#include "Runtime/Jobs/JobBatch.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"

JobBatch::JobBatch(int flags, int maxPendingJobs)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_MaxPendingJobs(maxPendingJobs)
    , m_PendingJobs(0)
{
    if ((flags & kJobBatchNoDefaultDependency) == 0 && HasJobQueue())
        m_DefaultDependency = GetJobQueue()->GetDefaultDependency();
    if (maxPendingJobs == kJobBatchMaxPendingWorkerCount)
    {
        int workers = HasJobQueue() ? static_cast<int>(GetJobWorkerCount()) : 0;
        m_MaxPendingJobs = workers < 1 ? 1 : workers;
    }
}

JobBatch::~JobBatch()
{
    KickJobs();
}

// The group's node must already be linked behind the previous last group; only the ends of the
// chain move here. A negative maximum never kicks; with a maximum of 4, batches of 3 and 2 jobs
// kick together at 5.
void JobBatch::Append(JobGroup* group, int jobCount)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    m_PendingJobs += jobCount;
    if (m_MaxPendingJobs >= 0 && m_PendingJobs >= m_MaxPendingJobs)
        KickJobs();
}

void JobBatch::ScheduleJob(JobFence& outFence, JobFunction function, void* userData, const JobFence& dependency)
{
    WaitForJobFence(outFence);
    const JobFence& chosen = dependency.group != nullptr ? dependency : m_DefaultDependency;
    // Creation links the new group behind m_LastGroup, so it is part of the chain before Append
    // sees it.
    JobGroup* group = GetJobQueue()->CreateSingleJobGroupChained(function, userData, chosen.group, chosen.version, m_LastGroup);
    if (group == nullptr)
    {
        // Out of memory for the group: the job runs here, after its dependency, and is done.
        WaitForJobFenceNoClear(dependency);
        function(userData);
        return;
    }
    // Made before Append, which may kick: workers could then finish and recycle the group, and a
    // fence made from it would name a later use.
    outFence = MakeJobFence(group);
    Append(group, 1);
}

void JobBatch::ScheduleJobBatch(JobFence& outFence, JobForEachFunction function, void* userData, int count, JobFunction combine, const JobFence& dependency)
{
    WaitForJobFence(outFence);
    // An empty batch would leave a fence that never finishes: it yields the empty fence instead.
    if (count <= 0)
        return;
    const JobFence& chosen = dependency.group != nullptr ? dependency : m_DefaultDependency;
    JobGroup* group = GetJobQueue()->CreateBatchGroupChained(function, userData, count, combine, chosen.group, chosen.version, m_LastGroup);
    // Null also comes back for a count above the limit; only the out-of-memory case runs the batch
    // here.
    if (group == nullptr && static_cast<uint32_t>(count) <= kMaxJobsPerGroup)
    {
        // Out of memory for the group: the batch runs here, after its dependency, and is done.
        WaitForJobFenceNoClear(dependency);
        for (int i = 0; i < count; ++i)
            function(userData, static_cast<unsigned>(i));
        if (combine != nullptr)
            combine(userData);
        return;
    }
    // The count was too large: the error is already reported, and neither the jobs nor combine
    // run.
    if (group == nullptr)
        return;
    outFence = MakeJobFence(group);
    Append(group, count);
}

void JobBatch::AddGroup(JobFence& outFence, JobGroup* group, int jobCount)
{
    outFence = MakeJobFence(group);
    Append(group, jobCount);
}

void JobBatch::KickJobs()
{
    if (m_FirstGroup == nullptr || m_PendingJobs <= 0)
        return;
    GetJobQueue()->KickGroupChain(m_FirstGroup, m_LastGroup);
    // Workers may already be recycling these groups, so the batch must forget them, or the next
    // schedule would link itself behind a finished one.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_PendingJobs = 0;
}

static JobBatch* s_GlobalJobBatch = nullptr;

void CreateGlobalJobBatch()
{
    // Flags of 0 take the main queue's default dependency, so that queue has to be created first.
    s_GlobalJobBatch = KAVRI_NEW(JobBatch, kMemJobScheduler)(0, kJobBatchNeverKick);
}

void DestroyGlobalJobBatch()
{
    if (s_GlobalJobBatch == nullptr)
        return;
    // The destructor kicks what is left, so the main queue must still exist at this point.
    KAVRI_DELETE(s_GlobalJobBatch, kMemJobScheduler);
    s_GlobalJobBatch = nullptr;
}

JobBatch* GetGlobalJobBatch()
{
    return s_GlobalJobBatch;
}

// The sliced search of one request at a time, within each update's iteration budget.
#include "Modules/AI/Crowd/PathQueue.h"

#include "Modules/AI/AIAllocation.h"
#include "Modules/AI/NavMesh/NavMesh.h"

#include <algorithm>
#include <cstring>

// Two zeros carry the state. A zero m_RequestId means the queue is free, and a zero m_Status
// beside a nonzero id means a request whose search has not begun. Ids therefore count from 1.
PathQueue::PathQueue()
    : m_RequestId(0), m_StartPos(Vector3f::zero), m_EndPos(Vector3f::zero), m_StartRef(0), m_EndRef(0), m_Path(kMemDynamicArray), m_PathCount(0), m_Status(0), m_KeepAlive(0),
      m_Stamp(0), m_NextId(1), m_GrowthStep(32), m_Query(nullptr)
{
}

PathQueue::~PathQueue() { Destroy(); }

bool PathQueue::Init(int growthStep, int maxNodes, const NavMesh* navMesh)
{
    DeleteAIObject(m_Query);
    m_Query = NewAIQuery(navMesh, maxNodes);
    if (m_Query == nullptr)
        return false;
    // At least 1, because Update divides by it when it rounds the buffer size.
    m_GrowthStep = std::max(1, growthStep);
    m_RequestId = 0;
    m_Status = 0;
    m_PathCount = 0;
    m_Path.resize_uninitialized(size_t(m_GrowthStep));
    return true;
}

// m_NextId is left alone, so an id from before Destroy or a new Init doesn't match the next
// request.
void PathQueue::Destroy()
{
    DeleteAIObject(m_Query);
    m_Path.clear_dealloc();
    m_RequestId = 0;
    m_Status = 0;
}

uint32_t PathQueue::Request(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos, const NavMeshQueryFilter& filter)
{
    if (m_RequestId != 0)
        return 0;
    m_RequestId = m_NextId++;
    // After 0xFFFFFFFF the counter wraps to 0, the value for no request, and is moved on to 1.
    if (m_NextId == 0)
        m_NextId = 1;
    m_StartRef = startRef;
    m_EndRef = endRef;
    m_StartPos = startPos;
    m_EndPos = endPos;
    // The queue keeps its own filter because the search starts only in a later Update, when the
    // caller's may be gone.
    m_Filter = filter;
    m_Status = 0;
    m_PathCount = 0;
    m_KeepAlive = 0;
    return m_RequestId;
}

// One call can start, advance and finish a search. The early returns for no request, a finished
// one or no query leave *used as the caller set it.
void PathQueue::Update(int budget, int* used)
{
    if (m_RequestId == 0)
        return;
    if (NavMeshStatusSucceeded(m_Status) || NavMeshStatusFailed(m_Status))
    {
        // The counter reaches 1 and 2 on the first two updates after the end and drops the result
        // at 3. Later queries for that id then report failure.
        if (++m_KeepAlive > 2)
        {
            m_RequestId = 0;
            m_Status = 0;
        }
        return;
    }
    if (m_Query == nullptr)
    {
        m_Status = kNavMeshFailure;
        return;
    }
    if (m_Status == 0)
    {
        m_Status = m_Query->InitPathSearch(m_StartRef, m_EndRef, m_StartPos, m_EndPos, m_Filter);
        const NavMesh* mesh = m_Query->GetAttachedNavMesh();
        // Taken when the search starts and not when it ends, so a mesh change between two slices
        // leaves the result with an outdated stamp.
        m_Stamp = mesh != nullptr ? mesh->GetChangeStamp() : 0;
    }
    int remaining = budget;
    if (NavMeshStatusInProgress(m_Status))
    {
        int iterations = 0;
        m_Status = m_Query->UpdatePathSearch(budget, &iterations);
        remaining = budget - iterations;
    }
    if (NavMeshStatusSucceeded(m_Status))
    {
        int count = 0;
        m_Status = m_Query->FinalizePathSearch(&count);
        if (NavMeshStatusSucceeded(m_Status))
        {
            // Rounds up to a whole number of steps: 70 polygons with a step of 32 give 101 / 32 =
            // 3 steps, so 96. The buffer never shrinks here.
            const size_t room = size_t((count + m_GrowthStep - 1) / m_GrowthStep * m_GrowthStep);
            if (m_Path.size() < room)
                m_Path.resize_uninitialized(room);
            // Read before m_Status is overwritten below, since GetPathResult still needs the
            // out-of-nodes bit.
            const NavMeshStatus detail = m_Status & kNavMeshStatusDetailMask;
            int copied = 0;
            const NavMeshStatus copy = m_Query->CopyPathSearchResult(m_Path.data(), &copied, int(m_Path.size()));
            m_PathCount = copied;
            // Only the search's own details: a buffer of exactly the path's size is not a fault.
            m_Status = NavMeshStatusSucceeded(copy) ? (kNavMeshSuccess | detail) : kNavMeshFailure;
        }
    }
    if (used != nullptr)
        *used = budget - remaining;
}

NavMeshStatus PathQueue::GetRequestStatus(uint32_t id) const { return id != 0 && id == m_RequestId ? m_Status : kNavMeshFailure; }

int PathQueue::GetPathSize(uint32_t id) const { return id != 0 && id == m_RequestId ? m_PathCount : 0; }

// Takes the result and frees the queue, so it works once per id. For another id the outputs are
// left untouched.
NavMeshStatus PathQueue::GetPathResult(uint32_t id, NavMeshPolyRef* path, int* count, Vector3f* endPos, uint32_t* stamp, int maxPath)
{
    if (id == 0 || id != m_RequestId)
        return kNavMeshFailure;
    m_RequestId = 0;
    const NavMeshStatus status = m_Status;
    m_Status = 0;
    // Cuts the path to the caller's room, keeping its start. A negative maxPath gives 0 and skips
    // the copy.
    const int n = std::max(0, std::min(m_PathCount, maxPath));
    if (n > 0)
        std::memcpy(path, m_Path.data(), sizeof(NavMeshPolyRef) * size_t(n));
    *count = n;
    *endPos = m_EndPos;
    *stamp = (status & kNavMeshOutOfNodes) != 0 ? 0 : m_Stamp;
    return kNavMeshSuccess | (status & kNavMeshStatusDetailMask);
}

void PathQueue::SetResultStale(uint32_t id)
{
    // Only a search in progress is marked. One not yet begun is passed over because Update sets
    // the stamp at its start and would overwrite the zero.
    if (id != 0 && id == m_RequestId && NavMeshStatusInProgress(m_Status))
        m_Stamp = 0;
}

void PathQueue::Cancel()
{
    m_RequestId = 0;
    m_Status = 0;
}

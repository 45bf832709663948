// The job fence: a value naming one use of a job group, and the function types of jobs.
#pragma once

#include <cstdint>

struct JobGroup;

typedef void (*JobFunction)(void* userData);
typedef void (*JobForEachFunction)(void* userData, unsigned index);

// {group, group counter + 2 at scheduling time}; {null, 0} is the empty fence, always finished.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool operator==(const JobFence& other) const { return group == other.group && version == other.version; }
    bool operator!=(const JobFence& other) const { return !(*this == other); }
};

inline void ClearJobFence(JobFence& fence)
{
    fence.group = nullptr;
    fence.version = 0;
}

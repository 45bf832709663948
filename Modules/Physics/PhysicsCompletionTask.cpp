// The step's completion task and its wait.
#include "Modules/Physics/PhysicsCompletionTask.h"

#include "Modules/Physics/Kit/PxKit.h"
#include "Runtime/Jobs/JobQueue.h"
#include <sched.h>

#include "Runtime/Threads/AtomicOps.h"

namespace
{
PhysicsCompletionTask s_Task;
}

PhysicsCompletionTask& GetPhysicsCompletionTask()
{
    return s_Task;
}

void PhysicsCompletionTask::Prepare(PxScene* scene)
{
    mTm = scene != nullptr ? scene->getTaskManager() : nullptr;
    mRefCount.store(1, std::memory_order_relaxed);
    mCont = nullptr;
    m_Scene = scene;
    m_Completed.store(0, std::memory_order_relaxed);
}

void PhysicsCompletionTask::run()
{
}

void PhysicsCompletionTask::release()
{
    // Completed only once the dispatcher is done with the task: the next step prepares it again
    // as soon as Wait returns.
    PxLightCpuTask::release();
    m_Completed.store(1, std::memory_order_release);
}

bool PhysicsCompletionTask::Wait()
{
    // A short pause first, then the processor goes to other threads, never a hot spin.
    int idle = 0;
    while (m_Completed.load(std::memory_order_acquire) == 0)
    {
        if (ExecuteOneJobIfAvailable())
        {
            idle = 0;
            continue;
        }
        if (++idle < 64)
            CpuPause();
        else
            sched_yield();
    }
    return true;
}

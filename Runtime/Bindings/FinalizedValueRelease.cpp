// The main-thread release of values given up by managed finalisers.
#include "Runtime/Bindings/FinalizedValueRelease.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Pairs a value with the function that frees it, so that other threads can queue it for the main
// thread. One mutex guards the queue, which the main thread empties on request or before it
// releases a value of its own.
struct PendingFinalizedRelease
{
    FinalizedValueReleaseFunction release;
    void* value;
};

Mutex& PendingMutex()
{
    static Mutex mutex;
    return mutex;
}

dynamic_array<PendingFinalizedRelease>& PendingReleases()
{
    static dynamic_array<PendingFinalizedRelease> releases(kMemScriptManager);
    return releases;
}
} // namespace

void RunPendingFinalizedReleases()
{
    if (!CurrentThreadIsMainThread())
        return;
    dynamic_array<PendingFinalizedRelease> releases(kMemTempAlloc);
    {
        Mutex::AutoLock lock(PendingMutex());
        if (PendingReleases().empty())
            return;
        // Copied and cleared under the lock but run after it is dropped, so a release function
        // that comes back to this queue does not block on the mutex.
        releases.assign(PendingReleases().begin(), PendingReleases().end());
        PendingReleases().clear();
    }
    for (const PendingFinalizedRelease& pending : releases)
        pending.release(pending.value);
}

void ReleaseFinalizedValueOnMainThread(FinalizedValueReleaseFunction release, void* value)
{
    if (value == nullptr || release == nullptr)
        return;
    if (CurrentThreadIsMainThread())
    {
        // Values queued earlier go first, which keeps the releases in the order they were given
        // up.
        RunPendingFinalizedReleases();
        release(value);
        return;
    }
    Mutex::AutoLock lock(PendingMutex());
    PendingReleases().push_back(PendingFinalizedRelease{release, value});
}

size_t GetPendingFinalizedReleaseCount()
{
    Mutex::AutoLock lock(PendingMutex());
    return PendingReleases().size();
}

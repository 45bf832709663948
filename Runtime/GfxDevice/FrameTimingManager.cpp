// The base frame-timing manager and its singleton.
#include "Runtime/GfxDevice/FrameTimingManager.h"

#include "Runtime/Memory/Allocation.h"

// One static pointer holds the manager for the whole process. Creation fills it only while it is
// null and destruction nulls it after the delete, so a create that follows a destroy builds a new
// object.
static FrameTimingManager* s_FrameTimingManager = nullptr;

uint32_t FrameTimingManager::GetLatestTimings(uint32_t, FrameTiming*)
{
    return 0;
}

void CreateFrameTimingManager()
{
    if (s_FrameTimingManager != nullptr)
        return;
    s_FrameTimingManager = KAVRI_NEW(FrameTimingManager, kMemDefault)();
}

void DestroyFrameTimingManager()
{
    if (s_FrameTimingManager == nullptr)
        return;
    KAVRI_DELETE(s_FrameTimingManager, kMemDefault);
    s_FrameTimingManager = nullptr;
}

FrameTimingManager* GetFrameTimingManager()
{
    return s_FrameTimingManager;
}

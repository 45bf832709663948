// Delayed calls in a list ordered by due time (equal times keep insertion order); a pass stops at
// the first call that is not due, and removals keep the pass's next entry valid.
#include "Runtime/Objects/DelayedCallManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/TimeManagerClocks.h"

#include <cfloat>

static const bool s_ClassFunctionsInstalled =
    SetEngineClassFunctions(kTypeRecordDelayedCallManager, ProduceEngineObject<DelayedCallManager>, sizeof(DelayedCallManager));

const TypeRecord* DelayedCallManager::GetTypeRecord()
{
    return &kTypeRecordDelayedCallManager;
}

// A pass and the callbacks it runs stay on one thread.
thread_local DelayedCallManager::PassCursor* DelayedCallManager::s_Passes = nullptr;

DelayedCallManager* GetDelayedCallManager()
{
    return GetManagerAs<DelayedCallManager>(kManagerDelayedCallManager);
}

DelayedCallManager::DelayedCallManager(MemLabel label)
    : GlobalGameManager(label)
    , m_First(nullptr)
    , m_Last(nullptr)
    , m_Count(0)
    , m_TimeStamp(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    // A callback of a running pass may destroy the manager (a delayed destruction of the manager
    // itself): those passes must not touch it again.
    for (PassCursor* pass = s_Passes; pass != nullptr; pass = pass->outer)
    {
        if (pass->owner == this)
            pass->owner = nullptr;
    }
    // Calls left at destruction are dropped with their user data.
    ClearAll();
    DropAll();
}

void DelayedCallManager::CleanupBeforeDestroy()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

namespace
{
    // Whether a call due at `time` sorts strictly before one due at `other`. A time that is not a
    // number sorts after every number, so the order stays total and such calls never block the
    // due ones before them.
    bool IsEarlier(double time, double other)
    {
        if (time != time)
            return false;
        return other != other || time < other;
    }
}

void DelayedCallManager::Insert(DelayedCall* call)
{
    // After every call with an equal time: search back from the end, where new calls mostly land.
    DelayedCall* after = m_Last;
    while (after != nullptr && IsEarlier(call->time, after->time))
        after = after->previous;
    call->previous = after;
    call->next = after != nullptr ? after->next : m_First;
    if (call->next != nullptr)
        call->next->previous = call;
    else
        m_Last = call;
    if (after != nullptr)
        after->next = call;
    else
        m_First = call;
    ++m_Count;
}

void DelayedCallManager::Unlink(DelayedCall* call)
{
    for (PassCursor* pass = s_Passes; pass != nullptr; pass = pass->outer)
    {
        if (pass->owner == this && pass->nextEntry == call)
            pass->nextEntry = call->next;
    }
    if (call->previous != nullptr)
        call->previous->next = call->next;
    else
        m_First = call->next;
    if (call->next != nullptr)
        call->next->previous = call->previous;
    else
        m_Last = call->previous;
    call->previous = call->next = nullptr;
    --m_Count;
}

void DelayedCallManager::RemoveAndCleanup(DelayedCall* call)
{
    Unlink(call);
    if (call->cleanup != nullptr)
        call->cleanup(call->userData);
    KAVRI_FREE(kMemManager, call);
}

void DelayedCallManager::CallDelayed(Callback callback, int32_t objectInstanceID, float delay, void* userData,
    float repeatRate, CleanupFunction cleanup, int32_t mode)
{
    const TimeManagerClocks& clocks = GetTimeManagerClocks();
    double base = DBL_MAX;
    if (mode & kRunFixedFrameRate)
        base = clocks.fixedTime;
    if (mode & kRunDynamicFrameRate)
        base = clocks.frameTime < base ? clocks.frameTime : base;
    if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
        base = clocks.currentTime;

    DelayedCall* call = static_cast<DelayedCall*>(KAVRI_MALLOC(kMemManager, sizeof(DelayedCall)));
    if (call == nullptr)
    {
        // The call will never run: its user data must not be lost.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    call->time = base + static_cast<double>(delay);
    call->frame = (mode & kWaitForNextFrame) ? clocks.frameCount + 1 : -1;
    call->repeatRate = repeatRate;
    call->repeat = repeatRate != 0.0f;
    call->userData = userData;
    call->callback = callback;
    call->cleanup = cleanup;
    call->objectInstanceID = objectInstanceID;
    call->mode = mode;
    call->timeStamp = m_TimeStamp;
    Insert(call);
}

static Object* FindObjectInMemory(int32_t instanceID)
{
    InstanceIDMap* map = GetInstanceIDMap();
    if (instanceID == 0 || map == nullptr)
        return nullptr;
    InstanceIDMap::Slot* slot = map->Find(instanceID);
    return slot != nullptr ? slot->value : nullptr;
}

void DelayedCallManager::Update(int32_t modeMask)
{
    const TimeManagerClocks& clocks = GetTimeManagerClocks();
    const double now = clocks.currentTime;
    const int32_t frameCount = clocks.frameCount;
    const int32_t timeStamp = ++m_TimeStamp;

    PassCursor pass = {this, nullptr, s_Passes};
    s_Passes = &pass;
    DelayedCall* call = m_First;
    while (call != nullptr && pass.owner != nullptr && now >= call->time)
    {
        pass.nextEntry = call->next;
        if ((call->mode & modeMask) == 0 || call->timeStamp == timeStamp || frameCount < call->frame)
        {
            call = pass.nextEntry;
            continue;
        }

        Object* object = FindObjectInMemory(call->objectInstanceID);
        if (object == nullptr)
        {
            RemoveAndCleanup(call);
        }
        else if (call->repeat)
        {
            const double previousTime = call->time;
            call->time += call->repeatRate;
            if (call->mode & kWaitForNextFrame)
                call->frame = frameCount + 1;
            // Only a call whose time moved on may run again in this pass: a rate that is negative,
            // or too small to change the time, would otherwise repeat here without end.
            const bool advanced = call->time > previousTime;
            if (!advanced)
                call->timeStamp = timeStamp;
            DelayedCall* nextBefore = pass.nextEntry;
            Unlink(call);
            Insert(call);
            // From the end of the queue the walk goes on with the re-queued call itself, which is
            // last again when its time moved on.
            if (nextBefore == nullptr && advanced)
                pass.nextEntry = call;
            call->callback(object, call->userData);
        }
        else
        {
            Unlink(call);
            int32_t result = call->callback(object, call->userData);
            if (result != 0 && call->cleanup != nullptr)
                call->cleanup(call->userData);
            KAVRI_FREE(kMemManager, call);
        }
        call = pass.nextEntry;
    }
    s_Passes = pass.outer;
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, Callback callback, MatchFunction match, void* matchData)
{
    for (DelayedCall* call = m_First; call != nullptr;)
    {
        if (call->objectInstanceID == objectInstanceID && call->callback == callback
            && (match == nullptr || match(call->userData, matchData)))
        {
            // A cleanup may cancel further calls: walk again from what the list now holds.
            RemoveAndCleanup(call);
            call = m_First;
            continue;
        }
        call = call->next;
    }
}

void DelayedCallManager::CancelCallDelayed2(int32_t objectInstanceID, Callback callback, Callback otherCallback)
{
    for (DelayedCall* call = m_First; call != nullptr;)
    {
        if (call->objectInstanceID == objectInstanceID && (call->callback == callback || call->callback == otherCallback))
        {
            RemoveAndCleanup(call);
            call = m_First;
            continue;
        }
        call = call->next;
    }
}

void DelayedCallManager::CancelAllCallDelayed(int32_t objectInstanceID)
{
    for (DelayedCall* call = m_First; call != nullptr;)
    {
        if (call->objectInstanceID == objectInstanceID)
        {
            RemoveAndCleanup(call);
            call = m_First;
            continue;
        }
        call = call->next;
    }
}

bool DelayedCallManager::HasDelayedCall(int32_t objectInstanceID, Callback callback, MatchFunction match, void* matchData) const
{
    for (const DelayedCall* call = m_First; call != nullptr; call = call->next)
    {
        if (call->objectInstanceID == objectInstanceID && call->callback == callback
            && (match == nullptr || match(call->userData, matchData)))
            return true;
    }
    return false;
}

void DelayedCallManager::ClearAll()
{
    // The calls are taken out first, so callbacks and cleanups that schedule or cancel calls
    // work on the fresh (empty) queue.
    DelayedCall* calls = m_First;
    m_First = m_Last = nullptr;
    m_Count = 0;
    for (PassCursor* pass = s_Passes; pass != nullptr; pass = pass->outer)
    {
        if (pass->owner == this)
            pass->nextEntry = nullptr;
    }
    for (DelayedCall* call = calls; call != nullptr; call = call->next)
    {
        if (call->mode & kRunOnClearAll)
        {
            Object* object = FindObjectInMemory(call->objectInstanceID);
            if (object != nullptr)
                call->callback(object, call->userData);
        }
    }
    while (calls != nullptr)
    {
        DelayedCall* next = calls->next;
        if (calls->cleanup != nullptr)
            calls->cleanup(calls->userData);
        KAVRI_FREE(kMemManager, calls);
        calls = next;
    }
}

void DelayedCallManager::DropAll()
{
    while (m_First != nullptr)
        RemoveAndCleanup(m_First);
}

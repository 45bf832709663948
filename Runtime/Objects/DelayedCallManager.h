// Calls scheduled for a later time on behalf of an object: delayed destruction, delayed and
// repeating script invocations, coroutine resumption. Run by the player loop with a phase mask.
// A time that is not a number (from the delay or a repeat rate) is never due: such calls sort after
// all others and stay until they are cancelled or the manager is cleared.
#pragma once

#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class DelayedCallManager : public GlobalGameManager
{
public:
    // Non-zero means "done" for a one-shot call: its cleanup then runs.
    typedef int32_t (*Callback)(Object* object, void* userData);
    typedef void (*CleanupFunction)(void* userData);
    typedef bool (*MatchFunction)(void* userData, void* matchData);

    enum ModeBits : int32_t
    {
        kRunFixedFrameRate = 1 << 0,
        kRunDynamicFrameRate = 1 << 1,
        kRunStartupFrame = 1 << 2,
        kWaitForNextFrame = 1 << 3,
        kAfterLoadingCompleted = 1 << 4,
        kEndOfFrame = 1 << 5,
        kRunOnClearAll = 1 << 6,
    };

    struct DelayedCall
    {
        double time;
        int32_t frame;
        float repeatRate;
        bool repeat;
        void* userData;
        Callback callback;
        CleanupFunction cleanup;
        int32_t objectInstanceID;
        int32_t mode;
        int32_t timeStamp;
        DelayedCall* previous;
        DelayedCall* next;
    };

    explicit DelayedCallManager(MemLabel label);
    ~DelayedCallManager() override;

    void CleanupBeforeDestroy() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CallDelayed(Callback callback, int32_t objectInstanceID, float delay, void* userData, float repeatRate,
        CleanupFunction cleanup, int32_t mode);
    void ScheduleCall(Callback callback, int32_t objectInstanceID, float delay, void* userData, float repeatRate,
        CleanupFunction cleanup, int32_t mode)
    {
        CallDelayed(callback, objectInstanceID, delay, userData, repeatRate, cleanup, mode);
    }

    virtual void Update(int32_t modeMask);
    void RunDueCalls(int32_t modeMask) { Update(modeMask); }

    void CancelCallDelayed(int32_t objectInstanceID, Callback callback, MatchFunction match, void* matchData);
    void CancelCallDelayed2(int32_t objectInstanceID, Callback callback, Callback otherCallback);
    void CancelAllCallDelayed(int32_t objectInstanceID);
    bool HasDelayedCall(int32_t objectInstanceID, Callback callback, MatchFunction match, void* matchData) const;
    void ClearAll();

    int32_t GetCallCount() const { return m_Count; }
    int32_t GetTimeStamp() const { return m_TimeStamp; }
    const DelayedCall* GetFirstCall() const { return m_First; }

private:
    // The entry a running pass visits next; passes started from inside a callback stack up.
    // The list lives outside the manager, so that a callback may destroy the manager: its
    // passes then lose their owner and end without touching it.
    struct PassCursor
    {
        DelayedCallManager* owner;
        DelayedCall* nextEntry;
        PassCursor* outer;
    };
    static thread_local PassCursor* s_Passes;

    void Insert(DelayedCall* call);
    void Unlink(DelayedCall* call);
    void RemoveAndCleanup(DelayedCall* call);
    // Frees every call with its cleanup and no callback (what a clear leaves behind at destruction).
    void DropAll();

    DelayedCall* m_First;
    DelayedCall* m_Last;
    int32_t m_Count;
    int32_t m_TimeStamp;
};

// Slot 8 of the manager table; null while no manager exists.
DelayedCallManager* GetDelayedCallManager();
